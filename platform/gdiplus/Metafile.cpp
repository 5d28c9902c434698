#include "platform/gdiplus/Metafile.h"

#include "platform/gdi/EnhMetaHeader.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>

#include <cstdlib>
#include <vector>

namespace Gdiplus {

bool PlayEnhMetafile(const uint8_t* bits, size_t count, QImage& target)
{
    if (!bits || target.isNull() || !ReadEnhMetaHeader(bits, count))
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
    if (result == 0 || document.isEmpty())
        return false;
    QSvgRenderer renderer(document);
    if (!renderer.isValid())
        return false;
    QPainter painter(&target);
    renderer.render(&painter, QRectF(0, 0, target.width(), target.height()));
    return true;
}

} // namespace Gdiplus
