/*
 * Keeps, edits, stores and draws a shape whose geometry is two endpoints, with m_rect and m_anchor
 * derived from them. Setting endpoints goes together with UpdateRectFromEndpoints, so that the
 * three agree. Resizing and scaling, and the turning of a rectangle or ellipse, are done by the
 * base class on m_rect, and the endpoints are then brought into line with the result; a line turns
 * and flips its endpoints itself. Edits start from a snapshot when one is given, else from the
 * current state. Draw hands over to DrawLine or DrawBox by the kind.
 */
#include "capture/model/WBShape.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/PointArray.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBDocument.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

IMPLEMENT_SERIAL(CWBShape, CWBObject, 0)

namespace {

constexpr uint8_t kHollow = 4;
constexpr int kOpaque = 255;
constexpr int kTranslucentAlpha = 153;

// Turns a point about (cx, cy), given the cosine and sine, and rounds to whole units. At 90
// degrees c is 0 and s is 1, so (10, 0) about (0, 0) lands on (0, 10).
CPoint TurnAbout(double cx, double cy, long x, long y, double c, double s)
{
    const double dx = x - cx;
    const double dy = y - cy;
    return CPoint(RoundToInt(cx + dx * c - dy * s), RoundToInt(cy + dx * s + dy * c));
}

// Sums of coordinates from files saturate instead of overflowing.
int Saturate(long long v)
{
    // The caller has to widen to long long before adding, not after.
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Colours drawn by the shape carry no opacity byte: the alphas are separate arguments.
CWBDC::Colour Rgb(uint32_t colour) { return colour & 0x00FFFFFFu; }

} // namespace

CWBShape::CWBShape() { UpdateRectFromEndpoints(); }

CWBShape::CWBShape(uint32_t objectId, int anchorX, int anchorY, const SShapeStyle& style)
    : CWBObject(objectId, anchorX, anchorY, 0)
    , m_style(style)
{
    UpdateRectFromEndpoints();
}

// The endpoints may come in either order and keep it: (30, 5) and (10, 25) give the rectangle 10,
// 5, 30, 25 and the anchor (10, 5).
void CWBShape::UpdateRectFromEndpoints()
{
    m_rect = CRect(std::min(m_x1, m_x2), std::min(m_y1, m_y2), std::max(m_x1, m_x2), std::max(m_y1, m_y2));
    m_anchor = m_rect.TopLeft();
}

void CWBShape::GetRotatedLine(CPoint& first, CPoint& second) const { GetRotatedEndpoints(m_anchor, first, second); }

void CWBShape::GetRotatedEndpoints(POINT centre, CPoint& start, CPoint& end) const
{
    start = CPoint(m_x1, m_y1);
    end = CPoint(m_x2, m_y2);
    if (m_angle == 0)
        return;
    // Angles are in hundredths of a degree, so 18000 is pi and 9000 a right angle.
    const double theta = m_angle * std::numbers::pi / 18000;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    start = TurnAbout(centre.x, centre.y, m_x1, m_y1, c, s);
    end = TurnAbout(centre.x, centre.y, m_x2, m_y2, c, s);
}

bool CWBShape::HasMinimumLength(const RECT& rect)
{
    // Widened to double first, as the difference or its square could overflow an int. A box of 22
    // by 0 gives 484 and passes; 15 by 15 gives 450 and fails.
    const double w = static_cast<double>(rect.right) - rect.left;
    const double h = static_cast<double>(rect.bottom) - rect.top;
    return w * w + h * h >= 22.0 * 22.0;
}

void CWBShape::GetObjectProps(SWBShapeObjectProps& props) const
{
    FillProps(props);
    props.style = m_style;
    props.x1 = m_x1;
    props.y1 = m_y1;
    props.x2 = m_x2;
    props.y2 = m_y2;
}

// Works without an object, so the rectangle and anchor are derived here by the rule of
// UpdateRectFromEndpoints. A sub-kind of 12 becomes 8; colour and line width pass as they are.
SWBShapeObjectProps CWBShape::ReceivedProps(const SShapeStyle& style, int32_t angle, const std::array<int16_t, 4>& ends)
{
    SWBShapeObjectProps props;
    props.type = kTypeShape;
    props.style.kind = std::min<uint32_t>(style.kind, SShapeStyle::kEllipse);
    props.style.subKind = std::min<uint32_t>(style.subKind, 8);
    props.style.translucent = style.translucent ? 1 : 0;
    props.style.flag = style.flag ? 1 : 0;
    props.style.lineColour = style.lineColour;
    props.style.lineWidth = style.lineWidth;
    props.angle = NormalizeAngle(angle);
    props.x1 = ends[0];
    props.y1 = ends[1];
    props.x2 = ends[2];
    props.y2 = ends[3];
    props.rect = CRect(std::min(props.x1, props.x2), std::min(props.y1, props.y2), std::max(props.x1, props.x2),
        std::max(props.y1, props.y2));
    props.anchor = props.rect.TopLeft();
    props.crop = { 0, 0, 1, 1 };
    return props;
}

// Loading reads the fields in the order and widths of storing, so a change on one side needs the
// same on the other. The line width is stored in 16 bits; a value above 65535 does not come back
// whole.
void CWBShape::Serialize(CArchive& ar)
{
    CWBObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_style.kind) << static_cast<BYTE>(m_style.subKind)
           << static_cast<BYTE>(m_style.translucent ? 1 : 0) << static_cast<BYTE>(m_style.flag ? 1 : 0)
           << static_cast<DWORD>(m_style.lineColour) << static_cast<WORD>(m_style.lineWidth) << m_x1 << m_y1 << m_x2
           << m_y2;
        if (DocumentStoreVersion >= 777)
            ar << m_hyperlink;
        return;
    }

    BYTE kind, subKind, translucent, flag;
    DWORD colour;
    WORD width;
    ar >> kind >> subKind >> translucent >> flag >> colour >> width >> m_x1 >> m_y1 >> m_x2 >> m_y2;
    // Out-of-range kinds are clamped, never refused.
    m_style.kind = std::min<uint32_t>(kind, SShapeStyle::kEllipse);
    m_style.subKind = std::min<uint32_t>(subKind, 8);
    m_style.translucent = translucent != 0 ? 1 : 0;
    m_style.flag = flag != 0 ? 1 : 0;
    m_style.lineColour = colour;
    m_style.lineWidth = width;
    if (DocumentLoadVersion >= 777)
        ar >> m_hyperlink;
    else
        m_hyperlink.Empty();
    // Older files kept a turned line's endpoints unturned.
    if (m_style.kind == SShapeStyle::kLine && DocumentLoadVersion < 780) {
        // The turn is about m_anchor as the base left it, so it has to come before
        // SetEndpointsDirect, which derives a new anchor from the endpoints.
        CPoint first, second;
        GetRotatedLine(first, second);
        SetEndpointsDirect({ first.x, first.y, second.x, second.y });
        return;
    }
    UpdateRectFromEndpoints();
}

void CWBShape::SetEndpointsDirect(const SEndpoints& e)
{
    m_x1 = e.x1;
    m_y1 = e.y1;
    m_x2 = e.x2;
    m_y2 = e.y2;
    UpdateRectFromEndpoints();
}

// Gives the state an edit starts from. With a snapshot, repeated calls during one drag work from
// the same start, so rounding does not build up.
CWBShape::SEndpoints CWBShape::StartEndpoints(const SWBObjectProps* startProps) const
{
    if (startProps)
        return { startProps->x1, startProps->y1, startProps->x2, startProps->y2 };
    return { m_x1, m_y1, m_x2, m_y2 };
}

bool CWBShape::Flip(bool horizontal, float axis, bool testOnly, const RECT& bounds)
{
    if (!IsLine())
        return CWBObject::Flip(horizontal, axis, testOnly, bounds);
    // Mirroring takes x to 2 * axis - x. Doubling before rounding keeps an axis on a half unit
    // exact: axis 10.5 gives 21, and x = 4 goes to 17.
    const int doubled = RoundToInt(2.0f * axis);
    if (horizontal) {
        m_x1 = Saturate(static_cast<long long>(doubled) - m_x1);
        m_x2 = Saturate(static_cast<long long>(doubled) - m_x2);
    } else {
        m_y1 = Saturate(static_cast<long long>(doubled) - m_y1);
        m_y2 = Saturate(static_cast<long long>(doubled) - m_y2);
    }
    UpdateRectFromEndpoints();
    return true;
}

// With testOnly nothing changes and the answer covers size and bounds; a line is measured by its
// diagonal, so a flat one can pass. Otherwise the rounded points are taken without those tests,
// and the change is announced once the rectangle is up to date.
bool CWBShape::SetEndpoints(
    const SWBPoint& start, const SWBPoint& end, bool testOnly, const RECT& bounds, const SWBObjectProps*)
{
    const SEndpoints e { RoundToInt(start.fx), RoundToInt(start.fy), RoundToInt(end.fx), RoundToInt(end.fy) };
    const CRect box(std::min(e.x1, e.x2), std::min(e.y1, e.y2), std::max(e.x1, e.x2), std::max(e.y1, e.y2));
    if (testOnly) {
        const bool sized = IsLine() ? HasMinimumLength(box) : HasMinimumSize(box);
        return sized && IsCentreInside(box, m_angle, bounds);
    }
    SetEndpointsDirect(e);
    SendGeometryChanged();
    return true;
}

// Equal start coordinates count as left or top. From (30, 5) and (10, 25), a new rectangle 10, 5,
// 50, 45 gives (50, 5) and (10, 45), so a line keeps its slant and its direction.
void CWBShape::PlaceEndpointsOnRect(const SEndpoints& start)
{
    const bool firstLeft = start.x1 <= start.x2;
    const bool firstTop = start.y1 <= start.y2;
    m_x1 = firstLeft ? m_rect.left : m_rect.right;
    m_x2 = firstLeft ? m_rect.right : m_rect.left;
    m_y1 = firstTop ? m_rect.top : m_rect.bottom;
    m_y2 = firstTop ? m_rect.bottom : m_rect.top;
}

// The base resizes m_rect and the endpoints then follow it, each on the side it had at the start.
// A refusal puts the old geometry back; a test leaves the endpoints alone.
bool CWBShape::Resize(const SWBPoint& offset, int i1, int i2, float widthChange, float heightChange, bool testOnly,
    const RECT& bounds, const SWBObjectProps* startProps, const SWBPoint& scale)
{
    const CRect oldRect = m_rect;
    const CPoint oldAnchor = m_anchor;
    const SEndpoints oldEndpoints { m_x1, m_y1, m_x2, m_y2 };
    const SEndpoints start = StartEndpoints(startProps);
    if (!CWBObject::Resize(offset, i1, i2, widthChange, heightChange, testOnly, bounds, startProps, scale)) {
        m_rect = oldRect;
        m_anchor = oldAnchor;
        SetEndpointsDirect(oldEndpoints);
        return false;
    }
    if (!testOnly)
        PlaceEndpointsOnRect(start);
    return true;
}

bool CWBShape::Scale(const SWBPoint& centre, double factor, bool testOnly, bool allowSmall, const RECT& bounds,
    const SWBObjectProps* startProps)
{
    const CRect oldRect = m_rect;
    const CPoint oldAnchor = m_anchor;
    const SEndpoints oldEndpoints { m_x1, m_y1, m_x2, m_y2 };
    const SEndpoints start = StartEndpoints(startProps);
    // The base scales from the snapshot's rectangle when given: it is the box of its endpoints.
    const CRect startBox(std::min(start.x1, start.x2), std::min(start.y1, start.y2), std::max(start.x1, start.x2),
        std::max(start.y1, start.y2));
    std::unique_ptr<SWBObjectProps> boxProps;
    // startProps is const, so a new snapshot of this object carries the start box to the base.
    // Without startProps the base gets null and works from the members, so the box goes there.
    if (startProps) {
        boxProps.reset(CreateProps());
        boxProps->rect = startBox;
        boxProps->anchor = startBox.TopLeft();
    } else {
        m_rect = startBox;
        m_anchor = startBox.TopLeft();
    }
    if (!CWBObject::Scale(centre, factor, testOnly, allowSmall, bounds, boxProps.get())) {
        m_rect = oldRect;
        m_anchor = oldAnchor;
        SetEndpointsDirect(oldEndpoints);
        return false;
    }
    // The members may hold the start box by now, so a test has to restore them.
    if (testOnly) {
        m_rect = oldRect;
        m_anchor = oldAnchor;
        return true;
    }
    PlaceEndpointsOnRect(start);
    return true;
}

bool CWBShape::Rotate(
    const SWBPoint& centre, int angleChange, bool testOnly, const RECT& bounds, const SWBObjectProps* startProps)
{
    if (angleChange == 0)
        return true;
    const SEndpoints start = StartEndpoints(startProps);
    if (!IsLine()) {
        const CPoint startCorner = startProps ? startProps->rect.TopLeft() : m_rect.TopLeft();
        if (!CWBObject::Rotate(centre, angleChange, testOnly, bounds, startProps))
            return false;
        if (testOnly)
            return true;
        // A box keeps its endpoints unturned, so they are shifted with the corner: if it goes from
        // (10, 10) to (40, 15), an endpoint at (30, 20) goes to (60, 25). Corner and endpoints
        // must come from the same start.
        const CSize moved = m_rect.TopLeft() - startCorner;
        auto shift = [](int v, LONG by) { return Saturate(static_cast<long long>(v) + by); };
        SetEndpointsDirect({ shift(start.x1, moved.cx), shift(start.y1, moved.cy), shift(start.x2, moved.cx),
            shift(start.y2, moved.cy) });
        return true;
    }
    // A line turns its endpoints; its angle stays.
    const double theta = angleChange / 18000.0 * std::numbers::pi;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const CPoint first = TurnAbout(centre.fx, centre.fy, start.x1, start.y1, c, s);
    const CPoint second = TurnAbout(centre.fx, centre.fy, start.x2, start.y2, c, s);
    if (testOnly) {
        const CRect box(std::min(first.x, second.x), std::min(first.y, second.y), std::max(first.x, second.x),
            std::max(first.y, second.y));
        return IsCentreInside(box, m_angle, bounds);
    }
    SetEndpointsDirect({ first.x, first.y, second.x, second.y });
    SendGeometryChanged();
    return true;
}

void CWBShape::DrawSelectionFrame(CDC*) { }

void CWBShape::DrawLine(CWBDC& dc, float x1, float y1, float x2, float y2) const
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Too short to draw; returning here also keeps length above zero for the divisions below.
    if (std::fabs(dx) <= 1 && std::fabs(dy) <= 1)
        return;
    const CWBDC::Colour colour = Rgb(m_style.lineColour);
    const int width = static_cast<int>(m_style.lineWidth);
    CPointArray line;
    line.Add(x1, y1);
    line.Add(x2, y2);
    dc.DrawPolyline(line, colour, width, true, 0, false);

    // Sub-kind 0 puts an arrowhead at the second end, 1 at the first and 2 at both; a higher one
    // is a plain line.
    const bool atEnd = m_style.subKind == 0 || m_style.subKind == 2;
    const bool atStart = m_style.subKind == 1 || m_style.subKind == 2;
    if (!atEnd && !atStart)
        return;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A wing goes back a units along the line and about half of that sideways. For (0, 0) to (100,
    // 0) at width 2, a is 10, hx 0 and hy -5, so the wings end at (90, -5) and (90, 5).
    const float a = ArrowWingLength(length);
    const float ux = dx / length;
    const float uy = dy / length;
    // The half-width terms come from the integer halves of the extents.
    const float hx = a * std::trunc(dy / 2) / length;
    const float hy = -a * std::trunc(dx / 2) / length;
    // Each side of an arrowhead is its own two-point line: a smoothed three-point line would
    // round its tip off.
    auto wing = [&](float tipX, float tipY, float endX, float endY) {
        CPointArray side;
        side.Add(tipX, tipY);
        side.Add(endX, endY);
        dc.DrawPolyline(side, colour, width, true, 0, false);
    };
    if (atEnd) {
        wing(x2, y2, x2 - a * ux + hx, y2 - a * uy + hy);
        wing(x2, y2, x2 - a * ux - hx, y2 - a * uy - hy);
    }
    if (atStart) {
        wing(x1, y1, x1 + a * ux - hx, y1 + a * uy - hy);
        wing(x1, y1, x1 + a * ux + hx, y1 + a * uy + hy);
    }
}

// The fill follows from the first value left at -1: without a fill colour it is the texture, or
// else the line colour; without a second colour it is solid; without a first alpha it is a hatch;
// with all three set it is a gradient.
void CWBShape::DrawBox(CWBDC& dc, float x1, float y1, float x2, float y2) const
{
    const bool ellipse = m_style.kind == SShapeStyle::kEllipse;
    const CWBDC::Colour line = Rgb(m_style.lineColour);
    const float width = static_cast<float>(m_style.lineWidth);
    const SShapeStyle& s = m_style;
    // The raw value is tested, not the masked one: Rgb would turn -1 into 0x00FFFFFF, which is
    // white and a valid colour.
    if (s.fillColour == -1 && !s.texture.IsEmpty()) {
        if (ellipse)
            dc.DrawEllipseTextured(x1, y1, x2, y2, line, width, kOpaque, s.fillParameter, s.texture);
        else
            dc.DrawRectTextured(x1, y1, x2, y2, line, width, kOpaque, s.fillParameter, s.texture);
    } else if (s.fillColour == -1) {
        const int alpha = s.subKind == kHollow ? 0 : s.translucent ? kTranslucentAlpha : kOpaque;
        if (ellipse)
            dc.DrawEllipse(x1, y1, x2, y2, line, width, line, alpha);
        else
            dc.DrawRect(x1, y1, x2, y2, line, width, line, alpha);
    } else if (s.secondColour == -1) {
        const CWBDC::Colour fill = Rgb(static_cast<uint32_t>(s.fillColour));
        if (ellipse)
            dc.DrawEllipse(x1, y1, x2, y2, line, width, fill, kOpaque);
        else
            dc.DrawRect(x1, y1, x2, y2, line, width, fill, kOpaque);
    } else if (s.firstAlpha == -1) {
        const CWBDC::Colour fore = Rgb(static_cast<uint32_t>(s.fillColour));
        const CWBDC::Colour back = Rgb(static_cast<uint32_t>(s.secondColour));
        if (ellipse)
            dc.DrawEllipseHatched(x1, y1, x2, y2, line, width, kOpaque, s.fillParameter, fore, back);
        else
            dc.DrawRectHatched(x1, y1, x2, y2, line, width, kOpaque, s.fillParameter, fore, back);
    } else {
        const CWBDC::Colour first = Rgb(static_cast<uint32_t>(s.fillColour));
        const CWBDC::Colour second = Rgb(static_cast<uint32_t>(s.secondColour));
        if (ellipse)
            dc.DrawEllipseGradient(
                x1, y1, x2, y2, line, width, kOpaque, s.fillParameter, first, second, s.firstAlpha, s.secondAlpha);
        else
            dc.DrawRectGradient(
                x1, y1, x2, y2, line, width, kOpaque, s.fillParameter, first, second, s.firstAlpha, s.secondAlpha);
    }
}

void CWBShape::Draw(CWBDC* dc, CWBArray*, bool, int, int, bool showLinkMarks, bool, bool, double)
{
    if (!dc)
        return;
    float offsetX = 0;
    float offsetY = 0;
    if (m_angle != 0) {
        // Every figure turns about its anchor: the origin goes to the turned centre and the
        // figure is drawn about it.
        dc->SaveDC();
        const double cx = (static_cast<double>(m_rect.left) + m_rect.right) / 2;
        const double cy = (static_cast<double>(m_rect.top) + m_rect.bottom) / 2;
        const double theta = GetAngleRadians();
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        // The centre turned about the anchor. For the rectangle 10, 10, 30, 20 with anchor (10,
        // 10) at 90 degrees, (20, 15) goes to (5, 20); with offsets -20 and -15 the figure is
        // drawn from (-10, -5) to (10, 5).
        const double px = m_anchor.x + (cx - m_anchor.x) * c - (cy - m_anchor.y) * s;
        const double py = m_anchor.y + (cx - m_anchor.x) * s + (cy - m_anchor.y) * c;
        dc->TranslateAndRotate(RoundToInt(px), RoundToInt(py), m_angle, m_mirrored);
        offsetX = static_cast<float>(-RoundToInt(cx));
        offsetY = static_cast<float>(-RoundToInt(cy));
    }
    if (IsLine()) {
        DrawLine(*dc, static_cast<float>(m_x1) + offsetX, static_cast<float>(m_y1) + offsetY,
            static_cast<float>(m_x2) + offsetX, static_cast<float>(m_y2) + offsetY);
    } else {
        DrawBox(*dc, static_cast<float>(m_rect.left) + offsetX, static_cast<float>(m_rect.top) + offsetY,
            static_cast<float>(m_rect.right) + offsetX, static_cast<float>(m_rect.bottom) + offsetY);
    }

    if (showLinkMarks && !dc->IsVectorOutput() && !m_hyperlink.IsEmpty()) {
        // The icon keeps 16 by 16 device pixels at every zoom.
        const SIZE windowExt = dc->GetWindowExt();
        const SIZE viewportExt = dc->GetViewportExt();
        // A window of 100 on a viewport of 200 gives 8 units. An extent is negative when its axis
        // is reversed, hence the absolute value.
        const auto toLogical = [](int window, int viewport) {
            return viewport == 0 ? 16 : std::abs(RoundToInt(16.0 * window / viewport));
        };
        // Turned, the icon sits at the rectangle's corner in the coordinates about the centre.
        CRect rect = m_rect;
        rect.OffsetRect(static_cast<int>(offsetX), static_cast<int>(offsetY));
        dc->DrawHyperlinkIcon(&rect, toLogical(windowExt.cx, viewportExt.cx), toLogical(windowExt.cy, viewportExt.cy),
            m_angle == 0, false);
    }
    if (m_angle != 0)
        dc->RestoreDC();
}

uint32_t CWBShape::GetEditCapabilities() const
{
    return IsLine() ? kEditEndpoints : kEditResizeWidth | kEditResizeHeight | kEditRotate;
}

bool CWBShape::HitTest(POINT point, float tolerance) const
{
    if (!IsLine())
        return CWBObject::HitTest(point, tolerance);
    const double px = point.x, py = point.y;
    const double ax = m_x1, ay = m_y1, bx = m_x2, by = m_y2;
    const double dx = bx - ax, dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    double distance;
    // t places the point's projection along the line, 0 at the first end and 1 at the second. A
    // line without length gets -1 and so is measured from its ends.
    const double t = lengthSquared > 0 ? ((px - ax) * dx + (py - ay) * dy) / lengthSquared : -1;
    if (t > 0 && t < 1) {
        // The cross product over the length is the perpendicular distance. For (0, 0) to (10, 0)
        // and the point (5, 4) it is 4, a hit at tolerance 3 and width 4.
        distance = std::fabs((px - ax) * dy - (py - ay) * dx) / std::sqrt(lengthSquared);
    } else {
        distance = std::min(std::hypot(px - ax, py - ay), std::hypot(px - bx, py - by));
    }
    return distance <= tolerance + m_style.lineWidth * 0.5;
}

void CWBShape::SetStartPoint(int32_t x, int32_t y)
{
    m_x1 = x;
    m_y1 = y;
    UpdateRectFromEndpoints();
}

void CWBShape::SetEndPoint(int32_t x, int32_t y)
{
    m_x2 = x;
    m_y2 = y;
    UpdateRectFromEndpoints();
}

// Indexes 0 to 2 are left, centre and right, 3 to 5 top, middle and bottom. Outer edges include
// half the pen: a line with x from 10 to 30 and width 4 gives 8, 20 and 32.
int CWBShape::GetAlignCoordinate(int index) const
{
    const int h = RoundToInt(m_style.lineWidth * 0.5);
    if (IsLine()) {
        CPoint a, b;
        GetRotatedLine(a, b);
        switch (index) {
        case 0:
            return Saturate(static_cast<long long>(std::min(a.x, b.x)) - h);
        case 1:
            return static_cast<int>((static_cast<long long>(a.x) + b.x) / 2);
        case 2:
            return Saturate(static_cast<long long>(std::max(a.x, b.x)) + h);
        case 3:
            return Saturate(static_cast<long long>(std::min(a.y, b.y)) - h);
        case 4:
            return static_cast<int>((static_cast<long long>(a.y) + b.y) / 2);
        case 5:
            return Saturate(static_cast<long long>(std::max(a.y, b.y)) + h);
        default:
            return -1;
        }
    }
    const int base = CWBObject::GetAlignCoordinate(index);
    if (index == 0 || index == 3)
        return Saturate(static_cast<long long>(base) - h);
    if (index == 2 || index == 5)
        return Saturate(static_cast<long long>(base) + h);
    return base;
}

SWBObjectProps* CWBShape::CreateProps() const
{
    auto* props = new SWBShapeObjectProps;
    GetObjectProps(*props);
    return props;
}

bool CWBShape::ApplyProps(const SWBObjectProps& props)
{
    if (!CWBObject::ApplyProps(props))
        return false;
    // A snapshot of another kind leaves the style alone, but its endpoints still count, and the
    // rectangle is derived from them in place of the snapshot's own.
    if (const auto* shape = dynamic_cast<const SWBShapeObjectProps*>(&props))
        m_style = shape->style;
    SetEndpointsDirect({ props.x1, props.y1, props.x2, props.y2 });
    return true;
}

float CWBShape::ArrowWingLength(float lineLength) const
{
    return std::min(std::clamp(static_cast<float>(m_style.lineWidth) * 5.0f, 6.0f, 32.0f), 0.4f * lineLength);
}

CRect CWBShape::GetDrawnExtent() const
{
    // Round caps and outlines reach half the pen past the line; a wing ends at most
    // sqrt(1 + 1/4) of its length from its tip, with its own round cap.
    double reach = static_cast<double>(m_style.lineWidth) / 2 + 1;
    // These must be the sub-kinds that DrawLine gives arrowheads, or a head could reach outside
    // the extent.
    const bool arrows = IsLine() && m_style.subKind <= 2;
    if (arrows) {
        const double dx = static_cast<double>(m_x2) - m_x1;
        const double dy = static_cast<double>(m_y2) - m_y1;
        reach += 1.125 * ArrowWingLength(static_cast<float>(std::sqrt(dx * dx + dy * dy)));
    }
    return Grown(GetBoundingRect(), static_cast<int64_t>(std::ceil(std::min(reach, 1e9))));
}

int32_t CWBShape::GetArrowSize() const
{
    if (!IsLine())
        return 0;
    // The limit here is 160 and the line's length does not count, unlike in ArrowWingLength: width
    // 10 gives 50 here and at most 32 there.
    return RoundToInt(std::clamp(m_style.lineWidth * 5.0, 6.0, 160.0));
}
