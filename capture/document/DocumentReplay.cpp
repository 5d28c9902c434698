// CDocumentReplay: the document's replay of the writing order. Every page shows its objects up
// to a replay position; one step per timer tick, and while the host leads a meeting every step
// goes to the participants through the meeting.

#include "capture/document/DocumentReplay.h"

#include "capture/document/HostReplayBar.h"
#include "capture/document/ReplayDocument.h"
#include "capture/document/ReplayMeeting.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/net/ThreadTimer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

CDocumentReplay::CDocumentReplay(IReplayDocument& doc, IReplayMeeting& meeting, IHostReplayBar* host)
    : m_doc(doc)
    , m_meeting(meeting)
    , m_host(host)
{
}

// The timer's callback captures this, so it must not outlive the object.
CDocumentReplay::~CDocumentReplay() { KillTimer(); }

// A sync page id of -1 means that the participants are not following the host.
bool CDocumentReplay::IsSynchronised() const
{
    return m_meeting.IsHosting() && m_meeting.IsInMeeting() && m_meeting.GetSyncPageId() != -1;
}

// Counts positions, not objects: four replayed objects give five, 0 to 4, since the empty page is
// one too. A page that starts with its background has no empty position and gives four.
int CDocumentReplay::StepsOfPage(CPage* page)
{
    CWBArray& objects = page->GetObjects();
    const int count = std::max(objects.GetReplayCount(), 0);
    return objects.ReplayStartsWithBackground() ? count : count + 1;
}

// Sets m_position and m_last, which the timer and the play bar go by. Over all pages the page's
// own range is replaced: with pages of 5 and 3 steps, position 2 on the second becomes 5 + 2 = 7,
// and the highest is 8 - 1 = 7.
void CDocumentReplay::SetRange(int pageId, int lowest, int highest, int current)
{
    if (m_allPages) {
        int before = 0;
        int total = 0;
        for (CPage* page : m_doc.GetAllPages()) {
            if (page->GetPageId() == pageId)
                before = total;
            total += StepsOfPage(page);
        }
        lowest = 0;
        highest = std::max(total - 1, 0);
        current = before + current;
    }
    m_last = highest;
    m_position = current;
    if (m_host)
        m_host->SetReplayRange(pageId, lowest, highest, current);
}

// Half a step a second gives 2000 ms and eight give 125; the result is never below 1.
unsigned CDocumentReplay::GetTickMs() const { return std::max(1u, static_cast<unsigned>(1000.0 / m_speed)); }

void CDocumentReplay::SetSpeed(double stepsPerSecond)
{
    // The play bar offers 0.5x to 8x; anything that would not make a timer is ignored.
    if (!std::isfinite(stepsPerSecond) || stepsPerSecond <= 0.0 || stepsPerSecond > 1000.0)
        return;
    m_speed = stepsPerSecond;
    // A running timer keeps its old interval, so it is replaced.
    if (m_playing)
        StartTimer();
}

void CDocumentReplay::StartTimer()
{
    KillTimer();
    m_timer = kavro::net::SetThreadTimer(GetTickMs(), [this](unsigned) { OnTimer(); });
}

// Zero means no timer, so a repeated call does nothing.
void CDocumentReplay::KillTimer()
{
    if (m_timer)
        kavro::net::KillThreadTimer(m_timer);
    m_timer = 0;
}

void CDocumentReplay::SetAllPages(bool allPages)
{
    m_allPages = allPages;
    // Position and range count differently across all pages than within one, so the page is asked
    // to report its range anew.
    if (CPage* page = m_doc.GetCurrentPage())
        page->Replay().NotifyRange();
}

// Takes a position as the play bar counts it, across the document when all pages play, and turns
// it into one on the current page. While synchronised, the participants get the shortest message
// that fits: rewound, whole page, one step, or an explicit position.
void CDocumentReplay::SetPosition(int position)
{
    const std::vector<CPage*> pages = m_doc.GetAllPages();
    const int pageCount = static_cast<int>(pages.size());
    if (m_allPages && !m_doc.IsMasterPageMode() && pageCount > 0) {
        int start = 0;
        int index = pageCount - 1;
        // With pages of 5, 3 and 4 steps, position 6 passes the first page, start becomes 5, and
        // it lands on the second page as 1. The last page's steps are never added to start, so a
        // position past the end still counts from that page's beginning.
        for (int i = 0; i < pageCount; ++i) {
            const int steps = StepsOfPage(pages[static_cast<size_t>(i)]);
            if (position < start + steps) {
                index = i;
                break;
            }
            if (i + 1 < pageCount)
                start += steps;
        }
        if (index != m_doc.GetCurrentPageIndex())
            m_doc.GoToPage(index, false, true, false);
        if (index != m_doc.GetCurrentPageIndex())
            return; // the page could not be shown (the host leads this document's pages)
        position = std::max(position - start, 0);
    }
    CPage* page = m_doc.GetCurrentPage();
    if (!page)
        return;
    const int pageId = page->GetPageId();
    CWBArray& objects = page->GetObjects();
    const bool synchronised = IsSynchronised();
    const bool withBackground = objects.ReplayStartsWithBackground();

    // With a hidden layer, steps and array indexes part ways, so the index is looked up. The sent
    // position is one more than the step looked up here, and ApplyReceived takes that one off:
    // with a background, position 3 is sent as 4 and looked up as 3 again.
    if (page->GetLayers().HasHiddenLayer()) {
        const int index = objects.GetReplayObjectIndex(withBackground ? position : position - 1);
        if (synchronised)
            m_meeting.SendReplayPosition(pageId, withBackground ? position + 1 : position);
        page->Replay().SetPosition(index + 1);
        return;
    }
    const int count = page->GetObjectCount();
    if (position <= 0) {
        if (synchronised)
            m_meeting.SendReplayRewound(pageId);
        page->Replay().Rewind();
        return;
    }
    // The background image counts as an object here, so step 1 becomes position 2.
    if (page->GetBackgroundImageData())
        ++position;
    if (position >= count) {
        if (synchronised)
            m_meeting.SendReplayWholePage(pageId);
        page->ShowAllObjects();
        return;
    }
    // Exactly one ahead of what the page shows, as in normal playing, so a bare step message is
    // enough; any other jump must name its position.
    if (position == page->GetReplayPosition() + 1) {
        if (synchronised)
            m_meeting.SendReplayStepped(pageId);
        page->Replay().StepForward();
        return;
    }
    if (synchronised)
        m_meeting.SendReplayPosition(pageId, position);
    page->Replay().SetPosition(position);
}

// SetPosition does not write m_position itself; SetRange does, so it is read again after the step.
// When looping with m_last at 4, the tick from 3 shows 4 and returns, and the next one goes to 0.
// Without looping, the tick that reaches 4 also stops.
void CDocumentReplay::OnTimer()
{
    if (!m_playing || m_paused)
        return;
    const int before = m_position;
    if (before < m_last)
        SetPosition(before + 1);
    if (m_position < m_last)
        return;
    if (!m_loop)
        Stop();
    else if (before >= m_last)
        SetPosition(0); // the last step stayed shown for a whole tick
}

void CDocumentReplay::PlayStop()
{
    if (!m_doc.GetCurrentPage())
        return;
    m_paused = false;
    if (m_playing) {
        Stop();
        return;
    }
    // Remembers whether the replay itself turned following on, so that Stop turns off only what
    // was started here.
    if (m_meeting.IsHosting() && m_meeting.IsInMeeting() && m_meeting.GetSyncPageId() == -1) {
        m_meeting.ToggleParticipantSync();
        m_syncStartedByReplay = m_meeting.GetSyncPageId() != -1;
    }
    m_doc.RefreshCurrentPageViews();
    // Setting the current position again brings following participants to the starting point
    // before the first tick; from the end, playing starts over.
    if (m_position < m_last)
        SetPosition(m_position);
    else
        SetPosition(0);

    StartTimer();
    m_playing = true;
    m_stoppedByUser = false;
    if (m_host)
        m_host->SetPlayButtonState(false);

    // Paired with ReturnRightsAfterReplay in Stop, which runs only if the replay was playing.
    m_meeting.HoldRightsForReplay();
    if (m_host)
        m_host->EnablePlayBar(false);
}

// Resets the bar even when nothing plays, but following and rights are given back only after a
// real replay.
void CDocumentReplay::Stop()
{
    const bool wasPlaying = m_playing;
    KillTimer();
    m_playing = false;
    m_paused = false;
    m_stoppedByUser = true;
    if (m_host) {
        m_host->SetPlayButtonState(true);
        m_host->EnablePlayBar(true);
    }
    if (!wasPlaying)
        return;
    // The call toggles, so it is made only while following is still on; otherwise it would switch
    // it on.
    if (std::exchange(m_syncStartedByReplay, false) && m_meeting.GetSyncPageId() != -1)
        m_meeting.ToggleParticipantSync();
    m_meeting.ReturnRightsAfterReplay();
}

void CDocumentReplay::BroadcastEnd()
{
    if (m_playing)
        Stop();
    CPage* page = m_doc.GetCurrentPage();
    // Only a page still partly shown needs ending; every edit passes through here.
    if (!page || !page->Replay().IsBeforeEnd())
        return;
    if (IsSynchronised())
        m_meeting.SendReplayWholePage(page->GetPageId());
    page->ShowAllObjects();
}

void CDocumentReplay::Rewind()
{
    if (m_playing)
        Stop();
    SetPosition(0);
}

void CDocumentReplay::ToEnd()
{
    if (m_playing)
        Stop();
    // With all pages playing, m_last counts across the document, so this leads to the last page.
    SetPosition(m_last);
}

// Applies a step to the page it names, without changing the current page or sending anything on.
// Returns false for an empty or unparsable message, an unknown page or an unknown type.
bool CDocumentReplay::ApplyReceived(std::span<const uint8_t> message)
{
    if (message.empty())
        return false;
    const uint8_t type = message[0];
    if (type == msg::kReplayPosition) {
        const auto record = net::SNetMsgPair::Parse(message);
        if (!record)
            return false;
        CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[0]));
        if (!page)
            return false;
        // Capped at the largest int, so a huge value cannot turn negative in the cast.
        const int position = static_cast<int>(std::min<uint32_t>(record->values[1], 0x7FFFFFFF));
        if (position == 0) {
            page->Replay().SetPosition(0);
            return true;
        }
        // Positions count replay steps; where some objects take no part the array index differs.
        const int index
            = page->GetLayers().HasHiddenLayer() ? page->GetObjects().GetReplayObjectIndex(position - 1) : position - 1;
        // A negative index means no object was found for that step, and the page is then shown to
        // its end.
        page->Replay().SetPosition(index < 0 ? page->GetObjectCount() : index + 1);
        return true;
    }
    const auto record = net::SNetMsgLong::Parse(message);
    if (!record)
        return false;
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[0]));
    if (!page)
        return false;
    switch (type) {
    case msg::kReplayPageStart:
        page->Replay().Rewind();
        return true;
    case msg::kReplayWholePage:
        page->ShowAllObjects();
        return true;
    case msg::kReplayStep:
        page->Replay().StepForward();
        return true;
    default:
        return false;
    }
}
