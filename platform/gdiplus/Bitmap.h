#pragma once
// Image and Bitmap: pixels in memory with a GDI+ pixel format. 32-bit ARGB
// keeps straight alpha, PARGB premultiplied alpha, the RGB formats are
// opaque (24-bit surfaces are kept as 32-bit pixels and written as 24-bit).

#include "platform/gdiplus/GdiplusTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class CBitmap;

namespace Gdiplus {

class Image {
public:
    virtual ~Image() = default;

    UINT GetWidth() const { return static_cast<UINT>(m_image.width()); }
    UINT GetHeight() const { return static_cast<UINT>(m_image.height()); }
    PixelFormat GetPixelFormat() const { return m_format; }
    Status GetLastStatus() const { return m_status; }

    // Encodes to a file (written whole or not at all) or into memory, with
    // an encoder from GetImageEncoders; JPEG takes EncoderQuality.
    Status Save(const char16_t* fileName, const CLSID* encoder, const EncoderParameters* params = nullptr) const;
    Status Save(QByteArray* stream, const CLSID* encoder, const EncoderParameters* params = nullptr) const;

    const QImage& QtImage() const { return m_image; }
    QImage& QtImage() { return m_image; }

protected:
    QImage m_image;
    PixelFormat m_format = PixelFormat32bppARGB;
    Status m_status = Ok;
};

class Bitmap : public Image {
public:
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    // Reads a picture file; the status tells FileNotFound or UnknownImageFormat.
    explicit Bitmap(const char16_t* fileName);
    Bitmap(const QImage& image, PixelFormat format);

    // A copy of a GDI bitmap's pixels (opaque 32-bit RGB, as GDI+ takes
    // a device bitmap without palette).
    static Bitmap* FromHBITMAP(const CBitmap* bitmap, void* palette);
    static Bitmap* FromFile(const char16_t* fileName);
    // Decodes a picture from bytes (files in documents, the clipboard);
    // null when the bytes are no picture Qt can read.
    static Bitmap* FromStream(const QByteArray& bytes);

    Status GetPixel(INT x, INT y, Color* colour) const;
    Status SetPixel(INT x, INT y, const Color& colour);
    Bitmap* Clone(PixelFormat format) const;

    static QImage::Format QtFormatOf(PixelFormat format);
};

// Largest picture decoded or created (pixels), so that a malformed size
// cannot exhaust memory.
constexpr long long kMaxPicturePixels = 16384LL * 16384LL;

} // namespace Gdiplus
