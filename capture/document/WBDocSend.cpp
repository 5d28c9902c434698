// CWBDoc: what the document sends to its meeting: the one send road, whole objects, page
// notices, the host's initial upload, the meeting clock and page moves.

#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/meetings/MeetingSettings.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/ServerList.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/PictureChunkWriter.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBStroke.h"
#include "capture/model/WBText.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

constexpr unsigned kBlockSizeKiB = 1;

uint32_t Rounded(float v) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(v))); }

} // namespace

void CWBDoc::SendPacket(const void* data, int size, bool sendNow)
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
        ShowMessage(0, CString(error.c_str()));
}

void CWBDoc::SendBytes(const std::vector<uint8_t>& message, bool sendNow)
{
    SendPacket(message.data(), static_cast<int>(message.size()), sendNow);
}

void CWBDoc::SendObject(CWBObject* object, int pageId) { SendObjectAs(object, pageId, false); }

void CWBDoc::SendObjectAs(CWBObject* object, int pageId, bool newId)
{
    if (!object || !IsInMeeting() || object->GetLayerId() == CLayerList::kPrivateLayer)
        return;
    const uint32_t objectId = newId ? NewObjectId() : object->GetObjectId();
    CPage* page = GetPageById(pageId);
    int32_t timeStamp = object->GetTimeStamp();
    if (object->IsStroke()) {
        SendStroke(static_cast<CWBStroke*>(object), objectId, pageId);
    } else if (object->GetType() == CWBObject::kTypeImage || object->GetType() == CWBObject::kTypeFlash) {
        auto* picture = dynamic_cast<CWBBitmapBase*>(object);
        if (!page || !picture)
            return;
        const bool movie = object->GetType() == CWBObject::kTypeFlash;
        for (const auto& chunk : SPictureChunkWriter::ForPicture(*picture, pageId, movie, kBlockSizeKiB))
            SendBytes(chunk, false);
        // Its place in the z-order: directly above the object below it.
        net::SNetMsg63 place;
        place.pageId = static_cast<uint32_t>(pageId);
        place.lowerObjectId = 0xFFFFFFFFu;
        const CWBArray& objects = page->GetObjects();
        for (INT_PTR i = 1; i < objects.GetSize(); ++i)
            if (objects.GetAt(i) == object)
                place.lowerObjectId = objects.GetAt(i - 1)->GetObjectId();
        place.count = 1;
        place.objectId = object->GetObjectId();
        SendBytes(place.Build(), false);
    } else if (object->GetType() == CWBObject::kTypeText) {
        auto* text = dynamic_cast<CWBText*>(object);
        if (!page || !text)
            return;
        std::vector<uint8_t> message = text->BuildTextMessage(msg::kText, static_cast<uint32_t>(pageId));
        for (int i = 0; i < 4; ++i)
            message[1 + static_cast<size_t>(i)] = static_cast<uint8_t>(objectId >> (24 - 8 * i));
        SendBytes(message, false);
    } else if (object->GetType() == CWBObject::kTypeBackground) {
        auto* background = dynamic_cast<CWBBgrBitmap*>(object);
        if (!page || !background)
            return;
        for (const auto& chunk : SPictureChunkWriter::ForBackground(*background, pageId, kBlockSizeKiB))
            SendBytes(chunk, false);
        SendBytes(SPictureChunkWriter::BackgroundSettings(*background, pageId), false);
        timeStamp = static_cast<int32_t>(GetElapsedMs());
    }
    object->SendToPeers(this, pageId);
    net::SNetMsgTriple stamp;
    stamp.type = msg::kObjectTime;
    stamp.values = { object->GetType() == CWBObject::kTypeBackground ? 0xFFFFFFFEu : objectId,
        static_cast<uint32_t>(pageId), static_cast<uint32_t>(timeStamp) };
    SendBytes(stamp.Build(), false);
}

void CWBDoc::SendStroke(CWBStroke* stroke, uint32_t objectId, int pageId)
{
    const CPointArray& points = stroke->GetDisplayPoints();
    if (points.IsEmpty())
        return; // a stroke without points has nothing to show anyone
    uint8_t header = msg::kStrokeStart;
    uint8_t pointType = msg::kStrokePoint;
    uint8_t endType = msg::kStrokeEnd;
    uint32_t colour = stroke->GetColour();
    switch (stroke->GetType()) {
    case CWBObject::kTypeBoardStroke:
        header = msg::kBoardStrokeStart;
        pointType = msg::kBoardStrokePoint;
        endType = msg::kBoardStrokeEnd;
        break;
    case CWBObject::kTypeHighlightStroke:
        header = msg::kStrokeStart49;
        break;
    case CWBObject::kTypeEraserStroke:
        header = msg::kStrokeStart48;
        break;
    default:
        if (stroke->HasTranslucentColor())
            header = msg::kStrokeStart49;
        break;
    }
    if (header == msg::kStrokeStart49)
        colour &= 0x00FFFFFFu;
    net::SNetMsgPair6Ex start;
    start.type = header;
    start.values = { objectId, static_cast<uint32_t>(pageId), Rounded(points[0].x), Rounded(points[0].y), colour,
        stroke->GetWidth() };
    start.byteValue = header == msg::kBoardStrokeStart ? static_cast<uint8_t>(stroke->GetPenKind()) : 0;
    start.lastValue = static_cast<uint32_t>(stroke->GetLayerId());
    SendBytes(start.Build(), false);

    const size_t count = static_cast<size_t>(points.GetSize());
    if (m_session->GetServerVersion() < 30000) {
        net::SNetMsgPair4 point;
        point.type = pointType;
        for (size_t i = 1; i < count; ++i) {
            point.values = { objectId, static_cast<uint32_t>(pageId), Rounded(points[static_cast<int>(i)].x),
                Rounded(points[static_cast<int>(i)].y) };
            SendBytes(point.Build(), false);
        }
        const POINTF& last = points[static_cast<int>(count - 1)];
        point.type = endType;
        point.values = { objectId, static_cast<uint32_t>(pageId), Rounded(last.x), Rounded(last.y) };
        SendBytes(point.Build(), true);
    } else if (count > 1) {
        std::vector<net::SNetMsg58::SPoint> rest;
        rest.reserve(count - 1);
        for (size_t i = 1; i < count; ++i)
            rest.push_back({ points[static_cast<int>(i)].x, points[static_cast<int>(i)].y });
        for (size_t first = 0; first < rest.size();) {
            const auto chunk = net::SNetMsg58::FromPoints(
                objectId, static_cast<uint32_t>(pageId), rest, first, rest.size() - first, true, kBlockSizeKiB);
            if (!chunk)
                break;
            SendBytes(chunk->Build(), chunk->lastChunk);
            first += chunk->points.size();
        }
    }
    const CString link = stroke->GetHyperlink();
    if (!link.IsEmpty()) {
        net::SNetMsg149 message;
        message.objectId = objectId;
        message.pageId = static_cast<uint32_t>(pageId);
        // A link to a local file means nothing on another computer.
        if (!IsFileUrl(link))
            message.link = link.str();
        SendBytes(message.Build(), false);
    }
}

void CWBDoc::SendPageNotices(const CPage& page, int beforePageId)
{
    if (!IsInMeeting())
        return;
    const auto pageId = static_cast<uint32_t>(page.GetPageId());
    net::SNetMsgPair added;
    added.type = msg::kPageAdded;
    added.values = { pageId, static_cast<uint32_t>(beforePageId) };
    SendBytes(added.Build(), true);
    net::SNetMsgTriple stamp;
    stamp.type = msg::kObjectTime;
    stamp.values = { 0xFFFFFFFFu, pageId, static_cast<uint32_t>(page.GetPageTimeStamp()) };
    SendBytes(stamp.Build(), false);
    net::SNetMsgPair4 size;
    size.type = msg::kPageSize;
    size.values
        = { 0, pageId, static_cast<uint32_t>(page.GetWidth(true)), static_cast<uint32_t>(page.GetHeight(true)) };
    SendBytes(size.Build(), true);
}

void CWBDoc::SendPageDeleted(int pageId)
{
    if (!IsInMeeting())
        return;
    net::SNetMsgLong notice;
    // The only page is cleared rather than deleted.
    notice.type = FindPageNumberById(pageId) > 0 ? msg::kPageCleared : msg::kPageDeleted;
    notice.values = { static_cast<uint32_t>(pageId) };
    SendBytes(notice.Build(), true);
}

bool CWBDoc::UploadInitialData()
{
    FinishReadingPages();
    if (!m_hosting)
        return true;
    LockAnnotations();
    m_uploadFinished = false;
    SendBytes(net::BuildTypeOnly(msg::kUploadBegin), true);
    RenumberPages();
    std::vector<CPage*> pages;
    if (CPage* master = m_pages.GetMasterPage(); master && !CPage::IsEmpty(master, true))
        pages.push_back(master);
    for (CPage* page : GetAllPages())
        pages.push_back(page);
    int sent = 0;
    m_sendFailed = false;
    for (CPage* page : pages) {
        if (!IsInMeeting() || m_sendFailed)
            break;
        const auto pageId = static_cast<uint32_t>(page->GetPageId());
        net::SNetMsgLong added;
        added.type = msg::kPageAdded;
        added.values = { pageId };
        SendBytes(added.Build(), false);
        net::SNetMsgTriple time;
        time.type = msg::kPageValue;
        time.values = { 0, pageId, static_cast<uint32_t>(page->GetPageTime()) };
        SendBytes(time.Build(), false);
        net::SNetMsgPair4 size;
        size.type = msg::kPageSize;
        size.values
            = { 0, pageId, static_cast<uint32_t>(page->GetWidth(true)), static_cast<uint32_t>(page->GetHeight(true)) };
        SendBytes(size.Build(), false);
        net::SNetMsgTriple stamp;
        stamp.type = msg::kObjectTime;
        stamp.values = { 0xFFFFFFFFu, pageId, static_cast<uint32_t>(page->GetPageTimeStamp()) };
        SendBytes(stamp.Build(), false);
        m_session->UpdateUploadProgress(++sent, static_cast<int>(pages.size()));
        page->PublishLayersAndGroups();
    }
    const bool refused = m_sendFailed;
    const bool aborted = !IsInMeeting() || refused;
    if (refused)
        return false; // the session ends the meeting it could not fill
    SendBytes(net::BuildTypeOnly(msg::kUploadEnd), true);
    SendSessionTimes();
    int syncAtOnce = 1;
    if (net::IServerSettingsStore* settings = GetMeetingSettings())
        settings->ReadInt(u"Board Options", u"SynchParticipImmed", syncAtOnce);
    if (syncAtOnce) {
        m_syncPageId = -1;
        ToggleParticipantSync();
    } else {
        net::SNetMsgPair sync;
        sync.type = msg::kSyncPage;
        sync.values = { static_cast<uint32_t>(m_syncPageId), static_cast<uint32_t>(GetCurrentPageId()) };
        SendBytes(sync.Build(), true);
    }
    m_uploadFinished = !aborted;
    return true;
}

void CWBDoc::SendSessionTimes()
{
    using namespace std::chrono;
    const int64_t ownMs = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    net::SNetMsg89 times;
    times.documentTime = static_cast<uint32_t>(m_creationTime);
    times.meetingStart = static_cast<uint32_t>(m_meetingStart);
    times.elapsedMs = GetElapsedMs();
    times.senderTickSeconds = static_cast<uint32_t>(ownMs / 1000 + m_clockOffset);
    SendBytes(times.Build(), true);
    net::SNetMsgLong clock;
    clock.type = msg::kClockReference;
    clock.values = { static_cast<uint32_t>(ownMs / 1000 + m_clockOffset) };
    SendBytes(clock.Build(), true);
}

bool CWBDoc::MovePage(int from, int to, bool quiet)
{
    FinishReadingPages();
    const int count = m_pages.GetSize();
    const int boardPageId
        = m_boardPageIndex >= 0 && m_pages.GetAt(m_boardPageIndex) ? m_pages.GetAt(m_boardPageIndex)->GetPageId() : -1;
    if (to != -1 && (to < 0 || to > count)) {
        if (quiet)
            return false;
        to = -1;
    }
    if (to == -1)
        to = count;
    if (from < 0 || from >= count || from == to || from == to - 1)
        return false;
    CPage* moving = m_pages.GetAt(from);
    CPage* before = to < count ? m_pages.GetAt(to) : nullptr;
    const int movingId = moving ? moving->GetPageId() : -1;
    const int beforeId = before ? before->GetPageId() : -1;
    const CPage* current = GetCurrentPage();
    std::unique_ptr<CPage> taken = m_pages.RemoveAt(from);
    const int target = to > from ? to - 1 : to;
    m_pages.InsertAt(target, std::move(taken));
    if (current && !m_masterPageMode) {
        const int number = FindPageNumberById(current->GetPageId());
        m_currentIndex = number > 0 ? number - 1 : 0;
    }
    if (!quiet && IsInMeeting()) {
        net::SNetMsgPair moved;
        moved.type = msg::kPageMoved;
        moved.values = { static_cast<uint32_t>(movingId), static_cast<uint32_t>(beforeId) };
        SendBytes(moved.Build(), true);
    }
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
