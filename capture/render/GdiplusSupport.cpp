/*
 * Draws strokes and brush-filled shapes on a device context through GDI+ and encodes bitmaps to
 * files or memory. The started flag and token are shared state, and nothing here starts GDI+ on
 * demand, so GdiplusStartupOnce must run before the encoding and drawing functions, and
 * GdiplusShutdownOnce after the last of them. A stroke is drawn whole by the polyline functions or
 * a run of segments at a time by the piece function; both use the same point smoothing, pen shape
 * and curve tension, so the results line up. A shape is filled according to the variant it is
 * given and then outlined.
 */
#include "capture/render/GdiplusSupport.h"

#include "platform/gdi/DC.h"
#include "platform/gdiplus/GdiplusStartup.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/ImageCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace Gdiplus;

namespace {

// Process-wide values, user-interface thread only.
bool g_started = false;
// Filled in by GdiplusStartup and handed back to GdiplusShutdown; zero while GDI+ is not started.
ULONG_PTR g_token = 0;
// Read by DrawPolylineGdiplus when its smoothing argument is negative; the other stroke functions
// take the choice as a parameter and ignore this switch.
bool g_smoothDrawing = true;

// An unknown kind gives null, which SaveHBitmapToFile turns into UnknownImageFormat before it
// touches the bitmap.
const char16_t* MimeOfKind(int kind)
{
    switch (kind) {
    case kImageKindTiff:
        return u"image/tiff";
    case kImageKindBmp:
        return u"image/bmp";
    case kImageKindJpeg:
        return u"image/jpeg";
    case kImageKindPng:
        return u"image/png";
    case kImageKindGif:
        return u"image/gif";
    default:
        return nullptr;
    }
}

// The result keeps the pointer and not the number, so the caller's quality variable must stay
// alive until the Save that uses the parameters has returned.
EncoderParameters QualityParameter(ULONG* quality)
{
    EncoderParameters params;
    params.Count = 1;
    params.Parameter[0].Guid = EncoderQuality;
    params.Parameter[0].Type = EncoderParameterValueTypeLong;
    params.Parameter[0].NumberOfValues = 1;
    params.Parameter[0].Value = quality;
    return params;
}

// A top-left corner with a size that is never negative, the form the GDI+ rectangle and ellipse
// calls take.
struct Corners {
    REAL left, top, width, height;
};

// Corners (50, 10) and (20, 40) become left 20, top 10, width 30, height 30, so a shape dragged up
// or to the left draws like any other.
Corners Normalise(float x1, float y1, float x2, float y2)
{
    return { std::min(x1, x2), std::min(y1, y2), std::fabs(x1 - x2), std::fabs(y1 - y2) };
}

// The alpha is capped here because ColourWithAlpha keeps only its low byte: 256 would otherwise
// turn into 0 and the outline would vanish.
void Outline(Graphics& g, EShapeKind shape, const Corners& c, COLORREF penColour, float penWidth, int penAlpha)
{
    if (penAlpha < 1)
        return;
    Pen pen(ColourWithAlpha(penColour, std::min(penAlpha, 255)), penWidth);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    if (shape == EShapeKind::Rectangle)
        g.DrawRectangle(&pen, c.left, c.top, c.width, c.height);
    else
        g.DrawEllipse(&pen, c.left, c.top, c.width, c.height);
}

void Fill(Graphics& g, EShapeKind shape, const Corners& c, const Brush& brush)
{
    if (shape == EShapeKind::Rectangle)
        g.FillRectangle(&brush, c.left, c.top, c.width, c.height);
    else
        g.FillEllipse(&brush, c.left, c.top, c.width, c.height);
}

// The brush of a fill, drawn over the shape; one that cannot be made (a bad mode, a picture
// that does not read) leaves the shape unfilled.
struct CFillPainter {
    // The painter only borrows the caller's graphics and corners, so it must not outlive the visit
    // in FillShapeGdiplus.
    Graphics& g;
    EShapeKind shape;
    const Corners& c;

    void operator()(const SShapeFillSolid& f) const
    {
        // A solid fill clamps its alpha, so 300 paints as 255; the gradient below masks it
        // instead, and 300 becomes 44 there.
        if (f.alpha <= 0)
            return;
        SolidBrush brush(ColourWithAlpha(f.colour, std::min(f.alpha, 255)));
        Fill(g, shape, c, brush);
    }
    void operator()(const SShapeFillGradient& f) const
    {
        LinearGradientBrush brush(RectF(c.left, c.top, c.width, c.height), ColourWithAlpha(f.colour1, f.alpha1 & 0xFF),
            ColourWithAlpha(f.colour2, f.alpha2 & 0xFF), static_cast<LinearGradientMode>(f.mode));
        // The status is read after this call, so it can report a failed set-up as well as a failed
        // construction.
        brush.SetWrapMode(WrapModeTile);
        if (brush.GetLastStatus() == Ok)
            Fill(g, shape, c, brush);
    }
    void operator()(const SShapeFillHatch& f) const
    {
        // A hatch carries no alpha: both colours are opaque, and the back colour hides whatever
        // lies under the shape.
        HatchBrush brush(static_cast<HatchStyle>(f.style), ColourWithAlpha(f.fore, 255), ColourWithAlpha(f.back, 255));
        if (brush.GetLastStatus() == Ok)
            Fill(g, shape, c, brush);
    }
    void operator()(const SShapeFillTexture& f) const
    {
        // The tile is the whole picture at one logical unit per pixel.
        Bitmap picture(reinterpret_cast<const char16_t*>(f.pictureFile.utf16()));
        // The range test runs before the cast, so a number outside the enumeration never reaches
        // the brush.
        if (picture.GetLastStatus() != Ok || f.wrapMode < WrapModeTile || f.wrapMode > WrapModeClamp)
            return;
        TextureBrush brush(&picture, static_cast<WrapMode>(f.wrapMode));
        // Tiles are otherwise laid from the coordinate origin; moving them to the shape's corner
        // makes the pattern travel with the shape.
        brush.SetTransform(QTransform::fromTranslate(c.left, c.top));
        Fill(g, shape, c, brush);
    }
};

// Where the smoothing puts point i of a line: the ends stay, an inner point takes weights
// 1, 2, 1 of its neighbours and itself.
PointF SmoothedPoint(const float* points, int count, int i)
{
    // Besides pinning the ends, this keeps the neighbour reads below inside the array: the first
    // point has no predecessor and the last no successor.
    if (i == 0 || i == count - 1)
        return PointF(points[2 * i], points[2 * i + 1]);
    // With x values 0, 4, 4 the middle point moves to (0 + 8 + 4) / 4 = 3.
    return PointF((points[2 * i - 2] + 2 * points[2 * i] + points[2 * i + 2]) / 4,
        (points[2 * i - 1] + 2 * points[2 * i + 1] + points[2 * i + 3]) / 4);
}

// The cardinal curve's tension through the smoothed points.
constexpr REAL kCurveTension = 0.4f;

} // namespace

// Red sits in the lowest byte of a COLORREF: 0x00FF8000 gives red 0, green 128, blue 255. Only the
// low byte of alpha survives, so callers clamp or mask it first.
Color ColourWithAlpha(COLORREF colour, int alpha)
{
    return Color(static_cast<BYTE>(alpha), static_cast<BYTE>(colour & 0xFF), static_cast<BYTE>((colour >> 8) & 0xFF),
        static_cast<BYTE>((colour >> 16) & 0xFF));
}

// Calls are not counted: repeated starts do nothing, and a single shutdown ends them all.
void GdiplusStartupOnce()
{
    if (g_started)
        return;
    GdiplusStartupInput input;
    GdiplusStartup(&g_token, &input, nullptr);
    g_started = true;
}

// Every GDI+ object must be gone before this runs. Clearing the flag lets a later
// GdiplusStartupOnce start again.
void GdiplusShutdownOnce()
{
    if (!g_started)
        return;
    GdiplusShutdown(g_token);
    g_token = 0;
    g_started = false;
}

bool IsGdiplusStarted() { return g_started; }

void SetSmoothDrawing(bool on) { g_smoothDrawing = on; }

bool IsSmoothDrawing() { return g_smoothDrawing; }

// A null dc gives false. The stroke functions do not ask this themselves; they obey the antiAlias
// argument they are given.
bool IsAntiAliasAllowed(const CDC* dc) { return g_started && dc && dc->GetROP2() == R2_COPYPEN && !dc->IsPrinting(); }

int GetEncoderClsid(const char16_t* mimeType, CLSID* clsid)
{
    UINT count = 0;
    UINT size = 0;
    if (!mimeType || GetImageEncodersSize(&count, &size) != Ok || count == 0)
        return -1;
    std::vector<ImageCodecInfo> encoders(count);
    if (GetImageEncoders(count, size, encoders.data()) != Ok)
        return -1;
    const std::u16string_view wanted(mimeType);
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].MimeType && wanted == encoders[i].MimeType) {
            // A null clsid is accepted, for a caller that only wants to know whether the encoder
            // exists.
            if (clsid)
                *clsid = encoders[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

Status SaveHBitmapToFile(const QString& path, const CBitmap* bitmap, int kind)
{
    const char16_t* mime = MimeOfKind(kind);
    CLSID encoder;
    if (!mime || GetEncoderClsid(mime, &encoder) < 0)
        return UnknownImageFormat;
    // The quality matters for JPEG alone; the Save at the end passes no parameters for the other
    // kinds.
    ULONG quality = 70;
    const EncoderParameters params = QualityParameter(&quality);
    std::unique_ptr<Bitmap> source(Bitmap::FromHBITMAP(bitmap, nullptr));
    if (!source)
        return InvalidParameter;
    const std::u16string file = path.toStdU16String();
    if (kind == kImageKindBmp) {
        // BMP goes out as 24-bit RGB drawn over opaque white.
        Bitmap flat(static_cast<INT>(source->GetWidth()), static_cast<INT>(source->GetHeight()), PixelFormat24bppRGB);
        Graphics g(&flat);
        g.Clear(Color(Color::White));
        g.DrawImage(source.get(), 0.0f, 0.0f);
        return flat.Save(file.c_str(), &encoder, nullptr);
    }
    return source->Save(file.c_str(), &encoder, kind == kImageKindJpeg ? &params : nullptr);
}

Status SaveBitmapToStream(QByteArray* memory, size_t* size, Bitmap* bitmap, int formatHint)
{
    // Emptied before the arguments are checked, so an early return cannot leave old data that
    // looks like a result.
    if (memory)
        memory->clear();
    if (size)
        *size = 0;
    if (!memory || !size || !bitmap)
        return InvalidParameter;
    const bool hasAlpha = IsAlphaPixelFormat(bitmap->GetPixelFormat());
    // Any hint other than JPEG or PNG is settled by the alpha test: the TIFF kind with a 24-bit
    // bitmap still gives JPEG. An explicit JPEG hint wins even when there is alpha.
    const bool jpeg = formatHint == kImageKindJpeg || (formatHint != kImageKindPng && !hasAlpha);
    // Owns the flattened copy and has to live until Save, since toEncode may point at it. The
    // caller's bitmap is never changed.
    std::unique_ptr<Bitmap> flat;
    Bitmap* toEncode = bitmap;
    if (jpeg && hasAlpha) {
        // JPEG has no alpha: transparent parts become white.
        flat = std::make_unique<Bitmap>(
            static_cast<INT>(bitmap->GetWidth()), static_cast<INT>(bitmap->GetHeight()), PixelFormat24bppRGB);
        Graphics g(flat.get());
        g.Clear(Color(Color::White));
        g.DrawImage(bitmap, 0.0f, 0.0f);
        toEncode = flat.get();
    }
    CLSID encoder;
    if (GetEncoderClsid(jpeg ? u"image/jpeg" : u"image/png", &encoder) < 0)
        return UnknownImageFormat;
    ULONG quality = 60;
    const EncoderParameters params = QualityParameter(&quality);
    // Encoding goes into a local block first, so a failed Save leaves the caller's memory empty.
    QByteArray block;
    const Status status = toEncode->Save(&block, &encoder, &params);
    if (status != Ok)
        return status;
    *memory = block;
    *size = static_cast<size_t>(block.size());
    return Ok;
}

Status DrawPolylineGdiplus(CDC* dc, COLORREF colour, int width, const float* points, int pointCount, bool antiAlias,
    bool hasAlpha, double alphaFraction, const float* priorPoints, int priorCount, int smoothing)
{
    const bool smooth = smoothing < 0 ? g_smoothDrawing : smoothing > 0;
    return DrawSmoothPolylineGdiplus(
        dc, colour, width, points, pointCount, antiAlias, hasAlpha, alphaFraction, priorPoints, priorCount, smooth);
}

// Trims the points, then draws either a dot or a line. The whole line goes out in a single curve
// or polyline call, so a translucent pen does not darken at the joints between its own segments.
Status DrawSmoothPolylineGdiplus(CDC* dc, COLORREF colour, int width, const float* points, int pointCount,
    bool antiAlias, bool hasAlpha, double alphaFraction, const float* priorPoints, int priorCount, bool smooth)
{
    if (!dc || !points || pointCount < 1)
        return InvalidParameter;
    Graphics g(dc);
    int alpha = 255;
    // The fraction is clamped and rounded: 0.5 gives 127.5 and so alpha 128. A fraction that is
    // not finite leaves the stroke opaque.
    if (hasAlpha && std::isfinite(alphaFraction))
        alpha = static_cast<BYTE>(std::lround(std::clamp(alphaFraction, 0.0, 1.0) * 255.0));
    const Color c = ColourWithAlpha(colour, alpha);

    // Trailing repeats of the last point add nothing.
    int count = pointCount;
    // A repeated end would turn the real end into an inner point and pull it back: x values 1, 5,
    // 5 would smooth the middle one to 4. At least one point stays, so a stroke that never moved
    // becomes a dot.
    while (count > 1 && points[2 * (count - 1)] == points[2 * (count - 2)]
        && points[2 * (count - 1) + 1] == points[2 * (count - 2) + 1])
        --count;

    if (antiAlias)
        g.SetSmoothingMode(SmoothingModeAntiAlias);
    // Prior points play no part for a dot. Width 0 still gives a dot half a unit across, centred
    // on the point.
    if (count == 1) {
        // A dot is as smooth as the round end of a line: the first point of a stroke drawn as
        // it comes must not stick out of the finished stroke.
        const REAL diameter = std::max(static_cast<REAL>(width), 0.5f);
        SolidBrush brush(c);
        g.FillEllipse(&brush, points[0] - diameter / 2, points[1] - diameter / 2, diameter, diameter);
        return Ok;
    }

    Pen pen(c, static_cast<REAL>(width));
    pen.SetStartCap(LineCapRound);
    pen.SetEndCap(LineCapRound);
    pen.SetLineJoin(LineJoinRound);

    // The caller turns this on by passing the earlier points; fewer than two of them form no
    // segment.
    if (!antiAlias && priorPoints && priorCount >= 2) {
        // Keep a translucent stroke drawn piece by piece from darkening
        // where the new piece overlaps what is already shown.
        // Only the part already shown near the new piece can overlap it, so
        // far segments are left out: a long stroke stays cheap to extend.
        float left = points[0], right = points[0], top = points[1], bottom = points[1];
        // The box is taken from the raw points. Smoothed points are averages of neighbours, so
        // they lie inside it too.
        for (int i = 1; i < count; ++i) {
            left = std::min(left, points[2 * i]);
            right = std::max(right, points[2 * i]);
            top = std::min(top, points[2 * i + 1]);
            bottom = std::max(bottom, points[2 * i + 1]);
        }
        // Two strokes touch when their centre lines are one width apart, half from each, and 2 is
        // spare. With width 6 the reach is 8, so for a piece starting at x 100 a segment that ends
        // at 91 is left out.
        const float reach = static_cast<float>(std::max(width, 1)) + 2.0f;
        GraphicsPath drawn;
        for (int i = 0; i + 1 < priorCount; ++i) {
            const float x1 = priorPoints[2 * i], y1 = priorPoints[2 * i + 1];
            const float x2 = priorPoints[2 * i + 2], y2 = priorPoints[2 * i + 3];
            if (std::max(x1, x2) < left - reach || std::min(x1, x2) > right + reach || std::max(y1, y2) < top - reach
                || std::min(y1, y2) > bottom + reach)
                continue;
            // Without a new figure GDI+ would join this line to the one before, bridging the gap
            // left by a skipped segment.
            drawn.StartFigure();
            drawn.AddLine(x1, y1, x2, y2);
        }
        // Width, caps and join match the drawing pen, so the widened path covers the same area as
        // the earlier stroke.
        Pen widener(c, static_cast<REAL>(width));
        widener.SetStartCap(LineCapRound);
        widener.SetEndCap(LineCapRound);
        widener.SetLineJoin(LineJoinRound);
        drawn.Widen(&widener, nullptr, 0.25f);
        // The widened path is now an area, and excluding it means the new piece paints only where
        // the earlier stroke has not.
        g.SetClip(&drawn, CombineModeExclude);
    }

    if (smooth) {
        // Up to 200 points are smoothed on the stack; from 201 on the heap vector takes over.
        std::array<PointF, 200> fixed;
        std::vector<PointF> heap;
        PointF* filtered = fixed.data();
        if (count > static_cast<int>(fixed.size())) {
            heap.resize(static_cast<size_t>(count));
            filtered = heap.data();
        }
        for (int i = 0; i < count; ++i)
            filtered[i] = SmoothedPoint(points, count, i);
        g.DrawCurve(&pen, filtered, count, kCurveTension);
    } else {
        std::vector<PointF> line(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            line[static_cast<size_t>(i)] = PointF(points[2 * i], points[2 * i + 1]);
        g.DrawLines(&pen, line.data(), count);
    }
    return Ok;
}

// Segment i runs from point i to point i + 1, so the last valid one is pointCount - 2. The caller
// passes the whole line and not just the piece, because smoothing and curve shape depend on points
// outside it. Trailing repeats are not trimmed here, since that would shift the segment numbers.
Status DrawStrokePieceGdiplus(CDC* dc, COLORREF colour, int width, const float* points, int pointCount,
    int firstSegment, int lastSegment, bool antiAlias, bool hasAlpha, double alphaFraction, bool smooth)
{
    if (!dc || !points || pointCount < 2 || firstSegment < 0 || lastSegment < firstSegment
        || lastSegment > pointCount - 2)
        return InvalidParameter;
    Graphics g(dc);
    int alpha = 255;
    if (hasAlpha && std::isfinite(alphaFraction))
        alpha = static_cast<BYTE>(std::lround(std::clamp(alphaFraction, 0.0, 1.0) * 255.0));
    const Color c = ColourWithAlpha(colour, alpha);
    // Smooths against the whole line, so a point lands in the same place whichever piece draws it.
    const auto at = [&](int i) {
        return smooth ? SmoothedPoint(points, pointCount, i) : PointF(points[2 * i], points[2 * i + 1]);
    };

    Pen pen(c, static_cast<REAL>(width));
    pen.SetStartCap(LineCapRound);
    pen.SetEndCap(LineCapRound);
    pen.SetLineJoin(LineJoinRound);
    if (antiAlias)
        g.SetSmoothingMode(SmoothingModeAntiAlias);

    // The curve's segments next to the piece shape its ends.
    const int low = std::max(0, firstSegment - 1);
    // lastSegment + 1 is the end of the piece and one more is its neighbour. For segments 3 to 4
    // of 10 points, near holds points 2 to 6.
    const int high = std::min(pointCount - 1, lastSegment + 2);
    std::vector<PointF> near;
    near.reserve(static_cast<size_t>(high - low + 1));
    for (int i = low; i <= high; ++i)
        near.push_back(at(i));

    // An opaque piece needs no exclusion, as painting the same colour twice shows no difference.
    if (!antiAlias && hasAlpha && firstSegment > 0) {
        // Keep a translucent stroke from darkening where the piece meets what is already shown:
        // the segments before it that come near it are left out.
        float left = near[firstSegment - low].X, right = left;
        float top = near[firstSegment - low].Y, bottom = top;
        // Covers the piece's own points only; the extra neighbours in near shape the curve but are
        // not drawn.
        for (int i = firstSegment - low; i <= lastSegment + 1 - low; ++i) {
            left = std::min(left, near[i].X);
            right = std::max(right, near[i].X);
            top = std::min(top, near[i].Y);
            bottom = std::max(bottom, near[i].Y);
        }
        const float reach = static_cast<float>(std::max(width, 1)) + 2.0f;
        std::vector<PointF> shown;
        shown.reserve(static_cast<size_t>(firstSegment + 2));
        // Goes one point beyond the last earlier segment, because that point shapes its end. With
        // firstSegment 3, points 0 to 4 are taken for segments 0 to 2.
        for (int i = 0; i <= std::min(pointCount - 1, firstSegment + 1); ++i)
            shown.push_back(at(i));
        const int shownCount = static_cast<int>(shown.size());
        GraphicsPath drawn;
        for (int i = 0; i < firstSegment; ++i) {
            // A segment of the curve stays within its end points and their neighbours' reach.
            float x1 = shown[i].X, x2 = x1, y1 = shown[i].Y, y2 = y1;
            for (int j = std::max(0, i - 1); j <= std::min(shownCount - 1, i + 2); ++j) {
                x1 = std::min(x1, shown[j].X);
                x2 = std::max(x2, shown[j].X);
                y1 = std::min(y1, shown[j].Y);
                y2 = std::max(y2, shown[j].Y);
            }
            if (x2 < left - reach || x1 > right + reach || y2 < top - reach || y1 > bottom + reach)
                continue;
            drawn.StartFigure();
            // Passing all the shown points and choosing one segment by offset gives that segment
            // the bend it had when it was drawn; adding it from its two ends alone would make it
            // straight.
            if (smooth)
                drawn.AddCurve(shown.data(), shownCount, i, 1, kCurveTension);
            else
                drawn.AddLine(shown[i].X, shown[i].Y, shown[i + 1].X, shown[i + 1].Y);
        }
        Pen widener(c, static_cast<REAL>(width));
        widener.SetStartCap(LineCapRound);
        widener.SetEndCap(LineCapRound);
        widener.SetLineJoin(LineJoinRound);
        drawn.Widen(&widener, nullptr, 0.25f);
        g.SetClip(&drawn, CombineModeExclude);
    }

    // Skips the leading neighbour: 1 for a piece inside the line, 0 when the piece starts at the
    // first point.
    const int offset = firstSegment - low;
    const int segments = lastSegment - firstSegment + 1;
    if (smooth)
        return g.DrawCurve(&pen, near.data(), static_cast<INT>(near.size()), offset, segments, kCurveTension);
    // A run of n straight segments needs n + 1 points, and the neighbours on either side are left
    // out.
    return g.DrawLines(&pen, near.data() + offset, segments + 1);
}

Status FillShapeGdiplus(CDC* dc, EShapeKind kind, float x1, float y1, float x2, float y2, COLORREF penColour,
    float penWidth, int penAlpha, const ShapeFill& fill)
{
    const Corners c = Normalise(x1, y1, x2, y2);
    Graphics g(dc);
    // The fill goes first so that the outline lies on top of its edge. A fill that cannot be made
    // still gets its outline, and the result is Ok.
    std::visit(CFillPainter { g, kind, c }, fill);
    Outline(g, kind, c, penColour, penWidth, penAlpha);
    return Ok;
}
