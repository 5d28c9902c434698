// CDocumentMeeting: what leaves for the meeting. The outbox makes every message; its road goes
// through the document's SendPacket to the session. Page notices, the host's initial upload
// and the meeting clock are sent from here; whole objects come from the model's changes.

#include "capture/document/DocumentMeeting.h"

#include "capture/document/MeetingDocument.h"
#include "capture/document/MeetingRoadDocument.h"
#include "capture/meetings/MeetingSettings.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ServerList.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/outbox/MeetingOutbox.h"
#include "capture/outbox/PrivateLayerFilter.h"

#include <utility>

namespace net = kavro::meetings;

namespace {

// The outbox's road: the document's send road and its view of the meeting, through the road's
// port, and the server's protocol version.
class CDocumentMeetingRoad : public IMeetingRoad {
public:
    CDocumentMeetingRoad(const CDocumentMeeting& meeting, IMeetingRoadDocument& doc)
        : m_meeting(meeting)
        , m_doc(doc)
    {
    }
    void SendPacket(const void* data, int size, bool sendNow) override { m_doc.SendPacket(data, size, sendNow); }
    bool IsMeetingOpen() const override { return m_doc.GetMeetingState().inMeeting; }
    // A server that has not told its version yet is taken for a current one.
    int32_t GetServerVersion() const override
    {
        const net::CNetworkSession* session = m_meeting.FindSession();
        const int32_t version = session ? session->GetServerVersion() : 0;
        return version != 0 ? version : kBatchingServerVersion;
    }

private:
    const CDocumentMeeting& m_meeting;
    IMeetingRoadDocument& m_doc;
};

} // namespace

void CDocumentMeeting::SetUpOutbox(IMeetingRoadDocument& road)
{
    m_road = std::make_unique<CDocumentMeetingRoad>(*this, road);
    m_outbox = std::make_unique<CMeetingOutbox>(*m_road);
    m_outboxEntry = std::make_unique<CPrivateLayerFilter>(*m_outbox);
}

IModelChangeListener& CDocumentMeeting::OutboxEntry() { return *m_outboxEntry; }

void CDocumentMeeting::SendToSession(const void* data, int size, bool sendNow)
{
    if (!data || size <= 0 || !IsInMeeting())
        return;
    std::u16string error;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_session->SendMessage({ bytes, static_cast<size_t>(size) }, true, error, sendNow)) {
        m_sendFailed = false;
        return;
    }
    // A run of refusals is told once, not once a message; an upload in progress stops at
    // the first (UploadInitialData).
    if (!std::exchange(m_sendFailed, true))
        m_doc.ShowMessage(0, CString(error.c_str()));
}

void CDocumentMeeting::SendPageNotices(const CPage& page, int beforePageId)
{
    if (IsInMeeting())
        m_outbox->SendPageAdded(page, beforePageId);
}

void CDocumentMeeting::SendPageDeleted(int pageId)
{
    // The only page is cleared rather than deleted.
    if (IsInMeeting())
        m_outbox->SendPageDeleted(pageId, m_doc.FindPageNumberById(pageId) > 0);
}

void CDocumentMeeting::SendPageMoved(int pageId, int beforePageId)
{
    if (IsInMeeting())
        m_outbox->SendPageMoved(pageId, beforePageId);
}

bool CDocumentMeeting::UploadInitialData()
{
    m_doc.FinishReadingPages();
    m_doc.CommitOpenEdits();
    if (!m_hosting)
        return true;
    LockAnnotations();
    m_uploadFinished = false;
    m_outbox->SendUploadBegin();
    m_doc.RenumberPages();
    // The master page goes last: a participant lets go of every page it held, the master page
    // too, when the first of the host's pages arrives.
    std::vector<CPage*> pages = m_doc.GetAllPages();
    if (CPage* master = m_doc.GetPageById(CPage::kMasterPageId); master && !CPage::IsEmpty(master, true))
        pages.push_back(master);
    int sent = 0;
    m_sendFailed = false;
    for (CPage* page : pages) {
        if (!IsInMeeting() || m_sendFailed)
            break;
        m_outbox->SendPageAnnouncement(*page);
        m_session->UpdateUploadProgress(++sent, static_cast<int>(pages.size()));
        page->PublishLayersAndGroups();
    }
    const bool refused = m_sendFailed;
    const bool aborted = !IsInMeeting() || refused;
    if (refused)
        return false; // the session ends the meeting it could not fill
    m_outbox->SendUploadEnd();
    SendSessionTimes();
    int syncAtOnce = 1;
    if (net::IServerSettingsStore* settings = GetSettings())
        settings->ReadInt(u"Board Options", u"SynchParticipImmed", syncAtOnce);
    if (syncAtOnce) {
        m_syncPageId = -1;
        ToggleParticipantSync();
    } else {
        m_outbox->SendSyncPage(m_syncPageId, m_doc.GetCurrentPageId());
    }
    m_uploadFinished = !aborted;
    return true;
}

void CDocumentMeeting::SendSessionTimes()
{
    m_outbox->SendSessionTimes(static_cast<uint32_t>(m_doc.GetCreationTime()), static_cast<uint32_t>(m_meetingStart),
        m_doc.GetElapsedMs(), static_cast<uint32_t>(TickSeconds() + m_clockOffset));
}

void CDocumentMeeting::SendReplayRewound(int pageId)
{
    m_outbox->SendReplayStep(CMeetingOutbox::kReplayRewound, pageId);
}

void CDocumentMeeting::SendReplayWholePage(int pageId)
{
    m_outbox->SendReplayStep(CMeetingOutbox::kReplayWholePage, pageId);
}

void CDocumentMeeting::SendReplayStepped(int pageId)
{
    m_outbox->SendReplayStep(CMeetingOutbox::kReplayStepped, pageId);
}

void CDocumentMeeting::SendReplayPosition(int pageId, int position) { m_outbox->SendReplayPosition(pageId, position); }
