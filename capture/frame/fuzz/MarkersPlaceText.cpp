// The sleeve settings dialog's stored corner, as a settings file may hold it after a hand edit or
// damage: a place it gives lies on the screen it was fitted to.
#include "capture/frame/MarkersPropertiesDlg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QRect screen(0, 0, 1600, 1000);
    const auto place = CMarkersPropertiesDlg::PlaceStoredPosition(stored, QPoint(100, 50), QSize(300, 200), screen);
    if (place && !screen.contains(*place))
        std::abort();
    return 0;
}
