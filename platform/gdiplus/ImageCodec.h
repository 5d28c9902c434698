#pragma once
// The image encoders: BMP (written here, 24 or 32 bits), JPEG with quality,
// PNG and TIFF through Qt's writers, GIF written here (LZW with a
// 256-colour palette). The list holds only encoders that can really write.

#include "platform/gdiplus/GdiplusTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Gdiplus {

class Image;

Status GetImageEncodersSize(UINT* count, UINT* size);
// Fills count entries; size must be what GetImageEncodersSize gave.
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders);

Status EncodeToBytes(const Image& image, const CLSID& encoder, const EncoderParameters* params, QByteArray& out);
// Writes a temporary file beside the target and renames it over the target,
// so a failed save leaves an existing file intact.
Status EncodeToFile(const Image& image, const QString& path, const CLSID& encoder, const EncoderParameters* params);

// Format writers, usable on their own.
QByteArray WriteBmp(const QImage& image, int bitsPerPixel);
QByteArray WriteGif(const QImage& image);

} // namespace Gdiplus
