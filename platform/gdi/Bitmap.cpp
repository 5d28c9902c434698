/*
 * Creates bitmap surfaces, reports their properties and copies their pixels out. Whatever depth is
 * asked for, the pixels are stored as 32-bit premultiplied ARGB in a QImage, and the nominal depth
 * is kept beside it. The creation paths build or convert the image and then install it in the
 * shared m_data, which the query methods read. Output for callers is converted from that one
 * storage format row by row.
 */
#include "platform/gdi/Bitmap.h"

#include "platform/gdi/DC.h"

#include <algorithm>
#include <cstring>

static bool SizeAllowed(int width, int height)
{
    // Widened before multiplying, since 65536 by 65536 would already overflow an int. The sign
    // checks come first so that two negative sizes cannot pass as a positive area.
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= kMaxBitmapPixels;
}

bool CBitmap::CreateBitmap(int width, int height, unsigned planes, unsigned bitsPixel, const void* bits)
{
    if (planes != 1 || !SizeAllowed(width, height))
        return false;
    // Built in a local and moved into m_data at the end, so a failed call leaves an existing
    // surface untouched.
    auto data = std::make_shared<BitmapData>();
    data->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (data->image.isNull())
        return false;
    data->bitsPixel = bitsPixel == 1 ? 1 : (bitsPixel == 24 ? 24 : 32);
    // Without source bits a monochrome surface starts opaque black, while the others start fully
    // transparent.
    data->image.fill(bitsPixel == 1 ? 0xFF000000u : 0u);
    if (bits) {
        const auto* src = static_cast<const unsigned char*>(bits);
        if (data->bitsPixel == 1) {
            // Rows are padded to 16 bits: a width of 17 gives two words, so 4 bytes.
            const int stride = ((width + 15) / 16) * 2;
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(data->image.scanLine(y));
                for (int x = 0; x < width; ++x) {
                    // The leftmost pixel sits in the highest bit. Pixel 10 is in byte 1, shifted
                    // down by 5.
                    const bool set = (src[y * stride + x / 8] >> (7 - x % 8)) & 1;
                    row[x] = set ? 0xFFFFFFFFu : 0xFF000000u;
                }
            }
        } else if (data->bitsPixel == 24) {
            // Three bytes per pixel, rounded up to an even count: a width of 3 needs 9 bytes and
            // takes 10.
            const int stride = ((width * 3 + 1) / 2) * 2;
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<QRgb*>(data->image.scanLine(y));
                const unsigned char* p = src + static_cast<size_t>(y) * stride;
                for (int x = 0; x < width; ++x)
                    row[x] = 0xFF000000u | (p[3 * x + 2] << 16) | (p[3 * x + 1] << 8) | p[3 * x];
            }
        } else {
            // Rows of 4 bytes per pixel need no padding. The values are copied unconverted, so
            // they must already be premultiplied.
            for (int y = 0; y < height; ++y)
                std::memcpy(
                    data->image.scanLine(y), src + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
        }
    }
    m_data = std::move(data);
    return true;
}

bool CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    // Without a context the surface is a 32-bit one; a monochrome context gives a monochrome
    // surface.
    const int bpp = dc ? dc->GetDeviceCaps(BITSPIXEL) : 32;
    if (!CreateBitmap(width, height, 1, bpp == 1 ? 1 : 32, nullptr))
        return false;
    // Colour surfaces start black and opaque, as a new screen-compatible bitmap reads.
    m_data->image.fill(0xFF000000u);
    return true;
}

bool CBitmap::CreateFromImage(const QImage& image)
{
    if (image.isNull() || !SizeAllowed(image.width(), image.height()))
        return false;
    auto data = std::make_shared<BitmapData>();
    data->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // When the format already matches, convertToFormat returns an image sharing the caller's
    // pixels; detaching gives this surface its own.
    data->image.detach();
    data->bitsPixel = 32;
    m_data = std::move(data);
    return true;
}

bool CBitmap::CreateDIBSection(int width, int height, void** bits)
{
    if (!CreateBitmap(width, height, 1, 32, nullptr))
        return false;
    if (bits)
        *bits = m_data->image.bits();
    return true;
}

bool CBitmap::DeleteObject()
{
    // Releases this object's reference only. Pixels obtained through Data() live on until their
    // last holder lets go.
    const bool had = m_data != nullptr;
    m_data.reset();
    return had;
}

int CBitmap::GetBitmap(BITMAP* out) const
{
    if (!m_data || !out)
        return 0;
    out->bmType = 0;
    out->bmWidth = m_data->image.width();
    out->bmHeight = m_data->image.height();
    out->bmBitsPixel = static_cast<WORD>(m_data->bitsPixel);
    out->bmPlanes = 1;
    // Describes the stored rows, 4 bytes per pixel, even where bmBitsPixel reports 1 or 24.
    out->bmWidthBytes = static_cast<LONG>(m_data->image.bytesPerLine());
    out->bmBits = m_data->image.bits();
    return static_cast<int>(sizeof(BITMAP));
}

SIZE CBitmap::GetSize() const
{
    if (!m_data)
        return { 0, 0 };
    return { m_data->image.width(), m_data->image.height() };
}

const QImage& CBitmap::Image() const
{
    // Static so that the returned reference stays valid when there is no surface.
    static const QImage empty;
    return m_data ? m_data->image : empty;
}

int CBitmap::GetDIBits(int startScan, int scanLines, void* bits, size_t bitsSize, BITMAPINFO* info) const
{
    if (!m_data || !info)
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    const QImage& image = m_data->image;
    if (!bits) {
        h.biSize = 40;
        h.biWidth = image.width();
        h.biHeight = image.height();
        h.biPlanes = 1;
        // The caller may ask for 24 bits by setting it beforehand; any other depth becomes 32.
        if (h.biBitCount != 24)
            h.biBitCount = 32;
        h.biCompression = 0;
        // DIB rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
        h.biSizeImage = static_cast<DWORD>(((image.width() * h.biBitCount + 31) / 32) * 4 * image.height());
        return image.height();
    }
    // Nothing is scaled here: the width must match exactly, and the height check below accepts a
    // difference in sign only.
    if (h.biWidth != image.width() || (h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != 0)
        return 0;
    const int height = image.height();
    if (h.biHeight != height && h.biHeight != -height)
        return 0;
    if (startScan < 0 || scanLines <= 0 || startScan >= height)
        return 0;
    scanLines = std::min(scanLines, height - startScan);
    const size_t rowBytes = static_cast<size_t>(((image.width() * h.biBitCount + 31) / 32) * 4);
    if (rowBytes * static_cast<size_t>(scanLines) > bitsSize)
        return 0;
    const bool bottomUp = h.biHeight > 0;
    auto* out = static_cast<unsigned char*>(bits);
    for (int line = 0; line < scanLines; ++line) {
        // Scan line numbers count from the bottom in a bottom-up DIB.
        const int scan = startScan + line;
        const int y = bottomUp ? height - 1 - scan : scan;
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        unsigned char* dst = out + static_cast<size_t>(line) * rowBytes;
        // Clears the padding at the row's end, which the pixel loop does not reach.
        std::memset(dst, 0, rowBytes);
        for (int x = 0; x < image.width(); ++x) {
            if (h.biBitCount == 24) {
                dst[3 * x] = static_cast<unsigned char>(qBlue(src[x]));
                dst[3 * x + 1] = static_cast<unsigned char>(qGreen(src[x]));
                dst[3 * x + 2] = static_cast<unsigned char>(qRed(src[x]));
            } else {
                std::memcpy(dst + 4 * x, &src[x], 4); // B, G, R, A as the surface holds them
            }
        }
    }
    return scanLines;
}
