/*
 * Draws lines, shapes, pictures and text on a device context or an image through QPainter. Drawing
 * calls check their arguments, and shapes become a QPainterPath that StrokeQPath or FillQPath
 * hands to Run, which works out the affected area, applies m_state to the painter and paints.
 * DrawLines and DrawCurve first try StrokeRoundLine, which blends coverage straight into the
 * context's pixels and leaves the line to the path route by returning false. Modes, transform and
 * clip live in m_state, so they must be set before the drawing they affect; Save and Restore copy
 * that state as a whole.
 */
#include "platform/gdiplus/Graphics.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/PathRegion.h"
#include "platform/gdi/StrokeCoverage.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <vector>

namespace Gdiplus {

namespace {

    // Refuses NaN as well as infinity. Four values are one rectangle, or the two end points of a
    // line.
    bool Finite(REAL a, REAL b, REAL c, REAL d)
    {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
    }

    // World coordinates beyond this are far outside any surface; paths that
    // reach them are dropped rather than handed to the rasteriser.
    constexpr double kWorldLimit = 1.0e8;

    // Width and height have an upper limit only, so a rectangle with a negative extent passes;
    // DrawImage normalises such a rectangle for its bounds.
    bool Reasonable(const QRectF& r)
    {
        return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height())
            && std::fabs(r.x()) < kWorldLimit && std::fabs(r.y()) < kWorldLimit && r.width() < kWorldLimit
            && r.height() < kWorldLimit;
    }

} // namespace

// A null context is recorded as a status, not thrown, and Run meets it again at the first drawing
// call.
Graphics::Graphics(CDC* dc)
    : m_dc(dc)
{
    if (!dc)
        m_lastStatus = InvalidParameter;
}

// An image object without pixels counts as missing, just like a null pointer.
Graphics::Graphics(Image* image)
    : m_image(image)
{
    if (!image || image->QtImage().isNull())
        m_lastStatus = InvalidParameter;
}

// Records success too, despite its name: Fail(Ok) clears an earlier error, so m_lastStatus tells
// of the latest call that reported. Being const, it can also be used by the const getters and
// measuring methods.
Status Graphics::Fail(Status status) const
{
    m_lastStatus = status;
    return status;
}

// The context's mapping is read at each call, so a changed mapping takes effect with the next
// drawing. An image has no mapping, so its base units are pixels.
QTransform Graphics::BaseTransform() const { return m_dc ? m_dc->Mapping().DeviceTransform() : QTransform(); }

// In device pixels with the origin at zero; empty when there is no target.
QRectF Graphics::SurfaceRect() const
{
    if (m_dc)
        return QRectF(QPointF(0, 0), QSizeF(m_dc->SurfaceSize()));
    if (m_image)
        return QRectF(m_image->QtImage().rect());
    return {};
}

namespace {

    // The pixels a path covers inside an area, as a region (aliased, as region
    // clips are).
    QRegion RasterisedRegion(const QPainterPath& path, const QRect& area)
    {
        // The control points enclose the curve, so their rectangle is a cheap outer bound. One
        // pixel more on each side covers rounding, and the cut with the area keeps the work small
        // for huge paths.
        return RasterisePathToRegion(
            path, path.controlPointRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(area));
    }

} // namespace

// Replays the recorded clip steps in order, starting from the whole area, which stands for "not
// clipped". A first Intersect therefore leaves the path itself, and a first Exclude leaves the
// area without it. The paths are already in device pixels, as SetClip stores them.
QRegion Graphics::ClipRegion(const QRect& area) const
{
    QRegion region(area);
    for (const auto& [path, mode] : m_state.clip) {
        // Cutting each path to the area loses nothing, because the set operations work pixel by
        // pixel and pixels outside cannot change those inside.
        const QRegion covered = RasterisedRegion(path, area);
        switch (mode) {
        case CombineModeReplace:
            region = covered;
            break;
        case CombineModeIntersect:
            region &= covered;
            break;
        case CombineModeUnion:
            region |= covered;
            break;
        case CombineModeXor:
            region ^= covered;
            break;
        case CombineModeExclude:
            region -= covered;
            break;
        // The operands are the reverse of Exclude. As the first step it leaves nothing, since the
        // region still is the whole area.
        case CombineModeComplement:
            region = covered - region;
            break;
        }
    }
    return region;
}

// Common way to the target for painter-based drawing. worldBounds limits the area to be painted,
// in world units; an empty rectangle means the whole surface. paint runs with transform, clip and
// modes already set and may override them.
Status Graphics::Run(const std::function<void(QPainter&)>& paint, const QRectF& worldBounds)
{
    if (!m_dc && (!m_image || m_image->QtImage().isNull()))
        return Fail(InvalidParameter);
    const QTransform device = DeviceTransform();
    const QRect surface = SurfaceRect().toAlignedRect();
    QRect area = surface;
    if (!worldBounds.isEmpty()) {
        // mapRect returns the upright box around a rotated rectangle. Two pixels on each side
        // leave room for antialiased edges and rounding.
        const QRectF mapped = device.mapRect(worldBounds).adjusted(-2, -2, 2, 2);
        // If the mapping overflows, the area stays the whole surface. The cut with the surface
        // happens in floating point first, so that far-off bounds are not converted to int; the
        // second cut removes what rounding outwards added.
        if (std::isfinite(mapped.x()) && std::isfinite(mapped.y()) && std::isfinite(mapped.width())
            && std::isfinite(mapped.height()))
            area = mapped.intersected(QRectF(surface)).toAlignedRect().intersected(surface);
    }
    // The optional tells "no clip" from an empty region, which must hide everything.
    std::optional<QRegion> clip;
    if (!m_state.clip.empty())
        clip = ClipRegion(area);
    auto setUp = [&](QPainter& p) {
        if (clip) {
            // The clip region is in device pixels, but the painter reads it through its current
            // transform, so that has to be the identity here.
            p.setTransform(QTransform());
            // Intersecting keeps a clip that the painter already carries; replacing it would let
            // drawing escape from it.
            p.setClipRegion(*clip, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        }
        // Set after the clip, which needed the identity, and before paint, which draws in world
        // units.
        p.setTransform(device);
        const bool smooth
            = m_state.smoothing == SmoothingModeAntiAlias || m_state.smoothing == SmoothingModeHighQuality;
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.setRenderHint(QPainter::SmoothPixmapTransform, m_state.interpolation != InterpolationModeNearestNeighbor);
        p.setRenderHint(QPainter::TextAntialiasing,
            m_state.textHint != TextRenderingHintSingleBitPerPixel
                && m_state.textHint != TextRenderingHintSingleBitPerPixelGridFit);
        // Set before paint is called, so that Clear can choose its own mode inside its callback.
        p.setCompositionMode(m_state.compositing == CompositingModeSourceCopy ? QPainter::CompositionMode_Source
                                                                              : QPainter::CompositionMode_SourceOver);
        paint(p);
    };
    // The context supplies the painter here and calls back into setUp; a refusal is reported as
    // WrongState.
    if (m_dc)
        return m_dc->Paint(setUp, QRectF(area)) ? Fail(Ok) : Fail(WrongState);
    QPainter painter;
    // begin fails, for instance, while another painter is active on the same image.
    if (!painter.begin(&m_image->QtImage()))
        return Fail(GenericError);
    setUp(painter);
    painter.end();
    return Fail(Ok);
}

Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    // A refused mode leaves the previous one in force; SmoothingModeInvalid (-1) is caught by the
    // lower bound.
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias)
        return Fail(InvalidParameter);
    m_state.smoothing = mode;
    return Fail(Ok);
}

Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
        return Fail(InvalidParameter);
    m_state.interpolation = mode;
    return Fail(Ok);
}

Status Graphics::SetCompositingMode(CompositingMode mode)
{
    if (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy)
        return Fail(InvalidParameter);
    m_state.compositing = mode;
    return Fail(Ok);
}

Status Graphics::SetCompositingQuality(CompositingQuality) { return Fail(Ok); }

Status Graphics::SetPixelOffsetMode(PixelOffsetMode) { return Fail(Ok); }

Status Graphics::SetTextRenderingHint(TextRenderingHint hint)
{
    m_state.textHint = hint;
    return Fail(Ok);
}

Status Graphics::SetPageUnit(Unit unit)
{
    // Drawing on a context is in its logical units and on a bitmap in
    // pixels; the program never asks for another unit.
    return Fail(unit == UnitPixel || unit == UnitDisplay || unit == UnitWorld ? Ok : NotImplemented);
}

// Replaces the world transform instead of adding to it. A singular matrix is refused because Clear
// has to map the surface back through the inverse.
Status Graphics::SetTransform(const Matrix* matrix)
{
    if (!matrix || !matrix->IsInvertible())
        return Fail(InvalidParameter);
    m_state.world = matrix->ToQTransform();
    return Fail(Ok);
}

// Returns the world part alone, without the context's mapping.
Status Graphics::GetTransform(Matrix* matrix) const
{
    if (!matrix)
        return Fail(InvalidParameter);
    *matrix = Matrix(m_state.world);
    return Fail(Ok);
}

Status Graphics::ResetTransform()
{
    m_state.world = QTransform();
    return Fail(Ok);
}

// Works on a copy of the world matrix and writes it back. The order matters once a scale is set:
// under a scale of 2, a prepended shift of 10 moves the drawing by 20, an appended one by 10.
Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    Matrix m(m_state.world);
    m.Translate(dx, dy, order);
    m_state.world = m.ToQTransform();
    return Fail(Ok);
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order)
{
    // A zero factor would make the transform singular. Negative factors are let through and mirror
    // the drawing.
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy))
        return Fail(InvalidParameter);
    Matrix m(m_state.world);
    m.Scale(sx, sy, order);
    m_state.world = m.ToQTransform();
    return Fail(Ok);
}

Status Graphics::RotateTransform(REAL angle, MatrixOrder order)
{
    Matrix m(m_state.world);
    // Rotate may refuse the angle; the world transform is then left as it was and the status
    // passed on.
    const Status s = m.Rotate(angle, order);
    if (s == Ok)
        m_state.world = m.ToQTransform();
    return Fail(s);
}

Status Graphics::MultiplyTransform(const Matrix* matrix, MatrixOrder order)
{
    if (!matrix)
        return Fail(InvalidParameter);
    Matrix m(m_state.world);
    m.Multiply(matrix, order);
    // The product is tested, not the factor, and the state changes only when it can be inverted.
    if (!m.IsInvertible())
        return Fail(InvalidParameter);
    m_state.world = m.ToQTransform();
    return Fail(Ok);
}

// Maps the path to device pixels right away, so later transform changes do not move a clip already
// set. The path is merely recorded here; ClipRegion rasterises it when something is drawn.
Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode)
{
    if (!path || mode < CombineModeReplace || mode > CombineModeComplement)
        return Fail(InvalidParameter);
    // Earlier steps no longer count after a Replace, so dropping them spares ClipRegion from
    // rasterising them at each drawing.
    if (mode == CombineModeReplace)
        m_state.clip.clear();
    m_state.clip.emplace_back(DeviceTransform().map(path->ToQPainterPath()), mode);
    return Fail(Ok);
}

// Goes through a path, so that under a rotation the clip is the turned rectangle and not its
// upright box.
Status Graphics::SetClip(const RectF& rect, CombineMode mode)
{
    GraphicsPath path;
    path.AddRectangle(rect);
    return SetClip(&path, mode);
}

Status Graphics::ResetClip()
{
    m_state.clip.clear();
    return Fail(Ok);
}

// The handle is the depth of the stack after the push: the first Save returns 1, which leaves 0
// free as an invalid value.
GraphicsState Graphics::Save()
{
    m_saved.push_back(m_state);
    return static_cast<GraphicsState>(m_saved.size());
}

// Goes back to the given state and drops it together with those saved later. With three saved,
// Restore(2) reinstates the second and leaves one; handles 2 and 3 are then refused until Save
// hands them out again.
Status Graphics::Restore(GraphicsState state)
{
    if (state == 0 || state > m_saved.size())
        return Fail(InvalidParameter);
    // Copied before the resize, which destroys the element.
    m_state = m_saved[state - 1];
    m_saved.resize(state - 1);
    return Fail(Ok);
}

// Fills the surface within the current clip, whatever the transform is.
Status Graphics::Clear(const Color& colour)
{
    const QColor c = colour.ToQColor();
    bool invertible = false;
    const QTransform inverse = DeviceTransform().inverted(&invertible);
    if (!invertible)
        return Fail(InvalidParameter);
    // Run will apply the transform, so the surface is first mapped back to world units. Under a
    // rotation this gives the box around the turned surface, which covers it with some excess.
    const QRectF world = inverse.mapRect(SurfaceRect());
    return Run(
        [&](QPainter& p) {
            // Overrides the mode set by Run, so that a translucent colour replaces the old pixels
            // instead of blending with them.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(world, c);
        },
        QRectF());
}

// Where the outline methods end up. The pen is checked here, so callers may pass a null one on.
Status Graphics::StrokeQPath(const Pen* pen, const QPainterPath& path)
{
    if (!pen)
        return Fail(InvalidParameter);
    const QRectF bounds = path.controlPointRect();
    if (!Reasonable(bounds))
        return Fail(InvalidParameter);
    const QPen qpen = pen->ToQPen();
    // Holds the full pen width, not half of it. The corner of a square cap lies about 0.71 widths
    // from the end point, so half would be too little. A cosmetic pen's width is not in world
    // units, so 1 is used for it.
    const double half = qpen.isCosmetic() ? 1 : qpen.widthF();
    return Run(
        [&](QPainter& p) {
            p.setPen(qpen);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        },
        bounds.adjusted(-half, -half, half, half));
}

// Counterpart of StrokeQPath for brushes. No outline is added, so the path's own bounds serve as
// the painting area.
Status Graphics::FillQPath(const Brush* brush, const QPainterPath& path)
{
    if (!brush)
        return Fail(InvalidParameter);
    const QRectF bounds = path.controlPointRect();
    if (!Reasonable(bounds))
        return Fail(InvalidParameter);
    const QTransform device = DeviceTransform();
    // Null for other kinds of brush, which then take the ordinary way through ToQBrush.
    const auto* texture = dynamic_cast<const TextureBrush*>(brush);
    return Run(
        [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            if (texture && texture->GetWrapMode() == WrapModeClamp) {
                // A clamped texture shows the picture once, from its origin.
                p.setClipPath(path, Qt::IntersectClip);
                // The left operand acts first: picture to world by the texture's transform, then
                // world to device. The clip was set before this line and so still follows the
                // path's own coordinates.
                p.setTransform(texture->Transform() * p.transform());
                p.drawImage(QPointF(0, 0), texture->Picture());
                return;
            }
            p.setBrush(brush->ToQBrush(device));
            p.drawPath(path);
        },
        bounds);
}

// Takes the path route directly, without trying StrokeRoundLine.
Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    if (!Finite(x1, y1, x2, y2))
        return Fail(InvalidParameter);
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    return StrokeQPath(pen, path);
}

namespace {

    // The thinnest line (device pixels) drawn by coverage; thinner ones go through Qt, whose
    // hairline handling differs from a coverage of the line's area.
    constexpr double kSmallestCoverageWidth = 1.5;
    // How far a flattened curve may stray from the curve (device pixels).
    constexpr double kFlatness = 0.25;
    // The most pixels whose coverage is worked out at once.
    constexpr int kLargestBandCells = 1 << 18;

    // The weights of a cubic's four control points at point i of a curve cut into pieces equal
    // parts: u^3, 3 u^2 t, 3 u t^2, t^3 of t = i / pieces.
    struct SCubicWeights {
        double w0;
        double w1;
        double w2;
        double w3;
    };

    // For i = 1 of 2 pieces t is 0.5 and the weights are 1/8, 3/8, 3/8 and 1/8. They add up to 1,
    // which keeps the point within the hull of the control points.
    SCubicWeights CubicWeightsAt(int i, int pieces)
    {
        const double t = static_cast<double>(i) / pieces;
        const double u = 1 - t;
        return { u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t };
    }

    // Curves are cut into few pieces (five on average): their weights are worked out once, not
    // with a division and seven products at every point of every curve.
    constexpr int kTabulatedPieces = 32;

    // The weights of points 1 .. pieces - 1, for pieces up to kTabulatedPieces.
    const SCubicWeights* TabulatedCubicWeights(int pieces)
    {
        // Built at the first call; C++ makes the initialisation of a local static thread-safe.
        // Counting starts at 2 because a curve of one piece has no inner points. The rows hold 1 +
        // 2 + ... + 31 = 496 entries.
        static const std::vector<SCubicWeights> table = [] {
            std::vector<SCubicWeights> all;
            for (int count = 2; count <= kTabulatedPieces; ++count)
                for (int i = 1; i < count; ++i)
                    all.push_back(CubicWeightsAt(i, count));
            return all;
        }();
        // The rows for smaller counts hold 1 + 2 + ... + (pieces - 2) entries. For 4 pieces, 3 * 2
        // / 2 = 3 entries are skipped: one for 2 pieces and two for 3.
        return table.data() + (pieces - 1) * (pieces - 2) / 2;
    }

    // Appends the cubic Bezier from p0 (already in out) through c1, c2 to p3 as straight pieces.
    void FlattenCubic(QPointF p0, QPointF c1, QPointF c2, QPointF p3, std::vector<QPointF>& out)
    {
        // The second differences of the control points measure how far the cubic is from a
        // straight line; both are zero for evenly spaced points on a line.
        const QPointF d1 = p0 - 2 * c1 + c2;
        const QPointF d2 = c1 - 2 * c2 + p3;
        const double bend = std::sqrt(std::max(d1.x() * d1.x() + d1.y() * d1.y(), d2.x() * d2.x() + d2.y() * d2.y()));
        // Cut into n pieces, the curve strays at most 0.75 * bend / n^2 from its chords, and this
        // solves for n. A bend of 12 gives sqrt(0.75 * 12 / 0.25) = 6 pieces; a bend of 0 gives 0,
        // raised to 1.
        const int pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * bend / kFlatness))), 1, 1000);
        const auto point = [&](const SCubicWeights& w) { return w.w0 * p0 + w.w1 * c1 + w.w2 * c2 + w.w3 * p3; };
        if (pieces <= kTabulatedPieces) {
            const SCubicWeights* weights = TabulatedCubicWeights(pieces);
            // Starts at 1 because p0 is already in out. The table row begins with point 1, hence
            // the index i - 1.
            for (int i = 1; i < pieces; ++i)
                out.push_back(point(weights[i - 1]));
        } else {
            for (int i = 1; i < pieces; ++i)
                out.push_back(point(CubicWeightsAt(i, pieces)));
        }
        // The end point is added as given, not computed, so that the next curve joins it exactly.
        out.push_back(p3);
    }

} // namespace

// Tries to draw a solid round line by coverage. False means that the caller must draw it through a
// path, and m_lastStatus is then untouched; true means it is done and Ok is recorded. A null
// tension asks for straight lines, a negative segments for the curve up to its last point. The
// callers have already checked that the points are finite and the offset is in range.
bool Graphics::StrokeRoundLine(
    const Pen* pen, const PointF* points, INT count, const REAL* tension, INT offset, INT segments)
{
    // The coverage route knows one kind of line: solid, round at caps and joins, antialiased and
    // blended over the target. Recorded clip steps rule it out, as no clip region is applied
    // below. A null pen also returns false, and StrokeQPath then reports it.
    if (!m_dc || !pen || !points || count < 2 || !m_state.clip.empty()
        || (m_state.smoothing != SmoothingModeAntiAlias && m_state.smoothing != SmoothingModeHighQuality)
        || m_state.compositing != CompositingModeSourceOver || pen->GetStartCap() != LineCapRound
        || pen->GetEndCap() != LineCapRound || pen->GetLineJoin() != LineJoinRound
        || pen->GetDashStyle() != DashStyleSolid)
        return false;
    const QImage* target = m_dc->TargetImage();
    if (!target || !CStrokeCoverage::CanBlendOnto(*target))
        return false;
    const QTransform device = DeviceTransform();
    // Types above TxScale include rotation, shear or projection, which the two scale factors below
    // cannot express.
    if (device.type() > QTransform::TxScale)
        return false;
    const double scale = std::fabs(device.m11());
    // A round pen stays round only when both axes scale alike. Absolute values admit a flipped
    // axis, and the tolerance is relative to the scale. Written as a negation, the first test also
    // refuses NaN.
    if (!(scale > 0) || std::fabs(scale - std::fabs(device.m22())) > 1e-9 * scale)
        return false;
    const double width = static_cast<double>(pen->GetWidth()) * scale;
    // In device pixels: a pen of 0.5 under a scale of 2 is 1.0 wide, below 1.5, and goes to the
    // path route. The negated comparison catches NaN too.
    if (!(width >= kSmallestCoverageWidth) || width > 1.0e6)
        return false;

    // A scale and a shift at most (checked above), worked out as QTransform::map works them
    // out, without a call for each of the many points of a line's curves and each tile.
    const QTransform::TransformationType mapType = device.type();
    const double m11 = device.m11(), m22 = device.m22(), dx = device.dx(), dy = device.dy();
    auto map = [=](double x, double y) {
        if (mapType == QTransform::TxNone)
            return QPointF(x, y);
        if (mapType == QTransform::TxTranslate)
            return QPointF(x + dx, y + dy);
        return QPointF(m11 * x + dx, m22 * y + dy);
    };
    // Curve control points stay within a few times the points' reach.
    for (INT i = 0; i < count; ++i) {
        const QPointF p = map(points[i].X, points[i].Y);
        if (!(std::fabs(p.x()) < kWorldLimit / 4 && std::fabs(p.y()) < kWorldLimit / 4))
            return false;
    }

    Color colour;
    pen->GetColor(&colour);
    // Kept from call to call, one pair for each thread, so that drawing many lines reuses the
    // vector's memory instead of allocating anew.
    thread_local CStrokeCoverage threadCoverage;
    thread_local std::vector<QPointF> threadLine;
    // Reached once: a shared library's thread-local variables cost a call at every use.
    CStrokeCoverage& coverage = threadCoverage;
    std::vector<QPointF>& line = threadLine;
    // The callback draws within the given clip and returns the rectangle of pixels it changed,
    // which is empty when the line misses the clip.
    const bool drawn = m_dc->PaintPixels([&](QImage& image, const QRect& clip) {
        // The vector still holds the points of this thread's previous line.
        line.clear();
        // Half the pen width plus two pixels, so that a piece whose centre line passes just
        // outside the clip but whose ink reaches into it is kept.
        const double margin = width / 2 + 2;
        const QRectF nearClip = QRectF(clip).adjusted(-margin, -margin, margin, margin);
        if (!tension) {
            for (INT i = 0; i < count; ++i)
                line.push_back(map(points[i].X, points[i].Y));
        } else {
            // The Bezier pieces of the cardinal curve, as CardinalSpline builds them. Pieces
            // that stay away from the clip are left out; a gap is marked by a point of NaN.
            const double t = static_cast<double>(*tension) / 3.0;
            bool open = false;
            // One past the last segment, counted by starting point. Five points with offset 1 and
            // segments 2 give end 3, so the segments from points 1 and 2 are drawn; with segments
            // -1 the end is 4.
            const INT end = segments < 0 ? count - 1 : std::min<INT>(count - 1, offset + segments);
            for (INT i = offset; i < end; ++i) {
                // At either end of the line the missing neighbour is replaced by the end point
                // itself.
                const PointF& p0 = points[i > 0 ? i - 1 : 0];
                const PointF& p1 = points[i];
                const PointF& p2 = points[i + 1];
                const PointF& p3 = points[i + 2 < count ? i + 2 : count - 1];
                const QPointF from = map(p1.X, p1.Y);
                // The tangent at a point runs along the line between its neighbours. With tension
                // 0.5, t is 1/6: for p0 (0, 0), p1 (6, 0) and p2 (12, 6), c1 is (6 + 2, 0 + 1) =
                // (8, 1). A tension of 0 puts the control points on the end points, giving
                // straight pieces.
                const QPointF c1 = map(p1.X + t * (p2.X - p0.X), p1.Y + t * (p2.Y - p0.Y));
                const QPointF c2 = map(p2.X - t * (p3.X - p1.X), p2.Y - t * (p3.Y - p1.Y));
                const QPointF to = map(p2.X, p2.Y);
                // A Bezier curve stays within the box of its four control points, so a piece whose
                // box misses the enlarged clip cannot touch it.
                const bool near = std::max({ from.x(), c1.x(), c2.x(), to.x() }) >= nearClip.left()
                    && std::min({ from.x(), c1.x(), c2.x(), to.x() }) <= nearClip.right()
                    && std::max({ from.y(), c1.y(), c2.y(), to.y() }) >= nearClip.top()
                    && std::min({ from.y(), c1.y(), c2.y(), to.y() }) <= nearClip.bottom();
                if (!near) {
                    // The next piece near the clip has to start a new run, or it would be joined
                    // to the last one by a stray straight line.
                    open = false;
                    continue;
                }
                // A new run needs its own starting point, since FlattenCubic leaves that out. The
                // NaN marker goes between runs, not before the first.
                if (!open) {
                    if (!line.empty())
                        line.push_back(QPointF(qQNaN(), qQNaN()));
                    line.push_back(from);
                    open = true;
                }
                FlattenCubic(from, c1, c2, to, line);
            }
        }
        QRect changed;
        if (line.empty())
            return changed;
        // A line across a large area is worked out in bands of rows, so that the sums stay
        // small enough to live in the cache and are not made anew for every long line.
        double left = qInf(), right = -qInf(), top = qInf(), bottom = -qInf();
        for (const QPointF& p : line) {
            // Gap markers have no position and must not enter the minimum and maximum.
            if (std::isnan(p.x()))
                continue;
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        // Half the width plus one pixel for the soft edge.
        const double reach = width / 2 + 1;
        // A QRect built from two points includes both corners, so the far corner is rounded up and
        // nothing is added to it.
        const QRect area = clip
            & QRect(QPoint(static_cast<int>(std::floor(left - reach)), static_cast<int>(std::floor(top - reach))),
                QPoint(static_cast<int>(std::ceil(right + reach)), static_cast<int>(std::ceil(bottom + reach))));
        if (area.isEmpty())
            return changed;
        // With 1 << 18 = 262144 cells, an area 1024 pixels wide gets bands of 256 rows. At least
        // one row is taken, however wide the area.
        const int bandRows = std::max(1, kLargestBandCells / std::max(1, area.width()));
        for (int top = area.top(); top <= area.bottom(); top += bandRows) {
            // bottom() is the last row itself, hence the + 1. For 600 rows in bands of 256 the
            // heights are 256, 256 and 88.
            const QRect band(area.left(), top, area.width(), std::min(bandRows, area.bottom() + 1 - top));
            // The whole line is handed over for each band; the band alone limits which pixels are
            // worked out.
            coverage.Build(line.data(), static_cast<int>(line.size()), width / 2, band);
            QRect drawnInBand;
            coverage.Blend(image, colour.GetValue(), &drawnInBand);
            changed |= drawnInBand;
        }
        return changed;
    });
    // The context did not let its pixels be painted, so the line is left to the path route.
    if (!drawn)
        return false;
    Fail(Ok);
    return true;
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count)
{
    if (!points || count < 2)
        return Fail(InvalidParameter);
    bool finite = true;
    for (INT i = 0; i < count; ++i)
        finite = finite && std::isfinite(points[i].X) && std::isfinite(points[i].Y);
    // StrokeRoundLine has already recorded Ok, so it is returned without another call of Fail.
    // Non-finite points skip this attempt and are refused in the loop below, before anything is
    // painted.
    if (finite && StrokeRoundLine(pen, points, count, nullptr))
        return Ok;
    QPainterPath path;
    for (INT i = 0; i < count; ++i) {
        if (!std::isfinite(points[i].X) || !std::isfinite(points[i].Y))
            return Fail(InvalidParameter);
        if (i == 0)
            path.moveTo(points[i].X, points[i].Y);
        else
            path.lineTo(points[i].X, points[i].Y);
    }
    return StrokeQPath(pen, path);
}

// Points and tension are checked up front because both routes compute with them unguarded. The two
// routes are meant to give the same curve, so a change to CardinalSpline also concerns
// StrokeRoundLine.
Status Graphics::DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension)
{
    if (!points || count < 2 || !std::isfinite(tension))
        return Fail(InvalidParameter);
    for (INT i = 0; i < count; ++i)
        if (!std::isfinite(points[i].X) || !std::isfinite(points[i].Y))
            return Fail(InvalidParameter);
    if (StrokeRoundLine(pen, points, count, &tension))
        return Ok;
    return StrokeQPath(pen, CardinalSpline(points, count, tension));
}

Status Graphics::DrawCurve(
    const Pen* pen, const PointF* points, INT count, INT offset, INT numberOfSegments, REAL tension)
{
    // A curve through count points has count - 1 segments: with 5 points and offset 2, at most 2
    // segments are left.
    if (!points || count < 2 || offset < 0 || numberOfSegments < 1 || offset + numberOfSegments > count - 1
        || !std::isfinite(tension))
        return Fail(InvalidParameter);
    for (INT i = 0; i < count; ++i)
        if (!std::isfinite(points[i].X) || !std::isfinite(points[i].Y))
            return Fail(InvalidParameter);
    // The complete point array is passed, not just the chosen part, because the points next to the
    // range still shape the tangents at its ends.
    if (StrokeRoundLine(pen, points, count, &tension, offset, numberOfSegments))
        return Ok;
    return StrokeQPath(pen, CardinalSpline(points, count, tension, offset, numberOfSegments));
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    if (!Finite(x, y, width, height))
        return Fail(InvalidParameter);
    QPainterPath path;
    path.addRect(QRectF(x, y, width, height));
    return StrokeQPath(pen, path);
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    if (!Finite(x, y, width, height))
        return Fail(InvalidParameter);
    QPainterPath path;
    path.addEllipse(QRectF(x, y, width, height));
    return StrokeQPath(pen, path);
}

// AddPolygon judges the points and the count, and its status is passed on unchanged.
Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count)
{
    GraphicsPath path;
    const Status s = path.AddPolygon(points, count);
    if (s != Ok)
        return Fail(s);
    return StrokeQPath(pen, path.ToQPainterPath());
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    if (!path)
        return Fail(InvalidParameter);
    return StrokeQPath(pen, path->ToQPainterPath());
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!Finite(x, y, width, height))
        return Fail(InvalidParameter);
    QPainterPath path;
    path.addRect(QRectF(x, y, width, height));
    return FillQPath(brush, path);
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    if (!Finite(x, y, width, height))
        return Fail(InvalidParameter);
    QPainterPath path;
    path.addEllipse(QRectF(x, y, width, height));
    return FillQPath(brush, path);
}

// The fill mode travels in the path and decides about areas enclosed more than once: the centre of
// a five-pointed star stays empty with Alternate and is filled with Winding.
Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode)
{
    GraphicsPath path(mode);
    const Status s = path.AddPolygon(points, count);
    if (s != Ok)
        return Fail(s);
    return FillQPath(brush, path.ToQPainterPath());
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path)
{
    if (!path)
        return Fail(InvalidParameter);
    return FillQPath(brush, path->ToQPainterPath());
}

// Draws at the picture's own size, one world unit for each pixel, so the transform still scales
// it.
Status Graphics::DrawImage(Image* image, REAL x, REAL y)
{
    if (!image)
        return Fail(InvalidParameter);
    return DrawImage(image, x, y, static_cast<REAL>(image->GetWidth()), static_cast<REAL>(image->GetHeight()));
}

// Takes the whole picture as the source and stretches it to the given size.
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height)
{
    if (!image)
        return Fail(InvalidParameter);
    return DrawImage(image, RectF(x, y, width, height), 0, 0, static_cast<REAL>(image->GetWidth()),
        static_cast<REAL>(image->GetHeight()), UnitPixel, nullptr);
}

// The other DrawImage versions end here. The unit is not used: the source rectangle is in the
// picture's pixels.
Status Graphics::DrawImage(Image* image, const RectF& destination, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight,
    Unit, const ImageAttributes* attributes)
{
    if (!image || image->QtImage().isNull())
        return Fail(InvalidParameter);
    const QRectF dest = destination.ToQRectF();
    if (!Reasonable(dest) || !Finite(srcX, srcY, srcWidth, srcHeight))
        return Fail(InvalidParameter);
    // Nothing to show counts as success, not as an error.
    if (dest.width() == 0 || dest.height() == 0 || srcWidth <= 0 || srcHeight <= 0)
        return Fail(Ok);
    // The attributes are applied to the whole picture before it is cut and scaled. Without an
    // effect from them the QImage is just shared, which copies no pixels.
    const QImage picture
        = attributes && !attributes->IsIdentity() ? attributes->Apply(image->QtImage()) : image->QtImage();
    const QRectF source(srcX, srcY, srcWidth, srcHeight);
    // Run takes a rectangle of negative extent for empty and would use the whole surface, so the
    // bounds are normalised; the painter still gets the original rectangle.
    return Run([&](QPainter& p) { p.drawImage(dest, picture, source); }, dest.normalized());
}

// A negative length means that the text ends at its first zero. Otherwise length counts UTF-16
// units, so a character outside the basic plane counts as two.
QString Graphics::Text(const char16_t* text, INT length)
{
    if (!text)
        return {};
    if (length < 0) {
        length = 0;
        while (text[length])
            ++length;
    }
    return QString::fromUtf16(text, length);
}

int Graphics::QtTextFlags(const StringFormat* format, bool hasBox) const
{
    // A null format stands for the generic default, so callers need not supply one.
    const StringFormat& f = format ? *format : *StringFormat::GenericDefault();
    int flags = 0;
    switch (f.GetAlignment()) {
    case StringAlignmentCenter:
        flags |= Qt::AlignHCenter;
        break;
    case StringAlignmentFar:
        flags |= Qt::AlignRight;
        break;
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    switch (f.GetLineAlignment()) {
    case StringAlignmentCenter:
        flags |= Qt::AlignVCenter;
        break;
    case StringAlignmentFar:
        flags |= Qt::AlignBottom;
        break;
    default:
        flags |= Qt::AlignTop;
        break;
    }
    // Wrapping needs a width to wrap at, so it is left out without a box.
    if (hasBox && !(f.GetFormatFlags() & StringFormatFlagsNoWrap))
        flags |= Qt::TextWordWrap;
    // Without a box there is nothing to clip against, so clipping is off whatever the format says.
    if (!hasBox || (f.GetFormatFlags() & StringFormatFlagsNoClip))
        flags |= Qt::TextDontClip;
    return flags;
}

Status Graphics::DrawString(const char16_t* text, INT length, const Font* font, const RectF& layout,
    const StringFormat* format, const Brush* brush)
{
    if (!font || !brush || !text)
        return Fail(InvalidParameter);
    const QRectF box = layout.ToQRectF();
    if (!Reasonable(box))
        return Fail(InvalidParameter);
    // A layout without width or height is just a starting point, which is how the version taking a
    // PointF calls this.
    const bool hasBox = box.width() > 0 && box.height() > 0;
    const QRectF area = hasBox ? box : QRectF(box.topLeft(), QSizeF(kWorldLimit, kWorldLimit));
    const QString s = Text(text, length);
    const int flags = QtTextFlags(format, hasBox);
    const QTransform device = DeviceTransform();
    // The extent of the laid-out text limits the area Run has to paint. It is widened by two units
    // below for glyphs that reach beyond their metrics.
    QRectF inked = QFontMetricsF(font->ToQFont()).boundingRect(area, flags, s);
    return Run(
        [&](QPainter& p) {
            p.setFont(font->ToQFont());
            // Qt draws text with the pen, so the brush is wrapped in one; this way a gradient or
            // texture colours the letters as well.
            p.setPen(QPen(brush->ToQBrush(device), 0));
            // Intersecting narrows the clip set by Run instead of replacing it.
            if (hasBox && (flags & Qt::TextDontClip) == 0)
                p.setClipRect(box, Qt::IntersectClip);
            p.drawText(area, flags, s);
        },
        inked.adjusted(-2, -2, 2, 2));
}

Status Graphics::DrawString(const char16_t* text, INT length, const Font* font, const PointF& origin,
    const StringFormat* format, const Brush* brush)
{
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

// Uses the same box, font and flags as DrawString, so that measured and drawn text break into the
// same lines; change both together. On failure bounds keeps its old content.
Status Graphics::MeasureString(const char16_t* text, INT length, const Font* font, const RectF& layout,
    const StringFormat* format, RectF* bounds) const
{
    if (!font || !bounds || !text)
        return Fail(InvalidParameter);
    const QRectF box = layout.ToQRectF();
    if (!Reasonable(box))
        return Fail(InvalidParameter);
    const bool hasBox = box.width() > 0 && box.height() > 0;
    const QRectF area = hasBox ? box : QRectF(box.topLeft(), QSizeF(kWorldLimit, kWorldLimit));
    const QString s = Text(text, length);
    const QRectF r = QFontMetricsF(font->ToQFont()).boundingRect(area, QtTextFlags(format, hasBox), s);
    // The measured box starts at the layout origin, as wide and high as the text.
    *bounds = RectF(static_cast<REAL>(box.x()), static_cast<REAL>(box.y()), static_cast<REAL>(r.width()),
        static_cast<REAL>(r.height()));
    return Fail(Ok);
}

// The empty size makes this measure unwrapped text, matching DrawString at a point.
Status Graphics::MeasureString(const char16_t* text, INT length, const Font* font, const PointF& origin,
    const StringFormat* format, RectF* bounds) const
{
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, bounds);
}

} // namespace Gdiplus
