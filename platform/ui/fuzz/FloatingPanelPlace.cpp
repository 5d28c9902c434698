// A floating panel's stored place, as a settings file may hold it after a hand edit or damage:
// four numbers make a rectangle within reach of a desktop, anything else the default.
#include "platform/ui/FloatingPanelFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const CString stored = CString::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    const QSize defaultSize(200, 150);
    const QRect rect = CFloatingPanelFrameWnd::ParseRect(stored, defaultSize);
    constexpr int bound = 1 << 20;
    if (rect != QRect(QPoint(0, 0), defaultSize)
        && (std::abs(qint64(rect.left())) > bound || std::abs(qint64(rect.top())) > bound
            || std::abs(qint64(rect.right())) > bound + 1 || std::abs(qint64(rect.bottom())) > bound + 1))
        std::abort();
    return 0;
}
