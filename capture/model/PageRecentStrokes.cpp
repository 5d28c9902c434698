// CPage: strokes drawn close together in space and time join one group automatically.

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"

#include <cmath>

namespace {

// Rounded half away from zero, and kept within the int range.
int RoundCoordinate(float v)
{
    // Widening to double is exact, and both int limits are exact in double, so the comparisons
    // below cut at the true ends of the range.
    const double r = std::round(static_cast<double>(v));
    // Negated so that NaN, which fails the comparison, also ends here and gives INT32_MIN; casting
    // it to int would be undefined.
    if (!(r > -2147483648.0))
        return INT32_MIN;
    if (!(r < 2147483647.0))
        return INT32_MAX;
    return static_cast<int>(r);
}

// The horizontal plus the vertical gap from the point to the rectangle.
int64_t GapTo(const CRect& rect, int x, int y)
{
    // Taken in 64 bits because the difference of two ints can overflow. A point inside the
    // rectangle or on its edge gives 0; one that is 3 to the right and 4 below gives 7.
    int64_t gap = 0;
    if (x > rect.right)
        gap += static_cast<int64_t>(x) - rect.right;
    else if (x < rect.left)
        gap += static_cast<int64_t>(rect.left) - x;
    if (y > rect.bottom)
        gap += static_cast<int64_t>(y) - rect.bottom;
    else if (y < rect.top)
        gap += static_cast<int64_t>(rect.top) - y;
    return gap;
}

} // namespace

void CPage::RecordRecentStroke(const CWBObject* stroke)
{
    if (!stroke || !m_document || !m_document->GetStrokeGroupingSettings().enabled)
        return;
    // The id is kept rather than the pointer, so a stroke deleted meanwhile is simply not found
    // later. The bounds are those at the time of recording.
    m_recentStrokes.push_back({ stroke->GetObjectId(), m_document->GetTickCount(), stroke->GetBoundingRect() });
    m_document->OnRecentStrokeRecorded();
}

// Decides whether a starting stroke still belongs with the collected ones. It is compared with the
// last of them alone: too far or too late closes the group, otherwise the list stays open. Without
// a point just the time counts.
void CPage::PruneRecentStrokes(const SWBPoint* firstPoint)
{
    if (!m_document || !m_document->GetStrokeGroupingSettings().enabled) {
        m_recentStrokes.clear();
        return;
    }
    if (m_recentStrokes.empty())
        return;
    const auto settings = m_document->GetStrokeGroupingSettings();
    // The setting is in thousandths of the page's width: 20 on a width of 1500 gives 30.
    const uint32_t distance = static_cast<uint32_t>(settings.distance) * static_cast<uint32_t>(GetWidth(true)) / 1000u;
    // This refers into the list, which GroupRecentStrokes clears, so each grouping below must be
    // the last use of it.
    const SRecentStroke& last = m_recentStrokes.back();
    if (firstPoint) {
        const int x = RoundCoordinate(firstPoint->fx);
        const int y = RoundCoordinate(firstPoint->fy);
        if (GapTo(last.bounds, x, y) > static_cast<int64_t>(distance)) {
            GroupRecentStrokes();
            return;
        }
        // A stroke that no longer exists skips the hit test, leaving its recorded bounds and the
        // time to decide.
        const CWBObject* stroke = FindObjectById(last.id);
        if (stroke && !stroke->HitTest(POINT { x, y }, static_cast<float>(distance))) {
            GroupRecentStrokes();
            return;
        }
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (m_document->GetTickCount() - last.tick > static_cast<uint32_t>(settings.timeoutMs))
        GroupRecentStrokes();
}

void CPage::FlushRecentStrokes(bool force)
{
    if (m_recentStrokes.empty())
        return;
    if (force)
        GroupRecentStrokes();
    else
        PruneRecentStrokes(nullptr);
}

int CPage::CountLiveRecentObjects() const
{
    int live = 0;
    for (const SRecentStroke& entry : m_recentStrokes)
        if (FindObjectById(entry.id))
            ++live;
    return live;
}

void CPage::GroupRecentStrokes()
{
    const bool enabled = m_document && m_document->GetStrokeGroupingSettings().enabled;
    if (enabled && m_recentStrokes.size() > 1) {
        // Grouping works on the selection, so whatever was selected before must go first or it
        // would join the group.
        ClearSelection(false);
        for (const SRecentStroke& entry : m_recentStrokes)
            if (CWBObject* stroke = FindObjectById(entry.id))
                AddToSelection(stroke, true);
        // One absorbed step: the grouping undoes together with the last stroke.
        GroupSelection(1);
        ClearSelection(false);
    }
    // Cleared even when nothing was grouped, so that a lone stroke does not join a later group.
    m_recentStrokes.clear();
}
