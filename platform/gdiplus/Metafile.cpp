#include "platform/gdiplus/Metafile.h"

#include "platform/gdi/EnhMetaHeader.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Gdiplus {

namespace {

    constexpr uint32_t kRecordHeader = 1;
    constexpr uint32_t kRecordEndOfFile = 14;
    constexpr size_t kFixedHeaderSize = 88;
    constexpr size_t kHeaderWithPixelFormatSize = 100; // the header extension that carries the pixel format fields
    constexpr size_t kPixelFormatDescriptorSize = 40;
    constexpr size_t kEndOfFileSize = 20;

    uint32_t U32(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    // The converter trusts the offsets and sizes inside the records it walks, so every one of them is
    // checked against the bytes before it sees them.
    bool HeaderFieldsWithin(const uint8_t* bits, size_t count, size_t headerSize)
    {
        if (headerSize % 4 != 0 || U32(bits + 48) > count)
            return false;
        const uint64_t descriptionLength = U32(bits + 60);
        const uint64_t descriptionOffset = U32(bits + 64);
        if (descriptionLength != 0
            && (descriptionOffset < kFixedHeaderSize || descriptionOffset % 2 != 0
                || descriptionOffset + 2 * descriptionLength > headerSize))
            return false;
        if (descriptionOffset > headerSize)
            return false;
        // A shorter header leaves these fields to whatever follows it; they are read all the same.
        const uint64_t pixelFormatSize = U32(bits + 88);
        const uint64_t pixelFormatOffset = U32(bits + 92);
        const uint64_t pixelFormatLimit = headerSize >= kHeaderWithPixelFormatSize ? headerSize : count;
        if (pixelFormatOffset != 0
            && pixelFormatOffset + std::max<uint64_t>(pixelFormatSize, kPixelFormatDescriptorSize) > pixelFormatLimit)
            return false;
        return true;
    }

    bool RecordsWithin(const uint8_t* bits, size_t count)
    {
        // ReadEnhMetaHeader has checked the header's type, signature and that its size is within count.
        if (count < kHeaderWithPixelFormatSize || U32(bits) != kRecordHeader)
            return false;
        const size_t headerSize = U32(bits + 4);
        if (!HeaderFieldsWithin(bits, count, headerSize))
            return false;
        for (size_t offset = headerSize; count - offset >= 8;) {
            const uint32_t type = U32(bits + offset);
            const size_t size = U32(bits + offset + 4);
            if (size < 8 || size % 4 != 0 || size > count - offset)
                return false;
            if (type == kRecordEndOfFile) {
                if (size < kEndOfFileSize)
                    return false;
                const uint64_t paletteEntries = U32(bits + offset + 8);
                const uint64_t paletteOffset = U32(bits + offset + 12);
                return paletteEntries == 0 || paletteOffset + 4 * paletteEntries <= size;
            }
            offset += size;
        }
        return false; // no end-of-file record
    }

} // namespace

bool PlayEnhMetafile(const uint8_t* bits, size_t count, QImage& target)
{
    if (!bits || target.isNull() || !ReadEnhMetaHeader(bits, count) || !RecordsWithin(bits, count))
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
