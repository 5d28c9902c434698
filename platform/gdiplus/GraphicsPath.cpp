/*
 * Builds a vector outline step by step in a QPainterPath and hands it out with a fill rule for
 * drawing. The adders for lines and curves share one flag, m_figureOpen: while it is set, new
 * points are joined to the last one by a line, and once it is cleared the next of them starts with
 * a move. Closed shapes clear it. Points are checked before the path changes, so a rejected call
 * leaves the figures as they were. AddCurve takes its segments from the free function
 * CardinalSpline; Widen and Transform replace the stored path by a computed one.
 */
#include "platform/gdiplus/GraphicsPath.h"

#include "platform/gdiplus/Matrix.h"
#include "platform/gdiplus/Pen.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace Gdiplus {

// A segment runs from p1 to p2 and takes its slopes from the neighbours p0 and p3; at either end
// of the array the missing neighbour is the end point itself. For (0,0), (6,0), (12,6) and tension
// 0.5, t is 1/6 and the first segment gets the control points (1,0) and (4,-1). Bad arguments give
// an empty path.
QPainterPath CardinalSpline(const PointF* points, INT count, REAL tension, INT offset, INT segments)
{
    QPainterPath path;
    if (!points || count < 1 || offset < 0 || offset >= count)
        return path;
    path.moveTo(points[offset].X, points[offset].Y);
    const INT end = segments < 0 ? count - 1 : std::min<INT>(count - 1, offset + segments);
    const double t = static_cast<double>(tension) / 3.0;
    for (INT i = offset; i < end; ++i) {
        const PointF& p0 = points[i > 0 ? i - 1 : 0];
        const PointF& p1 = points[i];
        const PointF& p2 = points[i + 1];
        const PointF& p3 = points[i + 2 < count ? i + 2 : count - 1];
        const QPointF c1(p1.X + t * (p2.X - p0.X), p1.Y + t * (p2.Y - p0.Y));
        const QPointF c2(p2.X - t * (p3.X - p1.X), p2.Y - t * (p3.Y - p1.Y));
        path.cubicTo(c1, c2, QPointF(p2.X, p2.Y));
    }
    return path;
}

GraphicsPath::GraphicsPath(FillMode mode)
    : m_mode(mode)
{
}

bool GraphicsPath::Valid(const PointF& p) const { return std::isfinite(p.X) && std::isfinite(p.Y); }

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2)
{
    const PointF points[2] = { { x1, y1 }, { x2, y2 } };
    return AddLines(points, 2);
}

// A single point is accepted: it starts a figure, or extends the open one, for the next call to
// continue.
Status GraphicsPath::AddLines(const PointF* points, INT count)
{
    if (!points || count < 1)
        return InvalidParameter;
    for (INT i = 0; i < count; ++i)
        if (!Valid(points[i]))
            return InvalidParameter;
    if (m_figureOpen)
        m_path.lineTo(points[0].X, points[0].Y);
    else
        m_path.moveTo(points[0].X, points[0].Y);
    for (INT i = 1; i < count; ++i)
        m_path.lineTo(points[i].X, points[i].Y);
    m_figureOpen = true;
    return Ok;
}

Status GraphicsPath::AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4)
{
    if (!Valid(p1) || !Valid(p2) || !Valid(p3) || !Valid(p4))
        return InvalidParameter;
    if (m_figureOpen)
        m_path.lineTo(p1.X, p1.Y);
    else
        m_path.moveTo(p1.X, p1.Y);
    m_path.cubicTo(p2.X, p2.Y, p3.X, p3.Y, p4.X, p4.Y);
    m_figureOpen = true;
    return Ok;
}

Status GraphicsPath::AddCurve(const PointF* points, INT count, REAL tension)
{
    return AddCurve(points, count, 0, count - 1, tension);
}

Status GraphicsPath::AddCurve(const PointF* points, INT count, INT offset, INT numberOfSegments, REAL tension)
{
    // With 5 points there are 4 segments, so from offset 2 at most 2 can be asked for.
    if (!points || count < 2 || offset < 0 || numberOfSegments < 1 || offset + numberOfSegments > count - 1)
        return InvalidParameter;
    for (INT i = 0; i < count; ++i)
        if (!Valid(points[i]))
            return InvalidParameter;
    QPainterPath curve = CardinalSpline(points, count, tension, offset, numberOfSegments);
    if (m_figureOpen)
        m_path.lineTo(points[offset].X, points[offset].Y);
    else
        m_path.moveTo(points[offset].X, points[offset].Y);
    // The curve begins with a move to the point just reached; connectPath keeps it in the same
    // subpath, where addPath would start a new one.
    m_path.connectPath(curve);
    m_figureOpen = true;
    return Ok;
}

Status GraphicsPath::AddRectangle(const RectF& rect)
{
    const QRectF r = rect.ToQRectF();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return InvalidParameter;
    m_path.addRect(r);
    m_figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddEllipse(const RectF& rect)
{
    const QRectF r = rect.ToQRectF();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return InvalidParameter;
    m_path.addEllipse(r);
    m_figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddPolygon(const PointF* points, INT count)
{
    if (!points || count < 3)
        return InvalidParameter;
    QPolygonF polygon;
    for (INT i = 0; i < count; ++i) {
        if (!Valid(points[i]))
            return InvalidParameter;
        polygon << QPointF(points[i].X, points[i].Y);
    }
    m_path.addPolygon(polygon);
    m_path.closeSubpath();
    m_figureOpen = false;
    return Ok;
}

Status GraphicsPath::AddPath(const GraphicsPath* path, bool connect)
{
    if (!path)
        return InvalidParameter;
    if (connect && m_figureOpen)
        m_path.connectPath(path->m_path);
    else
        m_path.addPath(path->m_path);
    // The added path's last figure is now the last one here, so its flag decides whether later
    // points join on.
    m_figureOpen = path->m_figureOpen;
    return Ok;
}

Status GraphicsPath::StartFigure()
{
    // The earlier figure stays unclosed; the move itself is left to the next adder.
    m_figureOpen = false;
    return Ok;
}

Status GraphicsPath::CloseFigure()
{
    m_path.closeSubpath();
    m_figureOpen = false;
    return Ok;
}

// Copies the elements figure by figure: a move ends the figure before it, which is closed and
// added to the result. The last figure has no move after it, so it is closed after the loop. The
// fill rule of the new path does not matter, as ToQPainterPath sets it from m_mode.
Status GraphicsPath::CloseAllFigures()
{
    // Rebuild so that every subpath ends closed.
    QPainterPath closed;
    QPainterPath current;
    for (int i = 0; i < m_path.elementCount(); ++i) {
        const auto e = m_path.elementAt(i);
        if (e.isMoveTo() && i > 0) {
            current.closeSubpath();
            closed.addPath(current);
            current = QPainterPath();
        }
        if (e.isMoveTo())
            current.moveTo(e.x, e.y);
        else if (e.isLineTo())
            current.lineTo(e.x, e.y);
        else if (e.isCurveTo() && i + 2 < m_path.elementCount()) {
            const auto c2 = m_path.elementAt(i + 1);
            const auto end = m_path.elementAt(i + 2);
            current.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            // A curve takes three elements; the two that hold its second control point and its end
            // are already used.
            i += 2;
        }
    }
    current.closeSubpath();
    closed.addPath(current);
    m_path = closed;
    m_figureOpen = false;
    return Ok;
}

Status GraphicsPath::Reset()
{
    m_path = QPainterPath();
    m_figureOpen = false;
    // The mode returns to alternate even when the constructor was given winding.
    m_mode = FillModeAlternate;
    return Ok;
}

// The matrix is applied before stroking, so it scales the figure but not the pen: a scale of 2
// with a pen 3 wide still paints 3 wide.
Status GraphicsPath::Widen(const Pen* pen, const Matrix* matrix, REAL flatness)
{
    if (!pen)
        return InvalidParameter;
    QPainterPath source = matrix ? matrix->ToQTransform().map(m_path) : m_path;
    const QPen qpen = pen->ToQPen();
    QPainterPathStroker stroker(qpen);
    // A cosmetic pen may have width 0, which would leave no area to outline, so it counts as 1
    // wide.
    stroker.setWidth(qpen.isCosmetic() ? 1.0 : qpen.widthF());
    if (std::isfinite(flatness) && flatness > 0)
        stroker.setCurveThreshold(flatness);
    m_path = stroker.createStroke(source);
    m_mode = FillModeWinding; // a widened outline is filled by winding
    m_figureOpen = false;
    return Ok;
}

Status GraphicsPath::Transform(const Matrix* matrix)
{
    if (!matrix)
        return InvalidParameter;
    m_path = matrix->ToQTransform().map(m_path);
    return Ok;
}

Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* matrix, const Pen* pen) const
{
    if (!bounds)
        return InvalidParameter;
    QRectF r = (matrix ? matrix->ToQTransform().map(m_path) : m_path).boundingRect();
    // Half the pen lies on each side of the line: bounds of 10 by 10 with a pen 4 wide become 14
    // by 14.
    if (pen) {
        const double half = pen->GetWidth() / 2.0;
        r.adjust(-half, -half, half, half);
    }
    *bounds = RectF(static_cast<REAL>(r.x()), static_cast<REAL>(r.y()), static_cast<REAL>(r.width()),
        static_cast<REAL>(r.height()));
    return Ok;
}

Status GraphicsPath::SetFillMode(FillMode mode)
{
    if (mode != FillModeAlternate && mode != FillModeWinding)
        return InvalidParameter;
    m_mode = mode;
    return Ok;
}

QPainterPath GraphicsPath::ToQPainterPath() const
{
    QPainterPath p = m_path;
    p.setFillRule(m_mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    return p;
}

} // namespace Gdiplus
