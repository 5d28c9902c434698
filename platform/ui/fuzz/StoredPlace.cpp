// A screen place kept in the settings, as a hand edit or damage may leave it. The first byte
// chooses how it is read (separator, blanks, how many numbers), the rest is the text: every
// number read lies within reach of a desktop, and a floating panel's rectangle read from the
// text is its default or lies within that reach too.
#include "platform/ui/StoredPlace.h"
#include "platform/ui/FloatingPanelFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    constexpr int bound = CStoredPlace::kMaxCoordinate;

    const QChar separator = data[0] & 1 ? u' ' : u',';
    const auto blanks = data[0] & 2 ? CStoredPlace::EBlanks::Around : CStoredPlace::EBlanks::Before;
    int values[4] = {};
    const std::span<int> read(values, 1 + (data[0] >> 2) % 4);
    if (CStoredPlace::ReadNumbers(QString::fromStdString(text), separator, blanks, read))
        for (const int value : read)
            if (value < -bound || value > bound)
                std::abort();

    const QSize defaultSize(200, 150);
    const QRect rect = CFloatingPanelFrameWnd::ParseRect(CString::FromUtf8(text), defaultSize);
    if (rect != QRect(QPoint(0, 0), defaultSize)
        && (std::abs(qint64(rect.left())) > bound || std::abs(qint64(rect.top())) > bound
            || std::abs(qint64(rect.right())) > bound + 1 || std::abs(qint64(rect.bottom())) > bound + 1))
        std::abort();
    return 0;
}
