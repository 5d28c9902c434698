/*
 * Holds the geometry common to page objects and edits, outlines, snapshots and archives it. The
 * stored box is upright: the turned outline is worked out from the box and an angle in hundredths
 * of a degree, with the box's top-left corner as the pivot. Resize, Scale and Rotate each take a
 * start state from StartState, compute on local copies, then either store the result and send the
 * geometry event or, in a test call, only report whether it is acceptable. FillProps and
 * ApplyProps carry the same state out to a snapshot and back.
 */
#include "capture/model/WBObject.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBDocument.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/Pen.h"
#include "platform/gdi/Rgn.h"
#include "platform/gdiplus/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

IMPLEMENT_SERIAL(CWBObject, CObject, 0)

namespace {

// Stored crop values are ten-thousandths of the picture.
constexpr int kObjectCropScale = 10000;
constexpr float kPiF = std::numbers::pi_v<float>;

// Truncation toward zero that saturates instead of overflowing on hostile coordinates.
int TruncateToInt(float v)
{
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
    if (std::isnan(v))
        return 0;
    // 2147483520 is the largest float below 2^31, so a value that passes both range tests fits an
    // int.
    if (v >= 2147483520.0f)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int ClampToInt(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Takes 64 bits so that a sum of two angles cannot overflow before it is reduced. The sign is
// kept: 37000 becomes 1000, -37000 becomes -1000, and -9000 stays -9000 instead of turning into
// 27000.
int32_t NormalizeWide(long long angle)
{
    // Adding or subtracting 36000 until the angle lies in -35999..35999 ends where the
    // remainder does.
    if (angle < -35999 || angle > 35999)
        angle %= 36000;
    return static_cast<int32_t>(angle);
}

// The size of a box from a file or a peer may not fit an int: it saturates.
int SaturatedDifference(int a, int b)
{
    // Widening one operand first makes the subtraction itself run in 64 bits.
    const int64_t d = static_cast<int64_t>(a) - b;
    return static_cast<int>(std::clamp<int64_t>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

CWBObject::CWBObject() = default;

CWBObject::CWBObject(uint32_t objectId, int anchorX, int anchorY, int layerId)
    : m_anchor(anchorX, anchorY)
    , m_layerId(layerId)
    , m_objectId(objectId)
{
}

// The size given here is kept as the initial size, which ResetTransform goes back to and
// IsTransformed compares with.
CWBObject::CWBObject(uint32_t objectId, int anchorX, int anchorY, int left, int top, int right, int bottom, int layerId)
    : m_rect(left, top, right, bottom)
    , m_anchor(anchorX, anchorY)
    , m_initialSize(SaturatedDifference(right, left), SaturatedDifference(bottom, top))
    , m_layerId(layerId)
    , m_objectId(objectId)
{
}

// The endpoint values and the selection index are not carried over either; they start at 0.
CWBObject::CWBObject(uint32_t newObjectId, const CWBObject& source)
    : CObject(source)
    , m_rect(source.m_rect)
    , m_crop(source.m_crop)
    , m_anchor(source.m_anchor)
    , m_angle(source.m_angle)
    , m_initialSize(source.m_initialSize)
    , m_layerId(source.m_layerId)
    , m_groupId(source.m_groupId)
    , m_objectId(newObjectId)
    , m_mirrored(source.m_mirrored)
{
}

// Storing writes the full layout, while loading takes the fields in the same order and leaves out
// those that a version lacks, giving most of them a default. A change in the order of either half
// must be made in the other, or every later field is read from the wrong bytes. The hyperlink,
// endpoint values and time stamp are not written by this method.
void CWBObject::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The crop is written as four edges, not as a position and a size: x 0.25 with width 0.5
        // is stored as 2500 and 7500, and loading gets the width back as (7500 - 2500) / 10000.
        const float right = m_crop.x + m_crop.width;
        const float bottom = m_crop.y + m_crop.height;
        ar << m_objectId << m_anchor.x << m_anchor.y << m_rect.left << m_rect.top << m_rect.right << m_rect.bottom
           << m_angle << m_initialSize.cx << m_initialSize.cy << m_layerId << m_groupId
           << static_cast<BYTE>(m_mirrored ? 1 : 0) << static_cast<BYTE>(m_locked ? 1 : 0)
           << static_cast<WORD>(RoundToInt(m_crop.x * static_cast<float>(kObjectCropScale)))
           << static_cast<WORD>(RoundToInt(m_crop.y * static_cast<float>(kObjectCropScale)))
           << static_cast<WORD>(RoundToInt(right * static_cast<float>(kObjectCropScale)))
           << static_cast<WORD>(RoundToInt(bottom * static_cast<float>(kObjectCropScale)));
        return;
    }

    // The version comes from outside the archive, so it must already be right for the data when
    // the first object is read.
    const int version = DocumentLoadVersion;
    ar >> m_objectId >> m_anchor.x >> m_anchor.y >> m_rect.left >> m_rect.top >> m_rect.right >> m_rect.bottom;
    // Records below 770 hold neither angle nor initial size, and m_initialSize keeps the value it
    // had. Where that is 0 by 0, ResetTransform and IsTransformed leave the size out of account.
    if (version < 770) {
        m_angle = 0;
    } else {
        int32_t angle;
        ar >> angle >> m_initialSize.cx >> m_initialSize.cy;
        m_angle = NormalizeAngle(angle);
    }
    if (version < 771) {
        m_layerId = 0;
    } else {
        uint32_t layer;
        ar >> layer;
        // Only the low 16 bits count as the layer: a stored 0x10002 loads as layer 2.
        m_layerId = static_cast<int32_t>(layer & 0xFFFF);
    }
    if (version < 773)
        m_groupId = 0;
    else
        ar >> m_groupId;
    // The early return matters: these records end here, and reading on would consume bytes of
    // whatever follows.
    if (version < 780) {
        m_mirrored = false;
        m_locked = false;
        m_crop = { 0, 0, 1, 1 };
        return;
    }
    BYTE mirrored, locked;
    // A WORD cannot be negative, so the check below needs only the upper limit and the order of
    // the edges.
    WORD left, top, right, bottom;
    ar >> mirrored >> locked >> left >> top >> right >> bottom;
    m_mirrored = mirrored != 0;
    m_locked = locked != 0;
    // Values out of range or out of order are not an error: the object simply has no crop.
    if (left <= kObjectCropScale && right <= kObjectCropScale && right > left && top <= kObjectCropScale
        && bottom <= kObjectCropScale && bottom > top) {
        const float scale = static_cast<float>(kObjectCropScale);
        m_crop = { left / scale, top / scale, (right - left) / scale, (bottom - top) / scale };
    } else {
        m_crop = { 0, 0, 1, 1 };
    }
}

bool CWBObject::IsStorable(int) const { return true; }

bool CWBObject::IsExcludedFromMasterPage() const { return false; }

// Mirrors the turned outline about a vertical line (horizontal set, axis is an x) or a horizontal
// one (axis is a y), then finds the upright box, pivot and angle that describe the result. The
// picture's own reversal is carried by m_mirrored, so two equal flips cancel out.
bool CWBObject::Flip(bool horizontal, float axis, bool, const RECT&)
{
    m_mirrored = !m_mirrored;

    const double theta = GetAngleRadians();
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const CPoint origin = m_rect.TopLeft();
    // Turns a box corner about the top-left corner, the pivot of every rotated outline.
    auto turn = [&](long px, long py) {
        const double dx = static_cast<double>(px) - origin.x;
        const double dy = static_cast<double>(py) - origin.y;
        return CPoint(RoundToInt(origin.x + dx * c - dy * s), RoundToInt(origin.y + dx * s + dy * c));
    };
    CPoint corners[4] = { origin, turn(m_rect.right, m_rect.top), turn(m_rect.right, m_rect.bottom),
        turn(m_rect.left, m_rect.bottom) };
    for (CPoint& p : corners) {
        if (horizontal)
            p.x = RoundToInt(2.0f * axis - static_cast<float>(p.x));
        else
            p.y = RoundToInt(2.0f * axis - static_cast<float>(p.y));
    }

    // The mirrored top-right corner is the new top-left; the size stays.
    const CRect old = m_rect;
    // Mirroring reverses the order of the corners around the outline, so the old top-right takes
    // over as pivot. For an upright box from 0 to 100 flipped about x = 200, the corner at 100
    // goes to 300 and the box then spans 300 to 400.
    const CPoint topLeft = corners[1];
    m_rect.OffsetRect(topLeft.x - old.left, topLeft.y - old.top);
    m_anchor = topLeft;

    // The endpoint values move to the edges of the new box, and each axis keeps its direction,
    // because the mirroring is already expressed by the flag and the angle. The directions must be
    // read before the values are overwritten; equal values count as falling, so m_x1 then gets the
    // right edge.
    const bool xRising = m_x1 < m_x2;
    const bool yRising = m_y1 < m_y2;
    m_x1 = xRising ? m_rect.left : m_rect.right;
    m_x2 = xRising ? m_rect.right : m_rect.left;
    m_y1 = yRising ? m_rect.top : m_rect.bottom;
    m_y2 = yRising ? m_rect.bottom : m_rect.top;

    // A flip about a horizontal line needs the half turn because the pivot is now at the lower
    // side. A box 0,0 to 100,50 flipped about y = 100 gets its top-left at 100,200; turned by
    // 18000 about that point, it covers y 150 to 200, the mirror image of 0 to 50.
    m_angle = horizontal ? -m_angle : 18000 - m_angle;
    return true;
}

// The base accepts endpoint, crop and transparent colour edits without changing anything; true
// here means only that the edit was not refused.
bool CWBObject::SetEndpoints(const SWBPoint&, const SWBPoint&, bool, const RECT&, const SWBObjectProps*)
{
    return true;
}

bool CWBObject::CropBy(int, int, float, float, float, float, bool, const RECT&, const SWBObjectProps*) { return true; }

bool CWBObject::SetCrop(float, float, float, float, bool, const RECT&, const SWBObjectProps*) { return true; }

bool CWBObject::SetTransparentColorAt(POINT, bool) { return true; }

int32_t CWBObject::GetOpacity() const { return -1; }

void CWBObject::SetOpacity(int32_t) { }

// With a snapshot, each call of an edit starts from the same state, so its amounts are totals
// since the snapshot and rounding does not add up from call to call. Without one, each call builds
// on the last. A null angle means the caller does not need it.
void CWBObject::StartState(const SWBObjectProps* startProps, CRect& rect, CPoint& anchor, int32_t* angle) const
{
    rect = startProps ? startProps->rect : m_rect;
    anchor = startProps ? startProps->anchor : m_anchor;
    if (angle)
        *angle = startProps ? startProps->angle : m_angle;
}

// The offset shifts the whole box and the anchor; the size changes then move only the right and
// bottom edges. A box from 0 to 100 with offset 5 and width change -10 ends at 5 to 95, so it
// shrinks about its centre.
bool CWBObject::Resize(const SWBPoint& offset, int, int, float widthChange, float heightChange, bool testOnly,
    const RECT& bounds, const SWBObjectProps* startProps, const SWBPoint&)
{
    CRect rect;
    CPoint anchor;
    StartState(startProps, rect, anchor, nullptr);
    // The float parts decide whether there is a move and the integer parts say how far, so callers
    // must fill in both consistently.
    if (offset.fx != 0 || offset.fy != 0) {
        rect.OffsetRect(offset.x, offset.y);
        anchor.Offset(offset.x, offset.y);
    }
    const bool sizeChanged = widthChange != 0 || heightChange != 0;
    if (sizeChanged) {
        // An edge close to the end of the int range could overflow when the change is added, so
        // the sum is made in 64 bits and clamped.
        rect.right = ClampToInt(static_cast<long long>(rect.right) + RoundToInt(widthChange));
        rect.bottom = ClampToInt(static_cast<long long>(rect.bottom) + RoundToInt(heightChange));
    }
    // Bounds and minimum size are looked at only in a test call. A real call stores the result
    // unconditionally, so a caller that wants the limits kept has to test first.
    if (!testOnly) {
        m_rect = rect;
        m_anchor = anchor;
        SendGeometryChanged();
        return true;
    }
    if (!IsText() && !IsCentreInside(rect, m_angle, bounds))
        return false;
    // Checked only when the size changes, so that an object already below the minimum can still be
    // moved.
    if (sizeChanged && !HasMinimumSize(rect))
        return false;
    return true;
}

// Unlike Resize, Scale and Rotate, this sends no geometry event and has no test mode.
void CWBObject::Offset(int dx, int dy, const SWBObjectProps* startProps)
{
    CRect rect;
    CPoint anchor;
    StartState(startProps, rect, anchor, nullptr);
    rect.OffsetRect(dx, dy);
    anchor.Offset(dx, dy);
    m_rect = rect;
    m_anchor = anchor;
}

// Scaling the corners of the upright box is enough for a turned object too: the pivot lands at its
// scaled place, both sides grow by the factor and the angle stays. About centre 100 with factor 2,
// a box from 110 to 120 becomes 120 to 140.
bool CWBObject::Scale(const SWBPoint& centre, double factor, bool testOnly, bool allowSmall, const RECT& bounds,
    const SWBObjectProps* startProps)
{
    CRect rect;
    CPoint anchor;
    StartState(startProps, rect, anchor, nullptr);
    const double cx = centre.fx;
    const double cy = centre.fy;
    auto scalePointAbout = [&](LONG& x, LONG& y) {
        x = RoundToInt((x - cx) * factor + cx);
        y = RoundToInt((y - cy) * factor + cy);
    };
    scalePointAbout(anchor.x, anchor.y);
    scalePointAbout(rect.left, rect.top);
    scalePointAbout(rect.right, rect.bottom);
    if (!testOnly) {
        m_rect = rect;
        m_anchor = anchor;
        SendGeometryChanged();
        return true;
    }
    if (!IsText() && !IsCentreInside(rect, m_angle, bounds))
        return false;
    if (!allowSmall && !HasMinimumSize(rect))
        return false;
    return true;
}

// A turn about any centre equals carrying the top-left corner around that centre and adding the
// change to the angle, because the outline already turns about that corner. With centre 0,0 and a
// change of 9000, a top-left at 100,0 moves to 0,100 and the box keeps its size.
bool CWBObject::Rotate(
    const SWBPoint& centre, int angleChange, bool testOnly, const RECT& bounds, const SWBObjectProps* startProps)
{
    CRect rect;
    CPoint anchor;
    int32_t angle;
    StartState(startProps, rect, anchor, &angle);
    if (angleChange != 0) {
        const double theta = angleChange / 18000.0 * std::numbers::pi;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        const double dx = rect.left - static_cast<double>(centre.fx);
        const double dy = rect.top - static_cast<double>(centre.fy);
        rect.OffsetRect(
            RoundToInt(c * dx - s * dy + centre.fx - rect.left), RoundToInt(c * dy + s * dx + centre.fy - rect.top));
        angle = NormalizeWide(static_cast<long long>(angle) + angleChange);
        // Rotations that end within 4 hundredths of a degree of upright snap to it.
        if (std::abs(angle) <= 4)
            angle = 0;
        // After a turn the anchor is the top-left corner, whatever distance lay between them
        // before.
        anchor = rect.TopLeft();
    }
    if (!testOnly) {
        m_rect = rect;
        m_anchor = anchor;
        m_angle = angle;
        SendGeometryChanged();
        return true;
    }
    return IsText() || IsCentreInside(rect, angle, bounds);
}

// The turn is undone first, about the centre of the outline, because the size step then works on
// an upright box. Steps that the object's edit capabilities do not allow are left out.
void CWBObject::ResetTransform(const SWBObjectProps* startProps)
{
    const uint32_t caps = GetEditCapabilities();
    const CRect noBounds;
    if (m_angle != 0 && (caps & kEditRotate)) {
        const auto corners = GetRotatedCorners();
        // Corners 0 and 2 are opposite, so their mean is the centre of the outline, which stays
        // where it is.
        const float cx = (static_cast<float>(corners[0].x) + static_cast<float>(corners[2].x)) / 2;
        const float cy = (static_cast<float>(corners[0].y) + static_cast<float>(corners[2].y)) / 2;
        Rotate(SWBPoint { RoundToInt(cx), RoundToInt(cy), cx, cy }, -m_angle, false, noBounds, startProps);
    }
    m_mirrored = false;
    const CSize size = m_rect.Size();
    if (size != m_initialSize && m_initialSize != CSize(0, 0) && (caps & (kEditResizeWidth | kEditResizeHeight))) {
        // Moving by half the surplus while taking all of it off the far edges keeps the centre: 0
        // to 120 with an initial width of 100 gives a surplus of 20 and ends at 10 to 110.
        const int dw = size.cx - m_initialSize.cx;
        const int dh = size.cy - m_initialSize.cy;
        const SWBPoint offset { dw / 2, dh / 2, static_cast<float>(dw) / 2, static_cast<float>(dh) / 2 };
        Resize(offset, -dw, -dh, static_cast<float>(-dw), static_cast<float>(-dh), false, noBounds, startProps,
            SWBPoint { 1, 1, 1, 1 });
    }
    // SetCrop is virtual and does nothing in this class, so the crop goes back to full only where
    // a derived class overrides it.
    if (!(m_crop == SWBRectF { 0, 0, 1, 1 }))
        SetCrop(0, 0, 1, 1, false, noBounds, nullptr);
}

// A mirror flag counts for any object, but an angle or a size only where the object can be rotated
// or resized.
bool CWBObject::IsTransformed() const
{
    const uint32_t caps = GetEditCapabilities();
    if (m_angle != 0 && (caps & kEditRotate))
        return true;
    if (m_mirrored)
        return true;
    return (caps & (kEditResizeWidth | kEditResizeHeight)) && m_initialSize != CSize(0, 0)
        && m_rect.Size() != m_initialSize;
}

// A field that was not received leaves its flag as it is.
bool CWBObject::ApplyReceivedProps(const SWBReceivedProps& props)
{
    if (props.mirrored)
        m_mirrored = *props.mirrored;
    if (props.locked)
        m_locked = *props.locked;
    return true;
}

void CWBObject::DrawSelectionFrame(CDC* dc)
{
    if (!dc)
        return;
    const CRect box = GetBoundingRect();
    const int oldMode = dc->SetROP2(R2_COPYPEN);
    CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&dotted);
    // Polyline does not close the figure, so the first corner is repeated as the fifth point.
    const POINT frame[5] = { { box.left, box.top }, { box.right, box.top }, { box.right, box.bottom },
        { box.left, box.bottom }, { box.left, box.top } };
    dc->Polyline(frame, 5);
    // The old pen must go back before the dotted one is destroyed at the end of the method: GDI
    // cannot delete a pen that is still selected into a context.
    dc->SelectObject(oldPen);
    dc->SetROP2(oldMode);
}

void CWBObject::Draw(CWBDC*, CWBArray*, bool, int, int, bool, bool, bool, double) { }

int32_t CWBObject::GetType() const { return kTypeBase; }

bool CWBObject::IsErasing() const { return false; }

uint32_t CWBObject::GetEditCapabilities() const { return 0; }

void CWBObject::GetFrameMargins(CRect& logicalMargins, CRect& deviceMargins) const
{
    logicalMargins.SetRectEmpty();
    deviceMargins.SetRectEmpty();
}

void CWBObject::DrawOverlay(Gdiplus::Graphics*, int, int, int, int) { }

// Lends the context a GDI+ surface for one call, so a derived class needs to override only
// DrawOverlay.
void CWBObject::DrawOverlayOnDC(CDC* dc, int x, int y, int width, int height)
{
    if (!dc)
        return;
    Gdiplus::Graphics graphics(dc);
    DrawOverlay(&graphics, x, y, width, height);
}

// Null tells the caller that there is no copy; a class whose objects can be copied must override
// this.
CWBObject* CWBObject::Clone(uint32_t) const { return nullptr; }

// Tests the filled outline, so an interior point hits as well. If the region cannot be made,
// nothing is hit.
bool CWBObject::HitTest(POINT point, float) const
{
    CRgn region;
    return GetRegion(region) && region.PtInRegion(point.x, point.y);
}

bool CWBObject::OnObjectEvent(const SWBObjectEvent&) { return false; }

SWBRectF CWBObject::GetBoundsF() const
{
    return { static_cast<float>(m_rect.left), static_cast<float>(m_rect.top),
        static_cast<float>(m_rect.right - m_rect.left), static_cast<float>(m_rect.bottom - m_rect.top) };
}

CRect CWBObject::GetDrawnExtent() const { return GetBoundingRect(); }

CRect CWBObject::Grown(const RECT& rect, int64_t margin)
{
    const auto saturate = [](int64_t value) {
        return static_cast<LONG>(
            std::clamp<int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
    };
    return CRect(saturate(int64_t(rect.left) - margin), saturate(int64_t(rect.top) - margin),
        saturate(int64_t(rect.right) + margin), saturate(int64_t(rect.bottom) + margin));
}

void CWBObject::InflateForSelection(CRect& rect) const
{
    constexpr int64_t kMargin = 20;
    rect = Grown(rect, kMargin);
}

bool CWBObject::HitTestHyperlinkMark(POINT point, CWBDC* dc) const
{
    if (m_hyperlink.IsEmpty() || !dc || dc->IsVectorOutput())
        return false;
    // The context draws the icon, so it alone knows where the icon lies at its zoom.
    return dc->HitTestCornerIcon(point, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, m_angle);
}

CString CWBObject::GetHyperlink() const { return m_hyperlink; }

bool IsFileUrl(const CString& link)
{
    std::u16string text(link.view());
    // Folds only A to Z, so the result does not depend on the locale.
    std::transform(text.begin(), text.end(), text.begin(),
        [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; });
    const size_t start = text.find_first_not_of(u" \t\r\n");
    return (start != std::u16string::npos && text.compare(start, 5, u"file:") == 0)
        || text.find(u"file:///") != std::u16string::npos;
}

// A null link clears the hyperlink.
bool CWBObject::SetHyperlink(const char16_t* link)
{
    // Links are short; a longer text (from a file or a peer) is cut to the bound.
    const std::u16string_view text(link ? link : u"");
    m_hyperlink = CString(text.substr(0, std::min(text.size(), kMaxHyperlinkLength)));
    return true;
}

int32_t CWBObject::GetAnchorX() const { return m_anchor.x; }

int32_t CWBObject::GetAnchorY() const { return m_anchor.y; }

void CWBObject::SetStartPoint(int32_t, int32_t) { }

CPoint CWBObject::GetStartPoint() const { return {}; }

void CWBObject::SetEndPoint(int32_t, int32_t) { }

CPoint CWBObject::GetEndPoint() const { return {}; }

void CWBObject::GetRotatedEndpoints(POINT, CPoint&, CPoint&) const { }

// Indexes 0 to 2 give left, middle and right, 3 to 5 top, middle and bottom of the turned
// outline's bounds. Since -1 can also be a real coordinate, callers cannot detect a bad index by
// it. The middles are summed in 64 bits because two large edges would overflow an int.
int CWBObject::GetAlignCoordinate(int index) const
{
    const CRect r = GetBoundingRect();
    switch (index) {
    case 0:
        return r.left;
    case 1:
        return static_cast<int>((static_cast<long long>(r.left) + r.right) / 2);
    case 2:
        return r.right;
    case 3:
        return r.top;
    case 4:
        return static_cast<int>((static_cast<long long>(r.top) + r.bottom) / 2);
    case 5:
        return r.bottom;
    default:
        return -1;
    }
}

// The caller owns the result. The smart pointer frees it if the virtual FillProps throws. A class
// with a props type of its own must override this method, since the base type is allocated here.
SWBObjectProps* CWBObject::CreateProps() const
{
    auto props = std::make_unique<SWBObjectProps>();
    FillProps(*props);
    return props.release();
}

// A snapshot of another object type is refused before anything changes. Id, layer, group and
// initial size are not part of it and stay as they are.
bool CWBObject::ApplyProps(const SWBObjectProps& props)
{
    if (props.type != GetType())
        return false;
    m_rect = props.rect;
    m_anchor = props.anchor;
    m_angle = props.angle;
    m_hyperlink = props.hyperlink;
    m_x1 = props.x1;
    m_y1 = props.y1;
    m_x2 = props.x2;
    m_y2 = props.y2;
    m_mirrored = props.mirrored != 0;
    m_locked = props.locked != 0;
    m_crop = props.crop;
    SendGeometryChanged();
    return true;
}

void CWBObject::UpdateBounds() { }

bool CWBObject::IsLine() const { return false; }

bool CWBObject::IsStroke() const { return false; }

bool CWBObject::IsBitmap() const { return false; }

bool CWBObject::IsFlash() const { return false; }

bool CWBObject::HasPicture() const { return false; }

// An override that returns true frees the object from the centre test in Resize, Scale and Rotate.
bool CWBObject::IsText() const { return false; }

int32_t CWBObject::GetArrowSize() const { return 0; }

void CWBObject::OnTransformApplied(CWnd*, CDC*) { }

// The counterpart of ApplyProps: a field added to one must be added to the other, or restoring a
// snapshot loses it.
void CWBObject::FillProps(SWBObjectProps& props) const
{
    props.type = GetType();
    props.rect = m_rect;
    props.anchor = m_anchor;
    props.angle = m_angle;
    props.hyperlink = m_hyperlink;
    props.x1 = m_x1;
    props.y1 = m_y1;
    props.x2 = m_x2;
    props.y2 = m_y2;
    props.mirrored = m_mirrored ? 1 : 0;
    props.locked = m_locked ? 1 : 0;
    props.crop = m_crop;
}

// Stores the three values as given, with no range check, angle reduction or geometry event.
void CWBObject::SetPlacement(POINT anchor, const RECT& rect, int32_t angle)
{
    m_anchor = anchor;
    m_rect = rect;
    m_angle = angle;
}

double CWBObject::GetAngleRadians() const { return m_angle * std::numbers::pi / 18000; }

std::array<CPoint, 4> CWBObject::RotatedCorners(const RECT& r, int32_t angle)
{
    const CRect rect(r);
    // Covers boxes with reversed edges as well as those of zero width or height.
    if (rect.IsRectEmpty())
        return {};
    const float theta = static_cast<float>(angle) * kPiF / 18000.0f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    // A box from a file or a peer may span the whole coordinate range: its size is taken in
    // 64 bits, and the corners saturate where they leave the int range.
    const float w = static_cast<float>(static_cast<int64_t>(rect.right) - rect.left + 1);
    const float h = static_cast<float>(static_cast<int64_t>(rect.bottom) - rect.top + 1);
    const float left = static_cast<float>(rect.left);
    const float top = static_cast<float>(rect.top);
    const float right = static_cast<float>(rect.right);
    const float bottom = static_cast<float>(rect.bottom);
    // Sides count both edge units, hence the + 1 above, and the form with c - 1 gives back the
    // exact box corners at angle 0. At 9000 a box 0,0 to 99,49 has w 100 and h 50, and its corners
    // become 0,0, then -1,100, then -51,99 and -50,-1.
    return {
        CPoint(rect.left, rect.top),
        CPoint(TruncateToInt(right + (c - 1) * w), TruncateToInt(top + s * w)),
        CPoint(TruncateToInt(right + (c - 1) * w - s * h), TruncateToInt(bottom + s * w + (c - 1) * h)),
        CPoint(TruncateToInt(left - s * h), TruncateToInt(bottom + (c - 1) * h)),
    };
}

std::array<CPoint, 4> CWBObject::GetRotatedCorners() const { return RotatedCorners(m_rect, m_angle); }

bool CWBObject::GetRegion(CRgn& region) const
{
    if (m_angle == 0)
        return region.CreateRectRgnIndirect(&m_rect);
    const auto corners = GetRotatedCorners();
    return region.CreatePolygonRgn(corners.data(), static_cast<int>(corners.size()), ALTERNATE);
}

// An upright box is returned as stored, while a turned one gets the box of its region or, when
// large, of its corners. A region that cannot be made gives an empty rectangle.
CRect CWBObject::GetBoundingRect() const
{
    if (m_angle == 0)
        return m_rect;
    // The region of a turned rectangle costs in proportion to its height: beyond a few
    // thousand units the corners' box (which differs by at most one unit) is taken instead.
    const auto corners = GetRotatedCorners();
    CRect hull(corners[0], corners[0]);
    for (const CPoint& p : corners) {
        hull.left = std::min(hull.left, p.x);
        hull.top = std::min(hull.top, p.y);
        hull.right = std::max(hull.right, p.x);
        hull.bottom = std::max(hull.bottom, p.y);
    }
    constexpr LONG kLargeExtent = 4096;
    // Saturated corners may lie at both ends of the int range, so the extents are taken in 64
    // bits.
    if (static_cast<int64_t>(hull.right) - hull.left > kLargeExtent
        || static_cast<int64_t>(hull.bottom) - hull.top > kLargeExtent)
        return hull;
    CRgn region;
    CRect box;
    if (!GetRegion(region) || region.GetRgnBox(&box) == 0)
        return CRect();
    return box;
}

std::array<CPoint, 4> CWBObject::GetFrameMarginOffsets(const CDC* dc) const
{
    CRect logical, device;
    GetFrameMargins(logical, device);
    if (!logical.IsRectNull())
        return { CPoint(logical.left, 0), CPoint(logical.right, 0), CPoint(0, logical.top), CPoint(0, logical.bottom) };
    if (device.IsRectNull())
        return {};
    // Margins are lengths: they convert by the mapping's scale, not its origins.
    auto toLogical = [dc](LONG x, LONG y) {
        SIZE s { x, y };
        // Without a context the device margins are returned unconverted.
        if (dc)
            dc->DPtoLP(&s);
        return CPoint(s.cx, s.cy);
    };
    return { toLogical(device.left, 0), toLogical(device.right, 0), toLogical(0, device.top),
        toLogical(0, device.bottom) };
}

int32_t CWBObject::NormalizeAngle(int32_t angle) { return NormalizeWide(angle); }

// Averages corners 0 and 2 of the RotatedCorners formula while they are still floats, and so also
// works for an empty box, for which that method returns zeros. PtInRect leaves out the right and
// bottom edges, so a centre lying exactly on them counts as outside.
bool CWBObject::IsCentreInside(const RECT& rect, int32_t angle, const RECT& bounds)
{
    const float theta = static_cast<float>(angle) * kPiF / 18000.0f;
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const float w = static_cast<float>(static_cast<long long>(rect.right) - rect.left + 1);
    const float h = static_cast<float>(static_cast<long long>(rect.bottom) - rect.top + 1);
    const float x = ((c - 1) * w + static_cast<float>(rect.left) + static_cast<float>(rect.right) - s * h) / 2;
    const float y = (s * w + static_cast<float>(rect.top) + static_cast<float>(rect.bottom) + (c - 1) * h) / 2;
    const CPoint centre(TruncateToInt(x), TruncateToInt(y));
    return CRect(bounds).PtInRect(centre);
}

// Both sides must be at least 10 and the diagonal at least 22: 10 by 10 fails (200 against 484),
// 10 by 20 passes (500). The squares are taken in double, since sides near 2^32 would overflow 64
// bits. Reversed edges give negative sides and fail.
bool CWBObject::HasMinimumSize(const RECT& rect)
{
    const long long w = static_cast<long long>(rect.right) - rect.left;
    const long long h = static_cast<long long>(rect.bottom) - rect.top;
    return w > 9 && h > 9 && static_cast<double>(w) * w + static_cast<double>(h) * h >= 22.0 * 22.0;
}

// The far edges are checked too, so x 0.5 with width 0.6 fails at 1.1. NaN fails every comparison
// and is rejected.
bool CWBObject::IsValidCropRect(const SWBRectF& crop)
{
    auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
    return unit(crop.x) && unit(crop.y) && unit(crop.x + crop.width) && unit(crop.y + crop.height) && crop.width > 0
        && crop.height > 0;
}

// Call it only after the new geometry is stored, since an OnObjectEvent override may read the
// members. The base ignores the event, and the return value is not used.
void CWBObject::SendGeometryChanged()
{
    SWBObjectEvent event;
    event.code = SWBObjectEvent::kGeometryChanged;
    OnObjectEvent(event);
}
