#pragma once
// CBitmap: a pixel surface a memory device context draws into. 32-bit
// surfaces keep their bytes as B, G, R, A per pixel (QImage's premultiplied
// ARGB layout), so DIB sections share their bits with the drawing.

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiTypes.h"

#include <QImage>

#include <memory>

class CDC;

struct BitmapData {
    QImage image;
    int bitsPixel = 32;
};

class CBitmap : public CGdiObject {
public:
    CBitmap() = default;

    // Planes must be 1; bitsPixel 1, 24 or 32 (others are kept as 32-bit surfaces).
    // bits, when given, is read as rows of bitsPixel bits padded to 16 bits.
    bool CreateBitmap(int width, int height, unsigned planes, unsigned bitsPixel, const void* bits);
    // A colour surface matching the context's (a memory context holding the
    // default 1x1 bitmap gives a monochrome one, as GDI does).
    bool CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Takes a copy of an image as a 32-bit surface.
    bool CreateFromImage(const QImage& image);
    // A 32-bit top-down DIB section; *bits receives the pixel memory, which
    // stays valid while the bitmap lives.
    bool CreateDIBSection(int width, int height, void** bits);

    bool IsCreated() const override { return m_data != nullptr; }
    bool DeleteObject() override;
    int GetBitmap(BITMAP* out) const;
    // Copies scan lines out in the layout info asks for: 24 or 32 bits,
    // bottom-up rows for a positive height, top-down for a negative one.
    // With null bits only the header is completed (size of the image).
    // Returns the number of lines copied, 0 on failure; never writes past
    // bitsSize bytes.
    int GetDIBits(int startScan, int scanLines, void* bits, size_t bitsSize, BITMAPINFO* info) const;
    SIZE GetSize() const;

    std::shared_ptr<BitmapData> Data() const { return m_data; }
    // The pixels, for readers (tests, encoders); empty when not created.
    const QImage& Image() const;

private:
    std::shared_ptr<BitmapData> m_data;
};

// Largest surface the layer creates (pixels); bigger requests fail instead of
// exhausting memory on malformed sizes.
constexpr long long kMaxBitmapPixels = 16384LL * 16384LL;
