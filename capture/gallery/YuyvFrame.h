#pragma once
// CYuyvFrame: a camera frame in YUYV (two pixels in four bytes: luma, blue difference, luma, red
// difference) made into a picture. The driver may pad each row: rows lie its bytes-per-line
// apart, not twice the width.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

class CYuyvFrame {
public:
    // The picture, or a null one when the bytes cannot hold every row of it (the last row needs
    // no padding). A row step shorter than a row (a driver that gives none) counts as unpadded.
    static QImage Decode(const std::uint8_t* data, std::size_t size, QSize frameSize, std::size_t bytesPerLine);
};
