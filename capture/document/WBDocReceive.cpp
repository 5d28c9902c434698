// CWBDoc: what the other participants' messages do to the document. Every message is outside
// input: records are parsed with bounds checks, unknown pages, objects and people change
// nothing, and a message is applied only when its sender may send it as far as the message
// shows who sent it (see IsHostOnlyMessageAcceptable and ApplyObjectMessage).

#include "capture/document/DocumentStrings.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/model/LayerController.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "platform/base/CodePage.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

constexpr int32_t kPrivateLayer = CLayerList::kPrivateLayer;
// Takes the place of the top byte of a received highlighter colour, whatever the sender put there.
constexpr uint32_t kReceivedHighlighterAlpha = 0x99000000u;

// The upper half of an object id is the user id of its creator: 0x00050012 belongs to user 5. The
// rights checks below rest on it, since the records themselves do not name a sender.
uint16_t CreatorOf(uint32_t objectId) { return static_cast<uint16_t>(objectId >> 16); }

} // namespace

bool CWBDoc::IsHostOnlyMessageAcceptable(uint8_t type) const
{
    // Rights, dismissals, page synchronisation and the page list are the host's to change.
    // The server relays them without naming the sender, so a host document, which never
    // receives its own messages back, knows any such message comes from someone else and
    // refuses it; a participant accepts them only once the meeting has a host, and relies on
    // the server passing on only the host's.
    (void)type;
    if (m_hosting)
        return false;
    return m_joined && m_participants.HostId().has_value();
}

// Applies one packet by its type, which is the first byte, so the packet must not be empty. A
// record that does not parse is dropped. Types without a case go to ApplyObjectMessage, and the
// document counts as modified only if that reports a change.
void CWBDoc::ApplyPacket(std::span<uint8_t> bytes, bool drawNow)
{
    const std::span<const uint8_t> message(bytes.data(), bytes.size());
    const uint8_t type = message[0];
    switch (type) {
    case msg::kUserInfo:
        ApplyUserInfo(message);
        return;
    case msg::kParticipantLeft:
        ApplyParticipantLeft(message);
        return;
    case msg::kAnnotationRight: {
        const auto record = net::SNetMsgByteShort::Parse(message);
        if (!record || !IsHostOnlyMessageAcceptable(type))
            return;
        // An unknown user changes nothing in the table. The second test refreshes this program's
        // own annotation state in addition to the participant's entry.
        if (SParticipant* entry = m_participants.Find(record->shortValue)) {
            entry->mayAnnotate = record->byteValue != 0;
            UpdateAllViews(kHintParticipantChanged, record->shortValue);
        }
        if (record->shortValue == m_participants.OwnId())
            UpdateAllViews(kHintAnnotationState, 0);
        return;
    }
    case msg::kDropParticipants: {
        const auto record = net::SNetMsgUserIdList::Parse(message);
        if (!record || !IsHostOnlyMessageAcceptable(type))
            return;
        // Being dropped only sets a flag here, and the meeting is not ended from within the packet
        // handling. Ids of other people are ignored.
        for (uint32_t id : record->userIds)
            if (id == m_participants.OwnId() && IsInMeeting())
                m_dismissed = true;
        return;
    }
    case msg::kAnnotationLock: {
        const auto record = net::SNetMsgByte::Parse(message);
        if (!record || !IsHostOnlyMessageAcceptable(type) || !IsInMeeting())
            return;
        // One right for everyone replaces the individual ones, so the hint carries -1 instead of a
        // user id.
        m_participants.ApplyRightToAll(record->value != 0, m_hosting);
        UpdateAllViews(kHintParticipantChanged, -1);
        UpdateAllViews(kHintAnnotationState, 0);
        return;
    }
    case msg::kPresenterPage: {
        const auto record = net::SNetMsgByte::Parse(message);
        // Has a meaning only while pages are synchronised; with no sync page the message passes
        // without effect.
        if (record && m_syncPageId != -1)
            UpdateAllViews(kHintPresenterPage, record->value == 1 ? 32764 : m_currentIndex);
        return;
    }
    case msg::kSyncPage: {
        const auto record = net::SNetMsgPair::Parse(message);
        if (record && IsHostOnlyMessageAcceptable(type))
            ApplySyncPage(static_cast<int32_t>(record->values[0]));
        return;
    }
    case msg::kPageAdded: {
        const auto record = net::SNetMsgLong::Parse(message);
        if (!record || !IsHostOnlyMessageAcceptable(type))
            return;
        const int32_t pageId = static_cast<int32_t>(record->values[0]);
        int32_t beforeId = -1;
        // The short form names only the page, and then beforeId stays -1. The longer form adds the
        // page it goes before.
        if (const auto pair = net::SNetMsgPair::Parse(message))
            beforeId = static_cast<int32_t>(pair->values[1]);
        if (pageId == kMasterPageId)
            return;
        // Reads and clears the flag in one step, so the old pages are dropped once, by the first
        // page accepted. The checks above come first so that a refused message or the master page
        // does not use the flag up.
        if (std::exchange(m_replacePagesOnFirstReceived, false)) {
            // The views let go of the pages held before joining, as when the document empties.
            UpdateAllViews(kHintPageContentChanging, 0);
            DeletePagesAndMaster();
            // Both indexes referred to the pages just deleted.
            m_currentIndex = 0;
            m_boardPageIndex = -1;
        } else if (FindPageNumberById(pageId) > 0) {
            // A page already present is not added twice. After the clearing above, the question
            // does not arise.
            return;
        }
        const int index = AddReceivedPage(pageId, beforeId, false, true, static_cast<int64_t>(std::time(nullptr)));
        // While the initial download runs, the view does not jump to each page as it arrives.
        if (drawNow && !m_initialDownload)
            GoToPage(index, false, false, false);
        UpdateAllViews(kHintPageListChanged, 0);
        UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
        return;
    }
    case msg::kPageDeleted: {
        const auto record = net::SNetMsgLong::Parse(message);
        if (record && IsHostOnlyMessageAcceptable(type)) {
            const int32_t pageId = static_cast<int32_t>(record->values[0]);
            // Links are removed while the page still exists, so that none is left pointing to a
            // page that is gone.
            for (CPage* page : GetAllPages())
                page->RemoveLinksToPage(pageId);
            DeletePageById(pageId, true);
        }
        return;
    }
    case msg::kPageCleared: {
        const auto record = net::SNetMsgLong::Parse(message);
        if (record && IsHostOnlyMessageAcceptable(type))
            ClearPageById(static_cast<int32_t>(record->values[0]), true, false);
        return;
    }
    case msg::kPageMoved: {
        const auto record = net::SNetMsgPair::Parse(message);
        if (record && IsHostOnlyMessageAcceptable(type))
            ApplyPageMoved(static_cast<int32_t>(record->values[0]), static_cast<int32_t>(record->values[1]));
        return;
    }
    case msg::kUndoBatchMark: {
        const auto record = net::SNetMsg83::Parse(message);
        if (!record)
            return;
        if (CPage* page = GetPageById(static_cast<int32_t>(record->pageId)))
            page->GetRedrawState().ChangeBatch(record->value);
        return;
    }
    case msg::kPageComplete: {
        const auto record = net::SNetMsgLong::Parse(message);
        if (!record)
            return;
        // The sender has finished filling the page, so it may draw again.
        if (CPage* page = GetPageById(static_cast<int32_t>(record->values[0])))
            page->SetRedrawEnabled(true);
        return;
    }
    case msg::kPageSize: {
        const auto record = net::SNetMsgPair4::Parse(message);
        if (!record)
            return;
        // The page id is the second value of this record, followed by the width and height.
        if (CPage* page = GetPageById(static_cast<int32_t>(record->values[1]))) {
            page->SetPageSize(static_cast<int32_t>(record->values[2]), static_cast<int32_t>(record->values[3]));
            UpdateAllViews(kHintPageSizeChanged, page->GetPageId());
        }
        return;
    }
    case msg::kChat:
        ApplyChat(message);
        return;
    case msg::kDocumentTime: {
        const auto record = net::SNetMsg89::Parse(message);
        // A host document keeps its own start time and takes none from a message.
        if (!record || m_hosting)
            return;
        m_meetingStart = record->meetingStart;
        return;
    }
    case msg::kClockReference: {
        const auto record = net::SNetMsgLong::Parse(message);
        if (!record || m_hosting)
            return;
        using namespace std::chrono;
        // The steady clock does not jump when the system time is changed, so the offset stays good
        // for the whole session. A received value of 5000 at an own count of 1200 gives 3800, and
        // adding that to the own count later gives the meeting's clock again.
        const int64_t ownSeconds = duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
        m_clockOffset = static_cast<int64_t>(record->values[0]) - ownSeconds;
        return;
    }
    case msg::kParticipantView: {
        const auto record = net::SNetMsg147::Parse(message);
        if (!record)
            return;
        const auto userId = static_cast<uint16_t>(record->userId);
        // Own echoes and people not in the list get no pointer.
        if (userId == m_participants.OwnId() || !m_participants.Find(userId))
            return;
        // 0xFFFF in the record stands for no pointer and is kept as -1.
        const int kind = record->pointerKind == 0xFFFF ? -1 : record->pointerKind;
        auto& pointers = m_participants.Pointers();
        auto it = pointers.find(userId);
        if (it == pointers.end()) {
            // No entry is created just to say that there is no pointer. An existing entry does
            // take the new state, so that the views can remove a pointer they have been showing.
            if (kind == -1 || (record->x == 0xFFFF && record->y == 0xFFFF))
                return;
            it = pointers.emplace(userId, SParticipantPointer {}).first;
        }
        it->second = { kind, record->x, record->y };
        UpdateAllViews(kHintPointer, userId);
        return;
    }
    case msg::kReplayPageStart:
    case msg::kReplayWholePage:
    case msg::kReplayStep:
    case msg::kReplayPosition:
        ApplyReceivedReplay(message);
        return;
    case msg::kIgnored81:
        return;
    case msg::kLayerAdded:
    case msg::kLayerDeleted:
    case msg::kLayerState:
    case msg::kLayerMoved:
        // The layer controller checks and applies the record itself; a message that changed
        // nothing leaves the document unmodified.
        if (m_layerController->ApplyLayerMessage(message.data(), message.size()))
            SetModifiedFlag();
        return;
    default:
        if (ApplyObjectMessage(message, drawNow))
            SetModifiedFlag();
        return;
    }
}

// Applies a message about the objects of a page. The result tells ApplyPacket whether the content
// changed, so anything refused, unknown or already present has to return false.
bool CWBDoc::ApplyObjectMessage(std::span<const uint8_t> message, bool drawNow)
{
    const uint8_t type = message[0];
    switch (type) {
    case msg::kStrokeStart:
    case msg::kStrokeStart48:
    case msg::kStrokeStart49:
    case msg::kBoardStrokeStart: {
        const auto record = net::SNetMsgPair6Ex::Parse(message);
        if (!record)
            return false;
        const uint32_t objectId = record->values[0];
        const int32_t pageId = static_cast<int32_t>(record->values[1]);
        const int32_t layerId = static_cast<int32_t>(record->lastValue);
        CPage* page = GetPageById(pageId);
        // Own echoes, private notes and the strokes of those who may not annotate stay out.
        if (!page || CreatorOf(objectId) == m_participants.OwnId() || layerId == kPrivateLayer
            || !m_participants.MayAnnotate(CreatorOf(objectId)) || page->FindObjectById(objectId))
            return false;
        // The record holds unsigned values. The cast to a signed type brings back coordinates left
        // of or above the origin: 0xFFFFFFF6 becomes -10.
        const int x = static_cast<int32_t>(record->values[2]);
        const int y = static_cast<int32_t>(record->values[3]);
        const SWBPoint first { x, y, static_cast<float>(x), static_cast<float>(y) };
        const uint32_t colour = record->values[4];
        const uint32_t width = record->values[5];
        CWBStroke* stroke = nullptr;
        // The four types share one record layout and differ in the class they create. The eraser
        // ignores the colour, and only the board stroke uses the extra byte.
        if (type == msg::kStrokeStart)
            stroke = new CWBMouseStroke(objectId, width, colour, first);
        else if (type == msg::kStrokeStart48)
            stroke = new CWBEraserStroke(objectId, width, first);
        else if (type == msg::kStrokeStart49)
            stroke = new CWBMouseStroke(objectId, width, (colour & 0x00FFFFFFu) | kReceivedHighlighterAlpha, first);
        else
            stroke = new CWBBoardStroke(objectId, width, colour, x, y, record->byteValue);
        stroke->SetLayerId(layerId);
        // Stamped with this document's own elapsed time on arrival. Layer and time are set before
        // the page gets the stroke, because AddObject may already draw it.
        stroke->SetTimeStamp(static_cast<int32_t>(GetElapsedMs()));
        page->AddObject(stroke, drawNow, 0, -1);
        UpdateAllViews(CPage::kHintObjectReceived, pageId);
        return true;
    }
    case msg::kShapeNew:
    case msg::kShapeChanged: {
        const auto record = net::SNetMsg16::Parse(message);
        if (!record)
            return false;
        CPage* page = GetPageById(static_cast<int32_t>(record->pageId));
        const int32_t layerId = static_cast<int32_t>(record->layerId);
        // The checks made for strokes, without the one for a duplicate: here a known id is wrong
        // for a new shape but required for a changed one.
        if (!page || CreatorOf(record->objectId) == m_participants.OwnId() || layerId == kPrivateLayer
            || !m_participants.MayAnnotate(CreatorOf(record->objectId)))
            return false;
        const SWBShapeObjectProps received = CWBShape::PropsFromMessage(*record);
        if (type == msg::kShapeNew) {
            if (page->FindObjectById(record->objectId))
                return false;
            auto* shape = new CWBShape(record->objectId, received.anchor.x, received.anchor.y, received.style);
            shape->ApplyProps(received);
            shape->SetLayerId(layerId);
            shape->SetTimeStamp(static_cast<int32_t>(GetElapsedMs()));
            page->AddObject(shape, drawNow, 0, -1);
        } else {
            // The cast gives null both for an unknown id and for an object of another kind, and
            // either way the message is dropped.
            auto* shape = dynamic_cast<CWBShape*>(page->FindObjectById(record->objectId));
            // The message names a layer of its own, which was checked above. This checks the layer
            // the shape is really on, so that a message cannot alter a private one.
            if (!shape || shape->GetLayerId() == kPrivateLayer)
                return false;
            // The style, the end points and the angle change; the rest of the shape stays.
            SWBShapeObjectProps changed;
            shape->GetObjectProps(changed);
            changed.style = received.style;
            changed.x1 = received.x1;
            changed.y1 = received.y1;
            changed.x2 = received.x2;
            changed.y2 = received.y2;
            changed.rect = received.rect;
            changed.anchor = received.anchor;
            changed.angle = received.angle;
            shape->ApplyProps(changed);
        }
        SetModifiedFlag(true);
        UpdateAllViews(CPage::kHintObjectReceived, page->GetPageId());
        return true;
    }
    case msg::kText:
    case msg::kText2:
        return ApplyReceivedText(message, drawNow);
    case msg::kStrokePoints: {
        // Carries a run of points for a stroke that an earlier message started. The rights are
        // checked again, since they may have changed since the start.
        const auto record = net::SNetMsg58::Parse(message);
        if (!record)
            return false;
        CPage* page = GetPageById(static_cast<int32_t>(record->pageId));
        if (!page || CreatorOf(record->objectId) == m_participants.OwnId()
            || !m_participants.MayAnnotate(CreatorOf(record->objectId)))
            return false;
        CPointArray points;
        points.Reserve(static_cast<int>(record->points.size()));
        for (const auto& [x, y] : record->points)
            points.Add(static_cast<float>(x), static_cast<float>(y));
        // An empty chunk is valid: it can carry nothing but the mark of the last chunk, which is
        // still handled below.
        if (!points.IsEmpty())
            page->AppendStrokePoints(record->objectId, points, drawNow);
        if (record->lastChunk) {
            page->DrawObjectByIdNow(record->objectId, drawNow);
            UpdateAllViews(kHintStrokeEnded, page->GetPageId());
        }
        return true;
    }
    case msg::kStrokeEnd:
    case msg::kBoardStrokeEnd: {
        const auto record = net::SNetMsgPair4::Parse(message);
        if (!record)
            return false;
        CPage* page = GetPageById(static_cast<int32_t>(record->values[1]));
        if (!page || CreatorOf(record->values[0]) == m_participants.OwnId())
            return false;
        page->DrawObjectByIdNow(record->values[0], drawNow);
        UpdateAllViews(kHintStrokeEnded, page->GetPageId());
        // Ending a stroke only finishes its drawing; its points were counted as changes when they
        // came. So the document is not marked as modified for this.
        return false;
    }
    case msg::kObjectsDeleted:
    case msg::kObjectProps:
    case msg::kObjectEdit60:
    case msg::kObjectEdit61:
    case msg::kObjectEdit62:
    case msg::kObjectEdit63:
    case msg::kFileChunk64:
    case msg::kFileChunk65:
    case msg::kPictureProps:
    case msg::kObjectTime:
    case msg::kObjectLink:
    case msg::kPageValuePair:
    case msg::kObjectList: {
        // Every one of these names its page at offset 5, except 60 and 61 (native order at 5)
        // and 63 (offset 1); the page checks the record itself.
        if (message.size() < 9)
            return false;
        // Offset 8 is the furthest byte read below, which the size test above covers for all the
        // layouts.
        uint32_t pageField = 0;
        if (type == msg::kObjectEdit63) {
            // Put together byte by byte, highest first, so the result does not depend on the
            // machine: 00 00 01 02 gives 258.
            pageField = (uint32_t(message[1]) << 24) | (uint32_t(message[2]) << 16) | (uint32_t(message[3]) << 8)
                | message[4];
        } else if (type == msg::kObjectEdit60 || type == msg::kObjectEdit61) {
            // These two types hold their numbers in native byte order. They are copied instead of
            // read through a cast pointer, since offset 5 need not be aligned.
            std::memcpy(&pageField, message.data() + 5, 4);
            uint32_t objectId = 0;
            std::memcpy(&objectId, message.data() + 1, 4);
            // The object id at offset 1 allows these two types to be judged by their creator
            // before the page sees them.
            if (CreatorOf(objectId) == m_participants.OwnId() || !m_participants.MayAnnotate(CreatorOf(objectId)))
                return false;
        } else {
            pageField = (uint32_t(message[5]) << 24) | (uint32_t(message[6]) << 16) | (uint32_t(message[7]) << 8)
                | message[8];
        }
        if (type == msg::kFileChunk64 || type == msg::kFileChunk65 || type == msg::kPictureProps
            || type == msg::kObjectEdit66) {
            // Backgrounds are page content that only the host lays out.
            if (m_hosting)
                return false;
        }
        CPage* page = GetPageById(static_cast<int32_t>(pageField));
        // The page gets the raw message and decides whether anything changed. An unknown page
        // counts as no change.
        return page && page->ApplyReceivedChange(message.data(), message.size());
    }
    default:
        return false;
    }
}

// Handles the single stroke point at position and draws later points of the same stroke forward
// from the batch, so that a long queue costs one append instead of one for each point. The packet
// at position must not be empty, and batchEnd is exclusive.
void CWBDoc::MergeStrokePoints(size_t position, size_t batchEnd, bool drawNow)
{
    std::span<uint8_t> first = m_packets.Span(position);
    const uint8_t type = first[0];
    // Type and record are read out before the packet is removed, because the span may no longer be
    // valid afterwards. The packet is used up even if it does not parse.
    const auto record = net::SNetMsgPair4::Parse(first);
    m_packets.Remove(position);
    if (!record)
        return;
    const uint32_t objectId = record->values[0];
    CPage* page = GetPageById(static_cast<int32_t>(record->values[1]));
    if (!page || CreatorOf(objectId) == m_participants.OwnId() || !m_participants.MayAnnotate(CreatorOf(objectId)))
        return;
    CPointArray points;
    points.Add(static_cast<float>(static_cast<int32_t>(record->values[2])),
        static_cast<float>(static_cast<int32_t>(record->values[3])));
    const bool pen = type == msg::kStrokePoint;
    const size_t live = m_packets.Size();
    // Limits how many further points are taken, by how full the queue is once the first packet has
    // gone. A pen stroke takes up to 5 with 100 packets or fewer, but up to 240 when 240 are
    // waiting; board strokes switch above 50.
    int budget = pen ? (live > 100 ? static_cast<int>(live) : 5) : (live > 50 ? static_cast<int>(live) : 5);
    // Removing a packet does not shift the others, so the index simply runs on, and slots that
    // have been emptied are skipped.
    for (size_t i = position + 1; i < batchEnd && budget > 0; ++i) {
        std::span<uint8_t> next = m_packets.Span(i);
        if (next.empty())
            continue;
        const uint8_t nextType = next[0];
        // Points behind a change of rights are judged after it, with their own message.
        if (nextType == msg::kAnnotationRight || nextType == msg::kAnnotationLock || nextType == msg::kUserInfo)
            break;
        // The board test relies on the board stroke types having neighbouring numbers, with the
        // start lowest and the end highest.
        const bool examined = pen ? (nextType == msg::kStrokePoint || nextType == msg::kStrokeEnd)
                                  : (nextType >= msg::kBoardStrokeStart && nextType <= msg::kBoardStrokeEnd);
        if (!examined)
            continue;
        const auto other = net::SNetMsgPair4::Parse(next);
        // Strokes of several people may be interleaved. Points of another stroke stay in the queue
        // for their own turn.
        if (!other || other->values[0] != objectId)
            continue;
        // The end message is left in the queue to be applied by itself. Points behind it must not
        // be moved ahead of it.
        if (nextType == msg::kStrokeEnd || nextType == msg::kBoardStrokeEnd)
            break;
        // A start message is no point, although it carries the same id, and it stays in the queue
        // to create its stroke.
        if (nextType == msg::kBoardStrokeStart)
            continue;
        points.Add(static_cast<float>(static_cast<int32_t>(other->values[2])),
            static_cast<float>(static_cast<int32_t>(other->values[3])));
        // Removed only after its point has been taken over, so no point is lost or applied twice.
        m_packets.Remove(i);
        --budget;
    }
    page->AppendStrokePoints(objectId, points, drawNow);
}

void CWBDoc::ApplyUserInfo(std::span<const uint8_t> message)
{
    const auto record = net::SNetMsgUserInfo::Parse(message);
    // Bytes 3 and 4 are read directly below, so five bytes are needed whatever the parser accepts.
    if (!record || message.size() < 5)
        return;
    // Counted before the tests below, so own records and those of other kinds also raise the
    // highest id.
    if (record->userId > m_highestUserId)
        m_highestUserId = record->userId;
    if (message[3] != 'C' || record->userId == m_participants.OwnId())
        return;
    SParticipant entry;
    entry.userId = record->userId;
    entry.host = record->host;
    entry.name = CString(record->name.c_str());
    // The plain word "Location" counts as no location given, so it is not shown as an address.
    entry.location = record->address == u"Location" ? CString() : CString(record->address.c_str());
    entry.comments = CString(record->comments.c_str());
    entry.joinTime = record->sentTime;
    // A meeting has one host, the first to announce itself (the server passes on every mark
    // as it was sent): a later participant that claims the mark does not get the host's say.
    if (const auto host = m_participants.HostId(); entry.host && host && *host != entry.userId)
        entry.host = false;
    // A newcomer takes the meeting's lock when everyone is held to one rule.
    const int lock = m_participants.GetLockMode();
    // A host may annotate in each case. For others a common lock decides alone: when nobody may
    // annotate, a 'W' in the message does not help. Only without a common rule does the
    // participant's own mark count.
    entry.mayAnnotate = entry.host || (lock == CMeetingParticipants::kAllMayAnnotate)
        || (lock != CMeetingParticipants::kNoneMayAnnotate && message[4] == 'W');
    // Asked before Add, after which the answer would no longer tell a newcomer from an update.
    const bool known = m_participants.Find(entry.userId) != nullptr;
    m_participants.Add(entry);
    UpdateAllViews(kHintUserIdChanged, entry.userId);
    // Repeated information about someone already listed gives no notice, nor do the entries that
    // arrive during the initial download.
    if (!known && !m_initialDownload)
        AddNotice(kIdsParticipantJoined, entry);
    if (m_host)
        m_host->OnMeetingStateChanged();
}

void CWBDoc::ApplyParticipantLeft(std::span<const uint8_t> message)
{
    const auto record = net::SNetMsgShort::Parse(message);
    if (!record)
        return;
    const SParticipant* entry = m_participants.Find(record->value);
    // The own entry is not removed by a message, whatever id it names.
    if (!entry || entry->own)
        return;
    // The notice comes before the removal because entry points into the participant list, and it
    // would dangle once the entry is gone.
    AddNotice(kIdsParticipantLeft, *entry);
    m_participants.Remove(record->value);
    UpdateAllViews(kHintParticipantRemoved, record->value);
    // The views redraw pointers only if this participant had one.
    if (m_participants.Pointers().erase(record->value) > 0)
        UpdateAllViews(kHintPointer, record->value);
    if (m_host)
        m_host->OnMeetingStateChanged();
}

void CWBDoc::ApplyChat(std::span<const uint8_t> message)
{
    const auto record = net::SNetMsg88::Parse(message);
    if (!record)
        return;
    const uint16_t own = m_participants.OwnId();
    // A message addressed to someone else is dropped here and does not reach the chat list.
    if (record->addressee != net::SNetMsg88::kToAll && record->addressee != own)
        return;
    // A message with either flag switches the chat and is not shown as text. If both are set,
    // disabled wins.
    if (record->flags & (net::SNetMsg88::kChatDisabled | net::SNetMsg88::kChatEnabled)) {
        m_chatDisabled = (record->flags & net::SNetMsg88::kChatDisabled) != 0;
        UpdateAllViews(kHintChat, 1);
        return;
    }
    const auto nameOf = [this](uint16_t id) {
        const SParticipant* entry = m_participants.Find(id);
        // Someone unknown, for instance a sender who has already left, or one without a name gets
        // the general text for an unknown participant.
        return entry && !entry->name.IsEmpty() ? entry->name : LoadDocumentString(kIdsUnknownParticipant);
    };
    SUserMessage entry;
    entry.sender = nameOf(record->sender);
    if (record->addressee == net::SNetMsg88::kToAll)
        entry.recipient = LoadDocumentString(kIdsToAll);
    else if (record->flags & net::SNetMsg88::kToSeveral)
        entry.recipient = LoadDocumentString(kIdsToGroup);
    else
        entry.recipient = nameOf(record->addressee);
    entry.own = record->sender == own;
    entry.toSeveral = (record->flags & net::SNetMsg88::kToSeveral) || record->addressee == net::SNetMsg88::kToAll;
    entry.priority = (record->flags & net::SNetMsg88::kPriority) != 0;
    entry.time = MeetingTimeOf(record->time);
    entry.text = CString(record->text.c_str());
    m_chat.push_back(entry);
    UpdateAllViews(kHintChat, 0);
    if (m_host)
        m_host->OnMeetingStateChanged();
}

// Follows the page the presenter leads to; -1 ends the synchronisation.
void CWBDoc::ApplySyncPage(int32_t pageId)
{
    // True only when synchronisation starts or stops. From -1 to 7 and from 9 to -1 are changes,
    // while from 7 to 9 only turns the page and leaves the visibility of private notes alone.
    const bool changed = (m_syncPageId == -1) != (pageId == -1);
    if (changed && pageId != -1) {
        // A participant's private notes stay hidden while the presenter leads.
        for (CPage* page : GetAllPages())
            page->SetLayerVisible(kPrivateLayer, false);
    }
    // Set before the page change below, so that code reached from there already sees the new
    // state.
    m_syncPageId = pageId;
    if (pageId == -1) {
        for (CPage* page : GetAllPages())
            page->ShowAllObjects();
    } else if (const int number = FindPageNumberById(pageId); number > 0) {
        GoToPage(number - 1, true, false, false);
    }
    if (changed) {
        UpdateAllViews(kHintSyncChanged, 0);
        UpdateAllViews(kHintFollowing, 0);
    }
}

// Turns the ids of the message into indexes. A beforeId of -1 is passed on as -1 and names no page
// to stand before.
void CWBDoc::ApplyPageMoved(int32_t pageId, int32_t beforeId)
{
    const int from = FindPageNumberById(pageId);
    const int to = beforeId == -1 ? -1 : FindPageNumberById(beforeId);
    // An unknown target drops the move, because putting the page anywhere else would make the
    // order differ from the sender's.
    if (from <= 0 || (beforeId != -1 && to <= 0))
        return;
    // Numbers count from 1 and indexes from 0, so a move of page 5 before page 2 calls MovePage
    // with 4 and 1.
    MovePage(from - 1, to > 0 ? to - 1 : -1, true);
}
