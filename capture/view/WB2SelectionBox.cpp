/*
 * Builds selection boxes from objects on the page and derives the handle positions from them. Both
 * factories go the same way: refresh the object's bounds, take its rectangle from SelectionRect,
 * turn that into four float corners, copy these to the tracked corners and let ComputeHandlePoints
 * round them to integers. They treat rotation differently: a single object's box is turned with
 * it, while a group's box stays upright around its turned members. The integer handles are a
 * derived copy, so code that changes the corners or line ends must call ComputeHandlePoints again.
 */
#include "capture/view/WB2SelectionBox.h"

#include "capture/model/WBObject.h"
#include "capture/view/SelectionGeometry.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <climits>
#include <cmath>

using SelectionGeometry::MakePoint;

namespace {

// A margin length in client pixels as page units.
LONG DeviceToLogical(const CDC* dc, LONG pixels, bool horizontal)
{
    // Without a device context a pixel counts as one page unit.
    if (!dc || pixels == 0)
        return pixels;
    SIZE size { horizontal ? pixels : 0, horizontal ? 0 : pixels };
    dc->DPtoLP(&size);
    return horizontal ? size.cx : size.cy;
}

} // namespace

// Reads the bounds as they stand; both factories call UpdateBounds first. With rotation, a 100 by
// 50 object without margins turned by 90 degrees gives a rectangle 50 wide and 100 high.
RECT CWB2SelectionBox::SelectionRect(const CWBObject* object, bool rotated, bool withMargins, const CDC* dc)
{
    const CRect own = object->GetRect();
    // 64-bit while growing: rectangles from files may lie at the ends of the range.
    long long left = own.left, top = own.top, right = own.right, bottom = own.bottom;
    if (withMargins) {
        CRect logical, device;
        object->GetFrameMargins(logical, device);
        left -= logical.left + DeviceToLogical(dc, device.left, true);
        top -= logical.top + DeviceToLogical(dc, device.top, false);
        right += logical.right + DeviceToLogical(dc, device.right, true);
        bottom += logical.bottom + DeviceToLogical(dc, device.bottom, false);
    }
    // A right edge of 2147483647 with a margin of 5 ends at 2147483647 again instead of wrapping
    // to a negative number.
    const auto clamp = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    if (rotated && object->GetAngle() != 0) {
        const double a = object->GetAngleRadians();
        const double s = std::sin(a), c = std::cos(a);
        // The pivot is the top left of the object's own rectangle, not of the grown one, so
        // margins do not move the turning point.
        const double ox = own.left, oy = own.top;
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        const double xs[4] = { double(left), double(right), double(right), double(left) };
        const double ys[4] = { double(top), double(top), double(bottom), double(bottom) };
        for (int i = 0; i < 4; ++i) {
            const POINT p = SelectionGeometry::RotatePoint(ox, oy, xs[i], ys[i], s, c);
            minX = std::min(minX, double(p.x));
            maxX = std::max(maxX, double(p.x));
            minY = std::min(minY, double(p.y));
            maxY = std::max(maxY, double(p.y));
        }
        return RECT { clamp(static_cast<long long>(minX)), clamp(static_cast<long long>(minY)),
            clamp(static_cast<long long>(maxX)), clamp(static_cast<long long>(maxY)) };
    }
    return RECT { clamp(left), clamp(top), clamp(right), clamp(bottom) };
}

CWB2SelectionBox CWB2SelectionBox::ForObject(CWBObject* object, int index, bool allRotate, const CDC* dc)
{
    CWB2SelectionBox box;
    // kAllButRotation is -5, every bit set except 4, so without allRotate the object's own
    // capabilities are not asked.
    box.m_capabilities = allRotate ? static_cast<int>(object->GetEditCapabilities()) : kAllButRotation;
    box.m_angle = object->GetAngle();
    box.m_index = index;
    box.m_locked = object->IsLocked();
    object->UpdateBounds();
    // Taken unrotated, because the corners are turned below; a bounding rectangle here would be
    // turned twice.
    const RECT r = SelectionRect(object, false, true, dc);
    const double width = static_cast<double>(r.right) - r.left;
    const double height = static_cast<double>(r.bottom) - r.top;
    // Padding is split over both sides to keep the box centred: a width of 10 gets (32 - 10) / 2 =
    // 11 on each side, which makes 32.
    const int padX = width < kMinimumSize ? SelectionGeometry::RoundHalfAway((kMinimumSize - width) / 2) : 0;
    const int padY = height < kMinimumSize ? SelectionGeometry::RoundHalfAway((kMinimumSize - height) / 2) : 0;
    const float l = static_cast<float>(static_cast<double>(r.left) - padX);
    const float t = static_cast<float>(static_cast<double>(r.top) - padY);
    const float rr = static_cast<float>(static_cast<double>(r.right) + padX);
    const float b = static_cast<float>(static_cast<double>(r.bottom) + padY);
    box.m_corners = { MakePoint(l, t), MakePoint(rr, t), MakePoint(rr, b), MakePoint(l, b) };
    if (box.m_angle != 0) {
        const double a = object->GetAngleRadians();
        const SWBRectF bounds = object->GetBoundsF();
        // Turns about the object's own origin, not the padded corner, so the box stays aligned
        // with the object.
        const SWBPoint origin = MakePoint(bounds.x, bounds.y);
        for (SWBPoint& corner : box.m_corners)
            corner = SelectionGeometry::RotatePointAround(origin, corner, std::sin(a), std::cos(a));
    }
    if (object->IsLine()) {
        const CPoint start = object->GetStartPoint();
        const CPoint end = object->GetEndPoint();
        box.m_lineStart = SelectionGeometry::MakePointFromInts(start.x, start.y);
        box.m_lineEnd = SelectionGeometry::MakePointFromInts(end.x, end.y);
    }
    box.m_tracked = box.m_corners;
    box.ComputeHandlePoints();
    return box;
}

CWB2SelectionBox CWB2SelectionBox::ForGroup(
    const std::vector<CWBObject*>& members, int index, bool allRotate, const CDC* dc)
{
    CWB2SelectionBox box;
    // A group offers side handles only when it cannot be rotated.
    box.m_capabilities = allRotate ? (kCapCorners | kCapRotation) : (kCapCorners | kCapSides);
    box.m_index = index;
    // Marks the first member, so that the zeroed rectangle does not pull the union towards the
    // page origin. Without members the box stays at zero.
    bool first = true;
    RECT all {};
    for (CWBObject* object : members) {
        // One locked member locks the whole box.
        box.m_locked = box.m_locked || object->IsLocked();
        object->UpdateBounds();
        const RECT r = SelectionRect(object, true, true, dc);
        if (first) {
            all = r;
            first = false;
        } else {
            all.left = std::min(all.left, r.left);
            all.top = std::min(all.top, r.top);
            all.right = std::max(all.right, r.right);
            all.bottom = std::max(all.bottom, r.bottom);
        }
    }
    const float l = static_cast<float>(all.left), t = static_cast<float>(all.top);
    const float r = static_cast<float>(all.right), b = static_cast<float>(all.bottom);
    box.m_corners = { MakePoint(l, t), MakePoint(r, t), MakePoint(r, b), MakePoint(l, b) };
    box.m_tracked = box.m_corners;
    box.ComputeHandlePoints();
    return box;
}

void CWB2SelectionBox::ComputeHandlePoints()
{
    // Points 0 to 3 are the corners, 4 to 7 the side midpoints and 8 and 9 the line ends, each
    // stored as an x, y pair.
    for (int i = 0; i < 4; ++i) {
        m_handles[2 * i] = SelectionGeometry::RoundHalfAway(m_corners[i].fx);
        m_handles[2 * i + 1] = SelectionGeometry::RoundHalfAway(m_corners[i].fy);
    }
    for (int side = 0; side < 4; ++side) {
        const int a = side, b = (side + 1) % 4;
        // The midpoint comes from the rounded corners, summed in 64 bits against overflow.
        // Division drops the fraction towards zero: 10 and 15 give 12, -10 and -15 give -12.
        m_handles[8 + 2 * side] = static_cast<int>((static_cast<long long>(m_handles[2 * a]) + m_handles[2 * b]) / 2);
        m_handles[9 + 2 * side]
            = static_cast<int>((static_cast<long long>(m_handles[2 * a + 1]) + m_handles[2 * b + 1]) / 2);
    }
    m_handles[16] = SelectionGeometry::RoundHalfAway(m_lineStart.fx);
    m_handles[17] = SelectionGeometry::RoundHalfAway(m_lineStart.fy);
    m_handles[18] = SelectionGeometry::RoundHalfAway(m_lineEnd.fx);
    m_handles[19] = SelectionGeometry::RoundHalfAway(m_lineEnd.fy);
}

// Call before the drag changes the corners, since the centre is computed from their current
// values.
void CWB2SelectionBox::SaveStart()
{
    m_centreAtStart = Centre();
    m_angleAtStart = m_angle;
    m_cornersAtStart = m_corners;
    m_lineStartAtStart = m_lineStart;
    m_lineEndAtStart = m_lineEnd;
    m_tracked = m_corners;
}

SWBPoint CWB2SelectionBox::Centre() const
{
    // The middle of a diagonal is the centre of a turned rectangle too.
    return MakePoint((m_corners[0].fx + m_corners[2].fx) / 2, (m_corners[0].fy + m_corners[2].fy) / 2);
}
