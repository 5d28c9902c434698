/*
 * Turns an image into the bytes of a picture file, in memory or on disk. A table built once lists
 * the formats on offer, and callers pick one by the identifier they got from it. BMP and GIF are
 * written here byte by byte, while JPEG, TIFF and PNG go through Qt's writer. EncodeToFile rests
 * on EncodeToBytes, which finds the table entry, chooses between straight and opaque pixels and
 * calls the format's writer. The writers report failure by an empty array, which becomes an error
 * status there.
 */
#include "platform/gdiplus/ImageCodec.h"

#include "platform/gdiplus/Bitmap.h"

#include <QBuffer>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace Gdiplus {

namespace {

    enum class Format { Bmp, Jpeg, Gif, Tiff, Png };

    struct EncoderEntry {
        Format format;
        ImageCodecInfo info;
    };

    // The index alone tells identifiers apart. Codecs use the id itself and formats 0x100 plus the
    // id, so the two sets do not overlap as long as ids stay below 0x100.
    CLSID MakeClsid(std::uint16_t index)
    {
        // Our own identifiers: callers only hand them back to Save.
        return CLSID { 0x4B415652, 0x0045, index, { 0x4B, 0x41, 0x56, 0x52, 0x45, 0x4E, 0x43, 0x00 } };
    }

    // The list is built on the first call and never changes afterwards, so the count a caller asks
    // for still fits when it fetches the entries, and pointers into the list stay valid.
    const std::vector<EncoderEntry>& Encoders()
    {
        static const std::vector<EncoderEntry> list = [] {
            std::vector<EncoderEntry> entries;
            auto add = [&](Format f, std::uint16_t id, const char16_t* name, const char16_t* desc, const char16_t* ext,
                           const char16_t* mime) {
                ImageCodecInfo info;
                info.Clsid = MakeClsid(id);
                info.FormatID = MakeClsid(static_cast<std::uint16_t>(0x100 + id));
                info.CodecName = name;
                info.FormatDescription = desc;
                info.FilenameExtension = ext;
                info.MimeType = mime;
                entries.push_back({ f, info });
            };
            // BMP and GIF are listed without a check because their writers are in this code; the
            // others are offered only if Qt can write them.
            const auto writable = QImageWriter::supportedImageFormats();
            add(Format::Bmp, 1, u"Built-in BMP Codec", u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp");
            if (writable.contains("jpeg"))
                add(Format::Jpeg, 2, u"Built-in JPEG Codec", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg");
            add(Format::Gif, 3, u"Built-in GIF Codec", u"GIF", u"*.GIF", u"image/gif");
            if (writable.contains("tiff"))
                add(Format::Tiff, 4, u"Built-in TIFF Codec", u"TIFF", u"*.TIF;*.TIFF", u"image/tiff");
            if (writable.contains("png"))
                add(Format::Png, 5, u"Built-in PNG Codec", u"PNG", u"*.PNG", u"image/png");
            return entries;
        }();
        return list;
    }

    const EncoderEntry* FindEncoder(const CLSID& clsid)
    {
        for (const auto& e : Encoders())
            if (e.info.Clsid == clsid)
                return &e;
        return nullptr;
    }

    // The first quality parameter of the right type wins, capped at 100; without one the fallback
    // is used. At most 16 parameters are looked at, whatever Count says.
    int QualityOf(const EncoderParameters* params, int fallback)
    {
        if (!params)
            return fallback;
        // Parameters follow one another in the caller's block; only Count of them exist.
        for (UINT i = 0; i < params->Count && i < 16; ++i) {
            const EncoderParameter& p = params->Parameter[i];
            if (p.Guid == EncoderQuality && p.NumberOfValues >= 1 && p.Type == EncoderParameterValueTypeLong
                && p.Value) {
                ULONG value = 0;
                // Copied bytewise, so the caller's value need not be aligned for a ULONG.
                std::memcpy(&value, p.Value, sizeof value);
                return static_cast<int>(std::min<ULONG>(value, 100));
            }
        }
        return fallback;
    }

    // Straight (not premultiplied) colours of every pixel, alpha kept.
    QImage Straight(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

    // Alpha is overwritten, not blended against a background: the straight pixel 0x00102030
    // becomes 0xFF102030, so the colour stored under a transparent pixel shows.
    QImage Opaque(const QImage& image)
    {
        QImage straight = Straight(image);
        for (int y = 0; y < straight.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(straight.scanLine(y));
            for (int x = 0; x < straight.width(); ++x)
                line[x] |= 0xFF000000u;
        }
        return straight.convertToFormat(QImage::Format_RGB32);
    }

    // Low byte first, as both BMP and GIF need it on any host: 0x1234 is written as 34 12.
    void Put16(QByteArray& out, std::uint16_t v)
    {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>(v >> 8));
    }

    void Put32(QByteArray& out, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    }

    // A negative quality keeps the writer's own default. An empty result means that the writer
    // failed.
    QByteArray WithQtWriter(const QImage& image, const char* format, int quality)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        if (quality >= 0)
            writer.setQuality(quality);
        if (!writer.write(image))
            return {};
        return bytes;
    }

} // namespace

QByteArray WriteBmp(const QImage& source, int bitsPerPixel)
{
    if (source.isNull() || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return {};
    const QImage image = bitsPerPixel == 24 ? Opaque(source) : Straight(source);
    const int width = image.width();
    const int height = image.height();
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (120 + 31)
    // / 32 * 4 gives 16.
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(((width * bitsPerPixel + 31) / 32) * 4);
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    QByteArray out;
    out.reserve(static_cast<int>(54 + imageBytes));
    out.append("BM", 2);
    // The pixels follow 54 bytes of headers, 14 for the file and 40 for the picture; the same 54
    // is written below as their offset.
    Put32(out, 54 + imageBytes);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(width));
    Put32(out, static_cast<std::uint32_t>(height)); // bottom-up rows
    Put16(out, 1);
    Put16(out, static_cast<std::uint16_t>(bitsPerPixel));
    Put32(out, 0); // BI_RGB
    Put32(out, imageBytes);
    Put32(out, 3780); // 96 dots per inch
    Put32(out, 3780);
    // No palette follows, so the counts of used and important colours are both 0.
    Put32(out, 0);
    Put32(out, 0);
    // The positive height in the header promises the bottom row first, so the rows must be walked
    // backwards.
    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint32_t written = 0;
        for (int x = 0; x < width; ++x) {
            out.append(static_cast<char>(qBlue(line[x])));
            out.append(static_cast<char>(qGreen(line[x])));
            out.append(static_cast<char>(qRed(line[x])));
            written += 3;
            if (bitsPerPixel == 32) {
                out.append(static_cast<char>(qAlpha(line[x])));
                ++written;
            }
        }
        for (; written < rowBytes; ++written)
            out.append('\0');
    }
    return out;
}

namespace {

    // Variable-width LZW codes, least significant bit first, in sub-blocks.
    class GifCodeWriter {
    public:
        explicit GifCodeWriter(QByteArray& out)
            : m_out(out)
        {
        }
        // Fewer than 8 bits are left over between calls, so a code of up to 12 bits always fits in
        // m_bits. Code 256 at width 9 emits the byte 0x00 and keeps one set bit; code 5 at width 9
        // then goes above that bit and emits 0x0B.
        void Write(int code, int width)
        {
            m_bits |= static_cast<std::uint32_t>(code) << m_count;
            m_count += width;
            while (m_count >= 8) {
                Byte(static_cast<char>(m_bits & 0xFF));
                m_bits >>= 8;
                m_count -= 8;
            }
        }
        // Call once, after the last code: the leftover bits go out as a final byte filled up with
        // zeros, and the terminator ends the picture data.
        void Finish()
        {
            if (m_count > 0)
                Byte(static_cast<char>(m_bits & 0xFF));
            Flush();
            m_out.append('\0'); // block terminator
        }

    private:
        // A sub-block's length is stored in one byte, so it is written out at 255.
        void Byte(char b)
        {
            m_block.append(b);
            if (m_block.size() == 255)
                Flush();
        }
        // An empty block must not be written: its length byte of 0 would read as the terminator.
        // This happens when the data ends exactly on a full block.
        void Flush()
        {
            if (m_block.isEmpty())
                return;
            m_out.append(static_cast<char>(m_block.size()));
            m_out.append(m_block);
            m_block.clear();
        }
        QByteArray& m_out;
        QByteArray m_block;
        std::uint32_t m_bits = 0;
        int m_count = 0;
    };

} // namespace

// Takes at most 65535 pixels each way, as the sizes are stored in 16 bits. The pixels are scanned
// first to choose a palette, then walked again from the top row down and compressed as palette
// indexes.
QByteArray WriteGif(const QImage& source)
{
    if (source.isNull() || source.width() > 65535 || source.height() > 65535)
        return {};
    const QImage image = Straight(source);
    const int width = image.width();
    const int height = image.height();

    // Palette: the exact colours when there are at most 255, else a
    // 6x7x6 colour cube; index 255 is transparent when any pixel is.
    bool transparent = false;
    std::unordered_map<QRgb, int> exact;
    bool fits = true;
    for (int y = 0; y < height && fits; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) < 128) {
                transparent = true;
                continue;
            }
            // Alpha is levelled so that the same colour at different opacities, from 128 up, takes
            // a single palette entry.
            const QRgb c = line[x] | 0xFF000000u;
            if (!exact.count(c)) {
                // A 256th colour ends the exact palette; stopping at 255 keeps index 255 free for
                // transparency.
                if (exact.size() >= 255) {
                    fits = false;
                    break;
                }
                const int index = static_cast<int>(exact.size());
                exact.emplace(c, index);
            }
        }
    }
    // The first scan stopped at the colour that did not fit, so transparent pixels further on have
    // not been seen yet.
    if (!fits) {
        for (int y = 0; y < height && !transparent; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x)
                if (qAlpha(line[x]) < 128) {
                    transparent = true;
                    break;
                }
        }
    }
    std::vector<QRgb> palette(256, 0xFF000000u);
    if (fits) {
        for (const auto& [c, i] : exact)
            palette[static_cast<size_t>(i)] = c;
    } else {
        // The cube fills 6 * 7 * 6 = 252 entries, 0 to 251; the rest stay black.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    palette[static_cast<size_t>(r * 42 + g * 6 + b)] = qRgb(r * 51, g * 255 / 6, b * 51);
    }
    // Each channel is rounded to its nearest cube step: (200, 100, 30) gives steps 4, 2 and 1,
    // index 4 * 42 + 2 * 6 + 1 = 181, drawn as (204, 85, 51). With an exact palette the lookup
    // cannot miss, since the first scan then covered the whole picture.
    auto indexOf = [&](QRgb p) -> int {
        if (qAlpha(p) < 128)
            return transparent ? 255 : 0;
        if (fits)
            return exact.at(p | 0xFF000000u);
        const int r = (qRed(p) * 5 + 127) / 255;
        const int g = (qGreen(p) * 6 + 127) / 255;
        const int b = (qBlue(p) * 5 + 127) / 255;
        return r * 42 + g * 6 + b;
    };

    QByteArray out;
    out.append("GIF89a", 6);
    Put16(out, static_cast<std::uint16_t>(width));
    Put16(out, static_cast<std::uint16_t>(height));
    out.append(static_cast<char>(0xF7)); // global table of 256 entries, 8-bit colour
    out.append('\0');
    out.append('\0');
    for (QRgb c : palette) {
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    // This block applies to the image that follows, so it has to come before the image descriptor.
    // Without it index 255 would be drawn as the black palette entry.
    if (transparent) {
        const char gce[] = { '\x21', '\xF9', '\x04', '\x01', '\0', '\0', '\xFF', '\0' };
        out.append(gce, sizeof gce);
    }
    out.append(',');
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint16_t>(width));
    Put16(out, static_cast<std::uint16_t>(height));
    out.append('\0');
    out.append('\x08'); // minimum code size

    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    GifCodeWriter codes(out);
    // Maps a known run plus one more index to the code of the longer run. The key holds the run's
    // code, at most 4095, above the 8 bits of the index, so no two pairs share a key.
    std::unordered_map<std::uint32_t, int> table;
    int next = kEnd + 1;
    int codeWidth = 9;
    codes.Write(kClear, codeWidth);
    // The code of the run matched so far; -1 until the first pixel is read.
    int prefix = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int k = indexOf(line[x]);
            if (prefix < 0) {
                prefix = k;
                continue;
            }
            // The run grows while it is in the table; otherwise its code is written, the longer
            // run gets the next free code and a new run starts at this pixel. Three pixels of
            // index 7 come out as the codes 7 and 258.
            const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | static_cast<std::uint32_t>(k);
            const auto found = table.find(key);
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            codes.Write(prefix, codeWidth);
            if (next < 4096) {
                table.emplace(key, next);
                // Code 512 is the first to need 10 bits. The width grows when that code is
                // assigned, not one earlier, because a decoder's table runs one entry behind this
                // one.
                if (next == (1 << codeWidth) && codeWidth < 12)
                    ++codeWidth;
                ++next;
            } else {
                // With all 4096 codes used the table starts over. The clear code must go out at
                // the old width, before the reset, as the decoder is still reading at that width.
                codes.Write(kClear, codeWidth);
                table.clear();
                next = kEnd + 1;
                codeWidth = 9;
            }
            prefix = k;
        }
    }
    // The last run is still pending here, as a run is written only when a pixel fails to extend
    // it.
    if (prefix >= 0)
        codes.Write(prefix, codeWidth);
    codes.Write(kEnd, codeWidth);
    codes.Finish();
    out.append(';');
    return out;
}

// The size is in bytes, for the caller to allocate the array that GetImageEncoders then fills.
Status GetImageEncodersSize(UINT* count, UINT* size)
{
    if (!count || !size)
        return InvalidParameter;
    *count = static_cast<UINT>(Encoders().size());
    *size = static_cast<UINT>(Encoders().size() * sizeof(ImageCodecInfo));
    return Ok;
}

// The count must match the list exactly, while the size may be larger than needed.
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* encoders)
{
    if (!encoders || count != Encoders().size() || size < count * sizeof(ImageCodecInfo))
        return InvalidParameter;
    for (UINT i = 0; i < count; ++i)
        encoders[i] = Encoders()[i].info;
    return Ok;
}

// The image's own pixel format decides whether alpha is kept, for example 32 or 24 bits in a BMP.
// Only JPEG reads the parameters, with quality 75 by default. On failure out is left untouched.
Status EncodeToBytes(const Image& image, const CLSID& encoder, const EncoderParameters* params, QByteArray& out)
{
    const EncoderEntry* entry = FindEncoder(encoder);
    if (!entry)
        return UnknownImageFormat;
    const QImage& pixels = image.QtImage();
    if (pixels.isNull())
        return InvalidParameter;
    const bool alpha = IsAlphaPixelFormat(image.GetPixelFormat());
    QByteArray bytes;
    switch (entry->format) {
    case Format::Bmp:
        bytes = WriteBmp(pixels, alpha ? 32 : 24);
        break;
    case Format::Jpeg:
        // JPEG has no alpha: the colours are written as they are.
        bytes = WithQtWriter(Opaque(pixels), "jpeg", QualityOf(params, 75));
        break;
    case Format::Gif:
        bytes = WriteGif(pixels);
        break;
    case Format::Tiff:
        bytes = WithQtWriter(alpha ? Straight(pixels) : Opaque(pixels), "tiff", -1);
        break;
    case Format::Png:
        bytes = WithQtWriter(alpha ? Straight(pixels) : Opaque(pixels), "png", -1);
        break;
    }
    if (bytes.isEmpty())
        return Win32Error;
    out = bytes;
    return Ok;
}

// Encoding comes first, so a picture that cannot be encoded never touches the path. QSaveFile
// writes to a temporary file and replaces the target only on commit, so a failed write keeps the
// old file.
Status EncodeToFile(const Image& image, const QString& path, const CLSID& encoder, const EncoderParameters* params)
{
    QByteArray bytes;
    const Status status = EncodeToBytes(image, encoder, params, bytes);
    if (status != Ok)
        return status;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return AccessDenied;
    // The flush hands Qt's buffered bytes to the system, as fsync below acts only on what the
    // system already has; it runs before commit so that the contents are synced ahead of the
    // rename.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return Win32Error;
    }
    ::fsync(file.handle());
    return file.commit() ? Ok : Win32Error;
}

} // namespace Gdiplus
