#pragma once
// A checksum of a 32-bit picture's pixels (FNV-1a over the rows, without their padding): the
// same checksum before and after a change to the drawing shows it draws the same pixels.

#include <QImage>

#include <cstdint>

namespace kavro::tests {

inline std::uint64_t PixelChecksum(const QImage& image)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (qsizetype i = 0; i < static_cast<qsizetype>(image.width()) * 4; ++i)
            hash = (hash ^ row[i]) * 1099511628211ull;
    }
    return hash;
}

} // namespace kavro::tests
