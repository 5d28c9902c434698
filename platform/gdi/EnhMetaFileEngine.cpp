/*
 * Turns QPainter's drawing calls into metafile records appended to one byte vector. State changes
 * are merely remembered; a drawing call first writes the clip, mix mode, fill mode, pen and brush
 * it depends on, then its own record, and a setting that still matches the last one emitted is not
 * written again. Shapes pass through FillPolygons or StrokePolylines to WritePolyRecord, while
 * pictures are handled in drawImage. SRecord appends straight to the shared vector and fills in
 * its size on destruction, so one record must be closed before the next is begun.
 */
#include "platform/gdi/EnhMetaFileEngine.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace {

// Record types.
constexpr uint32_t kPolyPolygon = 8;
constexpr uint32_t kPolyPolyline = 7;
// The 16-bit forms store a point in 4 bytes instead of 8; WritePolyRecord picks them when all
// points fit.
constexpr uint32_t kPolyPolygon16 = 91;
constexpr uint32_t kPolyPolyline16 = 90;
constexpr uint32_t kSetBkMode = 18;
constexpr uint32_t kSetPolyFillMode = 19;
constexpr uint32_t kSetRop2 = 20;
constexpr uint32_t kSelectObject = 37;
constexpr uint32_t kCreatePen = 38;
constexpr uint32_t kExtCreatePen = 95;
constexpr uint32_t kPenGeometric = 0x10000; // round ends and joins unless told otherwise
constexpr uint32_t kCreateBrushIndirect = 39;
constexpr uint32_t kDeleteObject = 40;
constexpr uint32_t kExtSelectClipRgn = 75;
constexpr uint32_t kStretchDiBits = 81;
constexpr uint32_t kAlphaBlend = 114;

// One slot each for pen and brush, reused for every new one, so the number of handles does not
// grow with the drawing.
constexpr uint32_t kPenHandle = 1;
constexpr uint32_t kBrushHandle = 2;
// The top bit marks a stock object, which exists without being created and is never deleted.
constexpr uint32_t kStockNullBrush = 0x80000005;
constexpr uint32_t kStockNullPen = 0x80000008;

constexpr uint32_t kPenSolid = 0;
constexpr uint32_t kPenDash = 1;
constexpr uint32_t kPenDot = 2;
constexpr uint32_t kPenDashDot = 3;
constexpr uint32_t kPenDashDotDot = 4;

constexpr uint32_t kRop2MaskPen = 9;
constexpr uint32_t kRop2XorPen = 7;
constexpr uint32_t kRop2NotCopyPen = 4;
constexpr uint32_t kRop2CopyPen = 13;

constexpr uint32_t kRgnCopy = 5;
// A clip with more rectangles than this is replaced by its bounding rectangle.
constexpr int kMaxClipRectangles = 4096;
// Also keeps byte counts well inside the 32-bit size fields of a record.
constexpr int64_t kMaxRecordBytes = 256 * 1024 * 1024;

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PutI32(std::vector<uint8_t>& out, int32_t value) { Put32(out, static_cast<uint32_t>(value)); }
void Put16(std::vector<uint8_t>& out, int16_t value)
{
    const auto v = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
// Copies the bit pattern, since a cast to an integer would convert the value instead.
void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Put32(out, bits);
}
// Right and bottom are written as QRect reports them, one less than left + width and top + height;
// the record bounds expect such inclusive edges.
void PutRect(std::vector<uint8_t>& out, const QRect& inclusive)
{
    PutI32(out, inclusive.left());
    PutI32(out, inclusive.top());
    PutI32(out, inclusive.right());
    PutI32(out, inclusive.bottom());
}

// Red goes into the lowest byte, the reverse of QRgb, and the top byte stays 0.
uint32_t ColourRef(QRgb rgb) { return uint32_t(qRed(rgb)) | uint32_t(qGreen(rgb)) << 8 | uint32_t(qBlue(rgb)) << 16; }

int32_t ClampCoordinate(double value)
{
    // Far-away points stay far away without overflowing the 32-bit record fields.
    constexpr double limit = 1 << 27;
    return static_cast<int32_t>(std::lround(std::clamp(value, -limit, limit)));
}

// A BITMAPINFOHEADER and the bottom-up rows of the image: 24 bits for opaque pictures, 32 bits
// with premultiplied alpha otherwise.
void AppendDib(std::vector<uint8_t>& header, std::vector<uint8_t>& bits, const QImage& image, bool withAlpha)
{
    const int width = image.width();
    const int height = image.height();
    const int bytesPerPixel = withAlpha ? 4 : 3;
    // Rows are padded to four bytes: 5 opaque pixels take 15 bytes and a stride of 16.
    const int stride = (width * bytesPerPixel + 3) & ~3;
    Put32(header, 40);
    PutI32(header, width);
    // A positive height declares the rows bottom-up, which is why the loop below reads the image
    // from its last line.
    PutI32(header, height);
    header.push_back(1);
    header.push_back(0);
    header.push_back(static_cast<uint8_t>(bytesPerPixel * 8));
    header.push_back(0);
    Put32(header, 0); // uncompressed
    Put32(header, static_cast<uint32_t>(stride) * static_cast<uint32_t>(height));
    Put32(header, 3780); // 96 dots per inch in dots per metre
    Put32(header, 3780);
    Put32(header, 0);
    Put32(header, 0);

    const QImage source = image.convertToFormat(withAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // resize fills with zeros, so the padding at the end of each row needs no writing.
    bits.resize(static_cast<size_t>(stride) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(height - 1 - y));
        // Computed afresh for each row, as the pixels alone may stop short of the stride.
        uint8_t* out = bits.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<uint8_t>(qBlue(line[x]));
            *out++ = static_cast<uint8_t>(qGreen(line[x]));
            *out++ = static_cast<uint8_t>(qRed(line[x]));
            if (withAlpha)
                *out++ = static_cast<uint8_t>(qAlpha(line[x]));
        }
    }
}

} // namespace

// A record under construction: the type and a size field filled in when it is closed.
struct CEnhMetaFileEngine::SRecord {
    // Remembers the start as an index, because the vector may move its storage while the record
    // grows.
    SRecord(CEnhMetaFileEngine& engine, uint32_t type)
        : m_engine(engine)
        , m_start(engine.m_records.size())
    {
        Put32(engine.m_records, type);
        Put32(engine.m_records, 0);
    }
    ~SRecord()
    {
        auto& out = m_engine.m_records;
        // Records must have a length divisible by four, and the padding counts towards the size.
        while ((out.size() - m_start) % 4)
            out.push_back(0);
        // The size includes the type and size fields themselves: a record with one 32-bit value is
        // 12 bytes long.
        const auto size = static_cast<uint32_t>(out.size() - m_start);
        for (int i = 0; i < 4; ++i)
            out[m_start + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        ++m_engine.m_recordCount;
    }
    std::vector<uint8_t>& Out() { return m_engine.m_records; }

    CEnhMetaFileEngine& m_engine;
    size_t m_start;
};

CEnhMetaFileEngine::CEnhMetaFileEngine()
    : QPaintEngine(AllFeatures)
{
}

// Forgets the emitted pen, brush and modes, so that the first drawing call writes them again
// whatever was selected before.
bool CEnhMetaFileEngine::begin(QPaintDevice*)
{
    m_transform = QTransform();
    m_pen = QPen();
    m_brush = QBrush();
    m_clipDirty = true;
    m_emittedPen.reset();
    m_emittedBrush.reset();
    m_emittedFillMode = 0;
    m_emittedRop2 = 0;
    EmitStartState();
    setActive(true);
    return true;
}

bool CEnhMetaFileEngine::end()
{
    setActive(false);
    return true;
}

void CEnhMetaFileEngine::EmitStartState()
{
    SRecord record(*this, kSetBkMode);
    Put32(record.Out(), 1); // transparent: dashes and hatches leave the gaps alone
}

// Copies what changed and writes nothing, so settings that are replaced before anything is drawn
// leave no record.
void CEnhMetaFileEngine::updateState(const QPaintEngineState& state)
{
    const DirtyFlags flags = state.state();
    if (flags & DirtyTransform)
        m_transform = state.transform();
    if (flags & DirtyPen)
        m_pen = state.pen();
    if (flags & DirtyBrush)
        m_brush = state.brush();
    if (flags & DirtyCompositionMode)
        m_composition = state.compositionMode();
    // A new transform also marks the clip, as EmitClip maps the clip region through it; if the
    // mapped region turns out the same, no record follows.
    if (flags & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled | DirtyTransform))
        m_clipDirty = true;
}

// Must run before the drawing record is opened, since it may write a record of its own. An absent
// optional means no clipping, which differs from an empty region, where nothing may show.
void CEnhMetaFileEngine::EmitClip()
{
    if (!m_clipDirty)
        return;
    m_clipDirty = false;
    std::optional<QRegion> clip;
    if (QPainter* p = painter(); p && p->hasClipping())
        clip = p->deviceTransform().map(p->clipRegion());
    // m_clipEmitted tells "no clip record yet" from "last record removed the clip"; both leave
    // m_emittedClip empty.
    if (m_clipEmitted && clip == m_emittedClip)
        return;
    m_clipEmitted = true;
    m_emittedClip = clip;

    SRecord record(*this, kExtSelectClipRgn);
    auto& out = record.Out();
    // Copy mode with no region data removes the clip on playback.
    if (!clip) {
        Put32(out, 0);
        Put32(out, kRgnCopy);
        return;
    }
    std::vector<QRect> rects(clip->begin(), clip->end());
    if (static_cast<int>(rects.size()) > kMaxClipRectangles)
        rects = { clip->boundingRect() };
    const QRect bound = clip->boundingRect();
    // The region data is a 32-byte header, whose second half is the bounding rectangle, plus 16
    // bytes per rectangle. Two rectangles give 32 + 32 = 64.
    Put32(out, static_cast<uint32_t>(32 + rects.size() * 16));
    Put32(out, kRgnCopy);
    Put32(out, 32);
    Put32(out, 1); // rectangles
    Put32(out, static_cast<uint32_t>(rects.size()));
    Put32(out, static_cast<uint32_t>(rects.size() * 16));
    // Region rectangles exclude their right and bottom edges.
    rects.insert(rects.begin(), bound);
    // The bounding rectangle was put in front only after the counts were written, so this one loop
    // writes the end of the region header and then the rectangles.
    for (const QRect& r : rects) {
        PutI32(out, r.left());
        PutI32(out, r.top());
        PutI32(out, r.left() + r.width());
        PutI32(out, r.top() + r.height());
    }
}

uint32_t CEnhMetaFileEngine::PaperColour(const QColor& colour) const
{
    // The format has no transparency: a translucent colour is shown as it looks on white paper.
    const QRgb rgb = colour.rgba();
    const int alpha = qAlpha(rgb);
    if (alpha == 255)
        return ColourRef(rgb);
    // Mixes with white and rounds to nearest. Black at alpha 128 becomes (0 + 255 * 127 + 127) /
    // 255 = 127, a mid grey, while white stays 255 at any alpha.
    auto blend = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
    return ColourRef(qRgb(blend(qRed(rgb)), blend(qGreen(rgb)), blend(qBlue(rgb))));
}

// Maps the painter's composition mode to the pen mix of the format. It takes the colour before
// PaperColour has dropped the alpha, as the default case depends on it.
void CEnhMetaFileEngine::SelectMix(const QColor& colour)
{
    switch (m_composition) {
    case QPainter::CompositionMode_Multiply:
    case QPainter::CompositionMode_Darken:
        SetRop2(kRop2MaskPen);
        break;
    case QPainter::RasterOp_SourceXorDestination:
        SetRop2(kRop2XorPen);
        break;
    case QPainter::RasterOp_NotSource:
        SetRop2(kRop2NotCopyPen);
        break;
    default:
        // A translucent colour (the highlighter's) in its paper colour, masked into what lies
        // below: ink under it still shows, as under a highlighter drawn with the mask pen,
        // where a plain copy of the paper colour would cover it.
        SetRop2(colour.alpha() < 255 ? kRop2MaskPen : kRop2CopyPen);
        break;
    }
}

void CEnhMetaFileEngine::SetRop2(uint32_t mode)
{
    // Starts at 0, which is no valid mix mode, so the first call after begin does write a record.
    if (m_emittedRop2 == mode)
        return;
    m_emittedRop2 = mode;
    SRecord record(*this, kSetRop2);
    Put32(record.Out(), mode);
}

void CEnhMetaFileEngine::SetFillMode(Qt::FillRule rule)
{
    // 2 is the winding rule and 1 the alternate rule; 0 stands for nothing emitted yet.
    const uint32_t mode = rule == Qt::WindingFill ? 2 : 1;
    if (m_emittedFillMode == mode)
        return;
    m_emittedFillMode = mode;
    SRecord record(*this, kSetPolyFillMode);
    Put32(record.Out(), mode);
}

void CEnhMetaFileEngine::SelectNullPen()
{
    // UINT32_MAX in the style field marks the stock pen, a value none of the real pen styles uses.
    if (m_emittedPen && std::get<0>(*m_emittedPen) == UINT32_MAX)
        return;
    SRecord record(*this, kSelectObject);
    Put32(record.Out(), kStockNullPen);
    // The created pen stays in its slot until replaced; mark the selection only.
    m_emittedPen = std::make_tuple(UINT32_MAX, 0u, 0u);
}

// Replaces the pen in its single slot. The order matters: a selected object cannot be deleted, so
// the stock pen is selected first, then the old pen is deleted, the new one created under the same
// handle and selected.
void CEnhMetaFileEngine::SelectPen(uint32_t style, uint32_t width, uint32_t colour)
{
    const auto wanted = std::make_tuple(style, width, colour);
    if (m_emittedPen == wanted)
        return;
    {
        SRecord select(*this, kSelectObject);
        Put32(select.Out(), kStockNullPen);
    }
    {
        SRecord remove(*this, kDeleteObject);
        Put32(remove.Out(), kPenHandle);
    }
    // Dash styles arrive here only with width 1, as StrokePolylines turns wide dashed lines into
    // filled outlines; simple pens draw dashes only at that width.
    if (width <= 1) {
        SRecord create(*this, kCreatePen);
        auto& out = create.Out();
        Put32(out, kPenHandle);
        Put32(out, style);
        Put32(out, width);
        Put32(out, 0);
        Put32(out, colour);
    } else {
        // Wide pens are geometric: their width is in device units and their ends are round.
        SRecord create(*this, kExtCreatePen);
        auto& out = create.Out();
        Put32(out, kPenHandle);
        for (int i = 0; i < 4; ++i)
            Put32(out, 0); // no pattern bitmap
        Put32(out, kPenGeometric | style);
        Put32(out, width);
        Put32(out, 0); // solid brush
        Put32(out, colour);
        Put32(out, 0);
        Put32(out, 0); // no custom dashes
    }
    {
        SRecord select(*this, kSelectObject);
        Put32(select.Out(), kPenHandle);
    }
    m_emittedPen = wanted;
}

void CEnhMetaFileEngine::SelectNullBrush()
{
    if (m_emittedBrush && *m_emittedBrush == UINT32_MAX)
        return;
    SRecord record(*this, kSelectObject);
    Put32(record.Out(), kStockNullBrush);
    // Cannot clash with a real colour, because ColourRef leaves the top byte 0.
    m_emittedBrush = UINT32_MAX;
}

// Follows the same order as SelectPen: away from the old brush, delete, create, select.
void CEnhMetaFileEngine::SelectBrush(uint32_t colour)
{
    if (m_emittedBrush == colour)
        return;
    {
        SRecord select(*this, kSelectObject);
        Put32(select.Out(), kStockNullBrush);
    }
    {
        SRecord remove(*this, kDeleteObject);
        Put32(remove.Out(), kBrushHandle);
    }
    {
        SRecord create(*this, kCreateBrushIndirect);
        auto& out = create.Out();
        Put32(out, kBrushHandle);
        Put32(out, 0); // solid
        Put32(out, colour);
        Put32(out, 0);
    }
    {
        SRecord select(*this, kSelectObject);
        Put32(select.Out(), kBrushHandle);
    }
    m_emittedBrush = colour;
}

// A null rectangle means nothing has been drawn yet, and the first shape then sets the bounds
// alone.
void CEnhMetaFileEngine::AddBounds(const QRect& rect) { m_bounds = m_bounds.isNull() ? rect : m_bounds.united(rect); }

// Writes all parts as one record, so that overlapping polygons are combined by the fill rule and
// holes stay open. The pen, brush and modes must have been emitted already, as the record refers
// to whatever is selected at that point.
void CEnhMetaFileEngine::WritePolyRecord(const std::vector<std::vector<QPoint>>& parts, bool polygon)
{
    size_t total = 0;
    // Starting from the opposite extremes lets the first point set all four edges.
    int left = std::numeric_limits<int>::max(), top = left, right = std::numeric_limits<int>::min(), bottom = right;
    for (const auto& part : parts) {
        total += part.size();
        for (const QPoint& p : part) {
            left = std::min(left, p.x());
            top = std::min(top, p.y());
            right = std::max(right, p.x());
            bottom = std::max(bottom, p.y());
        }
    }
    if (total == 0)
        return;
    const bool small = left >= INT16_MIN && top >= INT16_MIN && right <= INT16_MAX && bottom <= INT16_MAX;
    // Reckoned with the wide 8-byte points even when the short form is used; a larger shape is
    // left out entirely.
    if (static_cast<int64_t>(total) * 8 > kMaxRecordBytes)
        return;
    QRect bounds(QPoint(left, top), QPoint(right, bottom));
    // A line reaches half its width beyond its points: a pen 6 wide widens the box by 3 on each
    // side. Polygons are drawn with the null pen and need no margin.
    if (!polygon && m_emittedPen) {
        const int halfWidth = static_cast<int>(std::get<1>(*m_emittedPen) / 2);
        bounds.adjust(-halfWidth, -halfWidth, halfWidth, halfWidth);
    }
    AddBounds(bounds);

    const uint32_t type = polygon ? (small ? kPolyPolygon16 : kPolyPolygon) : (small ? kPolyPolyline16 : kPolyPolyline);
    SRecord record(*this, type);
    auto& out = record.Out();
    PutRect(out, bounds);
    Put32(out, static_cast<uint32_t>(parts.size()));
    Put32(out, static_cast<uint32_t>(total));
    // All the point counts come first and the points follow in one run, so the two loops must
    // visit the parts in the same order.
    for (const auto& part : parts)
        Put32(out, static_cast<uint32_t>(part.size()));
    for (const auto& part : parts)
        for (const QPoint& p : part) {
            if (small) {
                Put16(out, static_cast<int16_t>(p.x()));
                Put16(out, static_cast<int16_t>(p.y()));
            } else {
                PutI32(out, p.x());
                PutI32(out, p.y());
            }
        }
}

void CEnhMetaFileEngine::FillPolygons(const QList<QPolygonF>& polygons, Qt::FillRule rule, const QBrush& brush)
{
    if (brush.style() == Qt::NoBrush || polygons.isEmpty())
        return;
    // Gradients and textures are shown in their main colour: the format's brushes are plain.
    QColor colour = brush.color();
    if (const QGradient* gradient = brush.gradient(); gradient && !gradient->stops().isEmpty())
        colour = gradient->stops().front().second;
    // The state records are written before the shape, as playback applies them in sequence.
    // SelectMix gets the colour with its alpha, while the brush gets the opaque paper colour.
    EmitClip();
    SelectMix(colour);
    SetFillMode(rule);
    SelectNullPen();
    SelectBrush(PaperColour(colour));
    std::vector<std::vector<QPoint>> parts;
    for (const QPolygonF& polygon : polygons) {
        std::vector<QPoint> part;
        part.reserve(static_cast<size_t>(polygon.size()));
        for (const QPointF& p : polygon)
            part.push_back(QPoint(ClampCoordinate(p.x()), ClampCoordinate(p.y())));
        // Fewer than three points enclose no area.
        if (part.size() >= 3)
            parts.push_back(std::move(part));
    }
    WritePolyRecord(parts, true);
}

// Expects points already in device coordinates; only the pen width is still scaled here. Thin
// lines and wide solid round ones become polylines, the others are filled as outlines.
void CEnhMetaFileEngine::StrokePolylines(const QList<QPolygonF>& polylines, bool closed)
{
    if (m_pen.style() == Qt::NoPen || polylines.isEmpty())
        return;
    // The determinant is the change in area, so its root is the mean change in length: scaling by
    // 4 across and 1 down gives 2. A pen 3 wide then becomes 6, while a cosmetic pen ignores the
    // scale but is at least 1 wide.
    const double scale = std::sqrt(std::abs(m_transform.determinant()));
    const double deviceWidth = m_pen.isCosmetic() ? std::max(1.0, m_pen.widthF()) : m_pen.widthF() * scale;
    const bool thin = deviceWidth <= 1.5;
    const bool roundEnds = m_pen.capStyle() == Qt::RoundCap && m_pen.joinStyle() == Qt::RoundJoin;
    uint32_t style = kPenSolid;
    switch (m_pen.style()) {
    case Qt::DashLine:
        style = kPenDash;
        break;
    case Qt::DotLine:
        style = kPenDot;
        break;
    case Qt::DashDotLine:
        style = kPenDashDot;
        break;
    case Qt::DashDotDotLine:
        style = kPenDashDotDot;
        break;
    default:
        break;
    }
    // Thin lines never come here: at 1.5 pixels or less the shape of the ends is given up and the
    // simple pen draws the dashes.
    if (!thin && (style != kPenSolid || !roundEnds)) {
        // Wide pens with other ends or dashes: the outline of the stroke, filled.
        QPainterPath path;
        for (const QPolygonF& line : polylines) {
            QPainterPath part;
            part.addPolygon(line);
            if (closed)
                part.closeSubpath();
            path.addPath(part);
        }
        QPainterPathStroker stroker(m_pen);
        // The stroker takes dashes and joins from the pen but needs the device width, as the
        // points are in device pixels. Dash lengths are multiples of the width and so scale along.
        stroker.setWidth(deviceWidth);
        // FillPolygons selects the null pen, so the outline itself gets no extra border.
        FillPolygons(stroker.createStroke(path).simplified().toFillPolygons(), Qt::WindingFill, m_pen.brush());
        return;
    }
    EmitClip();
    SelectMix(m_pen.color());
    SelectNullBrush();
    // A solid width is rounded to whole pixels, so 1.6 becomes 2; anything up to 1.5 is drawn as
    // 1.
    SelectPen(thin ? style : kPenSolid, thin ? 1u : static_cast<uint32_t>(std::lround(deviceWidth)),
        PaperColour(m_pen.color()));
    std::vector<std::vector<QPoint>> parts;
    for (const QPolygonF& line : polylines) {
        std::vector<QPoint> part;
        for (const QPointF& p : line)
            part.push_back(QPoint(ClampCoordinate(p.x()), ClampCoordinate(p.y())));
        if (closed && !part.empty() && part.front() != part.back())
            part.push_back(part.front());
        if (part.size() == 1)
            part.push_back(part.front()); // a dot still shows as a pen-wide spot
        if (!part.empty())
            parts.push_back(std::move(part));
    }
    WritePolyRecord(parts, false);
}

// The fill is written before the stroke, so the line lies on top of its edge. Curves are flattened
// after the transform, which keeps them smooth when enlarged.
void CEnhMetaFileEngine::drawPath(const QPainterPath& path)
{
    if (m_brush.style() != Qt::NoBrush)
        FillPolygons(path.toFillPolygons(m_transform), path.fillRule(), m_brush);
    if (m_pen.style() != Qt::NoPen) {
        QList<QPolygonF> lines = path.toSubpathPolygons(m_transform);
        StrokePolylines(lines, false);
    }
}

void CEnhMetaFileEngine::drawPolygon(const QPointF* points, int pointCount, PolygonDrawMode mode)
{
    if (!points || pointCount <= 0)
        return;
    QPolygonF polygon(points, points + pointCount);
    // A polyline is open and is stroked without being filled, even if a brush is set.
    if (mode == PolylineMode) {
        StrokePolylines({ m_transform.map(polygon) }, false);
        return;
    }
    QPainterPath path;
    path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    path.addPolygon(polygon);
    // Adds the line back to the first point, so drawPath can stroke the outline without asking for
    // closing.
    path.closeSubpath();
    drawPath(path);
}

void CEnhMetaFileEngine::drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source)
{
    drawImage(target, pixmap.toImage(), source);
}

void CEnhMetaFileEngine::drawImage(
    const QRectF& target, const QImage& image, const QRectF& source, Qt::ImageConversionFlags)
{
    // The source is widened to whole pixels, since a copy cannot begin or end inside one.
    QImage part = image.copy(source.toAlignedRect());
    if (part.isNull())
        return;
    QRectF deviceTarget = m_transform.mapRect(target);
    // A half turn also comes here: both factors are negative with no shear, so the picture is
    // flipped both ways.
    if (m_transform.isAffine() && !m_transform.isRotating() && (m_transform.m11() < 0 || m_transform.m22() < 0)) {
        // Mirrored placements: the bitmap is flipped here, the format places bitmaps upright.
        part = part.mirrored(m_transform.m11() < 0, m_transform.m22() < 0);
    } else if (!m_transform.isAffine() || m_transform.isRotating()) {
        // Rotated pictures are turned here; the format places bitmaps upright.
        QTransform scaleAndTurn = QTransform::fromScale(target.width() / part.width(), target.height() / part.height())
            * QTransform(m_transform.m11(), m_transform.m12(), m_transform.m21(), m_transform.m22(), 0, 0);
        // Needs a format with alpha, so that the corners around the turned picture stay
        // transparent; it is therefore written as an alpha blend below.
        part = part.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   .transformed(scaleAndTurn, Qt::SmoothTransformation);
    }
    const QRect dest = deviceTarget.toRect();
    if (dest.isEmpty() || static_cast<int64_t>(part.width()) * part.height() * 4 > kMaxRecordBytes)
        return;
    EmitClip();
    // Pictures are copied plainly, so a mix mode left by an earlier shape must be reset.
    SetRop2(kRop2CopyPen);
    // The record bounds are inclusive: a picture 10 wide at 0 covers 0 to 9.
    AddBounds(dest.adjusted(0, 0, -1, -1));

    const bool withAlpha = part.hasAlphaChannel();
    std::vector<uint8_t> header, bits;
    AppendDib(header, bits, part, withAlpha);
    if (!withAlpha) {
        SRecord record(*this, kStretchDiBits);
        auto& out = record.Out();
        PutRect(out, dest.adjusted(0, 0, -1, -1));
        PutI32(out, dest.left());
        PutI32(out, dest.top());
        PutI32(out, 0);
        PutI32(out, 0);
        PutI32(out, part.width());
        PutI32(out, part.height());
        Put32(out, 80);
        Put32(out, static_cast<uint32_t>(header.size()));
        // Offsets count from the start of the record, including its type and size. The fixed part
        // is 80 bytes, so the bitmap header begins at 80 and, being 40 long, puts the pixels at
        // 120.
        Put32(out, static_cast<uint32_t>(80 + header.size()));
        Put32(out, static_cast<uint32_t>(bits.size()));
        Put32(out, 0); // colours are RGB values
        Put32(out, 0x00CC0020); // copy the source
        PutI32(out, dest.width());
        PutI32(out, dest.height());
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), bits.begin(), bits.end());
        return;
    }
    // Opened only after the clip and mix records are complete, and closed when the function
    // returns.
    SRecord record(*this, kAlphaBlend);
    auto& out = record.Out();
    PutRect(out, dest.adjusted(0, 0, -1, -1));
    PutI32(out, dest.left());
    PutI32(out, dest.top());
    PutI32(out, dest.width());
    PutI32(out, dest.height());
    out.push_back(0); // add the source over the destination
    out.push_back(0);
    out.push_back(255); // no extra constant alpha
    out.push_back(1); // the source has per-pixel alpha
    PutI32(out, 0);
    PutI32(out, 0);
    // The identity transform for the source: no scaling, turning or shift.
    for (float f : { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f })
        PutFloat(out, f);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 108);
    Put32(out, static_cast<uint32_t>(header.size()));
    // The fixed part is 108 bytes here, which puts the pixels at 148.
    Put32(out, static_cast<uint32_t>(108 + header.size()));
    Put32(out, static_cast<uint32_t>(bits.size()));
    // The source size ends the fixed part of this record, whereas the stretch record ends with the
    // destination size.
    PutI32(out, part.width());
    PutI32(out, part.height());
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), bits.begin(), bits.end());
}
