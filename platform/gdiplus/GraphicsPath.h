#pragma once
// GraphicsPath: figures of lines, curves, rectangles and ellipses in world
// coordinates, with a fill mode, widening and transforms.

#include "platform/gdiplus/GdiplusTypes.h"

#include <QPainterPath>

namespace Gdiplus {

class Matrix;
class Pen;

class GraphicsPath {
public:
    explicit GraphicsPath(FillMode mode = FillModeAlternate);

    // Lines continue the open figure from its last point.
    Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
    Status AddLines(const PointF* points, INT count);
    Status AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
    Status AddCurve(const PointF* points, INT count, REAL tension = 0.5f);
    // Only numberOfSegments segments from the point at offset, shaped by the neighbours as in
    // the curve through all the points.
    Status AddCurve(const PointF* points, INT count, INT offset, INT numberOfSegments, REAL tension);
    Status AddRectangle(const RectF& rect);
    Status AddEllipse(const RectF& rect);
    Status AddEllipse(REAL x, REAL y, REAL width, REAL height) { return AddEllipse(RectF(x, y, width, height)); }
    Status AddPolygon(const PointF* points, INT count);
    Status AddPath(const GraphicsPath* path, bool connect);
    Status StartFigure();
    Status CloseFigure();
    Status CloseAllFigures();
    Status Reset();

    // Replaces the path by the outline of the area the pen paints along it;
    // flatness is the largest allowed distance of flattened curves.
    Status Widen(const Pen* pen, const Matrix* matrix = nullptr, REAL flatness = 0.25f);
    Status Transform(const Matrix* matrix);
    Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
    INT GetPointCount() const { return m_path.elementCount(); }
    Status SetFillMode(FillMode mode);
    FillMode GetFillMode() const { return m_mode; }

    // The path with its fill rule set.
    QPainterPath ToQPainterPath() const;

private:
    bool Valid(const PointF& p) const;
    QPainterPath m_path;
    FillMode m_mode;
    bool m_figureOpen = false;
};

// A cardinal spline through the points as cubic Bézier segments: each
// segment's control points lie tension/3 of the neighbours' chord away.
// segments < 0: every segment from offset on.
QPainterPath CardinalSpline(const PointF* points, INT count, REAL tension, INT offset = 0, INT segments = -1);

} // namespace Gdiplus
