// CPageReplay: how much of a page's writing order shows.

#include "capture/model/PageReplay.h"

#include "capture/model/ModelChangeListener.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBObjectEvent.h"

#include <algorithm>

namespace {

// The object event that tells an object it is not shown.
constexpr int32_t kEventNotShownByReplay = 305;

} // namespace

// Place stores its value unchecked and the object count can change, so the position may lie
// outside the list.
int CPageReplay::Limit() const { return std::clamp(m_position, 0, m_page.GetObjectCount()); }

// The background is the first object, so on a page that has one, position 1 is still the start.
bool CPageReplay::IsPastStart() const { return m_position > (m_page.GetBackground() ? 1 : 0); }

bool CPageReplay::IsBeforeEnd() const { return m_position < m_page.GetObjectCount(); }

void CPageReplay::Rewind()
{
    m_position = m_page.GetBackground() ? 1 : 0;
    NotifyRange();
    m_page.FlushRedraw(false, false);
}

void CPageReplay::ShowAll()
{
    // Nothing is told or repainted when every object shows already.
    if (m_position == m_page.GetObjectCount())
        return;
    m_position = m_page.GetObjectCount();
    NotifyRange();
    m_page.FlushRedraw(false, false);
}

bool CPageReplay::StepForward()
{
    if (m_position >= m_page.GetObjectCount())
        return false;
    // The object at the position is the one about to appear. Its extent is taken before the
    // position moves on; a negative position counts as 0.
    const CRect area = m_page.GetObjects().GetAt(std::max(m_position, 0))->GetDrawnExtent();
    m_position = std::max(m_position, 0) + 1;
    m_page.ClearSelection(true);
    NotifyRange();
    m_page.InvalidateRectInViews(area, true);
    return true;
}

void CPageReplay::SetPosition(int position)
{
    // Taken as unsigned: a negative position shows every object.
    const unsigned count = static_cast<unsigned>(m_page.GetObjectCount());
    // As unsigned, -1 becomes 4294967295 and is cut to the count. A position of 0 on a page with a
    // background is raised to 1. The count is applied last, so the target never passes the end of
    // the list.
    unsigned target = static_cast<unsigned>(position);
    const unsigned lowest = m_page.GetBackground() ? 1u : 0u;
    target = std::min(std::max(target, lowest), count);

    const auto repaint = [this](int index, bool now) {
        const CWBObject* object = m_page.GetObjects().GetAt(index);
        // An object on a blocked layer does not show on either side of the move, so it needs no
        // repaint.
        if (m_page.IsObjectLayerBlocked(object, false, true))
            return;
        m_page.InvalidateRectInViews(object->GetDrawnExtent(), now);
    };
    // The loops below use the position as an index, so it must be in range before they start.
    m_position = std::clamp(m_position, 0, m_page.GetObjectCount());
    while (static_cast<unsigned>(m_position) < target) {
        const int index = m_position++;
        repaint(index, static_cast<unsigned>(m_position) == target);
    }
    while (static_cast<unsigned>(m_position) > target) {
        // Lowered before use, because the object leaving is the one just below the position: going
        // from 5 to 3 repaints 4 and then 3, while going from 3 to 5 repaints 3 and then 4.
        const int index = --m_position;
        repaint(index, static_cast<unsigned>(m_position) == target);
    }
    m_page.ClearSelection(true);
    NotifyRange();
}

void CPageReplay::NotifyRange()
{
    CWBArray& objects = m_page.GetObjects();
    if (IPageDocumentLink* document = m_page.GetDocument()) {
        const int replayCount = objects.GetReplayCount();
        const bool withBackground = objects.ReplayStartsWithBackground();
        // The background is not a step of its own: with it, 6 replayed objects give steps 0 to 5;
        // without it, 0 to 6.
        const int highest = withBackground ? replayCount - 1 : replayCount;
        const int shown = objects.GetReplayPosition(m_position - 1);
        // With a background, index 2 in the replay is step 2, as the background takes index 0;
        // without one it is step 3.
        const int current = withBackground ? shown : shown + 1;
        document->GetChangeListener().OnReplayRangeChanged(m_page.GetPageId(), 0, highest, current);
    }
    for (int i = 0; i < m_page.GetObjectCount(); ++i) {
        CWBObject* object = objects.GetAt(i);
        // Objects below the position hear it too when their layer is blocked.
        if (i >= m_position || m_page.IsObjectLayerBlocked(object, false, true)) {
            SWBObjectEvent event;
            event.code = kEventNotShownByReplay;
            object->OnObjectEvent(event);
        }
    }
}

void CPageReplay::StartTimer()
{
    // Set back before the listener hears of the start, so that it finds the clock at 0.
    m_page.SetPageTime(0);
    if (IPageDocumentLink* document = m_page.GetDocument())
        document->GetChangeListener().OnReplayTimerStarted(m_page.GetPageId());
}

void CPageReplay::AfterObjectsChanged()
{
    // Unlike ShowAll this repaints nothing and tells the range even if the position stays the
    // same.
    m_position = m_page.GetObjectCount();
    NotifyRange();
}
