/*
 * Keeps one box for each loose selected object and one for each selected group, and turns mouse
 * drags and commands on them into page edits. Rebuild makes the boxes and gives every object the
 * index of its box, so it has to run after a selection change and before hit testing or dragging.
 * A drag goes through BeginTrack, Track and EndTrack: HitTest picks the handle,
 * ComputeTrackedBoxes reshapes the boxes from their start corners, and ApplyTransform passes the
 * difference to the document's PageEdits. Property snapshots, kept in selection order, let each
 * step be counted from the start of the drag. Undo groups opened along the way are closed in
 * EndTrack or at the end of a command.
 */
#include "capture/view/WB2SelectionManager.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/view/SelectionGeometry.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/Rgn.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <set>

using SelectionGeometry::MakePoint;
using SelectionGeometry::RoundHalfAway;

namespace {

// Without a device context the point comes back unchanged, so logical and device units are then
// taken as equal. ToLogical does the same in the other direction.
POINT SelectionToDevice(const CDC* dc, POINT point)
{
    if (dc)
        dc->LPtoDP(&point);
    return point;
}

POINT ToLogical(const CDC* dc, int x, int y)
{
    POINT point { x, y };
    if (dc)
        dc->DPtoLP(&point);
    return point;
}

// The reach is a square and includes its edge: with a reach of 4, a point 4 away in both x and y
// still counts as near.
bool Near(POINT a, int x, int y, int reach) { return std::abs(a.x - x) <= reach && std::abs(a.y - y) <= reach; }

double Dot(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }

// Adds in double and narrows to float once at the end, which keeps small offsets from being lost
// in the steps before.
SWBPoint Offset(const SWBPoint& from, double dx, double dy)
{
    return MakePoint(static_cast<float>(from.fx + dx), static_cast<float>(from.fy + dy));
}

SWBPoint Between(const SWBPoint& from, const SWBPoint& to, double t)
{
    return MakePoint(static_cast<float>(from.fx + (static_cast<double>(to.fx) - from.fx) * t),
        static_cast<float>(from.fy + (static_cast<double>(to.fy) - from.fy) * t));
}

double Distance(const SWBPoint& a, const SWBPoint& b) { return SelectionGeometry::SWBPointDistance(a, b); }

// Moves the corners of an object's box onto the object's own rectangle (sign 1) or back onto
// its margins (sign -1), along the object's turned axes.
void ApplyMargins(std::array<SWBPoint, 4>& corners, const CWBObject* object, const CDC* dc, double sign)
{
    // Each entry is an offset of which one part is used: x for the left and right margins, y for
    // the top and bottom ones.
    const auto offsets = object->GetFrameMarginOffsets(dc);
    const double left = offsets[0].x, right = offsets[1].x, top = offsets[2].y, bottom = offsets[3].y;
    if (left == 0 && right == 0 && top == 0 && bottom == 0)
        return;
    const double a = object->GetAngleRadians();
    const double ux = std::cos(a), uy = std::sin(a); // along the width
    const double vx = -std::sin(a), vy = std::cos(a); // along the height
    // Rows follow the corner order used throughout: top left, top right, bottom right, bottom
    // left. The signs make positive margins point inwards when sign is 1.
    const double along[4][2] = { { left, top }, { -right, top }, { -right, -bottom }, { left, -bottom } };
    for (int i = 0; i < 4; ++i) {
        // At angle 0, with left 5 and top 3, a top left corner at (10, 10) goes to (15, 13), and
        // sign -1 takes it back. At a quarter turn the same margins shift it by (-3, 5), since the
        // width axis then points down.
        const double du = along[i][0] * sign, dv = along[i][1] * sign;
        corners[i] = Offset(corners[i], du * ux + dv * vx, du * uy + dv * vy);
    }
}

// The test is a plain function pointer, so callers can pass only lambdas that capture nothing. A
// null page or an empty selection gives false, which AllFlash turns into true.
bool AnySelected(const CPage* page, bool (*test)(const CWBObject*))
{
    if (!page)
        return false;
    return std::any_of(page->GetSelection().begin(), page->GetSelection().end(), test);
}

} // namespace

CWB2SelectionManager::CWB2SelectionManager() = default;
CWB2SelectionManager::~CWB2SelectionManager() = default;

// An index out of range gives null instead of failing, so callers can pass an object's stored
// index or m_hitIndex without checking it first, but must check the result.
const CWB2SelectionBox* CWB2SelectionManager::GetBox(int index) const
{
    return index >= 0 && index < GetBoxCount() ? m_boxes[static_cast<size_t>(index)].get() : nullptr;
}

CWB2SelectionBox* CWB2SelectionManager::GetBox(int index)
{
    return index >= 0 && index < GetBoxCount() ? m_boxes[static_cast<size_t>(index)].get() : nullptr;
}

// A device context made here belongs to holder, so holder has to live as long as the returned
// pointer is used. The result can still be null when none was given and there is no provider, or
// when the provider yields none.
const CDC* CWB2SelectionManager::Borrow(const CDC* dc, std::unique_ptr<CDC>& holder) const
{
    if (dc || !m_dcProvider)
        return dc;
    holder = m_dcProvider();
    return holder.get();
}

// --- boxes

int CWB2SelectionManager::Rebuild(CPage* page, const CDC* givenDc)
{
    // Reset before the early returns: with an empty selection or no device context the old boxes
    // are still held, and this value is what makes HitTest and InvalidateBoxes ignore them.
    m_kind = kKindNone;
    if (!page || page->GetSelection().empty())
        return 0;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    if (!dc)
        return 0;
    DeleteBoxes();
    m_hitIndex = 0;
    const std::vector<CWBObject*>& selection = page->GetSelection();
    if (selection.size() == 1) {
        m_kind = kKindSingle;
        m_boxes.push_back(std::make_unique<CWB2SelectionBox>(CWB2SelectionBox::ForObject(selection[0], 0, true, dc)));
        // ApplyTransform and ApplyObjectCommand find the box of an object through this index, so
        // it must match the position in m_boxes.
        selection[0]->SetSelectionIndex(0);
    } else {
        m_kind = kKindSeveral;
        // The set drops repeats and sorts, so group boxes come in rising order of group id. An id
        // of 0 means the object is in no group.
        std::set<int32_t> groups;
        for (const CWBObject* object : selection)
            if (const int32_t group = page->GetTopGroupOf(object))
                groups.insert(group);
        // Worked out over the whole selection and passed to every box, so one object that can't be
        // rotated counts against the others too.
        const bool allRotate = std::all_of(selection.begin(), selection.end(),
            [](const CWBObject* o) { return (o->GetEditCapabilities() & CWBObject::kEditRotate) != 0; });
        bool looseBox = false;
        for (size_t i = 0; i < selection.size(); ++i) {
            CWBObject* object = selection[i];
            // Loose objects get their boxes first, then the groups. With A loose, B and C in group
            // 7 and D loose, A has box 0, D has box 1, and B and C share box 2.
            if (page->GetTopGroupOf(object) != 0)
                continue;
            const int position = GetBoxCount();
            m_boxes.push_back(std::make_unique<CWB2SelectionBox>(
                CWB2SelectionBox::ForObject(object, static_cast<int>(i), allRotate, dc)));
            object->SetSelectionIndex(position);
            looseBox = true;
        }
        for (const int32_t group : groups) {
            std::vector<CWBObject*> members;
            const int position = GetBoxCount();
            // The search through members keeps an object that is listed twice in the selection
            // from entering the group box twice.
            for (CWBObject* object : selection)
                if (page->GetTopGroupOf(object) == group
                    && std::find(members.begin(), members.end(), object) == members.end()) {
                    members.push_back(object);
                    object->SetSelectionIndex(position);
                }
            if (!members.empty())
                m_boxes.push_back(
                    std::make_unique<CWB2SelectionBox>(CWB2SelectionBox::ForGroup(members, position, allRotate, dc)));
        }
        // A selection made up of exactly one group counts as a kind of its own, because HitTestBox
        // withholds the corner and side handles from kKindSeveral.
        if (!looseBox && GetBoxCount() == 1)
            m_kind = kKindOneGroup;
    }
    CollectSelectedProps(page);
    for (auto& box : m_boxes)
        box->ComputeHandlePoints();

    // The active layer follows the selection.
    int candidate = INT_MIN;
    // The candidate moves on to a differing layer while the present candidate is a layer of the
    // page. With layers 1, 2 and 1, all found, it goes 1, 2, 1, so the last object decides.
    // INT_MIN marks that no object has been looked at yet.
    for (const CWBObject* object : selection) {
        if (candidate == INT_MIN)
            candidate = object->GetLayerId();
        else if (object->GetLayerId() != candidate && page->GetLayers().FindLayer(candidate))
            candidate = object->GetLayerId();
    }
    // The page is told only when the layer really changes and exists on it.
    if (candidate != INT_MIN && candidate != page->GetActiveLayerId() && page->GetLayers().FindLayer(candidate))
        page->SetActiveLayerId(candidate);
    return GetBoxCount();
}

int CWB2SelectionManager::CollectSelectedProps(CPage* page)
{
    if (!page || page->GetSelection().empty())
        return 0;
    // Entry i belongs to selection entry i, and SnapshotOf relies on that. A null page or an empty
    // selection returns before this point and leaves the earlier snapshots in place.
    m_snapshots.clear();
    for (const CWBObject* object : page->GetSelection())
        m_snapshots.emplace_back(object->CreateProps());
    return static_cast<int>(m_snapshots.size());
}

// Looks the object up by its place in the selection, so the selection must not have been changed
// or reordered since CollectSelectedProps ran. Gives null for an object that isn't selected or has
// no entry. The page must not be null.
SWBObjectProps* CWB2SelectionManager::SnapshotOf(const CPage* page, const CWBObject* object) const
{
    const auto& selection = page->GetSelection();
    const auto it = std::find(selection.begin(), selection.end(), object);
    const size_t index = static_cast<size_t>(it - selection.begin());
    return it != selection.end() && index < m_snapshots.size() ? m_snapshots[index].get() : nullptr;
}

// Returns whether the mode changed. The timer callback is told only when the change crosses
// between the two picture modes and the rest: going from crop to transparent leaves the timer as
// it is. The callback runs while m_mode still holds the old mode.
bool CWB2SelectionManager::SetMode(int mode)
{
    if (mode == m_mode)
        return false;
    const auto pictureEdit = [](int m) { return m == kModeCrop || m == kModeTransparent; };
    if (m_timerSwitch) {
        if (pictureEdit(m_mode) && !pictureEdit(mode))
            m_timerSwitch(false);
        else if (!pictureEdit(m_mode) && pictureEdit(mode))
            m_timerSwitch(true);
    }
    m_mode = mode;
    return true;
}

// --- hit testing

int CWB2SelectionManager::HitTestBox(
    int index, int x, int y, const CDC* dc, const std::vector<CWBObject*>& selected) const
{
    // The index isn't checked here; HitTest passes only positions below GetBoxCount.
    const CWB2SelectionBox& box = *m_boxes[static_cast<size_t>(index)];
    // Points 0 to 3 are the corners, 4 to 7 the top, right, bottom and left sides, 8 and 9 the
    // line ends. They are compared in device units, so the reach on screen stays the same at any
    // zoom.
    POINT handles[10];
    for (int k = 0; k < 10; ++k)
        handles[k] = SelectionToDevice(dc, box.HandlePoint(k));
    const bool single = selected.size() == 1;
    const bool singleLine = single && selected[0]->IsLine();
    const bool singleStroke = single && selected[0]->IsStroke();
    // The order of the tests is the priority where handles overlap on a small box: corners, sides,
    // rotation, line ends, and the body last.
    if (m_kind != kKindSeveral) {
        for (int k = 0; k < 8; ++k) {
            // A single stroke gets no side handles even if its box has the capability.
            const bool offered = k < 4 ? box.HasCapability(CWB2SelectionBox::kCapCorners)
                                       : box.HasCapability(CWB2SelectionBox::kCapSides) && !singleStroke;
            if (offered && Near(handles[k], x, y, kHandleReach))
                return k;
        }
    }
    if (box.HasCapability(CWB2SelectionBox::kCapRotation) && Near(RotationHandlePoint(index, dc), x, y, kHandleReach))
        return kHandleRotate;
    if (m_kind != kKindSeveral && box.HasCapability(CWB2SelectionBox::kCapLineEnds)) {
        if (Near(handles[8], x, y, kLineEndReach))
            return kHandleLineStart;
        if (Near(handles[9], x, y, kLineEndReach))
            return kHandleLineEnd;
    }
    const POINT logical = ToLogical(dc, x, y);
    // A line is hit near its own course, not anywhere inside its box, so it is tested in logical
    // units with a tolerance of 5 and the outline below is skipped.
    if (singleLine)
        return selected[0]->HitTest(logical, 5.0f) ? kHandleMove : kHandleNone;
    POINT outline[4];
    for (int i = 0; i < 4; ++i)
        outline[i]
            = SelectionToDevice(dc, POINT { RoundHalfAway(box.m_corners[i].fx), RoundHalfAway(box.m_corners[i].fy) });
    // The outline is built from the four corners, not from an upright rectangle, so that a turned
    // box is hit only where it really lies. If the region can't be made, the point counts as a
    // miss.
    CRgn region;
    if (!region.CreatePolygonRgn(outline, 4, ALTERNATE) || !region.PtInRegion(x, y))
        return kHandleNone;
    for (const CWBObject* object : selected)
        if (object->IsFlash() && object->HitTest(logical, 0.0f))
            return kHandleNone; // the press belongs to the movie
    return kHandleMove;
}

// Returns the kind of handle under a client point and leaves the box it belongs to in m_hitIndex,
// which GetHandleCursor and ComputeTrackedBoxes read afterwards. The selected list has to be the
// one the boxes were built from.
int CWB2SelectionManager::HitTest(int x, int y, const CDC* givenDc, const std::vector<CWBObject*>& selected)
{
    if (m_kind == kKindNone)
        return kHandleNone;
    m_hitIndex = 0;
    if (m_boxes.empty())
        return kHandleNone;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    // A rotation handle stands outside its own box and may lie over another one. This first pass
    // lets it win over the body of a box that comes earlier in the list.
    if (GetBoxCount() > 1) {
        for (int i = 0; i < GetBoxCount(); ++i)
            if (!m_boxes[static_cast<size_t>(i)]->m_locked && HitTestBox(i, x, y, dc, selected) == kHandleRotate) {
                m_hitIndex = i;
                return kHandleRotate;
            }
    }
    for (int i = 0; i < GetBoxCount(); ++i) {
        const int kind = HitTestBox(i, x, y, dc, selected);
        if (kind < 0)
            continue;
        m_hitIndex = i;
        // A locked box still takes the hit, which keeps the press from reaching a box later in the
        // list.
        if (m_boxes[static_cast<size_t>(i)]->m_locked)
            return kHandleLocked;
        // Crop mode accepts corners and the body; for another handle, such as a side, the search
        // goes on with the next box.
        if (m_mode != kModeCrop || kind <= kHandleBottomLeft || kind == kHandleMove)
            return kind;
    }
    // A hit that crop mode passed over has already changed m_hitIndex, so it is set back to the
    // first box.
    m_hitIndex = 0;
    return kHandleNone;
}

// Picks the resize cursor that matches a handle on a turned box. The angle is in hundredths of a
// degree, as 9000 is a quarter turn elsewhere in this class.
int CWB2SelectionManager::HandleCursorForAngle(int kind, int angle)
{
    if (kind == kHandleRotate)
        return kCursorRotate;
    if (kind == kHandleMove)
        return kCursorMove;
    if (kind < 0 || kind > kHandleLineEnd)
        return 0;
    static constexpr int kBase[10] = { -45, 45, -45, 45, 90, 0, 90, 0, 0, 0 };
    // A cursor looks the same after half a turn, hence the remainder by 180; adding 360 first
    // lifts values such as -45 above zero. The top left handle at angle 0 gives 315 % 180 = 135,
    // the falling diagonal; at angle 9000 it gives 225 % 180 = 45, the rising one.
    const int r = (kBase[kind] - angle / 100 + 360) % 180;
    if (r >= 23 && r <= 67)
        return kCursorDiagonalRising;
    if (r >= 68 && r <= 112)
        return kCursorVertical;
    if (r >= 113 && r <= 157)
        return kCursorDiagonalFalling;
    // What is left is 0 to 22 and 158 to 179, the band around the horizontal.
    return kCursorHorizontal;
}

// Uses the box of the last HitTest, so that call has to come first. Without a box the angle is
// taken as 0.
int CWB2SelectionManager::GetHandleCursor(int kind) const
{
    const CWB2SelectionBox* box = GetBox(m_hitIndex);
    return HandleCursorForAngle(kind, box ? box->m_angle : 0);
}

// --- queries

bool CWB2SelectionManager::HasMultipleSelection(const CPage* page) { return page && page->GetSelection().size() > 1; }

bool CWB2SelectionManager::AnyLocked(const CPage* page)
{
    return AnySelected(page, [](const CWBObject* o) { return o->IsLocked(); });
}

bool CWB2SelectionManager::HasSeveralUnlocked(const CPage* page)
{
    if (!page)
        return false;
    return std::count_if(page->GetSelection().begin(), page->GetSelection().end(), [](const CWBObject* o) {
        return !o->IsLocked();
    }) > 1;
}

// Also true for a null page and for an empty selection, since no object then speaks against it.
// Callers that need at least one movie must check for that themselves.
bool CWB2SelectionManager::AllFlash(const CPage* page)
{
    return !AnySelected(page, [](const CWBObject* o) { return !o->IsFlash(); });
}

bool CWB2SelectionManager::AnyUnlocked(const CPage* page)
{
    return AnySelected(page, [](const CWBObject* o) { return !o->IsLocked(); });
}

// Both conditions must hold for the same object: a locked picture together with an unlocked text
// gives false.
bool CWB2SelectionManager::AnyUnlockedNonText(const CPage* page)
{
    return AnySelected(page, [](const CWBObject* o) { return !o->IsLocked() && !o->IsText(); });
}

bool CWB2SelectionManager::AnyLine(const CPage* page)
{
    return AnySelected(page, [](const CWBObject* o) { return o->IsLine(); });
}

int CWB2SelectionManager::MaxArrowSize(const CPage* page)
{
    int largest = 0;
    if (page)
        for (const CWBObject* object : page->GetSelection())
            largest = std::max(largest, static_cast<int>(object->GetArrowSize()));
    return largest;
}

// --- tracking

bool CWB2SelectionManager::BeginTrack(
    int flags, int x, int y, const CDC* givenDc, CWBDoc* doc, CPage* page, bool onSelection, bool growText)
{
    if (!page)
        return false;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    // Clears what an earlier gesture may have left behind, so that the drag threshold and the undo
    // group start afresh.
    m_dragged = false;
    m_undoGroupOpen = false;
    if (!growText) {
        if (onSelection) {
            // In transparent mode the press itself is the edit, and Track and EndTrack then leave
            // this mode alone. It opens no undo group of its own.
            if (page->GetSelection().size() == 1 && m_mode == kModeTransparent)
                ApplyTransform(flags, x, y, dc, doc, page, false, false, true, false, false);
        } else {
            // A press outside the current selection waits in pending mode until the pointer has
            // travelled far enough to count as a drag.
            SetMode(kModePending);
        }
    }
    // Growing text acts as a drag of the bottom right corner without a hit test, so the top left
    // corner stays in place.
    int kind = kHandleBottomRight;
    if (!growText)
        kind = m_mode == kModePending ? kHandleMove : HitTest(x, y, dc, page->GetSelection());
    if (kind < 0)
        return false;
    m_start = m_last = POINT { x, y };
    m_handleKind = kind;
    // Snapshots and start corners are frozen together. Later steps are counted from them and not
    // from the step before, so rounding doesn't build up and a pointer brought back to the start
    // restores the first shape.
    CollectSelectedProps(page);
    for (auto& box : m_boxes)
        box->SaveStart();
    // Start and current point are the same here, a move of zero, which fills the tracked corners
    // before the first Track call.
    ComputeTrackedBoxes(dc, page, x, y, x, y, kind, m_mode);
    return true;
}

// Arrowheads can stick out beyond the box of a line, so the margin grows with the largest arrow
// once a line is selected.
void CWB2SelectionManager::InvalidateDuringDrag(const CDC* dc, CPage* page) const
{
    InvalidateBoxes(dc, false, AnyLine(page) ? MaxArrowSize(page) : 0);
}

void CWB2SelectionManager::Track(int x, int y, const CDC* givenDc, CWBDoc* doc, CPage* page, bool growText)
{
    if (m_handleKind < 0 || m_mode == kModeTransparent || !page)
        return;
    // The larger of the two axis distances counts. Once m_dragged is set the threshold no longer
    // applies, so the pointer can come back close to the start without the drag stalling.
    if (m_mode == kModePending && !m_dragged
        && std::max(std::abs(x - m_start.x), std::abs(y - m_start.y)) < kDragThreshold)
        return;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    m_dragged = true;
    // The area is invalidated here at the old place, again with the new boxes before the edit, and
    // once more after it, so that neither the old nor the new position keeps stale pixels.
    InvalidateDuringDrag(dc, page);
    ComputeTrackedBoxes(dc, page, x, y, m_start.x, m_start.y, m_handleKind, m_mode);
    // A preview over the whole selection comes first. ApplyTransform stops at the first object
    // that refuses, and without this check the objects before it would already have been changed.
    if (ApplyTransform(0, x, y, dc, doc, page, true, false, true, growText, false)) {
        InvalidateDuringDrag(dc, page);
        // The first accepted step opens the undo group and the later ones join it. Text growth
        // opens none here.
        ApplyTransform(0, x, y, dc, doc, page, false, !m_undoGroupOpen && !growText, false, growText, false);
        InvalidateDuringDrag(dc, page);
        m_undoGroupOpen = m_undoGroupOpen || !growText;
        // m_last is the last accepted position, not the last pointer position; a refused step puts
        // the boxes back to it below.
        m_last = POINT { x, y };
    } else {
        ComputeTrackedBoxes(dc, page, m_last.x, m_last.y, m_start.x, m_start.y, m_handleKind, m_mode);
    }
}

void CWB2SelectionManager::EndTrack(int x, int y, const CDC* givenDc, CWBDoc* doc, CPage* page, bool droppedElsewhere)
{
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    // A device context is required here, while Track goes on without one.
    if (!dc || !page)
        return;
    InvalidateDuringDrag(dc, page);
    if (droppedElsewhere) {
        // The objects went to another target, so this page gets its start state back: a move of
        // zero from m_start restores the corners. ResetTracking clears the handle kind, so it is
        // set to a move again for the edit below.
        ResetTracking(dc, page);
        ComputeTrackedBoxes(dc, page, m_start.x, m_start.y, m_start.x, m_start.y, kHandleMove, m_mode);
        m_handleKind = kHandleMove;
        x = m_start.x;
        y = m_start.y;
    } else {
        if (m_handleKind < 0)
            return;
        // A press that never became a drag ends here without an edit or an undo step.
        if (m_mode == kModePending && !m_dragged
            && std::max(std::abs(x - m_start.x), std::abs(y - m_start.y)) < kDragThreshold) {
            m_handleKind = kHandleNone;
            return;
        }
    }
    if (m_mode != kModeTransparent) {
        // The final step joins the drag's undo group, opening it when no step did, so that the
        // whole gesture is one undo step.
        const bool open = !m_undoGroupOpen;
        // The boxes aren't recomputed from x and y: outside transparent mode ApplyTransform reads
        // the tracked corners, so the objects land where the last accepted step put them. Unlike
        // the real edits in Track, this one passes true for send.
        ApplyTransform(0, x, y, dc, doc, page, false, open, true, false, true);
        m_undoGroupOpen = true;
    }
    m_handleKind = kHandleNone;
    if (m_undoGroupOpen && doc)
        doc->PageEdits().EndUndoGroup();
    m_undoGroupOpen = false;
    page->FlushRedraw(false, false);
    if (!droppedElsewhere)
        InvalidateDuringDrag(dc, page);
}

// Repeats the last accepted step from the stored client points, which are converted with the
// device context in use now. Does nothing when no drag is under way.
void CWB2SelectionManager::RecomputeTrackedBoxes(const CDC* givenDc, CPage* page)
{
    if (m_handleKind < 0)
        return;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    ComputeTrackedBoxes(dc, page, m_last.x, m_last.y, m_start.x, m_start.y, m_handleKind, m_mode);
}

// Puts the boxes at the last accepted step and ends the drag. The objects, the snapshots and an
// open undo group are left alone. Without a device context the drag stays active.
void CWB2SelectionManager::ResetTracking(const CDC* givenDc, CPage* page)
{
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    if (m_handleKind < 0 || !dc)
        return;
    ComputeTrackedBoxes(dc, page, m_last.x, m_last.y, m_start.x, m_start.y, m_handleKind, m_mode);
    m_handleKind = kHandleNone;
}

// The box that was hit is the reference: it turns the pointer's move into one shared number, a
// scale, a distance or an angle, and the other boxes apply that number to their own corners.
// Returns false only if there is no such box; true doesn't mean that the step was accepted.
bool CWB2SelectionManager::ComputeTrackedBoxes(
    const CDC* dc, CPage* page, int x, int y, int startX, int startY, int kind, int mode)
{
    CWB2SelectionBox* reference = GetBox(m_hitIndex);
    if (!reference)
        return false;
    const POINT p0 = ToLogical(dc, startX, startY);
    const POINT p = ToLogical(dc, x, y);
    for (const bool store : { false, true }) {
        double shared = 0;
        // The reference box must come first because it fills shared for the others. If it refuses,
        // no other box is computed, and they all keep their earlier shape.
        if (!ComputeBox(*reference, store, page, dc, kind, mode, p0, p, true, shared))
            continue;
        for (auto& box : m_boxes)
            if (box.get() != reference)
                ComputeBox(*box, store, page, dc, kind, mode, p0, p, false, shared);
    }
    return true;
}

// Works out the new corners n from the start corners s for a pointer move from p0 to p, both
// logical. The reference box sets shared, the others read it. False means the box is locked, the
// kind can't be handled or the result is too small, and then nothing in the box has changed. The
// box is written only when store is true.
bool CWB2SelectionManager::ComputeBox(CWB2SelectionBox& box, bool store, CPage* page, const CDC* dc, int kind, int mode,
    POINT p0, POINT p, bool reference, double& shared) const
{
    if (box.m_locked || !page || page->GetSelection().empty())
        return false;
    const std::vector<CWBObject*>& selection = page->GetSelection();
    const CWBObject* single = selection.size() == 1 ? selection[0] : nullptr;
    const double dx = static_cast<double>(p.x) - p0.x;
    const double dy = static_cast<double>(p.y) - p0.y;
    std::array<SWBPoint, 4> s = box.m_cornersAtStart;
    // For a single object the margins are taken off first and put back near the end, so that the
    // drag sizes the object itself and the margins keep their width.
    if (single)
        ApplyMargins(s, single, dc, 1);
    std::array<SWBPoint, 4> n = s;
    SWBPoint lineStart = box.m_lineStart;
    SWBPoint lineEnd = box.m_lineEnd;
    int angle = box.m_angle;

    if (kind >= kHandleTopLeft && kind <= kHandleBottomLeft && mode != kModeCrop && mode != kModeTextEdit) {
        // Adding 2 modulo 4 gives the opposite corner: 0 pairs with 2, and 1 with 3.
        const int fixed = (kind + 2) % 4;
        const double ddx = static_cast<double>(s[kind].fx) - s[fixed].fx;
        const double ddy = static_cast<double>(s[kind].fy) - s[fixed].fy;
        if (reference) {
            const double length2 = ddx * ddx + ddy * ddy;
            // The move is projected onto the diagonal and taken as a fraction of it. With the
            // fixed corner at (0, 0), the dragged one at (100, 50) and a move of (20, 10), this is
            // 2500 / 12500 = 0.2, and the corner goes to (120, 60). The limit of -1 stops the box
            // at the fixed corner, so it can't turn inside out.
            shared = length2 > 0 ? std::max(Dot(dx, dy, ddx, ddy) / length2, -1.0) : 0.0;
        }
        for (int j = 0; j < 4; ++j)
            if (j != fixed)
                n[j] = Between(s[fixed], s[j], 1.0 + shared);
    } else if (kind >= kHandleTopLeft && kind <= kHandleBottomLeft) {
        // Crop and the text editor: a rectangle in its own axes, the dragged corner under the
        // pointer and the opposite corner in place.
        const int fixed = (kind + 2) % 4;
        // Each neighbour slides along its own edge by its share of the move. For a box from (0, 0)
        // to (100, 50), dragged at the bottom right by (20, -10), the neighbours go to (120, 0)
        // and (0, 40), and the dragged corner below to (120, 40).
        for (const int neighbour : { (kind + 1) % 4, (kind + 3) % 4 }) {
            const double ex = static_cast<double>(s[neighbour].fx) - s[fixed].fx;
            const double ey = static_cast<double>(s[neighbour].fy) - s[fixed].fy;
            const double length = std::hypot(ex, ey);
            // An edge of no length has no direction, so its corner stays where it is.
            if (length <= 0)
                continue;
            const double along = std::max(Dot(dx, dy, ex, ey) / length, -length);
            n[neighbour] = Offset(s[neighbour], ex / length * along, ey / length * along);
        }
        const int a = (kind + 1) % 4, b = (kind + 3) % 4;
        n[kind] = MakePoint(n[a].fx + n[b].fx - n[fixed].fx, n[a].fy + n[b].fy - n[fixed].fy);
    } else if (kind >= kHandleTop && kind <= kHandleLeft) {
        // Entries pair up across the box: the first opposite corner and the first moving corner
        // share an edge, so the vector between them points outwards through the dragged side, also
        // on a turned box.
        static constexpr int kMoving[4][2] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 } };
        static constexpr int kOpposite[4][2] = { { 3, 2 }, { 0, 3 }, { 1, 0 }, { 2, 1 } };
        const int side = kind - kHandleTop;
        const SWBPoint& from = s[kOpposite[side][0]];
        const SWBPoint& to = s[kMoving[side][0]];
        const double ax = static_cast<double>(to.fx) - from.fx;
        const double ay = static_cast<double>(to.fy) - from.fy;
        const double distance = std::hypot(ax, ay);
        if (distance <= 0)
            return false;
        // Only the part of the move along that axis counts. Pulling the right side of a box 100
        // wide by (30, 12) gives 30.
        if (reference)
            shared = std::max(Dot(dx, dy, ax, ay) / distance, -distance);
        // Limited again for this box's own size: a shared distance of -50 on a box that is 20
        // across becomes -20.
        const double t = std::max(shared, -distance);
        for (const int corner : kMoving[side])
            n[corner] = Offset(s[corner], ax / distance * t, ay / distance * t);
    } else if (kind == kHandleLineStart || kind == kHandleLineEnd) {
        // The dragged end follows the pointer from its start position, and the other end keeps its
        // current one.
        if (kind == kHandleLineStart)
            lineStart = Offset(box.m_lineStartAtStart, dx, dy);
        else
            lineEnd = Offset(box.m_lineEndAtStart, dx, dy);
        // Minimum and maximum keep the corner order right when one end is dragged past the other.
        const float l = std::min(lineStart.fx, lineEnd.fx), r = std::max(lineStart.fx, lineEnd.fx);
        const float t = std::min(lineStart.fy, lineEnd.fy), b = std::max(lineStart.fy, lineEnd.fy);
        n = { MakePoint(l, t), MakePoint(r, t), MakePoint(r, b), MakePoint(l, b) };
    } else if (kind == kHandleMove) {
        for (SWBPoint& corner : n)
            corner = Offset(corner, dx, dy);
        lineStart = Offset(box.m_lineStartAtStart, dx, dy);
        lineEnd = Offset(box.m_lineEndAtStart, dx, dy);
    } else if (kind == kHandleRotate) {
        const SWBPoint& c = box.m_centreAtStart;
        if (reference) {
            // The turn is the difference between the directions from the start centre to the
            // pointer now and at the press, so grabbing the handle off its middle causes no jump.
            double a = std::atan2(p.y - c.fy, p.x - c.fx) - std::atan2(p0.y - c.fy, p0.x - c.fx);
            if (single) {
                // Near a quarter turn the angle snaps onto it.
                const int g = RoundHalfAway(a * 18000 / std::numbers::pi);
                // How far the whole angle lies past a quarter turn, in hundredths of a degree. The
                // second remainder keeps it from going negative when turning backwards.
                const int h = ((box.m_angleAtStart + g) % 9000 + 9000) % 9000;
                // Snaps within 3 degrees on either side: from a start angle of 0, a turn of 88
                // degrees gives h 8800 and gains 2, and one of 92 gives 200 and loses 2. Both end
                // at 90.
                if (h < 300)
                    a -= h * std::numbers::pi / 18000;
                else if (h > 8700)
                    a += (9000 - h) * std::numbers::pi / 18000;
            }
            shared = a;
        }
        const double sinA = std::sin(shared), cosA = std::cos(shared);
        // The shared angle is added to this box's own start angle, and every box turns about its
        // own centre.
        angle = box.m_angleAtStart + static_cast<int>(shared * 18000 / std::numbers::pi);
        for (int i = 0; i < 4; ++i)
            n[i] = SelectionGeometry::RotatePointAround(c, s[i], sinA, cosA);
        lineStart = SelectionGeometry::RotatePointAround(c, box.m_lineStartAtStart, sinA, cosA);
        lineEnd = SelectionGeometry::RotatePointAround(c, box.m_lineEndAtStart, sinA, cosA);
    } else {
        return false;
    }
    if (single)
        ApplyMargins(n, single, dc, -1);

    // Moving and rotating can't shrink a box, and a single line may rightly be flat, so these skip
    // the size check. The others need a minimum diagonal, and a single object a minimum on each
    // edge too.
    if (kind != kHandleRotate && kind != kHandleMove && !(single && single->IsLine())) {
        constexpr double kMin = CWB2SelectionBox::kMinimumSize;
        if (Distance(n[0], n[2]) < kMin)
            return false;
        if (single)
            for (int i = 0; i < 4; ++i)
                if (Distance(n[i], n[(i + 1) % 4]) < kMin)
                    return false;
    }
    if (store) {
        // ApplyTransform works from m_tracked, while m_corners is what hit testing reads. The
        // handle points come last as they depend on the new corners.
        box.m_tracked = n;
        box.m_corners = n;
        box.m_lineStart = lineStart;
        box.m_lineEnd = lineEnd;
        box.m_angle = angle;
        box.ComputeHandlePoints();
    }
    return true;
}

// Compares the tracked corners with the start corners and makes the matching edit for each
// unlocked object. Returns false at the first refusal, and true also when there is nothing to do.
// An undo group opened here stays open for the caller to close.
bool CWB2SelectionManager::ApplyTransform(int flags, int x, int y, const CDC* givenDc, CWBDoc* doc, CPage* page,
    bool preview, bool openUndoGroup, bool send, bool growText, bool final)
{
    (void) final;
    if (!page || !doc || page->GetSelection().empty())
        return true;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    if (!preview && openUndoGroup && !growText)
        doc->PageEdits().BeginUndoGroup();
    // A copy, so that the loop doesn't depend on the page's list staying the same while edits run.
    const std::vector<CWBObject*> selection = page->GetSelection();
    const bool several = selection.size() > 1;
    for (CWBObject* object : selection) {
        if (object->IsLocked())
            continue;
        // Holds the properties from the start of the drag, which fits the start corners: the
        // differences below are totals, not increments since the last step.
        const SWBObjectProps* snapshot = SnapshotOf(page, object);
        CWB2SelectionBox* box = GetBox(object->GetSelectionIndex());
        if (!box)
            continue;
        box->m_corners = box->m_tracked;
        // The colour is picked at the pointer, so this is the one case that uses x, y and the key
        // flags. The corners play no part in it.
        if (m_mode == kModeTransparent && !several) {
            const POINT point = ToLogical(dc, x, y);
            doc->PageEdits().SetTransparentColorOnCurrentPage(
                object, point, (flags & (kKeyShift | kKeyControl)) != 0, preview, send);
            page->FlushRedraw(false, false);
            return true;
        }
        std::array<SWBPoint, 4> n = box->m_corners;
        std::array<SWBPoint, 4> s = box->m_cornersAtStart;
        // Same treatment as in ComputeBox, so that the sizes refer to the object's own rectangle.
        if (!several) {
            ApplyMargins(n, object, dc, 1);
            ApplyMargins(s, object, dc, 1);
        }
        // Opposite corners in one point leave no size to apply, so the step ends as accepted
        // without an edit.
        if (n[0].fx == n[2].fx && n[0].fy == n[2].fy)
            return true;
        // Lengths are taken along the box's own edges, which makes them right for turned boxes as
        // well: an edge going from 100 to 120 gives 20.
        const float dW = static_cast<float>(Distance(n[0], n[1]) - Distance(s[0], s[1]));
        const float dH = static_cast<float>(Distance(n[0], n[3]) - Distance(s[0], s[3]));
        const double diagonal = Distance(s[0], s[2]);
        // The ratio of the diagonals is the uniform scale, 1.2 for a diagonal that grew by a
        // fifth. A start box without a diagonal gives 1 instead of a division by zero.
        const double k = diagonal > 0 ? Distance(n[0], n[2]) / diagonal : 1.0;
        const SWBPoint offset = MakePoint(n[0].fx - s[0].fx, n[0].fy - s[0].fy);
        const SWBPoint noOffset {};
        const SWBPoint unit = MakePoint(1, 1);
        bool accepted = true;
        if (m_mode == kModeCrop) {
            if (several)
                return false;
            accepted = doc->PageEdits().CropObjectOnCurrentPage(object, offset, dW, dH, snapshot, preview, send);
        } else {
            switch (m_handleKind) {
            case kHandleTopLeft:
            case kHandleTopRight:
            case kHandleBottomRight:
            case kHandleBottomLeft:
                // Text growth changes width and height separately, while an ordinary corner drag
                // scales about the opposite start corner. For a group that is the corner of the
                // shared box, so the members keep their arrangement.
                if (m_handleKind == kHandleBottomRight && growText)
                    accepted = doc->PageEdits().ResizeObjectOnCurrentPage(
                        object, noOffset, dW, dH, snapshot, unit, preview, send);
                else
                    accepted = doc->PageEdits().ScaleObjectOnCurrentPage(
                        object, s[(m_handleKind + 2) % 4], k, several, snapshot, preview, send);
                break;
            // These sides carry the top left corner along, so the offset goes with the size.
            // Pulling the left side out by 30 on an upright box gives an offset of -30 and a dW of
            // 30.
            case kHandleTop:
            case kHandleLeft:
                accepted
                    = doc->PageEdits().ResizeObjectOnCurrentPage(object, offset, m_handleKind == kHandleLeft ? dW : 0,
                        m_handleKind == kHandleTop ? dH : 0, snapshot, unit, preview, send);
                break;
            // The top left corner stays put for these two, so the size changes without an offset.
            case kHandleRight:
            case kHandleBottom:
                accepted = doc->PageEdits().ResizeObjectOnCurrentPage(object, noOffset,
                    m_handleKind == kHandleRight ? dW : 0, m_handleKind == kHandleBottom ? dH : 0, snapshot, unit,
                    preview, send);
                break;
            case kHandleLineStart:
            case kHandleLineEnd:
                // The ends are passed as final positions, not as differences.
                accepted = doc->PageEdits().SetObjectEndpointsOnCurrentPage(
                    object, box->m_lineStart, box->m_lineEnd, snapshot, preview, send);
                break;
            case kHandleRotate:
                // The angle is the total turn since the press. The centre is that of the box, so
                // group members swing around a common point.
                accepted = doc->PageEdits().RotateObjectOnCurrentPage(
                    object, box->m_centreAtStart, box->m_angle - box->m_angleAtStart, snapshot, preview, send);
                break;
            case kHandleMove:
                accepted
                    = doc->PageEdits().ResizeObjectOnCurrentPage(object, offset, 0, 0, snapshot, unit, preview, send);
                break;
            default:
                break;
            }
        }
        if (!accepted)
            return false;
    }
    return true;
}

// --- commands

void CWB2SelectionManager::CloseUndoGroupAndRebuild(CWBDoc* doc, CPage* page, const CDC* dc, bool close)
{
    // The group is closed before the boxes are rebuilt; close is false when the caller never
    // opened one here.
    if (close && doc)
        doc->PageEdits().EndUndoGroup();
    Rebuild(page, dc);
}

bool CWB2SelectionManager::ApplyObjectCommand(
    CWBDoc* doc, CPage* page, int command, bool inOuterUndoGroup, const CDC* givenDc)
{
    if (!doc || !page || page->GetSelection().empty())
        return false;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    const std::vector<CWBObject*> selection = page->GetSelection();
    // One object needs no group, and with an outer group the caller is the one to close it.
    const bool opened = selection.size() > 1 && !inOuterUndoGroup;
    if (opened)
        doc->PageEdits().BeginUndoGroup();
    bool result = false;
    // Lock and unlock go to every selected object, text and locked ones included; skipping locked
    // ones would leave unlock nothing to work on.
    if (command == kObjectLock || command == kObjectUnlock) {
        for (auto& box : m_boxes)
            box->m_locked = command == kObjectLock;
        for (CWBObject* object : selection)
            result = doc->PageEdits().ApplyObjectCommand(object, command, nullptr, false, true);
    } else {
        for (int b = 0; b < GetBoxCount(); ++b) {
            const CWB2SelectionBox& box = *m_boxes[static_cast<size_t>(b)];
            const auto inBox = [&](const CWBObject* o) { return o->GetSelectionIndex() == b; };
            const bool hasNonText = std::any_of(
                selection.begin(), selection.end(), [&](const CWBObject* o) { return inBox(o) && !o->IsText(); });
            if (box.m_locked || !hasNonText)
                continue;
            // The centre is shared by everything in the box, so group members are changed about
            // the middle of the group and not each about its own.
            const SWBPoint centre = box.Centre();
            for (CWBObject* object : selection)
                if (inBox(object) && !object->IsText() && !object->IsLocked())
                    result = doc->PageEdits().ApplyObjectCommand(object, command, &centre, false, true);
        }
    }
    CloseUndoGroupAndRebuild(doc, page, dc, opened);
    // The result is that of the last edit made, and false if there was none.
    return result;
}

// Finds the outermost edge in the selection, the smallest for left and top, the largest for right
// and bottom. A group of 0 takes in every object. Centre and middle have no edge of their own and
// give 0; GetAlignTarget derives them.
int CWB2SelectionManager::GetAlignCoordinate(const CPage* page, int alignType, int group)
{
    if (!page || alignType == kAlignCenter || alignType == kAlignMiddle || alignType < 0 || alignType > kAlignBottom)
        return 0;
    const bool minimum = alignType == kAlignLeft || alignType == kAlignTop;
    bool found = false;
    int value = 0;
    for (const CWBObject* object : page->GetSelection()) {
        if (group != 0 && page->GetTopGroupOf(object) != group)
            continue;
        const int coordinate = object->GetAlignCoordinate(alignType);
        // The first coordinate is taken as it is. Starting from 0 instead would make lefts of 40
        // and 70 give 0, not 40.
        value = !found ? coordinate : minimum ? std::min(value, coordinate) : std::max(value, coordinate);
        found = true;
    }
    return value;
}

int CWB2SelectionManager::GetAlignTarget(const CPage* page, int alignType, int group)
{
    // Centre is halfway between the outer edges, 22 for edges at 10 and 35, as the division drops
    // the fraction. The sum is formed in long long because two large ints could overflow.
    if (alignType == kAlignCenter)
        return static_cast<int>((static_cast<long long>(GetAlignCoordinate(page, kAlignLeft, group))
                                    + GetAlignCoordinate(page, kAlignRight, group))
            / 2);
    if (alignType == kAlignMiddle)
        return static_cast<int>((static_cast<long long>(GetAlignCoordinate(page, kAlignTop, group))
                                    + GetAlignCoordinate(page, kAlignBottom, group))
            / 2);
    if (alignType < 0 || alignType > kAlignBottom)
        return 0;
    return GetAlignCoordinate(page, alignType, group);
}

bool CWB2SelectionManager::Align(CWBDoc* doc, CPage* page, int alignType, bool testOnly, const CDC* givenDc)
{
    if (!doc || !page || page->GetSelection().size() < 2 || alignType < 0 || alignType > kAlignBottom)
        return false;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    if (!testOnly)
        doc->PageEdits().BeginUndoGroup();
    // Locked objects aren't moved, but their edges still count towards the target.
    const int target = GetAlignTarget(page, alignType, 0);
    const bool horizontal = alignType <= kAlignRight;
    // The shifts are collected before the first edit: moving one group member would change the
    // group's edge that is read for the next.
    std::vector<std::pair<CWBObject*, int>> shifts;
    for (CWBObject* object : page->GetSelection()) {
        if (object->IsLocked())
            continue;
        const int group = page->GetTopGroupOf(object);
        // Group members are measured by the edge of their group. With lefts of 40 and 70 and a
        // target of 10, both shift by -30 and end at 10 and 40, so the group keeps its shape.
        const int reference = group ? GetAlignTarget(page, alignType, group) : object->GetAlignCoordinate(alignType);
        shifts.emplace_back(object, target - reference);
    }
    const SWBPoint unit = MakePoint(1, 1);
    for (const auto& [object, shift] : shifts) {
        const SWBPoint offset = horizontal ? SelectionGeometry::MakePointFromInts(shift, 0)
                                           : SelectionGeometry::MakePointFromInts(0, shift);
        if (!doc->PageEdits().ResizeObjectOnCurrentPage(object, offset, 0, 0, nullptr, unit, testOnly, true)) {
            if (testOnly)
                return false;
            // The group opened above has to be closed on this way out too, or later edits would
            // fall into it.
            CloseUndoGroupAndRebuild(doc, page, dc, true);
            return true;
        }
    }
    if (!testOnly)
        CloseUndoGroupAndRebuild(doc, page, dc, true);
    return true;
}

bool CWB2SelectionManager::Distribute(CWBDoc* doc, CPage* page, bool vertically, bool testOnly, const CDC* givenDc)
{
    if (!doc || !page || page->GetSelection().size() <= 1)
        return false;
    const std::vector<CWBObject*> selection = page->GetSelection();
    // A single grouped object is enough to refuse, since moving it alone would pull its group
    // apart.
    if (std::any_of(
            selection.begin(), selection.end(), [&](const CWBObject* o) { return page->GetTopGroupOf(o) != 0; }))
        return false;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    if (!testOnly)
        doc->PageEdits().BeginUndoGroup();
    struct SEntry {
        CWBObject* object;
        int coordinate;
    };
    std::vector<SEntry> entries;
    for (CWBObject* object : selection)
        if (!object->IsLocked())
            entries.push_back({ object, object->GetAlignCoordinate(vertically ? kAlignMiddle : kAlignCenter) });
    // Objects with equal coordinates keep their selection order, so the result is predictable.
    std::stable_sort(
        entries.begin(), entries.end(), [](const SEntry& a, const SEntry& b) { return a.coordinate < b.coordinate; });
    bool result = true;
    if (entries.size() >= 2) {
        const double first = entries.front().coordinate;
        const double last = entries.back().coordinate;
        // The outer two objects stay and the rest spread evenly between them. With centres at 0,
        // 10 and 100 the step is 50, so the middle one shifts by 40. With two objects the loop has
        // nothing to do.
        const double step = (last - first) / static_cast<double>(entries.size() - 1);
        const SWBPoint unit = MakePoint(1, 1);
        for (size_t i = 1; i + 1 < entries.size(); ++i) {
            // Each target is counted from the first object, so rounding errors don't add up along
            // the row.
            const int shift = RoundHalfAway(first + step * static_cast<double>(i) - entries[i].coordinate);
            const SWBPoint offset = vertically ? SelectionGeometry::MakePointFromInts(0, shift)
                                               : SelectionGeometry::MakePointFromInts(shift, 0);
            if (!doc->PageEdits().ResizeObjectOnCurrentPage(
                    entries[i].object, offset, 0, 0, SnapshotOf(page, entries[i].object), unit, testOnly, true)) {
                result = false;
                break;
            }
        }
    }
    // Reached after a refusal as well, so the undo group is closed in either case.
    if (!testOnly)
        CloseUndoGroupAndRebuild(doc, page, dc, true);
    return result;
}

// --- invalidation and the dash animation

POINT CWB2SelectionManager::RotationHandlePoint(int index, const CDC* dc) const
{
    const CWB2SelectionBox* box = GetBox(index);
    if (!box)
        return POINT {};
    // Worked out in device units, so the handle keeps its distance from the box at any zoom.
    const POINT top = SelectionToDevice(dc, box->HandlePoint(kHandleTop));
    const POINT bottom = SelectionToDevice(dc, box->HandlePoint(kHandleBottom));
    const double d = SelectionGeometry::PointDistanceI(top.x, top.y, bottom.x, bottom.y);
    // A box without height gives no direction, and the division below would fail, so the top
    // handle itself is used.
    if (d == 0)
        return top;
    // Goes on from bottom through top by the fixed distance: with top (50, 20) and bottom (50,
    // 120) the handle is straight above the top one, and on a turned box it turns along.
    return POINT { top.x + RoundHalfAway(kRotationHandleDistance / d * (top.x - bottom.x)),
        top.y + RoundHalfAway(kRotationHandleDistance / d * (top.y - bottom.y)) };
}

RECT CWB2SelectionManager::BoxClientBounds(int index, const CDC* dc) const
{
    const CWB2SelectionBox* box = GetBox(index);
    if (!box)
        return RECT {};
    POINT first = RotationHandlePoint(index, dc);
    // Starting from a real point, not from zeros, keeps the client origin out of the bounds.
    RECT bounds { first.x, first.y, first.x, first.y };
    for (int k = 0; k < 10; ++k) {
        const POINT p = SelectionToDevice(dc, box->HandlePoint(k));
        // Without line ends, points 8 and 9 mean nothing for this box and would only distort the
        // bounds.
        if (k >= 8 && !box->HasCapability(CWB2SelectionBox::kCapLineEnds))
            continue;
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::max(bounds.bottom, p.y);
    }
    return bounds;
}

int CWB2SelectionManager::InvalidateBoxes(const CDC* givenDc, bool ringOnly, int extra) const
{
    if (m_kind == kKindNone)
        return 0;
    std::unique_ptr<CDC> holder;
    const CDC* dc = Borrow(givenDc, holder);
    // The margin is at least 30, so extra has no effect up to 23; an extra of 40 gives 47.
    const int m = std::max(std::max(extra, 2) + 7, 30);
    for (int i = 0; i < GetBoxCount(); ++i) {
        if (!m_invalidate)
            break;
        const RECT r = BoxClientBounds(i, dc);
        const RECT outer { r.left - m, r.top - m, r.right + m, r.bottom + m };
        // On a box this narrow or low the strips would overlap, so the whole rectangle goes out in
        // one call.
        if (!ringOnly || r.right - r.left <= 2 * m || r.bottom - r.top <= 2 * m) {
            m_invalidate(outer, ringOnly);
            continue;
        }
        // Top and bottom strips span the full width and the side strips fit between them, so none
        // overlap. For bounds (100, 100, 300, 250) and a margin of 30, the top strip is (70, 70,
        // 330, 130) and the left one (70, 130, 130, 220). The inside isn't repainted.
        m_invalidate(RECT { outer.left, outer.top, outer.right, r.top + m }, true);
        m_invalidate(RECT { outer.left, r.bottom - m, outer.right, outer.bottom }, true);
        m_invalidate(RECT { outer.left, r.top + m, r.left + m, r.bottom - m }, true);
        m_invalidate(RECT { r.right - m, r.top + m, outer.right, r.bottom - m }, true);
    }
    return GetBoxCount();
}

void CWB2SelectionManager::StepDashOffset()
{
    if (GetBoxCount() != 1)
        return;
    int& offset = m_boxes.front()->m_dashOffset;
    // From 0 the offset runs -2, -4, -6, -8 and then back to -2, a cycle of four steps.
    offset -= 2;
    if (offset < -8)
        offset = -2;
}

void CWB2SelectionManager::OnTimer() { StepDashOffset(); }
