// CMeetingInbox: the table of received messages, and what the messages about people, the
// meeting and pages do.

#include "capture/document/MeetingInbox.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/LayerController.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <ctime>
#include <utility>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

CMeetingInbox::CMeetingInbox(CWBDoc& doc, CDocumentMeeting& meeting)
    : m_doc(doc)
    , m_meeting(meeting)
    , m_layers(std::make_unique<CLayerController>(&doc))
{
}

CMeetingInbox::~CMeetingInbox() = default;

const std::array<CMeetingInbox::Handler, 256>& CMeetingInbox::Handlers()
{
    static const std::array<Handler, 256> table = [] {
        std::array<Handler, 256> t {};
        t[msg::kUserInfo] = &CMeetingInbox::ApplyUserInfo;
        t[msg::kParticipantLeft] = &CMeetingInbox::ApplyParticipantLeft;
        t[msg::kAnnotationRight] = &CMeetingInbox::ApplyAnnotationRight;
        t[msg::kDropParticipants] = &CMeetingInbox::ApplyDropParticipants;
        t[msg::kAnnotationLock] = &CMeetingInbox::ApplyAnnotationLock;
        t[msg::kPresenterPage] = &CMeetingInbox::ApplyPresenterPage;
        t[msg::kSyncPage] = &CMeetingInbox::ApplySyncPage;
        t[msg::kPageAdded] = &CMeetingInbox::ApplyPageAdded;
        t[msg::kPageDeleted] = &CMeetingInbox::ApplyPageDeleted;
        t[msg::kPageCleared] = &CMeetingInbox::ApplyPageCleared;
        t[msg::kPageMoved] = &CMeetingInbox::ApplyPageMoved;
        t[msg::kUndoBatchMark] = &CMeetingInbox::ApplyUndoBatch;
        t[msg::kPageComplete] = &CMeetingInbox::ApplyPageComplete;
        t[msg::kPageSize] = &CMeetingInbox::ApplyPageSize;
        t[msg::kChat] = &CMeetingInbox::ApplyChat;
        t[msg::kDocumentTime] = &CMeetingInbox::ApplyDocumentTime;
        t[msg::kClockReference] = &CMeetingInbox::ApplyClockReference;
        t[msg::kParticipantView] = &CMeetingInbox::ApplyParticipantView;
        for (uint8_t type : { msg::kReplayPageStart, msg::kReplayWholePage, msg::kReplayStep, msg::kReplayPosition })
            t[type] = &CMeetingInbox::ApplyReplay;
        t[msg::kIgnored81] = &CMeetingInbox::Ignore;
        for (uint8_t type : { msg::kLayerAdded, msg::kLayerDeleted, msg::kLayerState, msg::kLayerMoved })
            t[type] = &CMeetingInbox::ApplyLayer;
        for (uint8_t type : { msg::kStrokeStart, msg::kStrokeStart48, msg::kStrokeStart49, msg::kBoardStrokeStart })
            t[type] = &CMeetingInbox::ApplyStrokeStart;
        t[msg::kShapeNew] = t[msg::kShapeChanged] = &CMeetingInbox::ApplyShape;
        t[msg::kText] = t[msg::kText2] = &CMeetingInbox::ApplyText;
        t[msg::kStrokePoints] = &CMeetingInbox::ApplyStrokePoints;
        t[msg::kStrokeEnd] = t[msg::kBoardStrokeEnd] = &CMeetingInbox::ApplyStrokeEnd;
        for (uint8_t type : { msg::kObjectsDeleted, msg::kObjectProps, msg::kObjectEdit60, msg::kObjectEdit61,
                 msg::kObjectEdit62, msg::kObjectEdit63, msg::kFileChunk64, msg::kFileChunk65, msg::kPictureProps,
                 msg::kObjectTime, msg::kObjectLink, msg::kPageValuePair, msg::kObjectList })
            t[type] = &CMeetingInbox::ApplyPageChange;
        return t;
    }();
    return table;
}

void CMeetingInbox::Apply(std::span<const uint8_t> message, bool drawNow)
{
    if (message.empty())
        return;
    const Handler handler = Handlers()[message[0]];
    if (handler && (this->*handler)(message, drawNow))
        m_doc.SetModifiedFlag();
}

bool CMeetingInbox::IsHostOnlyMessageAcceptable() const
{
    // The server relays these without naming the sender, so a host document, which never
    // receives its own messages back, knows any such message comes from someone else and
    // refuses it; a participant accepts them only once the meeting has a host, and relies on
    // the server passing on only the host's.
    if (m_meeting.m_readingArchive)
        return true; // the archive holds only what the meeting's server passed on
    if (m_meeting.m_hosting)
        return false;
    return m_meeting.m_joined && m_meeting.m_participants.HostId().has_value();
}

bool CMeetingInbox::MayAnnotateAs(uint32_t objectId) const
{
    // Own echoes and the objects of those who may not annotate stay out.
    if (m_meeting.m_readingArchive)
        return true;
    const CMeetingParticipants& people = m_meeting.m_participants;
    return CreatorOf(objectId) != people.OwnId() && people.MayAnnotate(CreatorOf(objectId));
}

bool CMeetingInbox::Ignore(std::span<const uint8_t>, bool) { return false; }

// --- people and the meeting

bool CMeetingInbox::ApplyUserInfo(std::span<const uint8_t> message, bool)
{
    // Whether it came while this participant was joining: those it finds there are not news.
    const bool present = m_meeting.m_quietNotes > 0;
    if (present)
        --m_meeting.m_quietNotes;
    const auto record = net::SNetMsgUserInfo::Parse(message);
    if (!record || message.size() < 5)
        return false;
    m_doc.NoteUserId(record->userId);
    CMeetingParticipants& people = m_meeting.m_participants;
    if (message[3] != 'C' || record->userId == people.OwnId())
        return false;
    SParticipant entry;
    entry.userId = record->userId;
    entry.host = record->host;
    entry.name = CString(record->name.c_str());
    entry.location = record->address == u"Location" ? CString() : CString(record->address.c_str());
    entry.comments = CString(record->comments.c_str());
    entry.joinTime = record->sentTime;
    // A meeting has one host, the first to announce itself (the server passes on every mark
    // as it was sent): a later participant that claims the mark does not get the host's say.
    if (const auto host = people.HostId(); entry.host && host && *host != entry.userId)
        entry.host = false;
    // A newcomer is held to the last rule given to everyone: rights given to single
    // participants since then are not its own.
    entry.mayAnnotate = entry.host || (people.NewcomerMayAnnotate() && message[4] == 'W');
    const bool known = people.Find(entry.userId) != nullptr;
    people.Add(entry);
    m_doc.UpdateAllViews(CWBDoc::kHintUserIdChanged, entry.userId);
    if (!known && !present)
        m_meeting.AddNotice(kIdsParticipantJoined, entry);
    // A newcomer reads the host's clock from the meeting's history, which may be hours old:
    // the host tells it the time as it is now, so that its meeting duration counts right.
    if (!known && m_meeting.m_hosting && m_meeting.IsInMeeting())
        m_meeting.SendSessionTimes();
    // The newcomer reads the pages from the meeting's history: a text box being typed goes
    // into it now, as the others see it on this screen.
    if (!known && m_meeting.IsInMeeting())
        m_doc.CommitOpenEdits();
    if (m_meeting.m_host)
        m_meeting.m_host->OnMeetingStateChanged();
    return false;
}

bool CMeetingInbox::ApplyParticipantLeft(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgShort::Parse(message);
    if (!record)
        return false;
    CMeetingParticipants& people = m_meeting.m_participants;
    const SParticipant* entry = people.Find(record->value);
    if (!entry || entry->own)
        return false;
    m_meeting.AddNotice(kIdsParticipantLeft, *entry);
    people.Remove(record->value);
    m_doc.UpdateAllViews(CWBDoc::kHintParticipantRemoved, record->value);
    if (people.Pointers().erase(record->value) > 0)
        m_doc.UpdateAllViews(CWBDoc::kHintPointer, record->value);
    if (m_meeting.m_host)
        m_meeting.m_host->OnMeetingStateChanged();
    return false;
}

bool CMeetingInbox::ApplyAnnotationRight(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgByteShort::Parse(message);
    if (!record || !IsHostOnlyMessageAcceptable())
        return false;
    CMeetingParticipants& people = m_meeting.m_participants;
    if (SParticipant* entry = people.Find(record->shortValue)) {
        entry->mayAnnotate = record->byteValue != 0;
        m_doc.UpdateAllViews(CWBDoc::kHintParticipantChanged, record->shortValue);
    }
    if (record->shortValue == people.OwnId())
        m_doc.UpdateAllViews(CWBDoc::kHintAnnotationState, 0);
    return false;
}

bool CMeetingInbox::ApplyDropParticipants(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgUserIdList::Parse(message);
    if (!record || !IsHostOnlyMessageAcceptable())
        return false;
    for (uint32_t id : record->userIds)
        if (id == m_meeting.m_participants.OwnId() && m_meeting.IsInMeeting())
            m_meeting.m_dismissed = true;
    return false;
}

bool CMeetingInbox::ApplyAnnotationLock(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgByte::Parse(message);
    if (!record || !IsHostOnlyMessageAcceptable() || !m_meeting.IsInMeeting())
        return false;
    m_meeting.m_participants.ApplyRightToAll(record->value != 0, m_meeting.m_hosting);
    m_doc.UpdateAllViews(CWBDoc::kHintParticipantChanged, -1);
    m_doc.UpdateAllViews(CWBDoc::kHintAnnotationState, 0);
    return false;
}

bool CMeetingInbox::ApplyChat(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg88::Parse(message);
    if (!record)
        return false;
    const CMeetingParticipants& people = m_meeting.m_participants;
    const uint16_t own = people.OwnId();
    if (record->addressee != net::SNetMsg88::kToAll && record->addressee != own)
        return false;
    if (record->flags & (net::SNetMsg88::kChatDisabled | net::SNetMsg88::kChatEnabled)) {
        m_meeting.m_chatDisabled = (record->flags & net::SNetMsg88::kChatDisabled) != 0;
        m_doc.UpdateAllViews(CWBDoc::kHintChat, 1);
        return false;
    }
    const auto nameOf = [&people](uint16_t id) {
        const SParticipant* entry = people.Find(id);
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
    entry.text = CString(record->text.c_str());
    // Shown at once where the host's clock is known; a participant's waits for it.
    m_meeting.m_chatAwaitingClock.emplace_back(std::move(entry), record->time);
    if (!m_meeting.m_joined || m_meeting.m_hostClockKnown)
        m_meeting.ShowChatAwaitingClock();
    return false;
}

bool CMeetingInbox::ApplyDocumentTime(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg89::Parse(message);
    if (record && !m_meeting.m_hosting)
        m_meeting.m_meetingStart = record->meetingStart;
    return false;
}

bool CMeetingInbox::ApplyClockReference(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgLong::Parse(message);
    if (!record || m_meeting.m_hosting)
        return false;
    m_meeting.m_clockOffset = static_cast<int64_t>(record->values[0]) - m_meeting.TickSeconds();
    m_meeting.m_hostClockKnown = true;
    m_meeting.ShowChatAwaitingClock();
    return false;
}

bool CMeetingInbox::ApplyParticipantView(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg147::Parse(message);
    if (!record)
        return false;
    CMeetingParticipants& people = m_meeting.m_participants;
    const auto userId = static_cast<uint16_t>(record->userId);
    if (record->userId > 0xFFFF || userId == people.OwnId() || !people.Find(userId))
        return false;
    // Only the four directions show; anything else hides the pointer.
    const int kind = record->pointerKind >= 1 && record->pointerKind <= 4 ? record->pointerKind : -1;
    const auto coordinate = [](uint16_t value) { return value == 0xFFFF ? -1 : static_cast<int>(value); };
    m_meeting.SetParticipantPointer(
        userId, kind, coordinate(record->x), coordinate(record->y), static_cast<int>(record->currentPageId), true);
    return false;
}

bool CMeetingInbox::ApplyReplay(std::span<const uint8_t> message, bool)
{
    m_doc.ApplyReceivedReplay(message);
    return false;
}

// --- pages

bool CMeetingInbox::ApplyPresenterPage(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgByte::Parse(message);
    if (record && m_meeting.m_syncPageId != -1)
        m_doc.UpdateAllViews(CWBDoc::kHintPresenterPage, record->value == 1 ? 32764 : m_doc.GetCurrentPageIndex());
    return false;
}

bool CMeetingInbox::ApplySyncPage(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgPair::Parse(message);
    if (!record || !IsHostOnlyMessageAcceptable())
        return false;
    const auto pageId = static_cast<int32_t>(record->values[0]);
    int& syncPageId = m_meeting.m_syncPageId;
    const bool changed = (syncPageId == -1) != (pageId == -1);
    if (changed && pageId != -1) {
        // A participant's private notes stay hidden while the presenter leads.
        for (CPage* page : m_doc.GetAllPages())
            page->SetLayerVisible(CLayerList::kPrivateLayer, false);
    }
    syncPageId = pageId;
    if (pageId == -1) {
        for (CPage* page : m_doc.GetAllPages())
            page->ShowAllObjects();
    } else if (const int number = m_doc.FindPageNumberById(pageId); number > 0) {
        m_doc.GoToPage(number - 1, true, false, false);
    }
    if (changed) {
        m_doc.UpdateAllViews(CWBDoc::kHintSyncChanged, 0);
        m_doc.UpdateAllViews(CWBDoc::kHintFollowing, 0);
    }
    return false;
}

bool CMeetingInbox::ApplyPageAdded(std::span<const uint8_t> message, bool drawNow)
{
    const auto record = net::SNetMsgLong::Parse(message);
    if (!record || !IsHostOnlyMessageAcceptable())
        return false;
    const int32_t pageId = static_cast<int32_t>(record->values[0]);
    int32_t beforeId = -1;
    if (const auto pair = net::SNetMsgPair::Parse(message))
        beforeId = static_cast<int32_t>(pair->values[1]);
    if (pageId == CWBDoc::kMasterPageId)
        return false;
    if (std::exchange(m_meeting.m_replacePagesOnFirstReceived, false)) {
        // The views let go of the pages held before joining, as when the document empties.
        m_doc.DropPagesForMeeting();
    } else if (m_doc.FindPageNumberById(pageId) > 0) {
        return false;
    }
    const int index = m_doc.AddReceivedPage(pageId, beforeId, false, true, static_cast<int64_t>(std::time(nullptr)));
    if (drawNow && !m_meeting.m_initialDownload)
        m_doc.GoToPage(index, false, false, false);
    m_doc.UpdateAllViews(CWBDoc::kHintPageListChanged, 0);
    m_doc.UpdateAllViews(CWBDoc::kHintBoardPageChanged, m_doc.GetBoardPageIndex());
    return false;
}

bool CMeetingInbox::ApplyPageDeleted(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgLong::Parse(message);
    if (record && IsHostOnlyMessageAcceptable()) {
        const int32_t pageId = static_cast<int32_t>(record->values[0]);
        for (CPage* page : m_doc.GetAllPages())
            page->RemoveLinksToPage(pageId);
        m_doc.DeletePageById(pageId, true);
    }
    return false;
}

bool CMeetingInbox::ApplyPageCleared(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgLong::Parse(message);
    if (record && IsHostOnlyMessageAcceptable())
        m_doc.ClearPageById(static_cast<int32_t>(record->values[0]), true, false);
    return false;
}

bool CMeetingInbox::ApplyPageMoved(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgPair::Parse(message);
    if (!record || !IsHostOnlyMessageAcceptable())
        return false;
    const auto pageId = static_cast<int32_t>(record->values[0]);
    const auto beforeId = static_cast<int32_t>(record->values[1]);
    const int from = m_doc.FindPageNumberById(pageId);
    const int to = beforeId == -1 ? -1 : m_doc.FindPageNumberById(beforeId);
    if (from <= 0 || (beforeId != -1 && to <= 0))
        return false;
    m_doc.MovePage(from - 1, to > 0 ? to - 1 : -1, true);
    return false;
}

bool CMeetingInbox::ApplyUndoBatch(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg83::Parse(message);
    if (!record)
        return false;
    if (CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->pageId)))
        page->GetRedrawState().ChangeBatch(record->value);
    return false;
}

bool CMeetingInbox::ApplyPageComplete(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgLong::Parse(message);
    if (!record)
        return false;
    if (CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[0])))
        page->SetRedrawEnabled(true);
    return false;
}

bool CMeetingInbox::ApplyPageSize(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgPair4::Parse(message);
    if (!record)
        return false;
    if (CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[1]))) {
        page->SetPageSize(static_cast<int32_t>(record->values[2]), static_cast<int32_t>(record->values[3]));
        m_doc.UpdateAllViews(CWBDoc::kHintPageSizeChanged, page->GetPageId());
    }
    return false;
}

bool CMeetingInbox::ApplyLayer(std::span<const uint8_t> message, bool)
{
    return SReceivedRecords::ApplyLayer(*m_layers, message);
}
