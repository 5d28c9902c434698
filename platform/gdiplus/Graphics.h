#pragma once
// Graphics: anti-aliased, alpha-blended drawing on a device context or a
// bitmap. On a device context it draws through the context's mapping and
// clip (its own world transform applies before them) into the context's
// target, so GDI and GDI+ drawing of one pass land on the same pixels.

#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/ImageAttributes.h"
#include "platform/gdiplus/Matrix.h"
#include "platform/gdiplus/Pen.h"

#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <functional>
#include <optional>
#include <vector>

class CDC;
class QPainter;

namespace Gdiplus {

using GraphicsState = UINT;

class Graphics {
public:
    explicit Graphics(CDC* dc);
    explicit Graphics(Image* image);
    static Graphics* FromHDC(CDC* dc) { return new Graphics(dc); }
    static Graphics* FromImage(Image* image) { return new Graphics(image); }
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status GetLastStatus() const { return m_lastStatus; }

    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return m_state.smoothing; }
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const { return m_state.interpolation; }
    Status SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const { return m_state.compositing; }
    Status SetCompositingQuality(CompositingQuality quality);
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const { return m_state.textHint; }
    Status SetPageUnit(Unit unit);

    Status SetTransform(const Matrix* matrix);
    Status GetTransform(Matrix* matrix) const;
    Status ResetTransform();
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);

    Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
    Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
    Status IntersectClip(const RectF& rect) { return SetClip(rect, CombineModeIntersect); }
    Status ExcludeClip(const RectF& rect) { return SetClip(rect, CombineModeExclude); }
    Status ResetClip();

    GraphicsState Save();
    Status Restore(GraphicsState state);

    Status Clear(const Color& colour);

    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, const PointF& p1, const PointF& p2)
    {
        return DrawLine(pen, p1.X, p1.Y, p2.X, p2.Y);
    }
    Status DrawLines(const Pen* pen, const PointF* points, INT count);
    Status DrawCurve(const Pen* pen, const PointF* points, INT count, REAL tension = 0.5f);
    // Only numberOfSegments segments from the point at offset, as the curve through all the
    // points draws them: a curve drawn piece by piece keeps the shape it has drawn at once.
    Status DrawCurve(const Pen* pen, const PointF* points, INT count, INT offset, INT numberOfSegments, REAL tension);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, const RectF& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, const RectF& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);

    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, const RectF& r)
    {
        return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
    }
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush* brush, const RectF& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
    Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode = FillModeAlternate);
    Status FillPath(const Brush* brush, const GraphicsPath* path);

    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const RectF& destination)
    {
        return DrawImage(image, destination.X, destination.Y, destination.Width, destination.Height);
    }
    Status DrawImage(Image* image, const RectF& destination, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight,
        Unit srcUnit, const ImageAttributes* attributes = nullptr);

    Status DrawString(const char16_t* text, INT length, const Font* font, const RectF& layout,
        const StringFormat* format, const Brush* brush);
    Status DrawString(const char16_t* text, INT length, const Font* font, const PointF& origin,
        const StringFormat* format, const Brush* brush);
    Status MeasureString(const char16_t* text, INT length, const Font* font, const RectF& layout,
        const StringFormat* format, RectF* bounds) const;
    Status MeasureString(const char16_t* text, INT length, const Font* font, const PointF& origin,
        const StringFormat* format, RectF* bounds) const;

private:
    struct State {
        QTransform world;
        // Clip operations in device coordinates, applied in order when
        // drawing, only over the area the drawing can touch.
        std::vector<std::pair<QPainterPath, CombineMode>> clip;
        SmoothingMode smoothing = SmoothingModeDefault;
        InterpolationMode interpolation = InterpolationModeDefault;
        CompositingMode compositing = CompositingModeSourceOver;
        TextRenderingHint textHint = TextRenderingHintSystemDefault;
    };

    QTransform BaseTransform() const;
    QTransform DeviceTransform() const { return m_state.world * BaseTransform(); }
    QRectF SurfaceRect() const;
    QRegion ClipRegion(const QRect& area) const;
    // Runs a painting step with transform, clip and modes set; worldBounds
    // (may be empty) limits the damage reported to the context.
    Status Run(const std::function<void(QPainter&)>& paint, const QRectF& worldBounds);
    Status FillQPath(const Brush* brush, const QPainterPath& path);
    Status StrokeQPath(const Pen* pen, const QPainterPath& path);
    // A round-capped, round-joined solid line on a raster context drawn by computing its
    // coverage directly (far cheaper than Qt's outline stroking); points joined by straight
    // lines, or by a cardinal curve of that tension. False when the line, the pen or the
    // target asks for more (other caps or joins, dashes, clip paths, a turned or unevenly
    // stretched mapping, a thin line): the caller then strokes through Qt. A curve draws its
    // segments from offset on (segments < 0: all of them).
    bool StrokeRoundLine(
        const Pen* pen, const PointF* points, INT count, const REAL* tension, INT offset = 0, INT segments = -1);
    Status Fail(Status status) const;
    static QString Text(const char16_t* text, INT length);
    int QtTextFlags(const StringFormat* format, bool hasBox) const;

    CDC* m_dc = nullptr;
    Image* m_image = nullptr;
    State m_state;
    std::vector<State> m_saved;
    mutable Status m_lastStatus = Ok;
};

} // namespace Gdiplus
