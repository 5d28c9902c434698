#include "platform/gdiplus/metafileplayer/MetafileConversion.h"

#include "platform/gdi/EnhMetaHeader.h"
#include "platform/gdiplus/MetafilePlayerMessages.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>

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

} // namespace

bool ConvertEnhMetafile(const uint8_t* bits, size_t count, QImage& target)
{
    if (!bits || target.isNull() || !EnhMetaRecordsWithin(bits, count))
        return false;
    // The converter takes a writable buffer.
    std::vector<char> contents(bits, bits + count);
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
