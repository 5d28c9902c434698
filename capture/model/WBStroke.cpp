/*
 * Keeps a pen stroke as raw points plus a transform of offset, scales, angle and mirror flag.
 * Editing changes the transform and leaves the raw points alone; RebuildDisplayPoints then works
 * out the points as they appear, which drawing, erasing, hit testing and alignment read.
 * UpdateBounds derives m_rect and m_anchor from the raw bounds and the transform, so a change to
 * either calls for both steps. Adding a point first bakes the transform into the raw points. Edits
 * start from a snapshot when one is given, else from the current values.
 */
#include "capture/model/WBStroke.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/StrokeObjectProps.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBDocument.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

IMPLEMENT_SERIAL(CWBStroke, CWBObject, 0)

namespace {

// Stored records keep rectangles within this range; anything else is repaired from the points.
constexpr int kSaneCoordinate = 10000;

int SaturatedAdd(long long a, long long b)
{
    return static_cast<int>(std::clamp(a + b, static_cast<long long>(std::numeric_limits<int>::min()),
        static_cast<long long>(std::numeric_limits<int>::max())));
}

double DistanceToSegment(double px, double py, const POINTF& a, const POINTF& b)
{
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0;
    // Clamping t measures from the nearer end when the point lies beyond the segment: for (0, 0)
    // to (10, 0) and (13, 4), t is 1.3, becomes 1, and the distance is 5. A segment without length
    // keeps t at 0.
    if (lengthSquared > 0)
        t = std::clamp(((px - a.x) * dx + (py - a.y) * dy) / lengthSquared, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

} // namespace

CWBStroke::CWBStroke() = default;

CWBStroke::CWBStroke(const CWBStroke& source, uint32_t newObjectId)
    : CWBObject(newObjectId, source)
    , m_colour(source.m_colour)
    , m_penKind(source.m_penKind)
    , m_width(source.m_width)
    , m_points(source.m_points)
    , m_offsetX(source.m_offsetX)
    , m_offsetY(source.m_offsetY)
    , m_scaleX(source.m_scaleX)
    , m_scaleY(source.m_scaleY)
    , m_widthScale(source.m_widthScale)
    , m_displayPoints(source.m_displayPoints)
    , m_hasDisplayCopy(source.m_hasDisplayCopy)
{
}

CWBStroke::CWBStroke(uint32_t objectId, uint32_t width, uint32_t colour, int x, int y, uint16_t penKind)
    : CWBObject(objectId, x, y, 0)
    , m_colour(colour)
    , m_penKind(penKind)
    , m_width(width)
{
    const int h = HalfPen();
    // The box has to be set before AddPoint, which only widens what is there. At (100, 50) with an
    // effective width of 6 the half pen is 3 + 4 = 7, giving 93, 43, 107, 57.
    m_rect.SetRect(SaturatedAdd(x, -h), SaturatedAdd(y, -h), SaturatedAdd(x, h), SaturatedAdd(y, h));
    AddPoint(x, y);
}

CWBStroke::CWBStroke(uint32_t objectId, uint32_t width, uint32_t colour, const SWBPoint& first, uint16_t penKind)
    : CWBObject(objectId, static_cast<int>(std::trunc(std::clamp(first.fx, -2e9f, 2e9f))),
        static_cast<int>(std::trunc(std::clamp(first.fy, -2e9f, 2e9f))), 0)
    , m_colour(colour)
    , m_penKind(penKind)
    , m_width(width)
{
    // The box is built about the rounded point, while the anchor is cut towards zero: an x of 10.7
    // gives anchor 10 and a box about 11.
    const int h = HalfPen();
    const int x = RoundToInt(first.fx);
    const int y = RoundToInt(first.fy);
    m_rect.SetRect(SaturatedAdd(x, -h), SaturatedAdd(y, -h), SaturatedAdd(x, h), SaturatedAdd(y, h));
    AddPoint(first.fx, first.fy);
}

// Id, colour, pen kind and width stay. The transform is reset before HalfPen reads the effective
// width, and the old points go before the first new one is added.
void CWBStroke::StartAgainAt(const SWBPoint& first)
{
    // What the constructor from a first point gives a new stroke; the rest of the object (its
    // group, link, lock, time) the messages that follow the ink tell again.
    ResetTransformValues();
    m_angle = 0;
    m_mirrored = false;
    m_crop = SWBRectF { 0, 0, 1, 1 };
    m_points.RemoveAll();
    m_displayPoints.RemoveAll();
    m_hasDisplayCopy = false;
    m_anchor = CPoint(static_cast<int>(std::trunc(std::clamp(first.fx, -2e9f, 2e9f))),
        static_cast<int>(std::trunc(std::clamp(first.fy, -2e9f, 2e9f))));
    const int h = HalfPen();
    const int x = RoundToInt(first.fx);
    const int y = RoundToInt(first.fy);
    m_rect.SetRect(SaturatedAdd(x, -h), SaturatedAdd(y, -h), SaturatedAdd(x, h), SaturatedAdd(y, h));
    AddPoint(first.fx, first.fy);
}

int CWBStroke::HalfPen() const { return SaturatedAdd(RoundToInt(EffectiveWidth() * 0.5f), 4); }

// Asks whether the displayed points differ from the raw ones. The vertical scale is taken through
// EffectiveScaleY, since a stored -1 is no scale of its own; the width scale is left out because
// it moves no point.
bool CWBStroke::HasTransform() const
{
    return m_offsetX != 0 || m_offsetY != 0 || m_scaleX != 1 || EffectiveScaleY() != 1 || m_angle != 0 || m_mirrored;
}

bool CWBStroke::HasTranslucentColor() const
{
    // The top byte is the alpha; both 0 and 255 count as not translucent.
    const uint32_t alpha = m_colour >> 24;
    return alpha >= 0x01 && alpha <= 0xFE;
}

void CWBStroke::ResetTransformValues()
{
    m_offsetX = m_offsetY = 0;
    m_scaleX = 1;
    // A negative vertical scale means that it follows m_scaleX. The angle and the mirror flag are
    // not reset here, so callers that need it clear them too.
    m_scaleY = m_widthScale = -1;
}

void CWBStroke::SetTransform(float offsetX, float offsetY, float scaleX, float scaleY, float widthScale)
{
    m_offsetX = offsetX;
    m_offsetY = offsetY;
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    m_widthScale = widthScale;
    RebuildDisplayPoints();
}

// Each raw point is mirrored about the middle of the raw bounds, scaled from their top-left
// corner, turned about that corner and then moved by the offset. With bounds from (10, 10), both
// scales 2 and offset (5, 0), the point (30, 20) appears at (55, 30). Without a transform no copy
// is kept.
void CWBStroke::RebuildDisplayPoints()
{
    m_displayPoints.RemoveAll();
    m_hasDisplayCopy = false;
    if (m_points.IsEmpty() || !HasTransform())
        return;
    m_hasDisplayCopy = true;
    float minX, minY, width, height;
    m_points.GetBounds(minX, minY, width, height);
    const double cx = (minX + (minX + width)) * 0.5;
    const double a = m_angle * std::numbers::pi / 18000;
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double scaleY = EffectiveScaleY();
    m_displayPoints.Reserve(m_points.GetSize());
    for (const POINTF& p : m_points) {
        double x = p.x;
        if (m_mirrored)
            x = 2 * cx - x;
        const double u = (x - minX) * m_scaleX;
        const double v = (p.y - minY) * scaleY;
        m_displayPoints.Add(
            static_cast<float>(minX + c * u - s * v + m_offsetX), static_cast<float>(minY + s * u + c * v + m_offsetY));
    }
}

void CWBStroke::SetPoints(const CPointArray& points)
{
    m_points = points;
    RebuildDisplayPoints();
    UpdateBounds();
}

// Makes the displayed points the raw ones, so that the stroke looks the same with no transform
// left.
void CWBStroke::BakeTransform()
{
    if (!HasTransform())
        return;
    RebuildDisplayPoints();
    if (m_hasDisplayCopy) {
        m_points = std::move(m_displayPoints);
        m_displayPoints.RemoveAll();
        m_hasDisplayCopy = false;
    }
    // Has to come before the reset below, because EffectiveWidth depends on the scales.
    m_width = static_cast<uint32_t>(std::max(0, RoundToInt(EffectiveWidth())));
    ResetTransformValues();
    m_angle = 0;
    // The mirror now lies in the points; keeping the flag would mirror them a second time.
    m_mirrored = false;
    UpdateBounds();
}

// Only widens the rectangle and leaves m_anchor alone.
void CWBStroke::GrowRectFor(float x, float y)
{
    const int h = HalfPen();
    const int px = RoundToInt(x);
    const int py = RoundToInt(y);
    m_rect.left = std::min<LONG>(m_rect.left, SaturatedAdd(px, -h));
    m_rect.top = std::min<LONG>(m_rect.top, SaturatedAdd(py, -h));
    m_rect.right = std::max<LONG>(m_rect.right, SaturatedAdd(px, h));
    m_rect.bottom = std::max<LONG>(m_rect.bottom, SaturatedAdd(py, h));
}

void CWBStroke::AddPoint(float x, float y)
{
    // The new point is given as it should appear on the page, so the raw points must be in the
    // same coordinates before it joins them. Baking may also replace m_rect, so it comes before
    // the rectangle grows.
    BakeTransform();
    GrowRectFor(x, y);
    m_points.Add(x, y);
    if (m_hasDisplayCopy)
        m_displayPoints.Add(x, y);
}

void CWBStroke::AddPoint(int x, int y) { AddPoint(static_cast<float>(x), static_cast<float>(y)); }

void CWBStroke::AddPoint(const SWBPoint& point) { AddPoint(point.fx, point.fy); }

void CWBStroke::AddPoints(const CPointArray& points, int first, int last)
{
    // A last index that is negative or past the end means the final point: with 5 points, first 3
    // and last 99 add points 3 and 4. An empty array gives -1 and the loop does not run.
    if (last < 0 || last >= points.GetSize())
        last = points.GetSize() - 1;
    for (int i = std::max(first, 0); i <= last; ++i)
        AddPoint(points[i].x, points[i].y);
}

void CWBStroke::Serialize(CArchive& ar)
{
    CWBObject::Serialize(ar);
    if (ar.IsStoring()) {
        // Writers compare the version unsigned: -1 (outside a save) writes every field.
        const auto version = static_cast<unsigned>(DocumentStoreVersion);
        // Offsets are stored in tenths and scales in thousandths, so 1.25 becomes 1250 and the
        // marker -1 becomes -1000 and comes back intact. Loading has to use the same version
        // limits in the same order.
        if (version >= 773)
            ar << RoundToInt(m_offsetX * 10.0) << RoundToInt(m_offsetY * 10.0) << RoundToInt(m_scaleX * 1000.0);
        if (version >= 775)
            ar << RoundToInt(m_scaleY * 1000.0) << RoundToInt(m_widthScale * 1000.0);
        if (version >= 774)
            ar << m_hyperlink;
        ar << m_width << m_colour << m_anchor.x << m_anchor.y << static_cast<WORD>(0x1E00 + (m_penKind & 0xFF))
           << static_cast<WORD>(0) << m_timeStamp;
        m_points.Serialize(ar);
        return;
    }

    const int version = DocumentLoadVersion;
    // Fields that an older version lacks keep these neutral values.
    ResetTransformValues();
    if (version >= 773) {
        int32_t offsetX, offsetY, scaleX;
        ar >> offsetX >> offsetY >> scaleX;
        m_offsetX = static_cast<float>(offsetX / 10.0);
        m_offsetY = static_cast<float>(offsetY / 10.0);
        m_scaleX = static_cast<float>(scaleX / 1000.0);
    }
    if (version >= 775) {
        int32_t scaleY, widthScale;
        ar >> scaleY >> widthScale;
        m_scaleY = static_cast<float>(scaleY / 1000.0);
        m_widthScale = static_cast<float>(widthScale / 1000.0);
    }
    if (version >= 774)
        ar >> m_hyperlink;
    else
        m_hyperlink.Empty();
    WORD penWord, reserved;
    int32_t time;
    ar >> m_width >> m_colour >> m_anchor.x >> m_anchor.y >> penWord >> reserved >> time;
    const uint16_t kind = penWord & 0xFF;
    // A pen kind counts only with 0x1E in the high byte and within the listed range; the eraser
    // and anything else load as kPenNone.
    m_penKind = ((penWord >> 8) == 0x1E && kind >= kPenRed && kind <= kPenGreen && kind != kPenEraser)
        ? kind
        : static_cast<uint16_t>(kPenNone);
    // The stored time is read to keep the archive in step, then dropped.
    m_timeStamp = 0;
    m_points.Serialize(ar);

    // Needs the transform and the points, so it can run only after both are loaded.
    RebuildDisplayPoints();
    const CRect& r = m_rect;
    auto outside = [](LONG v) { return v < -kSaneCoordinate || v > kSaneCoordinate; };
    // One edge outside the range is enough to replace the whole rectangle; a stroke without points
    // keeps what was stored.
    if (!m_points.IsEmpty() && (outside(r.left) || outside(r.top) || outside(r.right) || outside(r.bottom))) {
        float left, top, width, height;
        m_points.GetBounds(left, top, width, height);
        const int h = HalfPen();
        m_rect.SetRect(SaturatedAdd(RoundToInt(left), -h), SaturatedAdd(RoundToInt(top), -h),
            SaturatedAdd(RoundToInt(left + width), h), SaturatedAdd(RoundToInt(top + height), h));
    }
}

// A null snapshot or one of another kind falls back to the current values. The vertical scale is
// passed on raw, so callers have to deal with a negative one.
void CWBStroke::StartTransform(const SWBObjectProps* startProps, float& offsetX, float& offsetY, float& scaleX,
    float& scaleY, float& widthScale) const
{
    if (const auto* stroke = dynamic_cast<const SWBStrokeObjectProps*>(startProps)) {
        offsetX = stroke->offsetX;
        offsetY = stroke->offsetY;
        scaleX = stroke->scaleX;
        scaleY = stroke->scaleY;
        widthScale = stroke->widthScale;
        return;
    }
    offsetX = m_offsetX;
    offsetY = m_offsetY;
    scaleX = m_scaleX;
    scaleY = m_scaleY;
    widthScale = m_widthScale;
}

bool CWBStroke::Flip(bool horizontal, float axis, bool testOnly, const RECT& bounds)
{
    // Kept from before the base call, as the corners below must be placed with the angle the
    // stroke had until now.
    const int32_t angleBefore = m_angle;
    CWBObject::Flip(horizontal, axis, testOnly, bounds);
    if (!m_points.IsEmpty()) {
        float minX, minY, width, height;
        m_points.GetBounds(minX, minY, width, height);
        const double a = angleBefore * std::numbers::pi / 18000;
        const double c = std::cos(a);
        const double s = std::sin(a);
        const double scaleY = EffectiveScaleY();
        // Places a raw corner as it appears before the flip. The top-right corner, mirrored at the
        // axis, is where the top-left corner must be afterwards, and the offset changes by the
        // difference. For raw x from 10 to 30, no transform and axis 50, 30 goes to 70 and the
        // offset grows by 60; x = 10, mirrored to 30 within the bounds, then appears at 90.
        auto transform = [&](double x, double y, double& outX, double& outY) {
            const double u = (x - minX) * m_scaleX;
            const double v = (y - minY) * scaleY;
            outX = minX + c * u - s * v + m_offsetX;
            outY = minY + s * u + c * v + m_offsetY;
        };
        double tx, ty, ux, uy;
        transform(minX + width, minY, tx, ty);
        transform(minX, minY, ux, uy);
        if (horizontal)
            tx = 2.0 * axis - tx;
        else
            ty = 2.0 * axis - ty;
        m_offsetX = static_cast<float>(m_offsetX + (tx - ux));
        m_offsetY = static_cast<float>(m_offsetY + (ty - uy));
    }
    RebuildDisplayPoints();
    // The box follows the points, as the others work it out from them.
    UpdateBounds();
    return true;
}

bool CWBStroke::Resize(const SWBPoint& offset, int i1, int i2, float widthChange, float heightChange, bool testOnly,
    const RECT& bounds, const SWBObjectProps* startProps, const SWBPoint& scale)
{
    const bool baseResult
        = CWBObject::Resize(offset, i1, i2, widthChange, heightChange, testOnly, bounds, startProps, scale);
    if (testOnly && !baseResult)
        return false;
    float offsetX, offsetY, scaleX, scaleY, widthScale;
    StartTransform(startProps, offsetX, offsetY, scaleX, scaleY, widthScale);
    if (widthChange != 0 || heightChange != 0) {
        float left, top, width, height;
        m_points.GetBounds(left, top, width, height);
        const double effectiveScaleY = scaleY >= 0 ? scaleY : scaleX;
        const double w = width * static_cast<double>(scaleX);
        const double h = height * effectiveScaleY;
        // The added 1 keeps a perfectly straight upright or flat stroke from dividing by zero. A
        // width of 99 changed by 50 gives 150 / 100 = 1.5.
        const double fx = (w + 1 + widthChange) / (w + 1);
        const double fy = (h + 1 + heightChange) / (h + 1);
        scaleX = static_cast<float>(scaleX * fx);
        widthScale = static_cast<float>(widthScale * fx);
        // The height factor applies to the effective vertical scale, which may follow scale x.
        scaleY = static_cast<float>(effectiveScaleY * fy);
        // A negative scale would mean the stroke was pulled past its opposite side, so the test
        // refuses it.
        if (testOnly)
            return scaleX >= 0 && scaleY >= 0;
    } else if (testOnly) {
        return true;
    }
    if (offset.fx != 0 || offset.fy != 0) {
        offsetX += static_cast<float>(offset.x);
        offsetY += static_cast<float>(offset.y);
    }
    m_offsetX = offsetX;
    m_offsetY = offsetY;
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    m_widthScale = widthScale;
    RebuildDisplayPoints();
    UpdateBounds();
    return true;
}

// With a snapshot, dx and dy count from the start of the drag, not from the last call: from a
// start offset of 5, calls with 10 and then 12 give 15 and then 17.
void CWBStroke::Offset(int dx, int dy, const SWBObjectProps* startProps)
{
    CWBObject::Offset(dx, dy, startProps);
    float offsetX, offsetY, scaleX, scaleY, widthScale;
    StartTransform(startProps, offsetX, offsetY, scaleX, scaleY, widthScale);
    m_offsetX = offsetX + static_cast<float>(dx);
    m_offsetY = offsetY + static_cast<float>(dy);
    RebuildDisplayPoints();
}

bool CWBStroke::Scale(const SWBPoint& centre, double factor, bool testOnly, bool allowSmall, const RECT& bounds,
    const SWBObjectProps* startProps)
{
    if (testOnly)
        return CWBObject::Scale(centre, factor, true, allowSmall, bounds, startProps);
    CWBObject::Scale(centre, factor, false, allowSmall, bounds, startProps);
    float offsetX, offsetY, scaleX, scaleY, widthScale;
    StartTransform(startProps, offsetX, offsetY, scaleX, scaleY, widthScale);
    float left, top, width, height;
    m_points.GetBounds(left, top, width, height);
    m_scaleX = static_cast<float>(scaleX * factor);
    // A negative scale goes on following m_scaleX, which already has the factor.
    m_scaleY = scaleY >= 0 ? static_cast<float>(scaleY * factor) : scaleY;
    m_widthScale = widthScale > 0 ? static_cast<float>(widthScale * factor) : widthScale;
    // Moves the pivot corner, left + offsetX, to centre + factor * (corner - centre), then takes
    // left off again to get the offset. With left 10, offset 0, centre 0 and factor 2 the offset
    // becomes 10 and the corner appears at 20.
    m_offsetX = static_cast<float>((factor - 1) * left + factor * offsetX + (1 - factor) * centre.fx);
    m_offsetY = static_cast<float>((factor - 1) * top + factor * offsetY + (1 - factor) * centre.fy);
    RebuildDisplayPoints();
    UpdateBounds();
    return true;
}

bool CWBStroke::Rotate(
    const SWBPoint& centre, int angleChange, bool testOnly, const RECT& bounds, const SWBObjectProps* startProps)
{
    // Turning a dot about itself changes nothing, so it is accepted before the bounds are looked
    // at.
    if (GetDisplayPoints().GetSize() == 1) {
        const POINTF& only = GetDisplayPoints()[0];
        if (std::fabs(only.x - centre.fx) <= 1 && std::fabs(only.y - centre.fy) <= 1)
            return true;
    }
    const bool accepted = CWBObject::Rotate(centre, angleChange, testOnly, bounds, startProps);
    if (!accepted || testOnly)
        return accepted;
    float offsetX, offsetY, scaleX, scaleY, widthScale;
    StartTransform(startProps, offsetX, offsetY, scaleX, scaleY, widthScale);
    float left, top, width, height;
    m_points.GetBounds(left, top, width, height);
    const double a = angleChange * std::numbers::pi / 18000;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // The rebuild turns the points about their corner by m_angle, so here only that corner has to
    // go round the centre. With the corner at (10, 0), centre (0, 0) and 90 degrees the offset
    // becomes (-10, 10), which puts the corner at (0, 10).
    const double px = static_cast<double>(left) + offsetX - centre.fx;
    const double py = static_cast<double>(top) + offsetY - centre.fy;
    m_offsetX = static_cast<float>(centre.fx + c * px - s * py - left);
    m_offsetY = static_cast<float>(centre.fy + s * px + c * py - top);
    RebuildDisplayPoints();
    // The box follows the points, as the others work it out: the base class turned the box's
    // corner, which lies half a pen away from the points' pivot.
    UpdateBounds();
    return true;
}

void CWBStroke::ResetTransform(const SWBObjectProps*) { }

// Unlike HasTransform this ignores the offset and the mirror flag: a stroke that was just moved
// does not count as transformed.
bool CWBStroke::IsTransformed() const
{
    if (m_angle != 0 && (GetEditCapabilities() & kEditRotate))
        return true;
    const float scaleY = EffectiveScaleY();
    return (m_scaleX > 0 && m_scaleX != 1) || (scaleY > 0 && scaleY != 1);
}

bool CWBStroke::ApplyReceivedProps(const SWBReceivedProps& props)
{
    if (!CWBObject::ApplyReceivedProps(props))
        return false;
    // Each group is optional and a missing one keeps its present value; the three scales come
    // together. The points and the box are worked out once, after all groups are in.
    if (props.offset) {
        m_offsetX = (*props.offset)[0];
        m_offsetY = (*props.offset)[1];
    }
    if (props.scales) {
        m_scaleX = (*props.scales)[0];
        m_scaleY = (*props.scales)[1];
        m_widthScale = (*props.scales)[2];
    }
    if (props.angle)
        m_angle = *props.angle;
    RebuildDisplayPoints();
    UpdateBounds();
    return true;
}

void CWBStroke::DrawPolyline(CWBDC* dc, bool thinPoints) const
{
    if (dc && !GetDisplayPoints().IsEmpty())
        dc->DrawPolyline(GetDisplayPoints(), m_colour, RoundToInt(EffectiveWidth()), true, 0, thinPoints);
}

void CWBStroke::Draw(CWBDC* dc, CWBArray*, bool, int, int, bool showLinkMarks, bool, bool thinPoints, double)
{
    DrawPolyline(dc, thinPoints);
    if (dc && showLinkMarks && !dc->IsVectorOutput() && !m_hyperlink.IsEmpty())
        DrawHyperlinkMark(*dc);
}

void CWBStroke::DrawHyperlinkMark(CWBDC& dc) const
{
    // The icon keeps 16 by 16 device pixels at every zoom: convert through the mapping.
    const SIZE windowExt = dc.GetWindowExt();
    const SIZE viewportExt = dc.GetViewportExt();
    const auto toLogical
        = [](int window, int viewport) { return viewport == 0 ? 16 : std::abs(RoundToInt(16.0 * window / viewport)); };
    const int width = toLogical(windowExt.cx, viewportExt.cx);
    const int height = toLogical(windowExt.cy, viewportExt.cy);
    const CRect& rect = GetRect();
    const int32_t angle = GetAngle();
    if (angle == 0) {
        dc.DrawHyperlinkIcon(&rect, width, height, true, false);
        return;
    }
    // Turned with the object about its corner, so the icon sits where the hit test finds it.
    dc.SaveDC();
    dc.TranslateAndRotate(rect.left, rect.top, angle, IsMirrored());
    const CRect atOrigin(0, 0, rect.Width(), rect.Height());
    dc.DrawHyperlinkIcon(&atOrigin, width, height, false, false);
    dc.RestoreDC();
}

// Erases by clipping to the stroke's path and painting the page again inside it: first the
// background, or the eraser colour when there is none, then the images and Flash objects in list
// order. Other ink is not drawn again and so disappears there.
void CWBStroke::DrawErase(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, double zoom)
{
    if (!dc)
        return;
    const int n = GetDisplayPoints().GetSize();
    if (n > 100) {
        // Long paths are clipped in pieces that share their end points, keeping each clip small.
        const int pieces = (n + 99) / 100;
        // For 250 points there are 3 pieces and s is 83, so they run 0 to 84, 84 to 168 and 168 to
        // 249. A piece can still exceed 100 points, as 200 points give one of 102; the call below
        // then splits it again.
        const int s = n / pieces;
        for (int start = 0; start < n; start += s + 1) {
            const int stop = std::min(n - 1, start + s + 1);
            CWBStroke piece;
            piece.m_colour = m_colour;
            piece.m_penKind = m_penKind;
            piece.m_rect = m_rect;
            // The piece takes displayed points and has no transform, so it needs the finished
            // width. Width and rectangle are set before the points, as AddPoint uses both.
            piece.m_width = static_cast<uint32_t>(std::max(0, RoundToInt(EffectiveWidth())));
            for (int i = start; i <= stop; ++i)
                piece.AddPoint(GetDisplayPoints()[i].x, GetDisplayPoints()[i].y);
            piece.DrawErase(dc, pageObjects, plain, pageWidth, pageHeight, zoom);
        }
        return;
    }
    dc->SaveDC();
    dc->BeginPath();
    DrawPolyline(dc, false);
    // Without a clip the drawing below would cover the whole page, so it stops here.
    if (!dc->EndPathClip(RoundToInt(EffectiveWidth()), 0)) {
        dc->RestoreDC();
        return;
    }
    CWBObject* background = pageObjects ? pageObjects->GetBackgroundObject() : nullptr;
    if (background) {
        background->Draw(dc, pageObjects, plain, pageWidth, pageHeight, false, false, false, zoom);
    } else {
        const RECT nothingKept {};
        dc->FillBackground(&nothingKept, kEraserColour);
    }
    if (pageObjects) {
        for (INT_PTR i = 0; i < pageObjects->GetSize(); ++i) {
            CWBObject* object = pageObjects->GetAt(i);
            const int32_t type = object->GetType();
            if (type == kTypeImage || type == kTypeFlash)
                object->Draw(dc, pageObjects, plain, pageWidth, pageHeight, false, false, false, zoom);
        }
    }
    dc->RestoreDC();
}

void CWBStroke::ClearAlongPath(CDC* dc) const
{
    if (!dc || GetDisplayPoints().IsEmpty())
        return;
    Gdiplus::Graphics graphics(dc);
    // SourceCopy writes the pen's fully transparent colour into the pixels. With normal blending
    // an alpha of 0 would leave them unchanged.
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    Gdiplus::Pen pen(Gdiplus::Color(0x00FFFFFFu), EffectiveWidth());
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    pen.SetLineJoin(Gdiplus::LineJoinRound);
    std::vector<Gdiplus::PointF> points;
    points.reserve(static_cast<size_t>(GetDisplayPoints().GetSize()));
    for (const POINTF& p : GetDisplayPoints())
        points.emplace_back(p.x, p.y);
    if (points.size() == 1) // a dot: a line too short to see, with its round caps
        points.emplace_back(points.front().X + 0.01f, points.front().Y);
    graphics.DrawLines(&pen, points.data(), static_cast<INT>(points.size()));
}

int32_t CWBStroke::GetType() const { return kTypeStroke; }

uint32_t CWBStroke::GetEditCapabilities() const { return kEditResizeWidth | kEditResizeHeight | kEditRotate; }

bool CWBStroke::HitTest(POINT point, float tolerance) const
{
    if (IsErasing() || GetDisplayPoints().IsEmpty())
        return false;
    // Half the pen counts as part of the stroke: tolerance 3 and width 6 reach 6 units from the
    // centre line.
    const double reach = tolerance + EffectiveWidth() * 0.5;
    const double px = point.x;
    const double py = point.y;
    if (GetDisplayPoints().GetSize() == 1) {
        const POINTF& only = GetDisplayPoints()[0];
        return std::hypot(px - only.x, py - only.y) <= reach;
    }
    for (int i = 1; i < GetDisplayPoints().GetSize(); ++i) {
        if (DistanceToSegment(px, py, GetDisplayPoints()[i - 1], GetDisplayPoints()[i]) <= reach)
            return true;
    }
    return false;
}

// The box is scaled and moved but not turned. Raw bounds of 20 by 10 at (10, 10), with both scales
// 2 and offset (5, 0), give 40 by 20 at (15, 10). Without points the size is negative, so the box
// is inside out.
SWBRectF CWBStroke::GetBoundsF() const
{
    if (m_points.IsEmpty())
        return { 2147483648.0f, 2147483648.0f, -4294967296.0f, -4294967296.0f };
    SWBRectF box;
    m_points.GetBounds(box.x, box.y, box.width, box.height);
    if (HasTransform()) {
        box.x += m_offsetX;
        box.y += m_offsetY;
        box.width *= m_scaleX;
        box.height *= EffectiveScaleY();
    }
    return box;
}

CRect CWBStroke::GetPointsBounds() const
{
    const SWBRectF box = GetBoundsF();
    const int h = HalfPen();
    return CRect(SaturatedAdd(RoundToInt(box.x), -h), SaturatedAdd(RoundToInt(box.y), -h),
        SaturatedAdd(RoundToInt(box.x + box.width), h), SaturatedAdd(RoundToInt(box.y + box.height), h));
}

// Reads the raw points and the transform, not the display copy, so it may run before or after the
// rebuild. The anchor becomes the corner of the box, half a pen away from the pivot of the points.
void CWBStroke::UpdateBounds()
{
    m_rect = GetPointsBounds();
    m_anchor = m_rect.TopLeft();
}

// m_rect is the unturned box, so a turned stroke needs the bounding rectangle as well.
CRect CWBStroke::GetDrawnExtent() const { return m_angle == 0 ? m_rect : m_rect | GetBoundingRect(); }

int CWBStroke::GetAlignCoordinate(int index) const
{
    if (IsErasing() || GetDisplayPoints().IsEmpty() || index < 0 || index > 5)
        return CWBObject::GetAlignCoordinate(index);
    // Uses the points as they appear, turned and mirrored, so the edges are those of the visible
    // ink and not of m_rect.
    int minX = RoundToInt(GetDisplayPoints()[0].x), maxX = minX;
    int minY = RoundToInt(GetDisplayPoints()[0].y), maxY = minY;
    for (const POINTF& p : GetDisplayPoints()) {
        minX = std::min(minX, RoundToInt(p.x));
        maxX = std::max(maxX, RoundToInt(p.x));
        minY = std::min(minY, RoundToInt(p.y));
        maxY = std::max(maxY, RoundToInt(p.y));
    }
    // Just half the width, without the extra 4 units of HalfPen: points from x = 10 to 30 at width
    // 6 align at 7, 20 and 33.
    const int r = RoundToInt(EffectiveWidth() * 0.5);
    switch (index) {
    case 0:
        return SaturatedAdd(minX, -r);
    case 1:
        return RoundToInt((static_cast<double>(minX) + maxX) * 0.5);
    case 2:
        return SaturatedAdd(maxX, r);
    case 3:
        return SaturatedAdd(minY, -r);
    case 4:
        return RoundToInt((static_cast<double>(minY) + maxY) * 0.5);
    default:
        return SaturatedAdd(maxY, r);
    }
}

// The caller owns the result. Scales go in raw, so a negative one still follows m_scaleX after
// ApplyProps; the points and the pen width are not filled in here.
SWBObjectProps* CWBStroke::CreateProps() const
{
    auto props = std::make_unique<SWBStrokeObjectProps>();
    FillProps(*props);
    props->colour = m_colour;
    props->offsetX = m_offsetX;
    props->offsetY = m_offsetY;
    props->scaleX = m_scaleX;
    props->scaleY = m_scaleY;
    props->widthScale = m_widthScale;
    return props.release();
}

bool CWBStroke::ApplyProps(const SWBObjectProps& props)
{
    if (!CWBObject::ApplyProps(props))
        return false;
    // A snapshot of another kind leaves colour, offset and scales as they are, yet the points are
    // still rebuilt, since the base may have changed the angle or the mirror flag.
    if (const auto* stroke = dynamic_cast<const SWBStrokeObjectProps*>(&props)) {
        m_colour = stroke->colour;
        m_offsetX = stroke->offsetX;
        m_offsetY = stroke->offsetY;
        m_scaleX = stroke->scaleX;
        m_scaleY = stroke->scaleY;
        m_widthScale = stroke->widthScale;
    }
    RebuildDisplayPoints();
    // The box follows the points at the stroke's width now: a snapshot's box was taken at the
    // width the stroke had then, and a width is changed without undo.
    UpdateBounds();
    return true;
}

bool CWBStroke::IsStroke() const { return true; }
