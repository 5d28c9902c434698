/*
 * Turns page notifications into calls on the document, ignoring the page ids they carry. The only
 * state besides the document is a timer handle, nonzero while the timer runs.
 */
#include "capture/document/DocumentEditWatch.h"

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "platform/net/ThreadTimer.h"

CDocumentEditWatch::~CDocumentEditWatch()
{
    // The timer's callback holds this object's address, so it must not outlive it.
    if (m_groupingTimer)
        kavro::net::KillThreadTimer(m_groupingTimer);
}

void CDocumentEditWatch::OnPageModified(int) { m_doc.SetModifiedFlag(true); }

void CDocumentEditWatch::OnPageEditStarting(int) { m_doc.BroadcastPlaybackEnd(); }

void CDocumentEditWatch::OnObjectsPasted(int) { m_doc.SetCurrentPageTouched(); }

void CDocumentEditWatch::OnRecentStrokeWaiting(int)
{
    constexpr unsigned kGroupingTickMs = 100;
    // One timer serves all waiting strokes; further notices while it runs change nothing.
    if (!m_groupingTimer)
        m_groupingTimer = kavro::net::SetThreadTimer(kGroupingTickMs, [this](unsigned) { EndTimedOutStrokeGroups(); });
}

void CDocumentEditWatch::EndTimedOutStrokeGroups()
{
    if (CPage* page = m_doc.GetCurrentPage())
        page->RecentStrokes().Flush(false);
    // Strokes left waiting on another page are grouped when it is shown again.
    const auto waiting = [](const CPage* page) { return page && page->RecentStrokes().GetCount() > 0; };
    // Counted after the flush, so strokes whose time is not up, or on another page, keep the timer
    // running.
    bool any = waiting(m_doc.GetMasterPage());
    for (int i = 0; i < m_doc.GetPageCount() && !any; ++i)
        any = waiting(m_doc.GetPageAt(i));
    if (!any) {
        kavro::net::KillThreadTimer(m_groupingTimer);
        // Zero lets the next waiting stroke start a new timer.
        m_groupingTimer = 0;
    }
}
