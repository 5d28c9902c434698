/*
 * Turns device-independent bitmaps into QImage pixels, either from one packed block or from a
 * header with separate rows. Both entry points work out the channel masks and the palette size,
 * then hand over to Decode, which checks the dimensions and row sizes before it touches a pixel
 * and returns a null image when a check fails. A packed block is walked with a running offset past
 * header, masks and colour table to the rows. The result is ARGB32 with the top row first,
 * whichever way the rows were stored.
 */
#include "platform/gdi/DibReader.h"

#include "platform/base/LittleEndian.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiConstants.h"

#include <cstring>
#include <vector>

namespace {

// Extracts a channel under a mask and scales it to 0..255.
std::uint8_t Channel(std::uint32_t value, std::uint32_t mask)
{
    // A zero mask has no set bit, so the search for the lowest one would never end.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const std::uint32_t bits = mask >> shift;
    const std::uint32_t v = (value & mask) >> shift;
    if (bits == 0)
        return 0;
    // Half the divisor is added to round to nearest. With mask 0x7C00 the maximum is 31, so a
    // value of 16 gives (16 * 255 + 15) / 31 = 132. The product needs 64 bits because a mask may
    // cover all 32.
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + bits / 2) / bits);
}

QImage Decode(const BITMAPINFOHEADER& h, const RGBQUAD* palette, int paletteSize, const std::uint32_t masks[3],
    bool masksGiven, const std::uint8_t* bits, std::size_t bitsSize)
{
    const long long width = h.biWidth;
    // Widened before the sign is turned, as the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (width <= 0 || height <= 0 || width > CDibReader::kMaxDimension || height > CDibReader::kMaxDimension
        || width * height > kMaxBitmapPixels)
        return {};
    if (h.biPlanes != 1)
        return {};
    const int bpp = h.biBitCount;
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return {};
    const std::size_t rowBytes = CDibReader::RowBytes(width, bpp);
    if (rowBytes == 0 || !bits)
        return {};
    // Dividing avoids a product that could overflow. With 100 bytes for 3 rows each row may take
    // 33, so rows of 36 are refused.
    if (rowBytes > bitsSize / static_cast<std::size_t>(height))
        return {}; // fewer bytes than the rows need
    if (bpp <= 8 && paletteSize <= 0)
        return {};

    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    // Without explicit masks, 16-bit pixels are read as five bits per channel with the top bit
    // ignored.
    std::uint32_t r = 0x7C00, g = 0x03E0, b = 0x001F;
    if (bpp == 32) {
        r = 0x00FF0000;
        g = 0x0000FF00;
        b = 0x000000FF;
    }
    if (masksGiven) {
        r = masks[0];
        g = masks[1];
        b = masks[2];
    }
    const bool bottomUp = h.biHeight > 0;
    for (long long row = 0; row < height; ++row) {
        const std::uint8_t* src = bits + static_cast<std::size_t>(row) * rowBytes;
        // A positive height means the first stored row is the bottom one, so row 0 lands on y =
        // height - 1.
        const int y = static_cast<int>(bottomUp ? height - 1 - row : row);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (long long x = 0; x < width; ++x) {
            QRgb pixel = 0xFF000000u;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const long long bit = x * bpp;
                // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 2 starts
                // at bit 8 and gets shift 4, while x = 3 starts at bit 12 and gets shift 0 in the
                // same byte.
                const int shift = 8 - bpp - static_cast<int>(bit % 8);
                const int index = (src[bit / 8] >> shift) & ((1 << bpp) - 1);
                // A short palette is legal, so an index past its end becomes opaque black instead
                // of reading beyond the table.
                const RGBQUAD q = index < paletteSize ? palette[index] : RGBQUAD {};
                pixel = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
                break;
            }
            case 16: {
                const std::uint32_t v = LoadLE16(src + x * 2);
                pixel = qRgb(Channel(v, r), Channel(v, g), Channel(v, b));
                break;
            }
            case 24: {
                const std::uint8_t* p = src + x * 3;
                pixel = qRgb(p[2], p[1], p[0]);
                break;
            }
            case 32: {
                const std::uint32_t v = LoadLE32(src + x * 4);
                // The fourth byte is kept as alpha; a plain RGB DIB holds 0
                // there, which reads as opaque below.
                pixel = qRgba(Channel(v, r), Channel(v, g), Channel(v, b), (v >> 24) & 0xFF);
                break;
            }
            default:
                return {};
            }
            out[x] = pixel;
        }
    }
    if (bpp == 32 && !masksGiven) {
        // A 32-bit DIB whose fourth byte is zero everywhere carries no alpha.
        bool anyAlpha = false;
        // One non-zero fourth byte makes that byte count as alpha for the whole image; pixels with
        // 0 there then stay transparent.
        for (int y = 0; y < image.height() && !anyAlpha; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) != 0) {
                    anyAlpha = true;
                    break;
                }
        }
        if (!anyAlpha) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] |= 0xFF000000u;
            }
        }
    } else if (bpp == 32) {
        // With explicit masks the top byte is not taken as alpha, so every pixel is made opaque.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xFF000000u;
        }
    }
    return image;
}

// A count of 0 or one above the maximum means a full table: at 4 bits per pixel, 0 and 20 both
// give 16, while 5 stays 5.
int PaletteEntries(const BITMAPINFOHEADER& h)
{
    if (h.biBitCount > 8)
        return 0;
    const unsigned full = 1u << h.biBitCount;
    if (h.biClrUsed == 0 || h.biClrUsed > full)
        return static_cast<int>(full);
    return static_cast<int>(h.biClrUsed);
}

} // namespace

std::size_t CDibReader::RowBytes(long long width, int bitCount)
{
    if (width <= 0 || width > kMaxDimension)
        return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 0;
    const long long bitsPerRow = width * bitCount;
    // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 4 units or 16
    // bytes.
    return static_cast<std::size_t>(((bitsPerRow + 31) / 32) * 4);
}

std::optional<BITMAPINFOHEADER> CDibReader::ReadHeader(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 40)
        return std::nullopt;
    BITMAPINFOHEADER h;
    h.biSize = LoadLE32(data);
    // Keeping biSize within size means that size - offset in ReadPacked starts out without
    // wrapping below zero.
    if (h.biSize < 40 || h.biSize > size)
        return std::nullopt;
    h.biWidth = static_cast<LONG>(LoadLE32(data + 4));
    h.biHeight = static_cast<LONG>(LoadLE32(data + 8));
    h.biPlanes = LoadLE16(data + 12);
    h.biBitCount = LoadLE16(data + 14);
    h.biCompression = LoadLE32(data + 16);
    h.biSizeImage = LoadLE32(data + 20);
    h.biXPelsPerMeter = static_cast<LONG>(LoadLE32(data + 24));
    h.biYPelsPerMeter = static_cast<LONG>(LoadLE32(data + 28));
    h.biClrUsed = LoadLE32(data + 32);
    h.biClrImportant = LoadLE32(data + 36);
    return h;
}

QImage CDibReader::ReadPacked(const std::uint8_t* data, std::size_t size)
{
    const auto header = ReadHeader(data, size);
    if (!header)
        return {};
    const BITMAPINFOHEADER& h = *header;
    std::size_t offset = h.biSize;
    std::uint32_t masks[3] = {};
    bool masksGiven = false;
    if (h.biCompression == BI_BITFIELDS) {
        // Here the masks are already covered by biSize, so the offset stays put; after a shorter
        // header they are separate data and it moves 12 bytes on.
        if (h.biSize >= 52) {
            // V4/V5 headers hold the masks inside the header.
            masks[0] = LoadLE32(data + 40);
            masks[1] = LoadLE32(data + 44);
            masks[2] = LoadLE32(data + 48);
        } else {
            if (size - offset < 12)
                return {};
            masks[0] = LoadLE32(data + offset);
            masks[1] = LoadLE32(data + offset + 4);
            masks[2] = LoadLE32(data + offset + 8);
            offset += 12;
        }
        masksGiven = true;
    }
    std::vector<RGBQUAD> palette;
    const int entries = PaletteEntries(h);
    if (entries > 0) {
        if ((size - offset) / 4 < static_cast<std::size_t>(entries))
            return {};
        palette.resize(static_cast<std::size_t>(entries));
        for (int i = 0; i < entries; ++i) {
            const std::uint8_t* p = data + offset + static_cast<std::size_t>(i) * 4;
            // The table stores blue, green, red and a reserved byte, which is also the member
            // order of RGBQUAD.
            palette[static_cast<std::size_t>(i)] = RGBQUAD { p[0], p[1], p[2], p[3] };
        }
        offset += static_cast<std::size_t>(entries) * 4;
    }
    // The offset may equal size here; Decode then gets zero bytes and refuses, since a row takes
    // at least four.
    return Decode(h, palette.data(), entries, masks, masksGiven, data + offset, size - offset);
}

QImage CDibReader::ReadBits(const BITMAPINFO& info, const void* bits, std::size_t bitsSize)
{
    const BITMAPINFOHEADER& h = info.bmiHeader;
    std::uint32_t masks[3] = {};
    bool masksGiven = false;
    if (h.biCompression == BI_BITFIELDS) {
        for (int i = 0; i < 3; ++i) {
            const RGBQUAD& q = info.bmiColors[i];
            // The masks occupy the colour table's place, so each is put together again from its
            // bytes, blue lowest: 0xF800 arrives as green 0xF8 with the rest 0.
            masks[i]
                = q.rgbBlue | (q.rgbGreen << 8) | (q.rgbRed << 16) | (static_cast<std::uint32_t>(q.rgbReserved) << 24);
        }
        masksGiven = true;
    }
    return Decode(
        h, info.bmiColors, PaletteEntries(h), masks, masksGiven, static_cast<const std::uint8_t*>(bits), bitsSize);
}
