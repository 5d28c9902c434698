// CWBDoc: what the document sends to its meeting: the one send road under the outbox, whole
// objects, page notices, the host's initial upload, the meeting clock and page moves. The
// messages themselves are the outbox's.

#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/meetings/MeetingSettings.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ServerList.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/outbox/MeetingOutbox.h"

#include <chrono>
#include <utility>

namespace net = kavro::meetings;

// The outbox's road: the document's send road, the document's view of the meeting and the
// server's protocol version.
class CWBDoc::CMeetingRoad : public IMeetingRoad {
public:
    explicit CMeetingRoad(CWBDoc& doc)
        : m_doc(doc)
    {
    }
    void SendPacket(const void* data, int size, bool sendNow) override { m_doc.SendPacket(data, size, sendNow); }
    bool IsMeetingOpen() const override { return m_doc.GetMeetingState().inMeeting; }
    // A server that has not told its version yet is taken for a current one.
    int32_t GetServerVersion() const override
    {
        const int32_t version = m_doc.m_session ? m_doc.m_session->GetServerVersion() : 0;
        return version != 0 ? version : kBatchingServerVersion;
    }

private:
    // A plain reference, so the road must not outlive the document.
    CWBDoc& m_doc;
};

void CWBDoc::SetUpOutbox()
{
    // The road comes first because the outbox is built on a reference to it. GetChangeListener
    // dereferences m_outbox unchecked, so this must run before any edit is reported.
    m_road = std::make_unique<CMeetingRoad>(*this);
    m_outbox = std::make_unique<CMeetingOutbox>(*m_road);
}

IModelChangeListener& CWBDoc::GetChangeListener() { return *m_outbox; }

void CWBDoc::SendPacket(const void* data, int size, bool sendNow)
{
    // Nothing to send, or no meeting, is no refusal: m_sendFailed keeps its value and no message
    // is shown.
    if (!data || size <= 0 || !IsInMeeting())
        return;
    std::u16string error;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_session->SendMessage({ bytes, static_cast<size_t>(size) }, true, error, sendNow)) {
        // An accepted message ends the run. Refused, refused, accepted, refused therefore shows
        // two messages.
        m_sendFailed = false;
        return;
    }
    // A run of refusals is told once, not once a message; an upload in progress stops at
    // the first (UploadInitialData).
    if (!std::exchange(m_sendFailed, true))
        ShowMessage(0, CString(error.c_str()));
}

void CWBDoc::SendObject(CWBObject* object, int pageId) { SendObjectAs(object, pageId, false); }

void CWBDoc::SendObjectAs(CWBObject* object, int pageId, bool newId)
{
    // Objects on the private layer are dropped here without notice, so callers need not test for
    // them.
    if (!object || !IsInMeeting() || object->GetLayerId() == CLayerList::kPrivateLayer)
        return;
    // With newId only the message carries the fresh id; the object is not given it here.
    const uint32_t objectId = newId ? NewObjectId() : object->GetObjectId();
    m_outbox->SendObject(*object, GetPageById(pageId), pageId, objectId, GetElapsedMs());
}

void CWBDoc::SendPageNotices(const CPage& page, int beforePageId)
{
    if (IsInMeeting())
        m_outbox->SendPageAdded(page, beforePageId);
}

void CWBDoc::SendPageDeleted(int pageId)
{
    // The only page is cleared rather than deleted.
    if (IsInMeeting())
        m_outbox->SendPageDeleted(pageId, FindPageNumberById(pageId) > 0);
}

bool CWBDoc::UploadInitialData()
{
    FinishReadingPages();
    if (!m_hosting)
        return true;
    LockAnnotations();
    m_uploadFinished = false;
    m_outbox->SendUploadBegin();
    RenumberPages();
    std::vector<CPage*> pages;
    // The master page goes ahead of the ordinary pages, and is left out when it is empty.
    if (CPage* master = m_pages.GetMasterPage(); master && !CPage::IsEmpty(master, true))
        pages.push_back(master);
    for (CPage* page : GetAllPages())
        pages.push_back(page);
    int sent = 0;
    // Cleared so that a refusal from before the upload does not stop the loop at its first page.
    m_sendFailed = false;
    for (CPage* page : pages) {
        if (!IsInMeeting() || m_sendFailed)
            break;
        // The page is announced before its layers and groups are published. Progress moves in
        // between, so the first of three pages reports 1 of 3 before its contents go out.
        m_outbox->SendPageAnnouncement(*page);
        m_session->UpdateUploadProgress(++sent, static_cast<int>(pages.size()));
        page->PublishLayersAndGroups();
    }
    // Read before the closing notices, whose own sends can set or clear m_sendFailed. Leaving the
    // meeting midway is not a refusal: the function still returns true, but m_uploadFinished stays
    // false.
    const bool refused = m_sendFailed;
    const bool aborted = !IsInMeeting() || refused;
    if (refused)
        return false; // the session ends the meeting it could not fill
    m_outbox->SendUploadEnd();
    SendSessionTimes();
    // Stays 1 when there is no settings store, so participants are then synchronised at once.
    int syncAtOnce = 1;
    if (net::IServerSettingsStore* settings = GetMeetingSettings())
        settings->ReadInt(u"Board Options", u"SynchParticipImmed", syncAtOnce);
    if (syncAtOnce) {
        // Reset first, so the toggle starts from no synchronised page whatever was set earlier.
        m_syncPageId = -1;
        ToggleParticipantSync();
    } else {
        m_outbox->SendSyncPage(m_syncPageId, GetCurrentPageId());
    }
    m_uploadFinished = !aborted;
    return true;
}

void CWBDoc::SendSessionTimes()
{
    using namespace std::chrono;
    const int64_t ownMs = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The steady clock is cut to whole seconds before the offset is added: 90500 ms with an offset
    // of 1000 gives 1090.
    m_outbox->SendSessionTimes(static_cast<uint32_t>(m_creationTime), static_cast<uint32_t>(m_meetingStart),
        GetElapsedMs(), static_cast<uint32_t>(ownMs / 1000 + m_clockOffset));
}

// Both indexes count pages as they stand before the move, and the page lands in front of the one
// at to. A to of -1 or the page count means the end; any other value out of range fails when quiet
// and otherwise also means the end.
bool CWBDoc::MovePage(int from, int to, bool quiet)
{
    FinishReadingPages();
    const int count = m_pages.GetSize();
    // Remembered by id, because the move can shift the index.
    const int boardPageId
        = m_boardPageIndex >= 0 && m_pages.GetAt(m_boardPageIndex) ? m_pages.GetAt(m_boardPageIndex)->GetPageId() : -1;
    if (to != -1 && (to < 0 || to > count)) {
        if (quiet)
            return false;
        to = -1;
    }
    if (to == -1)
        to = count;
    // Moving page 2 in front of itself or in front of page 3 would change nothing, so both return
    // false.
    if (from < 0 || from >= count || from == to || from == to - 1)
        return false;
    CPage* moving = m_pages.GetAt(from);
    CPage* before = to < count ? m_pages.GetAt(to) : nullptr;
    const int movingId = moving ? moving->GetPageId() : -1;
    // Stays -1 for a move to the end, where no page follows.
    const int beforeId = before ? before->GetPageId() : -1;
    const CPage* current = GetCurrentPage();
    std::unique_ptr<CPage> taken = m_pages.RemoveAt(from);
    // Taking the page out shifts later ones down: from 1 to 4 inserts at 3, while from 3 to 1
    // inserts at 1.
    const int target = to > from ? to - 1 : to;
    m_pages.InsertAt(target, std::move(taken));
    // The same page stays current although its index may have changed. In master page mode the
    // index is left alone.
    if (current && !m_masterPageMode) {
        const int number = FindPageNumberById(current->GetPageId());
        m_currentIndex = number > 0 ? number - 1 : 0;
    }
    if (!quiet && IsInMeeting())
        m_outbox->SendPageMoved(movingId, beforeId);
    GoToPage(m_masterPageMode ? kMasterPageId : m_currentIndex, true, false, true);
    UpdateAllViews(kHintPageListChanged, 0);
    SetModifiedFlag();
    if (boardPageId != -1) {
        const int number = FindPageNumberById(boardPageId);
        m_boardPageIndex = number > 0 ? number - 1 : -1;
        UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
    }
    return true;
}
