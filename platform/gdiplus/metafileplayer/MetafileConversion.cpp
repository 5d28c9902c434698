#include "platform/gdiplus/metafileplayer/MetafileConversion.h"

#include "platform/gdi/EnhMetaHeader.h"
#include "platform/gdiplus/MetafilePlayerMessages.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>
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

    void PutU32(std::vector<char>& bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    }

    // Records that put something on the page, rather than set state or build a path: the poly
    // records, set pixel, arcs to chords, line and arc to, poly draw, the path's fill and stroke,
    // regions, bitmaps, text, the 16-bit poly records, poly text, alpha blend, transparent blit
    // and gradient fill.
    bool Draws(uint32_t type)
    {
        constexpr std::pair<uint32_t, uint32_t> kDrawing[] = { { 2, 8 }, { 15, 15 }, { 42, 47 }, { 54, 56 }, { 62, 64 },
            { 71, 74 }, { 76, 81 }, { 83, 92 }, { 96, 97 }, { 114, 114 }, { 116, 116 }, { 118, 118 } };
        return std::any_of(std::begin(kDrawing), std::end(kDrawing),
            [type](const auto& range) { return type >= range.first && type <= range.second; });
    }

    // A run of drawing records in one mix: masked (R2_MASKPEN, which the highlighter draws with)
    // or not; records, the offsets of its drawing records; split, how many of them are two
    // records while hidden.
    struct SRun {
        bool masked = false;
        std::vector<size_t> records;
        uint32_t split = 0;
    };

    // The picture's drawing cut into runs of one mix, in order. The record chain has been checked
    // to lie within the bytes.
    std::vector<SRun> MixRuns(const std::vector<char>& bytes)
    {
        constexpr uint32_t kSetRop2 = 20, kBeginPath = 59, kEndPath = 60, kAbortPath = 68;
        constexpr uint32_t kMaskPen = 9;
        std::vector<SRun> runs;
        bool masked = false, inPath = false;
        const size_t count = bytes.size();
        for (size_t offset = U32(bytes, 4); offset + 8 <= count;) {
            const uint32_t type = U32(bytes, offset);
            const size_t size = U32(bytes, offset + 4);
            if (size < 8 || size > count - offset)
                break;
            if (type == kSetRop2 && size >= 12)
                masked = U32(bytes, offset + 8) == kMaskPen;
            else if (type == kBeginPath)
                inPath = true;
            else if (type == kEndPath || type == kAbortPath)
                inPath = false;
            // A path's figures only build it: they stay in every run, for whichever fills or
            // strokes it.
            const bool buildsPath = inPath && (type < 62 || type > 64);
            if (Draws(type) && !buildsPath && size >= 16) {
                if (runs.empty() || runs.back().masked != masked)
                    runs.push_back(SRun { masked, {} });
                runs.back().records.push_back(offset);
            }
            offset += size;
        }
        return runs;
    }

    // The picture as SVG from the converter; empty when it has none, or one that would reach for
    // anything outside itself.
    QByteArray ToSvg(std::vector<char>& contents, const QImage& target)
    {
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
        QByteArray document = svg ? QByteArray(svg, static_cast<qsizetype>(svgLength)) : QByteArray();
        std::free(svg);
        if (result == 0 || !RefersOnlyToItself(document))
            return {};
        return document;
    }

    bool Render(const QByteArray& svg, QImage& target)
    {
        if (svg.isEmpty())
            return false;
        QSvgRenderer renderer(svg);
        if (!renderer.isValid())
            return false;
        QPainter painter(&target);
        renderer.render(&painter, QRectF(0, 0, target.width(), target.height()));
        return true;
    }

    // Where a record that draws on from the pen's place leaves the pen, the last of its points
    // (line to, poly bezier to and polyline to, of 32- or 16-bit points); nothing for others.
    std::optional<std::pair<uint32_t, uint32_t>> PenLeftAt(const std::vector<char>& bytes, size_t offset)
    {
        constexpr uint32_t kLineTo = 54, kPolyBezierTo = 5, kPolylineTo = 6, kPolyBezierTo16 = 88, kPolylineTo16 = 89;
        const uint32_t type = U32(bytes, offset);
        const size_t size = U32(bytes, offset + 4);
        if (type == kLineTo)
            return std::pair(U32(bytes, offset + 8), U32(bytes, offset + 12));
        const bool wide = type == kPolyBezierTo || type == kPolylineTo;
        if ((!wide && type != kPolyBezierTo16 && type != kPolylineTo16) || size < 28)
            return std::nullopt;
        const uint64_t points = U32(bytes, offset + 24);
        const uint64_t pointSize = wide ? 8 : 4;
        if (points == 0 || 28 + points * pointSize > size)
            return std::nullopt;
        const size_t last = offset + 28 + static_cast<size_t>((points - 1) * pointSize);
        if (wide)
            return std::pair(U32(bytes, last), U32(bytes, last + 4));
        const uint32_t both = U32(bytes, last);
        const auto widen = [](uint32_t half) { return static_cast<uint32_t>(static_cast<int16_t>(half & 0xFFFF)); };
        return std::pair(widen(both), widen(both >> 16));
    }

    // Hides a drawing record of another run (16 bytes or more) from the converter, its length
    // kept: a comment, but a record that leaves the pen at its end becomes a move there, so that
    // the run's own next line to starts where the hidden one ended (followed by a comment over
    // the rest). Returns how many records it became beyond one.
    uint32_t Hide(std::vector<char>& bytes, size_t offset)
    {
        constexpr uint32_t kComment = 70, kMoveTo = 27, kMoveToSize = 16, kCommentHead = 16;
        size_t at = offset;
        uint32_t size = U32(bytes, offset + 4);
        uint32_t added = 0;
        if (const auto pen = PenLeftAt(bytes, offset)) {
            // A rest too short for a comment stays in the move, which ignores what follows its point.
            const bool apart = size - kMoveToSize >= kCommentHead;
            PutU32(bytes, at, kMoveTo);
            PutU32(bytes, at + 4, apart ? kMoveToSize : size);
            PutU32(bytes, at + 8, pen->first);
            PutU32(bytes, at + 12, pen->second);
            if (!apart)
                return 0;
            at += kMoveToSize;
            size -= kMoveToSize;
            added = 1;
        }
        PutU32(bytes, at, kComment);
        PutU32(bytes, at + 4, size);
        PutU32(bytes, at + 8, size - 12);
        PutU32(bytes, at + 12, 0); // no comment kind a reader acts on
        return added;
    }

    // The converter draws every record as a plain copy, mask pen included, so a highlighter would
    // hide the ink below it. A picture that masks is converted once per run, the other runs'
    // drawing records hidden, and each run is laid over the ones before it, a masked run
    // multiplied into them (as the mask pen mixes the paper colour a highlighter is written in).
    // Each run costs a conversion of the whole picture and passes over every pixel of the target
    // (about 8 ms a run for a page of 1920 x 1080 on a loaded machine): a picture of more runs
    // than these, or of more runs times pixels, is drawn at once, unmasked, as the converter
    // draws it, so that a picture from outside cannot make the player run out of time. A page
    // of that size marked line by line, ink and highlighter in turn, 200 times each, stays
    // below them.
    constexpr size_t kMostRuns = 1024;
    constexpr uint64_t kMostRunPixels = 400ull * 1920 * 1080;

    bool FewEnoughRuns(size_t runs, const QImage& target)
    {
        const uint64_t pixels = static_cast<uint64_t>(target.width()) * static_cast<uint64_t>(target.height());
        return runs <= kMostRuns && runs * pixels <= kMostRunPixels;
    }

    bool DrawInRuns(std::vector<char>& contents, std::vector<SRun>& runs, QImage& target)
    {
        constexpr size_t kRecordCountAt = 52; // in the header
        const std::vector<char> original = contents;
        const uint32_t records = U32(contents, kRecordCountAt);
        uint32_t split = 0;
        for (SRun& run : runs) {
            for (const size_t offset : run.records)
                run.split += Hide(contents, offset);
            split += run.split;
        }
        QImage drawn = target.copy();
        for (const SRun& run : runs) {
            // The run alone: its records shown, the others' hidden.
            for (const size_t offset : run.records)
                std::memcpy(contents.data() + offset, original.data() + offset, U32(original, offset + 4));
            PutU32(contents, kRecordCountAt, records + split - run.split);
            const QByteArray svg = ToSvg(contents, target);
            for (const size_t offset : run.records)
                Hide(contents, offset);
            if (!run.masked) {
                if (!Render(svg, drawn))
                    return false;
                continue;
            }
            QImage layer(drawn.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            if (!Render(svg, layer))
                return false;
            QPainter painter(&drawn);
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.drawImage(0, 0, layer);
        }
        target = drawn;
        return true;
    }

} // namespace

bool ConvertEnhMetafile(const uint8_t* bits, size_t count, QImage& target)
{
    if (!bits || target.isNull() || !EnhMetaRecordsWithin(bits, count))
        return false;
    // The converter takes a writable buffer.
    std::vector<char> contents(bits, bits + count);
    StraightenBlendedPictures(contents);
    std::vector<SRun> runs = MixRuns(contents);
    const bool masks = std::any_of(runs.begin(), runs.end(), [](const SRun& run) { return run.masked; });
    if (masks && FewEnoughRuns(runs.size(), target))
        return DrawInRuns(contents, runs, target);
    return Render(ToSvg(contents, target), target);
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
