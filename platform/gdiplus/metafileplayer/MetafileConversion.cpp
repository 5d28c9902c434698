#include "platform/gdiplus/metafileplayer/MetafileConversion.h"

#include "platform/gdi/EnhMetaHeader.h"
#include "platform/gdiplus/MetafilePlayerMessages.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Gdiplus {

namespace {

    // The SVG may hold pictures, but only ones written into it: the renderer would read a file
    // the SVG names and draw it into the picture.
    bool RefersOnlyToItself(const QByteArray& svg)
    {
        for (const QByteArray& attribute : { QByteArrayLiteral("href=\""), QByteArrayLiteral("href='") }) {
            for (qsizetype at = svg.indexOf(attribute); at >= 0; at = svg.indexOf(attribute, at + 1)) {
                const QByteArray value = svg.mid(at + attribute.size(), 5);
                if (!value.startsWith("data:") && !value.startsWith('#'))
                    return false;
            }
        }
        return true;
    }

    uint32_t U32(const std::vector<char>& bytes, size_t at)
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        return value;
    }

    // A blended picture whose pixels carry their own alpha holds them premultiplied, as the
    // format asks (and as our page export writes translucent pictures); the converter takes them
    // as straight colours, which darkens every see-through pixel. They are made straight here.
    // The record chain has been checked to lie within the bytes; each record's own offsets are
    // checked here.
    void StraightenBlendedPictures(std::vector<char>& bytes)
    {
        constexpr uint32_t kEmrAlphaBlend = 114;
        constexpr size_t kAlphaBlendSize = 108;
        constexpr uint8_t kSourceAlpha = 1;
        constexpr size_t kInfoHeaderSize = 40;
        const size_t count = bytes.size();
        if (count < 8)
            return;
        for (size_t offset = U32(bytes, 4); offset + 8 <= count;) {
            const uint32_t type = U32(bytes, offset);
            const size_t size = U32(bytes, offset + 4);
            if (size < 8 || size > count - offset)
                return;
            if (type == kEmrAlphaBlend && size >= kAlphaBlendSize
                && static_cast<uint8_t>(bytes[offset + 43]) == kSourceAlpha) {
                const uint64_t infoAt = U32(bytes, offset + 84), infoSize = U32(bytes, offset + 88);
                const uint64_t bitsAt = U32(bytes, offset + 92), bitsSize = U32(bytes, offset + 96);
                const bool within
                    = infoSize >= kInfoHeaderSize && infoAt + infoSize <= size && bitsAt + bitsSize <= size;
                if (within && (U32(bytes, offset + infoAt + 12) >> 16) == 32 && U32(bytes, offset + infoAt + 16) == 0) {
                    char* pixel = bytes.data() + offset + bitsAt;
                    for (uint64_t i = 0; i + 4 <= bitsSize; i += 4, pixel += 4) {
                        const unsigned alpha = static_cast<uint8_t>(pixel[3]);
                        if (alpha == 0 || alpha == 255)
                            continue;
                        for (int c = 0; c < 3; ++c) {
                            const unsigned value = static_cast<uint8_t>(pixel[c]);
                            pixel[c] = static_cast<char>(std::min(255u, (value * 255 + alpha / 2) / alpha));
                        }
                    }
                }
            }
            offset += size;
        }
    }

} // namespace

bool ConvertEnhMetafile(const uint8_t* bits, size_t count, QImage& target)
{
    if (!bits || target.isNull() || !EnhMetaRecordsWithin(bits, count))
        return false;
    // The converter takes a writable buffer.
    std::vector<char> contents(bits, bits + count);
    StraightenBlendedPictures(contents);
    generatorOptions options {};
    char nameSpace[] = "";
    options.nameSpace = nameSpace;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = target.width();
    options.imgHeight = target.height();
    char* svg = nullptr;
    size_t svgLength = 0;
    const int result = emf2svg(contents.data(), contents.size(), &svg, &svgLength, &options);
    const QByteArray document = svg ? QByteArray(svg, static_cast<qsizetype>(svgLength)) : QByteArray();
    std::free(svg);
    if (result == 0 || document.isEmpty() || !RefersOnlyToItself(document))
        return false;
    QSvgRenderer renderer(document);
    if (!renderer.isValid())
        return false;
    QPainter painter(&target);
    renderer.render(&painter, QRectF(0, 0, target.width(), target.height()));
    return true;
}

std::string AnswerMetafileRequest(std::string_view bytes)
{
    const auto request = DecodeMetafileRequest(bytes);
    if (!request)
        return {};
    QImage drawn(
        static_cast<int>(request->width), static_cast<int>(request->height), QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull())
        return {};
    drawn.fill(Qt::transparent);
    if (!ConvertEnhMetafile(reinterpret_cast<const uint8_t*>(request->bits.data()), request->bits.size(), drawn))
        return {};
    return EncodeMetafileAnswer(drawn);
}

} // namespace Gdiplus
