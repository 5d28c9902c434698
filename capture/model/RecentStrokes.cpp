// CRecentStrokes: strokes drawn close together in space and time join one group automatically.

#include "capture/model/RecentStrokes.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"

#include <cmath>

namespace {

// Rounded half away from zero, and kept within the int range.
int RoundCoordinate(float v)
{
    const double r = std::round(static_cast<double>(v));
    if (!(r > -2147483648.0))
        return INT32_MIN;
    if (!(r < 2147483647.0))
        return INT32_MAX;
    return static_cast<int>(r);
}

// The horizontal plus the vertical gap from the point to the rectangle.
int64_t GapTo(const CRect& rect, int x, int y)
{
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

CRecentStrokes::CRecentStrokes(CPage& page)
    : m_page(page)
{
}

bool CRecentStrokes::IsEnabled() const
{
    const IPageDocumentLink* document = m_page.GetDocument();
    return document && document->GetStrokeGroupingSettings().enabled;
}

uint32_t CRecentStrokes::Now() const
{
    if (m_now)
        return m_now();
    const IPageDocumentLink* document = m_page.GetDocument();
    return document ? document->GetElapsedMs() : 0;
}

void CRecentStrokes::Record(const CWBObject* stroke)
{
    if (!stroke || !IsEnabled())
        return;
    m_strokes.push_back({ stroke->GetObjectId(), Now(), stroke->GetBoundingRect() });
    // The group it may start ends once its time is up even when no stroke follows.
    m_page.GetDocument()->GetChangeListener().OnRecentStrokeWaiting(m_page.GetPageId());
}

void CRecentStrokes::Prune(const SWBPoint* firstPoint)
{
    if (!IsEnabled()) {
        m_strokes.clear();
        return;
    }
    if (m_strokes.empty())
        return;
    const auto settings = m_page.GetDocument()->GetStrokeGroupingSettings();
    const uint32_t distance
        = static_cast<uint32_t>(settings.distance) * static_cast<uint32_t>(m_page.GetWidth(true)) / 1000u;
    const SEntry& last = m_strokes.back();
    if (firstPoint) {
        const int x = RoundCoordinate(firstPoint->fx);
        const int y = RoundCoordinate(firstPoint->fy);
        if (GapTo(last.bounds, x, y) > static_cast<int64_t>(distance)) {
            Group();
            return;
        }
        const CWBObject* stroke = m_page.FindObjectById(last.id);
        if (stroke && !stroke->HitTest(POINT { x, y }, static_cast<float>(distance))) {
            Group();
            return;
        }
    }
    if (Now() - last.tick > static_cast<uint32_t>(settings.timeoutMs))
        Group();
}

void CRecentStrokes::Flush(bool force)
{
    if (m_strokes.empty())
        return;
    if (force)
        Group();
    else
        Prune(nullptr);
}

int CRecentStrokes::CountLive() const
{
    int live = 0;
    for (const SEntry& entry : m_strokes)
        if (m_page.FindObjectById(entry.id))
            ++live;
    return live;
}

void CRecentStrokes::Group()
{
    if (IsEnabled() && m_strokes.size() > 1) {
        m_page.ClearSelection(false);
        for (const SEntry& entry : m_strokes)
            if (CWBObject* stroke = m_page.FindObjectById(entry.id))
                m_page.AddToSelection(stroke, true);
        // One absorbed step: the grouping undoes together with the last stroke.
        m_page.GroupSelection(1);
        m_page.ClearSelection(false);
    }
    m_strokes.clear();
}
