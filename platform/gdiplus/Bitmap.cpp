/*
 * Creates, decodes, converts and saves pictures held in a QImage beside their GDI+ pixel format.
 * Constructors cannot return an error, so they leave it in m_status with a null image, and the
 * pixel, clone and save methods test for that null image first. File and stream input share one
 * reading routine. The factory functions and Clone return objects made with new, which the caller
 * must delete.
 */
#include "platform/gdiplus/Bitmap.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdiplus/ImageCodec.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace Gdiplus {

QImage::Format Bitmap::QtFormatOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat32bppPARGB:
        return QImage::Format_ARGB32_Premultiplied;
    case PixelFormat32bppARGB:
        return QImage::Format_ARGB32;
    case PixelFormat24bppRGB:
    case PixelFormat32bppRGB:
        return QImage::Format_RGB32;
    default:
        return QImage::Format_Invalid;
    }
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format)
{
    m_format = format;
    const QImage::Format qf = QtFormatOf(format);
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (qf == QImage::Format_Invalid || width <= 0 || height <= 0
        || static_cast<long long>(width) * height > kMaxPicturePixels) {
        m_status = InvalidParameter;
        return;
    }
    m_image = QImage(width, height, qf);
    if (m_image.isNull()) {
        m_status = OutOfMemory;
        return;
    }
    // New bitmaps start transparent black (opaque black for RGB formats).
    m_image.fill(IsAlphaPixelFormat(format) ? 0u : 0xFF000000u);
}

// Compares the size announced by the picture's header with the limit before any pixels are
// decoded. On failure the image is null and status holds the reason.
static QImage ReadPicture(QImageReader& reader, Status& status)
{
    const QSize size = reader.size();
    if (size.isValid() && static_cast<long long>(size.width()) * size.height() > kMaxPicturePixels) {
        status = OutOfMemory;
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        status = UnknownImageFormat;
        return {};
    }
    status = Ok;
    return image;
}

Bitmap::Bitmap(const char16_t* fileName)
{
    // A null name becomes an empty path and so ends as FileNotFound.
    const QString path = fileName ? QString::fromUtf16(fileName) : QString();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_status = FileNotFound;
        return;
    }
    QImageReader reader(path);
    // Pixels stay as stored; an orientation noted in the file's metadata is not applied.
    reader.setAutoTransform(false);
    m_image = ReadPicture(reader, m_status);
    if (m_status != Ok)
        return;
    // Palette, grey and other layouts are brought to one of two 32-bit formats, so that m_format
    // and the image agree.
    m_format = m_image.hasAlphaChannel() ? PixelFormat32bppARGB : PixelFormat32bppRGB;
    m_image = m_image.convertToFormat(QtFormatOf(m_format));
}

Bitmap::Bitmap(const QImage& image, PixelFormat format)
{
    m_format = format;
    const QImage::Format qf = QtFormatOf(format);
    if (qf == QImage::Format_Invalid || image.isNull()) {
        m_status = InvalidParameter;
        return;
    }
    m_image = image.convertToFormat(qf);
}

Bitmap* Bitmap::FromHBITMAP(const CBitmap* bitmap, void*)
{
    if (!bitmap || !bitmap->IsCreated())
        return nullptr;
    // The fourth byte of a device bitmap is not alpha.
    QImage pixels = bitmap->Image().convertToFormat(QImage::Format_RGB32);
    return new Bitmap(pixels, PixelFormat32bppRGB);
}

// Never returns null: a failed read shows only in the new object's GetLastStatus, unlike
// FromStream, which returns null.
Bitmap* Bitmap::FromFile(const char16_t* fileName)
{
    auto* bitmap = new Bitmap(fileName);
    return bitmap;
}

Bitmap* Bitmap::FromStream(const QByteArray& bytes)
{
    // Declared before the reader, which keeps a pointer to it, and therefore destroyed after it.
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    Status status = Ok;
    QImage image = ReadPicture(reader, status);
    if (status != Ok)
        return nullptr;
    const PixelFormat format = image.hasAlphaChannel() ? PixelFormat32bppARGB : PixelFormat32bppRGB;
    return new Bitmap(image, format);
}

Status Bitmap::GetPixel(INT x, INT y, Color* colour) const
{
    if (!colour || m_image.isNull() || !m_image.valid(x, y))
        return InvalidParameter;
    // Premultiplied pixels are reported with straight alpha.
    *colour = Color(static_cast<ARGB>(m_image.pixelColor(x, y).rgba()));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& colour)
{
    if (m_image.isNull() || !m_image.valid(x, y))
        return InvalidParameter;
    // Qt converts the straight colour to the image's own format, premultiplying it for PARGB.
    m_image.setPixelColor(x, y, colour.ToQColor());
    return Ok;
}

// A format without a Qt counterpart still yields an object, with status InvalidParameter and no
// pixels; null means that this bitmap is empty.
Bitmap* Bitmap::Clone(PixelFormat format) const
{
    if (m_image.isNull())
        return nullptr;
    return new Bitmap(m_image, format);
}

Status Image::Save(const char16_t* fileName, const CLSID* encoder, const EncoderParameters* params) const
{
    if (!fileName || !encoder || m_image.isNull())
        return InvalidParameter;
    return EncodeToFile(*this, QString::fromUtf16(fileName), *encoder, params);
}

Status Image::Save(QByteArray* stream, const CLSID* encoder, const EncoderParameters* params) const
{
    // Both pointers are dereferenced in the call below, so null has to be turned away here.
    if (!stream || !encoder || m_image.isNull())
        return InvalidParameter;
    return EncodeToBytes(*this, *encoder, params, *stream);
}

} // namespace Gdiplus
