#pragma once
// Reads device-independent bitmaps from bytes that come from outside (files,
// the clipboard, documents, peers): every header field and every row is
// checked against the bytes actually present before it is read.

#include "platform/gdi/GdiTypes.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>

class CDibReader {
public:
    // A packed DIB: BITMAPINFOHEADER (or a larger V4/V5 header), colour
    // table or channel masks, then the pixel rows. Null image on any fault.
    static QImage ReadPacked(const std::uint8_t* data, std::size_t size);
    // A header already in memory plus pixel rows of bitsSize bytes.
    static QImage ReadBits(const BITMAPINFO& info, const void* bits, std::size_t bitsSize);
    // The header fields of a packed DIB, read one by one (little-endian).
    static std::optional<BITMAPINFOHEADER> ReadHeader(const std::uint8_t* data, std::size_t size);
    // Bytes of one row of pixels, padded to four bytes; 0 for impossible sizes.
    static std::size_t RowBytes(long long width, int bitCount);

    // Widest and tallest image accepted; the pixels together stay within kMaxBitmapPixels, the
    // limit of every other picture reader.
    static constexpr long long kMaxDimension = 32768;
};
