/*
 * Draws strokes, shapes, text and pictures on a borrowed device context, choosing for strokes,
 * shapes and plain text between a GDI+ route and a plain GDI one. DrawPolyline packs points into a
 * request for RenderPolyline, while DrawStrokePiece adds just the segments that new points have
 * settled. The rectangle and ellipse calls meet in DrawShape, which holds one fill for GDI+ and a
 * simpler one for GDI. BeginPath and EndPathClip form a pair: m_inPath keeps the strokes between
 * them on plain GDI. CreateLayerBuffer and CreateBand give memory contexts, or null on failure,
 * that come back through BlendLayerBuffer and StretchBand.
 */
#include "capture/render/WBDCWin.h"

#include "capture/richtext/RenderedStr.h"

#include "capture/model/PointArray.h"
#include "capture/model/WBImageData.h"
#include "capture/render/DCRotation.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/RenderSettings.h"
#include "capture/render/WBDCBuffer.h"
#include "platform/base/RoundToInt.h"
#include "platform/base/String.h"
#include "platform/gdi/DC.h"
#include "platform/gdiplus/Graphics.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Masks off the top byte, which the stroke code reads as opacity: 0x800000FF becomes 0x0000FF.
// Pens and brushes made from the result are therefore opaque.
COLORREF Rgb(CWBDC::Colour c) { return c & 0xFFFFFF; }

// The link as the text object keeps it, or empty: only links with one of
// the known prefixes (and more after it) earn the hyperlink icon.
std::u16string NormalisedHyperlink(std::u16string_view link)
{
    // Blanks are cut from both ends first, so a link with leading spaces still matches a prefix.
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    size_t first = 0;
    while (first < link.size() && blank(link[first]))
        ++first;
    size_t last = link.size();
    while (last > first && blank(link[last - 1]))
        --last;
    const std::u16string_view trimmed = link.substr(first, last - first);
    static constexpr std::u16string_view prefixes[]
        = { u"http://", u"https://", u"ftp://", u"www.", u"gotopage://", u"file:///" };
    for (const auto prefix : prefixes) {
        if (trimmed.size() > prefix.size() && trimmed.substr(0, prefix.size()) == prefix) {
            if (prefix == u"file:///")
                return std::u16string(trimmed);
            size_t end = 0;
            while (end < trimmed.size() && !blank(trimmed[end]))
                ++end;
            return std::u16string(trimmed.substr(0, end));
        }
    }
    return {};
}

} // namespace

// The pointer is borrowed and used without a null check, so the context has to be valid and
// outlive this object.
CWBDCWin::CWBDCWin(CDC* dc)
    : m_dc(dc)
{
}

bool CWBDCWin::IsPrinting() const { return m_dc->IsPrinting(); }

// True for a printer that takes pixels rather than drawing commands. The paper conditions further
// down ask for the opposite, a target that is not raster.
bool CWBDCWin::PrintsInBands() const { return m_dc->IsPrinting() && m_dc->IsRasterTarget(); }

int CWBDCWin::GetDeviceCaps(int index) const { return m_dc->GetDeviceCaps(index); }

int CWBDCWin::IntersectClipRect(int left, int top, int right, int bottom)
{
    return m_dc->IntersectClipRect(left, top, right, bottom);
}

void CWBDCWin::SetWindowExt(int cx, int cy) { m_dc->SetWindowExt(cx, cy); }
void CWBDCWin::SetWindowOrg(int x, int y) { m_dc->SetWindowOrg(x, y); }
void CWBDCWin::SetViewportExt(int cx, int cy) { m_dc->SetViewportExt(cx, cy); }
void CWBDCWin::SetViewportOrg(int x, int y) { m_dc->SetViewportOrg(x, y); }
SIZE CWBDCWin::GetWindowExt() const { return m_dc->GetWindowExt(); }
POINT CWBDCWin::GetWindowOrg() const { return m_dc->GetWindowOrg(); }
SIZE CWBDCWin::GetViewportExt() const { return m_dc->GetViewportExt(); }
POINT CWBDCWin::GetViewportOrg() const { return m_dc->GetViewportOrg(); }

// The index check also turns away an empty point list. Inside a path bracket the answer is no,
// because strokes have to reach the context as plain lines to become part of the path.
bool CWBDCWin::AntiAliasCondition(const CPointArray& points, int startIndex) const
{
    return m_allowAntiAlias && startIndex >= 0 && startIndex < points.GetSize() && IsAntiAliasAllowed(m_dc)
        && CRenderSettings::AntiAlias() && !m_inPath;
}

bool CWBDCWin::OnPaperAsOnScreen(const CPointArray& points, int startIndex) const
{
    const bool takesDrawing = m_dc->IsPrinting() && !m_dc->IsRasterTarget();
    // Any drawing mode other than R2_COPYPEN mixes the pen with what lies below. GDI+ has no such
    // modes, so those strokes stay with plain GDI.
    return takesDrawing && m_allowAntiAlias && startIndex >= 0 && startIndex < points.GetSize() && IsGdiplusStarted()
        && m_dc->GetROP2() == R2_COPYPEN && CRenderSettings::AntiAlias() && !m_inPath;
}

bool CWBDCWin::TranslucentOnPaper(const CPointArray& points, int startIndex, Colour colour) const
{
    const bool takesDrawing
        = !m_dc->IsRasterTarget() && (m_dc->IsPrinting() || m_dc->GetDeviceCaps(TECHNOLOGY) == DT_METAFILE);
    // Unlike the two conditions above, this one looks neither at m_allowAntiAlias nor at the
    // anti-alias setting, so translucent ink takes the stroke renderer even after
    // DisableAntiAlias.
    return (colour >> 24) != 0 && takesDrawing && startIndex >= 0 && startIndex < points.GetSize() && !m_inPath;
}

void CWBDCWin::RenderPolyline(const PolylineRequest& r)
{
    // The vectors hold x and y in turn, so the point count is half their size. Without prior
    // points the renderer gets a null pointer and a count of 0.
    DrawPolylineGdiplus(m_dc, Rgb(r.colour), r.width, r.points.data(), static_cast<int>(r.points.size() / 2),
        r.wholeStroke, r.translucent, r.opacity, r.priorPoints.empty() ? nullptr : r.priorPoints.data(),
        static_cast<int>(r.priorPoints.size() / 2), -1);
}

void CWBDCWin::DrawPolyline(const CPointArray& points, Colour colour, int width, bool, int startIndex, bool thinPoints)
{
    const int size = points.GetSize();
    // Any one of the three conditions leads to the stroke renderer. Each of them checks startIndex
    // against the size, so the subtraction in the reserve below cannot go negative.
    if (AntiAliasCondition(points, startIndex) || OnPaperAsOnScreen(points, startIndex)
        || TranslucentOnPaper(points, startIndex, colour)) {
        PolylineRequest request;
        request.colour = colour;
        request.width = width;
        request.points.reserve(static_cast<size_t>(size - startIndex) * 2);
        float lastX = 0;
        float lastY = 0;
        for (int i = startIndex; i < size; ++i) {
            const POINTF& p = points[i];
            // Distance is taken from the last kept point, not from the previous one, so slow
            // movement adds up: of x = 0, 0.3, 0.6 on a level line, 0.3 is dropped and 0.6 is
            // kept. Both axes must be close for a point to go. The first point always stays.
            if (thinPoints && i > startIndex && std::fabs(p.x - lastX) < 0.5f && std::fabs(p.y - lastY) < 0.5f)
                continue; // within half a unit of the last kept point
            request.points.push_back(p.x);
            request.points.push_back(p.y);
            lastX = p.x;
            lastY = p.y;
        }
        // A top byte of 0 stands for opaque ink, not invisible ink, so opacity matters only when
        // translucent is set. A top byte of 128 gives about 0.5.
        request.translucent = (colour >> 24) != 0;
        request.opacity = static_cast<double>(colour >> 24) / 255.0;
        // For the tail of a translucent stroke the renderer is also told what came before. The
        // point at startIndex is in both lists because the two parts meet there: startIndex 3
        // gives four prior points. These are not thinned.
        if (request.translucent && startIndex > 0) {
            for (int i = 0; i <= startIndex; ++i) {
                request.priorPoints.push_back(points[i].x);
                request.priorPoints.push_back(points[i].y);
            }
        }
        // False just for the tail of a translucent stroke; an opaque tail can be drawn as a stroke
        // of its own, since covering the joint twice does not change its colour.
        request.wholeStroke = !(request.translucent && startIndex > 0);
        RenderPolyline(request);
        return;
    }

    // The plain route: the pen has no opacity, and thinPoints plays no part.
    CPen pen(PS_SOLID, width, Rgb(colour));
    CPen* old = m_dc->SelectObject(&pen);
    // A polyline needs two points, so a lone point is drawn as a line of no length from the point
    // to itself.
    if (size == 1) {
        const POINT p { RoundToInt(points[0].x), RoundToInt(points[0].y) };
        m_dc->MoveTo(p.x, p.y);
        m_dc->LineTo(p.x, p.y);
    } else if (startIndex >= 0 && startIndex < size && size > 1) {
        std::vector<POINT> rounded;
        rounded.reserve(static_cast<size_t>(size - startIndex));
        for (int i = startIndex; i < size; ++i)
            rounded.push_back(POINT { RoundToInt(points[i].x), RoundToInt(points[i].y) });
        // With startIndex on the last point a single point is left, and nothing is drawn.
        if (rounded.size() > 1)
            m_dc->Polyline(rounded.data(), static_cast<int>(rounded.size()));
    }
    // The old pen goes back before the local one is destroyed at the end of the function, so the
    // context is not left holding a dead object.
    if (old)
        m_dc->SelectObject(old);
}

void CWBDCWin::DrawStrokePiece(const CPointArray& points, Colour colour, int width, int shownCount, bool complete)
{
    const int size = points.GetSize();
    // With all points shown there is still work if the stroke has just ended, since the last
    // smoothed segments were held back until then.
    if (size == 0 || (shownCount >= size && !complete))
        return;
    // Starting one point before the new ones joins the piece to what is there: with 5 points
    // shown, drawing starts at index 4. With none shown it starts at 0.
    if (!AntiAliasCondition(points, 0)) {
        // Plain lines join the points as they are: a piece is final as it comes.
        if (shownCount < size)
            DrawPolyline(points, colour, width, true, std::max(0, shownCount - 1), false);
        return;
    }
    // The points a repaint draws the stroke through (thinned as there), and how many of them
    // were on the screen before.
    std::vector<float> kept;
    kept.reserve(static_cast<size_t>(size) * 2);
    int keptShown = 0;
    float lastX = 0;
    float lastY = 0;
    for (int i = 0; i < size; ++i) {
        const POINTF& p = points[i];
        // This has to stay the same test as the thinning in DrawPolyline. If the two kept
        // different points, the live stroke would shift at the next repaint.
        if (i > 0 && std::fabs(p.x - lastX) < 0.5f && std::fabs(p.y - lastY) < 0.5f)
            continue;
        kept.push_back(p.x);
        kept.push_back(p.y);
        lastX = p.x;
        lastY = p.y;
        // Translates shownCount from raw points to kept points; it stays at the last kept point
        // that was already shown.
        if (i < shownCount)
            keptShown = static_cast<int>(kept.size() / 2);
    }
    const int count = static_cast<int>(kept.size() / 2);
    // A point shapes the smoothed line up to three segments back, a plain line only the
    // segment it ends: those segments wait for the points after them.
    const bool smooth = IsSmoothDrawing();
    // Segment i runs from kept point i to i + 1, so the final one is count - 2. Smooth example:
    // with 5 kept points shown out of 8, first is 2 and last is 4.
    const int reach = smooth ? 3 : 1;
    const int first = std::max(0, keptShown - reach);
    // Successive pieces meet without gap or overlap: a piece over 8 smooth points ends at segment
    // 4, and the next one, with those 8 shown, starts at 8 - 3 = 5. When the stroke is complete
    // nothing more can bend its end, so the held segments go out as well.
    const int last = complete ? count - 2 : count - 1 - reach;
    // Too few points have come to settle a segment; what is held back is drawn by a later call.
    if (last < first)
        return;
    const bool translucent = (colour >> 24) != 0;
    // As in DrawPolyline, a translucent piece that does not begin the stroke is marked as not
    // whole.
    DrawStrokePieceGdiplus(m_dc, Rgb(colour), width, kept.data(), count, first, last, !(translucent && first > 0),
        translucent, static_cast<double>(colour >> 24) / 255.0, smooth);
}

void CWBDCWin::DrawPolygon(int count, const POINT* points, Colour colour, int width, bool, int)
{
    // Just the outline is set up here; the inside is filled with whatever brush the context holds
    // at the time.
    CPen pen(PS_SOLID, width, Rgb(colour));
    CPen* old = m_dc->SelectObject(&pen);
    m_dc->Polygon(points, count);
    if (old)
        m_dc->SelectObject(old);
}

// Asks the context alone, so DisableAntiAlias and the anti-alias setting steer strokes but not
// shapes.
bool CWBDCWin::ShapesAntiAliased() const { return IsAntiAliasAllowed(m_dc); }

void CWBDCWin::DrawShapeGdi(bool ellipse, float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
    bool filled, Colour fillColour)
{
    // A width that is not finite becomes 0, which GDI draws one pixel wide. Clamping before the
    // cast keeps the value within the range of int; fractions are cut, so 2.9 gives 2.
    const int width = std::isfinite(lineWidth) ? static_cast<int>(std::clamp(lineWidth, 0.0f, 1.0e6f)) : 0;
    CPen pen(PS_SOLID, width, Rgb(lineColour));
    CBrush brush;
    // Without a fill a null brush must be selected, or the shape would be filled with the brush
    // the context already holds.
    if (filled)
        brush.CreateSolidBrush(Rgb(fillColour));
    else
        brush.CreateStockBrush(NULL_BRUSH);
    CPen* oldPen = m_dc->SelectObject(&pen);
    CBrush* oldBrush = m_dc->SelectObject(&brush);
    const int l = RoundToInt(x1);
    const int t = RoundToInt(y1);
    const int r = RoundToInt(x2);
    const int b = RoundToInt(y2);
    if (ellipse)
        m_dc->Ellipse(l, t, r, b);
    else
        m_dc->Rectangle(l, t, r, b);
    // Both local objects have to be out of the context before they are destroyed on return.
    if (oldPen)
        m_dc->SelectObject(oldPen);
    if (oldBrush)
        m_dc->SelectObject(oldBrush);
}

void CWBDCWin::DrawShape(EShapeKind kind, float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
    const ShapeFill& fill, bool plainFilled, Colour plainFill)
{
    // The caller supplies both descriptions of the fill because the choice is made here: GDI+ gets
    // fill with its pattern and opacity, GDI gets at most one opaque colour.
    if (ShapesAntiAliased()) {
        FillShapeGdiplus(m_dc, kind, x1, y1, x2, y2, Rgb(lineColour), lineWidth, 255, fill);
        return;
    }
    DrawShapeGdi(kind == EShapeKind::Ellipse, x1, y1, x2, y2, lineColour, lineWidth, plainFilled, plainFill);
}

void CWBDCWin::DrawRectTextured(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int,
    int wrapMode, const CString& textureFile)
{
    // Plain GDI has no counterpart for the texture here, so it draws just the outline. The line
    // opacity argument of this and the other patterned calls is ignored.
    DrawShape(EShapeKind::Rectangle, x1, y1, x2, y2, lineColour, lineWidth,
        SShapeFillTexture { wrapMode, QString::fromStdU16String(textureFile.str()) }, false, 0);
}

void CWBDCWin::DrawRectHatched(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int,
    int hatchStyle, Colour foreColour, Colour backColour)
{
    // On the plain route the hatch becomes a solid area in its background colour.
    DrawShape(EShapeKind::Rectangle, x1, y1, x2, y2, lineColour, lineWidth,
        SShapeFillHatch { hatchStyle, Rgb(foreColour), Rgb(backColour) }, true, backColour);
}

void CWBDCWin::DrawRectGradient(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int,
    int gradientMode, Colour colour1, Colour colour2, int opacity1, int opacity2)
{
    // The plain route fills with the first colour alone, and only if that colour is at all
    // visible; opacity2 has no say there.
    DrawShape(EShapeKind::Rectangle, x1, y1, x2, y2, lineColour, lineWidth,
        SShapeFillGradient { gradientMode, Rgb(colour1), Rgb(colour2), opacity1, opacity2 }, opacity1 >= 1, colour1);
}

void CWBDCWin::DrawRect(
    float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour, int fillOpacity)
{
    // Plain GDI cannot blend, so any opacity from 1 up fills solidly and 0 or less leaves the
    // inside open.
    DrawShape(EShapeKind::Rectangle, x1, y1, x2, y2, lineColour, lineWidth,
        SShapeFillSolid { Rgb(fillColour), fillOpacity }, fillOpacity >= 1, fillColour);
}

void CWBDCWin::DrawEllipseTextured(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int,
    int wrapMode, const CString& textureFile)
{
    // The ellipse calls use the same plain substitutes as the rectangle ones; change them in
    // pairs, or the two shapes will differ without anti-aliasing.
    DrawShape(EShapeKind::Ellipse, x1, y1, x2, y2, lineColour, lineWidth,
        SShapeFillTexture { wrapMode, QString::fromStdU16String(textureFile.str()) }, false, 0);
}

void CWBDCWin::DrawEllipseHatched(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int,
    int hatchStyle, Colour foreColour, Colour backColour)
{
    DrawShape(EShapeKind::Ellipse, x1, y1, x2, y2, lineColour, lineWidth,
        SShapeFillHatch { hatchStyle, Rgb(foreColour), Rgb(backColour) }, true, backColour);
}

void CWBDCWin::DrawEllipseGradient(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int,
    int gradientMode, Colour colour1, Colour colour2, int opacity1, int opacity2)
{
    DrawShape(EShapeKind::Ellipse, x1, y1, x2, y2, lineColour, lineWidth,
        SShapeFillGradient { gradientMode, Rgb(colour1), Rgb(colour2), opacity1, opacity2 }, opacity1 >= 1, colour1);
}

void CWBDCWin::DrawEllipse(
    float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour, int fillOpacity)
{
    DrawShape(EShapeKind::Ellipse, x1, y1, x2, y2, lineColour, lineWidth,
        SShapeFillSolid { Rgb(fillColour), fillOpacity }, fillOpacity >= 1, fillColour);
}

int CWBDCWin::SetMapMode(int mode) { return m_dc->SetMapMode(mode); }

int CWBDCWin::GetClipBox(RECT* out) const { return m_dc->GetClipBox(out); }

bool CWBDCWin::RectVisible(const RECT* rect) const
{
    // No metafile contexts exist in this layer, so the context answers.
    return m_dc->RectVisible(rect);
}

bool CWBDCWin::ClipIntersectsRegion(const CRgn* region) const
{
    RECT box;
    const int kind = m_dc->GetClipBox(&box);
    // If the clip cannot be read the answer is yes, so that the caller draws too much rather than
    // leaving something out.
    if (kind == RGN_ERROR)
        return true;
    if (kind == NULLREGION)
        return false;
    // Tests the bounding box of the clip, so an irregular clip can give true without touching the
    // region itself. A null region gives false.
    return region && region->RectInRegion(&box);
}

int CWBDCWin::SetROP2(int mode) { return m_dc->SetROP2(mode); }

void CWBDCWin::DrawTextLines(const CString* text, const LOGFONTW* font, Colour colour, int x, int y, int left, int top,
    int right, int bottom, int angle, bool hyperlinkIcon)
{
    if (!text || !font)
        return;
    const int oldBkMode = m_dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = m_dc->SetTextColor(Rgb(colour));
    LOGFONTW lf = *font;
    lf.lfQuality = static_cast<BYTE>(lf.lfQuality | ANTIALIASED_QUALITY);
    CFont gdiFont;
    gdiFont.CreateFontIndirect(&lf);
    CFont* oldFont = m_dc->SelectObject(&gdiFont);
    TEXTMETRICW tm;
    // The metrics belong to the font selected just above, so this must follow SelectObject. They
    // set the line spacing on both text routes.
    m_dc->GetTextMetrics(&tm);

    CRect box(left, top, right, bottom);
    const bool rotated = angle != 0;
    if (rotated) {
        m_dc->SaveDC();
        // Puts the logical origin at (left, top) before turning, so the text turns about that
        // corner. Rotated text thus starts at the corner of the box, and the x and y passed in are
        // dropped.
        m_dc->OffsetWindowOrg(-left, -top);
        SetDCRotation(m_dc, angle, false);
        x = 0;
        y = 0;
        box.OffsetRect(-left, -top);
    }

    // Lines end at each CR LF; the rest after the last pair is a line when not empty.
    std::vector<QString> lines;
    const QString all = QString::fromStdU16String(text->str());
    qsizetype start = 0;
    for (;;) {
        // "a\r\nb" and "a\r\nb\r\n" both give two lines, while an empty line between two pairs is
        // kept and takes up its height.
        const qsizetype end = all.indexOf(QStringLiteral("\r\n"), start);
        if (end < 0) {
            if (start < all.size())
                lines.push_back(all.mid(start));
            break;
        }
        lines.push_back(all.mid(start, end - start));
        start = end + 2;
    }

    const int lineStep = tm.tmHeight + tm.tmExternalLeading;
    // Printing and compatibility mode use GDI text, and on this route the hyperlink icon is not
    // drawn.
    if (m_dc->IsPrinting() || CRenderSettings::CompatibilityMode()) {
        for (const QString& line : lines) {
            RECT r { x, y, x, y };
            // The first call draws nothing but grows the empty rectangle to the size of the line;
            // the second draws into it. DT_NOPREFIX keeps an ampersand as a character instead of
            // an underline mark.
            m_dc->DrawText(line, &r, DT_CALCRECT | DT_EXPANDTABS | DT_NOCLIP | DT_NOPREFIX | DT_EDITCONTROL);
            m_dc->DrawText(line, &r, DT_EXPANDTABS | DT_NOCLIP | DT_NOPREFIX | DT_EDITCONTROL);
            y += lineStep;
        }
    } else {
        LOGFONTW scaled = lf;
        // The GDI+ font is made 3 percent smaller, while lineStep still comes from the full-size
        // font: a height of -20 becomes -19.
        scaled.lfHeight = static_cast<LONG>(std::lround(static_cast<double>(lf.lfHeight) * 97 / 100));
        Gdiplus::Graphics g(m_dc);
        Gdiplus::Font plusFont(m_dc, &scaled);
        Gdiplus::SolidBrush brush(ColourWithAlpha(Rgb(colour), 255));
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        for (const QString& line : lines) {
            Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoClip | Gdiplus::StringFormatFlagsNoWrap
                | Gdiplus::StringFormatFlagsNoFitBlackBox);
            format.SetAlignment(Gdiplus::StringAlignmentNear);
            format.SetTrimming(Gdiplus::StringTrimmingNone);
            const std::u16string s = line.toStdU16String();
            Gdiplus::RectF measured;
            // GDI+ pads a string on the left; taking off half an average character width moves the
            // text back towards x.
            const Gdiplus::PointF origin(static_cast<float>(x) - tm.tmAveCharWidth / 2.0f, static_cast<float>(y));
            g.MeasureString(s.c_str(), static_cast<int>(s.size()), &plusFont, origin, &format, &measured);
            // The measured rectangle serves as the layout area. The no-wrap and no-clip flags keep
            // a line whole even if it comes out slightly larger than measured.
            g.DrawString(s.c_str(), static_cast<int>(s.size()), &plusFont, measured, &format, &brush);
            y += lineStep;
        }
        // The flag is not enough: the whole text must also read as a link. A missing icon picture
        // is passed over.
        if (hyperlinkIcon && !NormalisedHyperlink(text->view()).empty()) {
            if (Gdiplus::Bitmap* icon = CRenderSettings::HyperlinkIcon()) {
                const CSize iconSize = GetIconSize();
                g.SetSmoothingMode(rotated ? Gdiplus::SmoothingModeHighSpeed : Gdiplus::SmoothingModeNone);
                g.SetInterpolationMode(
                    rotated ? Gdiplus::InterpolationModeHighQuality : Gdiplus::InterpolationModeDefault);
                // Bottom-left corner of the box, the same square that HitTestCornerIcon tests. In
                // rotated text the box was moved along with the origin, so the icon turns with it.
                g.DrawImage(icon, static_cast<float>(box.left), static_cast<float>(box.bottom - iconSize.cy),
                    static_cast<float>(iconSize.cx), static_cast<float>(iconSize.cy));
            }
        }
    }

    if (oldFont)
        m_dc->SelectObject(oldFont);
    m_dc->SetTextColor(oldColour);
    m_dc->SetBkMode(oldBkMode);
    if (rotated)
        m_dc->RestoreDC(-1);
}

void CWBDCWin::DrawRichText(const CString*, const LOGFONTW*, Colour textColour, Colour backColour, Colour borderColour,
    int left, int top, int right, int bottom, int angle, bool hyperlinkIcon, void*, RenderedStr* layout, double)
{
    // One saved state covers the text settings, the moved origin and the rotation; the RestoreDC
    // at the end takes them all back.
    m_dc->SaveDC();
    const bool printing = m_dc->IsPrinting();
    if (!printing) {
        m_dc->SetBkMode(TRANSPARENT);
        m_dc->SetTextColor(Rgb(textColour));
    }
    // Moves the origin to the top-left corner of the object, which is why the layout box and the
    // icon below are placed from 0, 0.
    m_dc->OffsetWindowOrg(-left, -top);
    SetDCRotation(m_dc, angle, false);
    // The layout holds the text, its fonts and its zoom.
    if (layout) {
        const RECT box { 0, 0, right - left, bottom - top };
        layout->Draw(m_dc, box, backColour, borderColour, true);
    }
    // Here the caller's flag decides alone, as the text is not checked for a link. The icon is
    // left off paper.
    if (hyperlinkIcon && !printing) {
        if (Gdiplus::Bitmap* icon = CRenderSettings::HyperlinkIcon()) {
            const CSize iconSize = GetIconSize();
            Gdiplus::Graphics g(m_dc);
            g.SetSmoothingMode(angle != 0 ? Gdiplus::SmoothingModeHighSpeed : Gdiplus::SmoothingModeNone);
            g.SetInterpolationMode(
                angle != 0 ? Gdiplus::InterpolationModeHighQuality : Gdiplus::InterpolationModeDefault);
            Gdiplus::ImageAttributes whiteKey;
            // Leaves out the pure white pixels of the icon, so what was drawn beneath shows
            // through.
            whiteKey.SetColorKey(Gdiplus::Color(Gdiplus::Color::White), Gdiplus::Color(Gdiplus::Color::White));
            const int height = bottom - top;
            g.DrawImage(icon,
                Gdiplus::RectF(0, static_cast<float>(height - iconSize.cy), static_cast<float>(iconSize.cx),
                    static_cast<float>(iconSize.cy)),
                0, 0, static_cast<float>(icon->GetWidth()), static_cast<float>(icon->GetHeight()), Gdiplus::UnitPixel,
                &whiteKey);
        }
    }
    m_dc->RestoreDC(-1);
}

void CWBDCWin::DrawImage(CWBImageData* picture, const RECT* destination, const float* crop, bool whiteWhenEmpty,
    int angle, int, bool hyperlinkIcon, bool, bool mirror, bool showCroppedPart, int opacity)
{
    if (!destination)
        return;
    // Without a picture the area is either painted white or left untouched, and no icon is drawn.
    if (!picture || !picture->HasPicture()) {
        if (whiteWhenEmpty) {
            CBrush white(0xFFFFFF);
            m_dc->FillRect(destination, &white);
        }
        return;
    }
    // The crop is given in fractions of the picture, so a null crop stands for the whole of it.
    const SWBRectF cropRect = crop ? SWBRectF { crop[0], crop[1], crop[2], crop[3] } : SWBRectF { 0, 0, 1, 1 };
    // Page objects are drawn from their full pixels, whatever their size: a picture drawn small
    // still shows its own detail, never the blur of a scaled-down copy.
    {
        // The inner block ends this Graphics before DrawHyperlinkIcon opens another on the same
        // context.
        Gdiplus::Graphics g(m_dc);
        picture->Draw(g, *destination, cropRect, angle, mirror, showCroppedPart, opacity);
    }
    if (hyperlinkIcon) {
        const CSize icon = GetIconSize();
        // A mirrored picture carries its icon in the right corner of the destination instead of
        // the left.
        DrawHyperlinkIcon(destination, icon.cx, icon.cy, angle == 0, mirror);
    }
}

void CWBDCWin::FillBackground(const RECT* keep, Colour colour)
{
    // A null or empty keep rectangle means that the whole clip is filled, with no state to save.
    const bool keepSomething = keep && !CRect(*keep).IsRectEmpty();
    if (keepSomething) {
        m_dc->SaveDC();
        // Taking keep out of the clip protects its pixels from the fill. The clip can only be
        // widened again through the saved state, hence the SaveDC before it.
        m_dc->ExcludeClipRect(keep);
    }
    RECT box;
    if (m_dc->GetClipBox(&box) != NULLREGION) {
        CBrush brush(Rgb(colour));
        // The rectangle is simply larger than the area to paint, in logical units; the clip cuts
        // it to size.
        const RECT everything { -32000, -32000, 32000, 32000 };
        m_dc->FillRect(&everything, &brush);
    }
    if (keepSomething)
        m_dc->RestoreDC(-1);
}

int CWBDCWin::SaveDC() { return m_dc->SaveDC(); }

bool CWBDCWin::RestoreDC() { return m_dc->RestoreDC(-1); }

bool CWBDCWin::BeginPath()
{
    // From here on strokes take the plain GDI route, until EndPathClip clears the flag.
    m_inPath = true;
    return m_dc->BeginPath();
}

// Turns the lines recorded since BeginPath into a clip as wide as the given pen. Mode 1 cuts that
// band out of the current clip; any other mode limits the clip to it.
bool CWBDCWin::EndPathClip(int width, int mode)
{
    bool result = m_dc->EndPath();
    if (result) {
        LOGBRUSH black;
        black.lbStyle = BS_SOLID;
        black.lbColor = 0;
        CPen pen;
        // WidenPath works from the selected pen, and a geometric one has its width in logical
        // units, so the band scales with the drawing. The colour has no effect.
        pen.CreatePen(PS_GEOMETRIC | PS_SOLID, width, &black, 0, nullptr);
        CPen* oldPen = m_dc->SelectObject(&pen);
        // With WINDING, places where a widened stroke crosses itself count as inside; alternate
        // filling could leave holes there.
        const int oldFill = m_dc->SetPolyFillMode(WINDING);
        result = m_dc->WidenPath();
        if (result)
            result = m_dc->SelectClipPath(mode == 1 ? RGN_DIFF : RGN_AND);
        m_dc->SetPolyFillMode(oldFill);
        if (oldPen)
            m_dc->SelectObject(oldPen);
    }
    // Runs on success and failure alike, so no path stays open in the context and later strokes
    // may be anti-aliased again.
    m_dc->AbortPath();
    m_inPath = false;
    return result;
}

void CWBDCWin::TranslateAndRotate(int x, int y, int angle, bool mirror)
{
    // The origin moves first, so that the turn is about (x, y). Nothing is saved here: the caller
    // needs SaveDC before and RestoreDC after.
    m_dc->OffsetWindowOrg(-x, -y);
    SetDCRotation(m_dc, angle, mirror);
}

CSize CWBDCWin::GetIconSize() const
{
    SIZE size { 16, 16 };
    // The icon keeps its size on the device whatever the zoom: at two device pixels to a logical
    // unit, 16 pixels come out as 8 units.
    m_dc->DPtoLP(&size);
    return size;
}

bool CWBDCWin::HitTestCornerIcon(POINT pt, int left, int top, int, int bottom, int angle) const
{
    double x = pt.x - left;
    double y = pt.y - top;
    if (angle != 0) {
        // Turn back: the object was turned clockwise by angle about (left, top).
        const double theta = angle * 3.14159265358979323846 / 18000.0;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        const double bx = x * c + y * s;
        const double by = -x * s + y * c;
        x = bx;
        y = by;
    }
    const CPoint turned(RoundToInt(x + left), RoundToInt(y + top));
    const CSize icon = GetIconSize();
    const CRect square(left, bottom - icon.cy, left + icon.cx, bottom);
    // The right and bottom edges are outside, so neighbouring squares do not both claim a point.
    return square.PtInRect(turned);
}

void CWBDCWin::DrawCornerPicture(
    Gdiplus::Bitmap* picture, const RECT* rect, int width, int height, bool unrotated, bool rightCorner)
{
    // Icons that are not available arrive as null, which lets the callers pass them on unchecked.
    if (!picture || !rect)
        return;
    Gdiplus::Graphics g(m_dc);
    g.SetSmoothingMode(unrotated ? Gdiplus::SmoothingModeNone : Gdiplus::SmoothingModeHighSpeed);
    g.SetInterpolationMode(unrotated ? Gdiplus::InterpolationModeDefault : Gdiplus::InterpolationModeHighQuality);
    // The picture always sits on the bottom edge; the flag just chooses the side.
    const int x = rightCorner ? rect->right - width : rect->left;
    g.DrawImage(picture, static_cast<float>(x), static_cast<float>(rect->bottom - height), static_cast<float>(width),
        static_cast<float>(height));
}

void CWBDCWin::DrawHyperlinkIcon(const RECT* objectRect, int width, int height, bool unrotated, bool rightCorner)
{
    DrawCornerPicture(CRenderSettings::HyperlinkIcon(), objectRect, width, height, unrotated, rightCorner);
}

void CWBDCWin::DrawLockIcon(const RECT* boxRect, int width, int height, bool unrotated)
{
    // The lock stays in the left corner, with no mirrored variant.
    DrawCornerPicture(CRenderSettings::LockIcon(), boxRect, width, height, unrotated, false);
}

// --- Layer buffers and bands -------------------------------------------------------

std::unique_ptr<CWBDC> CWBDCWin::CreateLayerBuffer()
{
    // The buffer has as many pixels as the target surface, which lets BlendLayerBuffer copy it
    // back without scaling.
    const QSize size = m_dc->SurfaceSize();
    // Transparent; a mix mode reads a transparent pixel as white paper.
    auto buffer = std::make_unique<CWBDCBuffer>(m_dc, size.width(), size.height(), 0u);
    if (!buffer->IsValid())
        return nullptr;
    CDC& memory = buffer->MemoryDC();
    // The mode comes first because extents are ignored in the fixed mapping modes. With the whole
    // mapping copied, the same logical coordinates hit the same pixels in the buffer as in this
    // context. The clip is not copied; it applies when blending.
    memory.SetMapMode(m_dc->GetMapMode());
    memory.SetWindowExt(m_dc->GetWindowExt().cx, m_dc->GetWindowExt().cy);
    memory.SetViewportExt(m_dc->GetViewportExt().cx, m_dc->GetViewportExt().cy);
    memory.SetWindowOrg(m_dc->GetWindowOrg().x, m_dc->GetWindowOrg().y);
    memory.SetViewportOrg(m_dc->GetViewportOrg().x, m_dc->GetViewportOrg().y);
    if (m_dc->GetGraphicsMode() == GM_ADVANCED) {
        XFORM world;
        m_dc->GetWorldTransform(&world);
        // A world transform is refused unless the context is in advanced mode, so the mode is set
        // first.
        memory.SetGraphicsMode(GM_ADVANCED);
        memory.SetWorldTransform(&world);
    }
    if (!m_allowAntiAlias)
        buffer->DisableAntiAlias();
    return buffer;
}

void CWBDCWin::ClearLayerBuffer(CWBDC& buffer)
{
    // A context of any other kind is left alone. Zero pixels are fully transparent, the state in
    // which a new layer buffer starts.
    if (auto* b = dynamic_cast<CWBDCBuffer*>(&buffer))
        b->Pixels().fill(0u);
}

void CWBDCWin::ClearAlongPath(CWBDC& buffer, const CPointArray& points, int width)
{
    auto* b = dynamic_cast<CWBDCBuffer*>(&buffer);
    if (!b || points.IsEmpty())
        return;
    QPainterPath path;
    for (int i = 0; i < points.GetSize(); ++i) {
        const POINTF& p = points[i];
        // A broken coordinate is skipped and its neighbours are joined directly, so one bad point
        // does not spoil the path.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        if (path.elementCount() == 0)
            path.moveTo(p.x, p.y);
        else
            path.lineTo(p.x, p.y);
    }
    if (path.elementCount() == 0)
        return;
    // At least one unit wide, so a width of 0 or less still clears something.
    const double w = std::max(1, width);
    b->MemoryDC().Paint([&](QPainter& p) {
        // Clear mode makes the covered pixels transparent; the black of pen and brush just marks
        // where.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // A single point has no line to stroke, so a disc of diameter w is cleared, matching the
        // round caps of longer paths.
        if (path.elementCount() == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(path.elementAt(0), w / 2, w / 2);
            return;
        }
        QPen pen(Qt::black, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    });
}

void CWBDCWin::BlendLayerBuffer(CWBDC& buffer)
{
    auto* b = dynamic_cast<CWBDCBuffer*>(&buffer);
    if (!b)
        return;
    const QImage& pixels = b->Pixels();
    // Premultiplied pixels over the context, pixel for pixel, inside its clip.
    m_dc->Paint(
        [&](QPainter& p) {
            // The pixels already have the mapping applied from when they were drawn; leaving the
            // painter's transform on would apply it twice.
            p.setTransform(QTransform());
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawImage(QPointF(0, 0), pixels);
        },
        QRectF(QPointF(0, 0), QSizeF(pixels.size())));
}

std::unique_ptr<CWBDC> CWBDCWin::CreateBand(int width, int height, POINT windowOrg, SIZE windowExt)
{
    // An extent of 0 would leave the mapping without a scale, so such a band is refused, as is one
    // without pixels.
    if (width <= 0 || height <= 0 || windowExt.cx == 0 || windowExt.cy == 0)
        return nullptr;
    // Starts as opaque white paper, unlike a layer buffer, because a band replaces what lies under
    // it when copied.
    auto band = std::make_unique<CWBDCBuffer>(m_dc, width, height, 0xFFFFFFFFu);
    if (!band->IsValid())
        return nullptr;
    CDC& memory = band->MemoryDC();
    // Free scaling on each axis is needed to fit windowExt exactly into the band: 2000 logical
    // units over 1000 pixels makes two units a pixel, with windowOrg landing on pixel (0, 0).
    memory.SetMapMode(MM_ANISOTROPIC);
    memory.SetWindowOrg(windowOrg.x, windowOrg.y);
    memory.SetWindowExt(windowExt.cx, windowExt.cy);
    memory.SetViewportOrg(0, 0);
    memory.SetViewportExt(width, height);
    return band;
}

void CWBDCWin::StretchBand(CWBDC& band, const RECT& destination)
{
    auto* b = dynamic_cast<CWBDCBuffer*>(&band);
    if (!b)
        return;
    const QSize size = b->Pixels().size();
    CDC& memory = b->MemoryDC();
    // The band's own mapping is for drawing into it; the copy reads its pixels.
    memory.SaveDC();
    // In MM_TEXT with both origins at 0 one unit is one pixel, so the source size below can be
    // given in pixels.
    memory.SetMapMode(MM_TEXT);
    memory.SetWindowOrg(0, 0);
    memory.SetViewportOrg(0, 0);
    // HALFTONE averages pixels when the band is shrunk, where the other modes would drop or merge
    // them. The old mode is put back afterwards.
    const int oldMode = m_dc->SetStretchBltMode(HALFTONE);
    // The destination is in logical units of this context, so its own mapping decides the final
    // size on the device.
    m_dc->StretchBlt(destination.left, destination.top, destination.right - destination.left,
        destination.bottom - destination.top, &memory, 0, 0, size.width(), size.height(), SRCCOPY);
    m_dc->SetStretchBltMode(oldMode);
    // Gives the band its drawing mapping back, so it can be drawn into again.
    memory.RestoreDC(-1);
}
