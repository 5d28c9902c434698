// CWBDoc: replay of the writing order. Every page shows its objects up to a replay position;
// the document moves that position one step per timer tick, over the current page or over
// all pages as one range, and while the host leads a meeting every step goes to the
// participants, whose annotation is locked for as long as the replay runs.

#include "capture/document/MeetingParticipants.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/outbox/MeetingOutbox.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "platform/net/ThreadTimer.h"
#include "platform/ui/CmdUI.h"

#include <algorithm>
#include <cmath>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

bool CWBDoc::IsReplaySynchronised() const { return IsHosting() && IsInMeeting() && GetSyncPageId() != -1; }

int CWBDoc::ReplayStepsOfPage(CPage* page) const
{
    CWBArray& objects = page->GetObjects();
    const int count = std::max(objects.GetReplayCount(), 0);
    return objects.ReplayStartsWithBackground() ? count : count + 1;
}

void CWBDoc::SetReplayRange(int pageId, int lowest, int highest, int current)
{
    if (m_replay.allPages) {
        int before = 0;
        int total = 0;
        for (int i = 0; i < m_pages.GetSize(); ++i) {
            CPage* page = m_pages.GetAt(i);
            if (page->GetPageId() == pageId)
                before = total;
            total += ReplayStepsOfPage(page);
        }
        lowest = 0;
        highest = std::max(total - 1, 0);
        current = before + current;
    }
    m_replay.last = highest;
    m_replay.position = current;
    if (m_host)
        m_host->SetReplayRange(pageId, lowest, highest, current);
}

unsigned CWBDoc::GetPlaybackTickMs() const { return std::max(1u, static_cast<unsigned>(1000.0 / m_replay.speed)); }

void CWBDoc::SetPlaybackSpeed(double stepsPerSecond)
{
    // The play bar offers 0.5x to 8x; anything that would not make a timer is ignored.
    if (!std::isfinite(stepsPerSecond) || stepsPerSecond <= 0.0 || stepsPerSecond > 1000.0)
        return;
    m_replay.speed = stepsPerSecond;
    if (m_replay.playing) {
        KillPlaybackTimer();
        m_replay.timer = kavro::net::SetThreadTimer(GetPlaybackTickMs(), [this](unsigned) { OnPlaybackTimer(); });
    }
}

void CWBDoc::KillPlaybackTimer()
{
    if (m_replay.timer)
        kavro::net::KillThreadTimer(m_replay.timer);
    m_replay.timer = 0;
}

void CWBDoc::SetPlaybackAllPages(bool allPages)
{
    m_replay.allPages = allPages;
    if (CPage* page = GetCurrentPage())
        page->NotifyReplayRange();
}

void CWBDoc::SetPlaybackPosition(int position)
{
    if (m_replay.allPages && !m_masterPageMode && m_pages.GetSize() > 0) {
        int start = 0;
        int index = m_pages.GetSize() - 1;
        for (int i = 0; i < m_pages.GetSize(); ++i) {
            const int steps = ReplayStepsOfPage(m_pages.GetAt(i));
            if (position < start + steps) {
                index = i;
                break;
            }
            if (i + 1 < m_pages.GetSize())
                start += steps;
        }
        if (index != m_currentIndex)
            GoToPage(index, false, true, false);
        if (index != m_currentIndex)
            return; // the page could not be shown (the host leads this document's pages)
        position = std::max(position - start, 0);
    }
    CPage* page = GetCurrentPage();
    if (!page)
        return;
    const int pageId = page->GetPageId();
    CWBArray& objects = page->GetObjects();
    const bool synchronised = IsReplaySynchronised();
    const bool withBackground = objects.ReplayStartsWithBackground();

    if (page->GetLayers().HasHiddenLayer()) {
        const int index = objects.GetReplayObjectIndex(withBackground ? position : position - 1);
        if (synchronised)
            m_meeting->Outbox().SendReplayPosition(pageId, withBackground ? position + 1 : position);
        page->SetReplayPosition(index + 1);
        return;
    }
    const int count = page->GetObjectCount();
    if (position <= 0) {
        if (synchronised)
            m_meeting->Outbox().SendReplayStep(CMeetingOutbox::kReplayRewound, pageId);
        page->RewindReplay();
        return;
    }
    if (page->GetBackgroundImageData())
        ++position;
    if (position >= count) {
        if (synchronised)
            m_meeting->Outbox().SendReplayStep(CMeetingOutbox::kReplayWholePage, pageId);
        page->ShowAllObjects();
        return;
    }
    if (position == page->GetReplayPosition() + 1) {
        if (synchronised)
            m_meeting->Outbox().SendReplayStep(CMeetingOutbox::kReplayStepped, pageId);
        page->ReplayStepForward();
        return;
    }
    if (synchronised)
        m_meeting->Outbox().SendReplayPosition(pageId, position);
    page->SetReplayPosition(position);
}

void CWBDoc::OnPlaybackTimer()
{
    if (!m_replay.playing || m_replay.paused)
        return;
    const int before = m_replay.position;
    if (before < m_replay.last)
        SetPlaybackPosition(before + 1);
    if (m_replay.position < m_replay.last)
        return;
    if (!m_replay.loop)
        StopPlayback();
    else if (before >= m_replay.last)
        SetPlaybackPosition(0); // the last step stayed shown for a whole tick
}

void CWBDoc::OnPlayStop()
{
    if (!GetCurrentPage())
        return;
    m_replay.paused = false;
    if (m_replay.playing) {
        StopPlayback();
        return;
    }
    if (IsHosting() && IsInMeeting() && GetSyncPageId() == -1) {
        ToggleParticipantSync();
        m_replay.syncStartedByReplay = GetSyncPageId() != -1;
    }
    RefreshCurrentPageViews();
    if (m_replay.position < m_replay.last)
        SetPlaybackPosition(m_replay.position);
    else
        SetPlaybackPosition(0);

    KillPlaybackTimer();
    m_replay.timer = kavro::net::SetThreadTimer(GetPlaybackTickMs(), [this](unsigned) { OnPlaybackTimer(); });
    m_replay.playing = true;
    m_replay.stoppedByUser = false;
    if (m_host)
        m_host->SetPlayButtonState(false);

    m_meeting->HoldRightsForReplay();
    if (m_host)
        m_host->EnablePlayBar(false);
}

void CWBDoc::StopPlayback()
{
    const bool wasPlaying = m_replay.playing;
    KillPlaybackTimer();
    m_replay.playing = false;
    m_replay.paused = false;
    m_replay.stoppedByUser = true;
    if (m_host) {
        m_host->SetPlayButtonState(true);
        m_host->EnablePlayBar(true);
    }
    if (!wasPlaying)
        return;
    if (std::exchange(m_replay.syncStartedByReplay, false) && GetSyncPageId() != -1)
        ToggleParticipantSync();
    m_meeting->ReturnRightsAfterReplay();
}

void CWBDoc::BroadcastPlaybackEnd()
{
    if (m_replay.playing)
        StopPlayback();
    CPage* page = GetCurrentPage();
    // Only a page still partly shown needs ending; every edit passes through here.
    if (!page || !page->IsReplayBeforeEnd())
        return;
    if (IsReplaySynchronised())
        m_meeting->Outbox().SendReplayStep(CMeetingOutbox::kReplayWholePage, page->GetPageId());
    page->ShowAllObjects();
}

void CWBDoc::OnReplayRewind()
{
    if (m_replay.playing)
        StopPlayback();
    SetPlaybackPosition(0);
}

void CWBDoc::OnReplayToEnd()
{
    if (m_replay.playing)
        StopPlayback();
    SetPlaybackPosition(m_replay.last);
}

bool CWBDoc::ApplyReceivedReplay(std::span<const uint8_t> message)
{
    const uint8_t type = message[0];
    if (type == msg::kReplayPosition) {
        const auto record = net::SNetMsgPair::Parse(message);
        if (!record)
            return false;
        CPage* page = GetPageById(static_cast<int32_t>(record->values[0]));
        if (!page)
            return false;
        const int position = static_cast<int>(std::min<uint32_t>(record->values[1], 0x7FFFFFFF));
        if (position == 0) {
            page->SetReplayPosition(0);
            return true;
        }
        // Positions count replay steps; where some objects take no part the array index differs.
        const int index
            = page->GetLayers().HasHiddenLayer() ? page->GetObjects().GetReplayObjectIndex(position - 1) : position - 1;
        page->SetReplayPosition(index < 0 ? page->GetObjectCount() : index + 1);
        return true;
    }
    const auto record = net::SNetMsgLong::Parse(message);
    if (!record)
        return false;
    CPage* page = GetPageById(static_cast<int32_t>(record->values[0]));
    if (!page)
        return false;
    switch (type) {
    case msg::kReplayPageStart:
        page->RewindReplay();
        return true;
    case msg::kReplayWholePage:
        page->ShowAllObjects();
        return true;
    case msg::kReplayStep:
        page->ReplayStepForward();
        return true;
    default:
        return false;
    }
}

void CWBDoc::MapReplayCommands()
{
    // A participant watches the host's replay and cannot start one.
    const auto pageTest = [this](bool first, bool last, bool (CPage::*test)() const) {
        const CPage* page = GetCurrentPage();
        if (!page)
            return false;
        if (m_replay.allPages && !((first && m_currentIndex == 0) || (last && m_currentIndex == GetPageCount() - 1)))
            return true;
        return (page->*test)();
    };
    MapCommand(kCmdReplayRewind, [this] { OnReplayRewind(); });
    MapUpdateCommandUI(kCmdReplayRewind, [this, pageTest](CCmdUI* ui) {
        ui->Enable(!IsJoinedToOthersMeeting() && pageTest(true, false, &CPage::IsReplayPastStart));
    });
    MapCommand(kCmdReplayPlayStop, [this] { OnPlayStop(); });
    MapUpdateCommandUI(kCmdReplayPlayStop, [this, pageTest](CCmdUI* ui) {
        ui->Enable(!IsJoinedToOthersMeeting()
            && (m_replay.playing || pageTest(false, true, &CPage::IsReplayPastStart)
                || pageTest(false, true, &CPage::IsReplayBeforeEnd)));
    });
    MapCommand(kCmdReplayToEnd, [this] { OnReplayToEnd(); });
    MapUpdateCommandUI(kCmdReplayToEnd, [this, pageTest](CCmdUI* ui) {
        ui->Enable(!IsJoinedToOthersMeeting() && pageTest(false, true, &CPage::IsReplayBeforeEnd));
    });
}
