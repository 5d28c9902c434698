// A camera frame in YUYV as a driver hands it over: the first bytes give the frame's size and
// the driver's row step, the rest is the frame. Whatever they say, nothing past the frame is read
// and a picture made has the frame's size.
#include "capture/gallery/YuyvFrame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    const QSize frameSize(data[0] % 65, data[1] % 65);
    // A step of up to four bytes' worth, so that steps near the top of the range come up too.
    const std::size_t step = std::size_t(data[2]) | std::size_t(data[3]) << 8 | std::size_t(data[4]) << 16
        | std::size_t(data[5]) << (data[5] & 1 ? 56 : 24);
    const QImage image = CYuyvFrame::Decode(data + 6, size - 6, frameSize, step);
    if (!image.isNull() && image.size() != frameSize)
        std::abort();
    return 0;
}
