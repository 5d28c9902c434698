#include "capture/gallery/YuyvFrame.h"

#include <algorithm>

namespace {

std::uint8_t ClampByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

QRgb Pixel(int luma, int u, int v)
{
    const int scaled = (luma - 16) * 298;
    return qRgb(ClampByte((scaled + 409 * v + 128) >> 8), ClampByte((scaled - 100 * u - 208 * v + 128) >> 8),
        ClampByte((scaled + 516 * u + 128) >> 8));
}

} // namespace

QImage CYuyvFrame::Decode(const std::uint8_t* data, std::size_t size, QSize frameSize, std::size_t bytesPerLine)
{
    const int width = frameSize.width(), height = frameSize.height();
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t row = static_cast<std::size_t>(width) * 2;
    const std::size_t step = std::max(bytesPerLine, row);
    // (height - 1) * step + row bytes, each part checked before it is added, so that a step
    // near the top of the range cannot wrap round to a small size.
    const std::size_t rowsAbove = static_cast<std::size_t>(height - 1);
    if (size < row || (rowsAbove > 0 && (size - row) / rowsAbove < step))
        return {};
    QImage image(frameSize, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = data + static_cast<std::size_t>(y) * step;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        int x = 0;
        for (; x + 1 < width; x += 2, in += 4) {
            const int u = in[1] - 128, v = in[3] - 128;
            out[x] = Pixel(in[0], u, v);
            out[x + 1] = Pixel(in[2], u, v);
        }
        // An odd width leaves a pixel without its pair's colour: its own brightness, grey.
        if (x < width)
            out[x] = Pixel(in[0], 0, 0);
    }
    return image;
}
