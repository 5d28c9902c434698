// A floating bar's stored place, as a settings file may hold it after a hand edit or damage:
// read and put over two monitors, and over a full screen with a caption of any height.
#include "capture/frame/BarPlace.h"
#include "platform/ui/StoredPlace.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const std::vector<QRect> monitors = { QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024) };
    if (const auto place = CBarPlace::Parse(stored); place
        && (std::abs(qint64(place->x())) > CStoredPlace::kMaxCoordinate
            || std::abs(qint64(place->y())) > CStoredPlace::kMaxCoordinate))
        std::abort();
    (void)CBarPlace::PlayBarPlace(stored, monitors, QRect(100, 50, 1024, 768));
    (void)CBarPlace::FullScreenPlace(stored, monitors, monitors[data[0] & 1], data[0] >> 1);
    return 0;
}
