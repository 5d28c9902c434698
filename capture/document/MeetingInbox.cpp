// CMeetingInbox: the table of received messages, and what the messages about people, the
// meeting and pages do.

#include "capture/document/MeetingInbox.h"

#include "capture/document/DocumentHints.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/InboxDocument.h"
#include "capture/document/InboxMeeting.h"
#include "capture/document/InboxPageList.h"
#include "capture/document/InboxPeople.h"
#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/MeetingParticipants.h"
#include "capture/document/PacketQueue.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/UndoRedoManager.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <utility>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

// Received messages are dispatched here by their first byte, which indexes a 256-row table telling
// how a type is taken, which traits it has, which handler runs and how the inbound guard judges
// it. TakeAtOnce runs the few types that bypass the queue. Take handles a queued message: it asks
// Admits first, marks the change as a peer's where that applies, and then either merges stroke
// points or calls Apply. Apply finds the page, keeps the change out of this side's open undo step
// and runs the handler, whose true result marks the document modified. Handlers parse their own
// record and return false when it is malformed.
CMeetingInbox::CMeetingInbox(IInboxDocument& doc, IPageListDocument& pageList, IInboxMeeting& meeting,
    IInboxPeople& people, IPageListMeeting& pageListMeeting)
    : m_doc(doc)
    , m_meeting(meeting)
    , m_people(people)
    , m_layers(std::make_unique<CLayerController>(&doc.PageLink()))
    , m_pageList(std::make_unique<CInboxPageList>(pageList, pageListMeeting))
    , m_guard(meeting, people)
{
}

CMeetingInbox::~CMeetingInbox() = default;

// The rows are the one place where a type's behaviour is decided; the small queries below and the
// dispatch read the same row, so a new type needs a row here and, where it names objects or
// layers, a guard rule too.
const std::array<CMeetingInbox::SEntry, 256>& CMeetingInbox::Table()
{
    // Built by the lambda on the first call and constant afterwards, so references to its rows
    // stay valid for the life of the program.
    static const std::array<SEntry, 256> table = [] {
        std::array<SEntry, 256> t {};
        using R = SReceivedRecords;
        // Each helper replaces the whole row, so a later call for the same type wins and anything
        // set on the row before it is lost.
        const auto queued = [&t](uint8_t type, Handler apply, uint16_t traits = 0) {
            t[type] = SEntry { ETaking::kQueued, traits, apply, nullptr, nullptr };
        };
        // Apply runs ApplyPageChange for these rows, while the handler proper waits in the row's
        // page slot. The page trait is added here so that no caller can forget it. The cast is
        // needed because the | gives an int, which may not be narrowed inside braces.
        const auto onPage = [&t](uint8_t type, PageHandler handler, uint16_t traits = 0) {
            t[type] = SEntry { ETaking::kQueued, uint16_t(traits | kPageContent), &CMeetingInbox::ApplyPageChange,
                handler, nullptr };
        };
        // All layer types share ApplyLayer, which looks the row up again by the message's first
        // byte to find the handler stored here.
        const auto onLayers = [&t](uint8_t type, LayerHandler handler) {
            t[type] = SEntry { ETaking::kQueued, kPageContent, &CMeetingInbox::ApplyLayer, nullptr, handler };
        };
        // No page trait is added: these messages change the list of pages, so Apply looks up no
        // page and creates no master page on their account.
        const auto onPageList = [&t](uint8_t type, PageListHandler handler, uint16_t traits = 0) {
            t[type] = SEntry { ETaking::kQueued, traits, &CMeetingInbox::ApplyPageList, nullptr, nullptr, handler };
        };
        // A participant's download of the meeting's history begins and ends.
        t[msg::kInitialDownload] = SEntry { ETaking::kAtOnce, 0, &CMeetingInbox::BeginDownload, nullptr, nullptr };
        t[msg::kMeetingConnected] = SEntry { ETaking::kAtOnce, 0, &CMeetingInbox::EndDownload, nullptr, nullptr };

        // People, rights and the meeting.
        queued(msg::kUserInfo, &CMeetingInbox::ApplyUserInfo, kAboutTheMeeting | kRightsChange | kPresenceNote);
        queued(msg::kParticipantLeft, &CMeetingInbox::ApplyParticipantLeft, kAboutTheMeeting);
        // A host-only row is refused by Admits whenever the meeting does not accept host-only
        // messages, before its handler runs.
        queued(
            msg::kAnnotationRight, &CMeetingInbox::ApplyAnnotationRight, kAboutTheMeeting | kRightsChange | kHostOnly);
        queued(msg::kDropParticipants, &CMeetingInbox::ApplyDropParticipants, kAboutTheMeeting | kHostOnly);
        queued(msg::kAnnotationLock, &CMeetingInbox::ApplyAnnotationLock, kAboutTheMeeting | kRightsChange | kHostOnly);
        queued(msg::kChat, &CMeetingInbox::ApplyChat, kAboutTheMeeting);
        queued(msg::kDocumentTime, &CMeetingInbox::ApplyDocumentTime, kAboutTheMeeting);
        // Marked stale in history because a clock reading is only right at the moment it is sent;
        // replayed later, it would set the host's clock back.
        queued(msg::kClockReference, &CMeetingInbox::ApplyClockReference, kAboutTheMeeting | kStaleInHistory);
        queued(msg::kParticipantView, &CMeetingInbox::ApplyParticipantView, kAboutTheMeeting);
        for (uint8_t type : { msg::kReplayPageStart, msg::kReplayWholePage, msg::kReplayStep, msg::kReplayPosition })
            queued(type, &CMeetingInbox::ApplyReplay, kAboutTheMeeting);
        // A row with a handler that does nothing makes this a known type that leaves the document
        // unchanged.
        queued(msg::kIgnored81, &CMeetingInbox::Ignore);
        // The archive's replies; its chunks only ever go to a server.
        for (unsigned type = msg::kArchiveRequest; type <= msg::kArchiveParameters; ++type)
            queued(static_cast<uint8_t>(type), &CMeetingInbox::ApplyArchiveReply, kAboutTheMeeting);

        // Pages.
        onPageList(msg::kPresenterPage, &CInboxPageList::ApplyPresenterPage, kAboutTheMeeting);
        onPageList(msg::kSyncPage, &CInboxPageList::ApplySyncPage, kAboutTheMeeting | kHostOnly);
        onPageList(msg::kPageAdded, &CInboxPageList::ApplyPageAdded, kHostOnly);
        onPageList(msg::kPageDeleted, &CInboxPageList::ApplyPageDeleted, kHostOnly);
        onPageList(msg::kPageCleared, &CInboxPageList::ApplyPageCleared, kHostOnly);
        onPageList(msg::kPageMoved, &CInboxPageList::ApplyPageMoved, kHostOnly);
        // This type and the page-complete one below name a page but lack the page trait: their
        // handlers find the page themselves, and a message for an absent master page does not
        // create one.
        queued(msg::kUndoBatchMark, &CMeetingInbox::ApplyUndoBatch);
        queued(msg::kPageComplete, &CMeetingInbox::ApplyPageComplete);
        // A page's size is the host's to give: a participant's own board size (or a template it
        // dropped) would otherwise resize everyone's pages.
        queued(msg::kPageSize, &CMeetingInbox::ApplyPageSize, kPageContent | kHostOnly);
        queued(msg::kPageValue, &CMeetingInbox::ApplyPageTimeReset);
        queued(msg::kObjectEdit66, &CMeetingInbox::ApplyBackgroundReset);
        queued(msg::kMarkerSettings, &CMeetingInbox::ApplyMarkerSettings, kPageContent);
        queued(msg::kViewHint, &CMeetingInbox::ApplyViewNotice);
        onLayers(msg::kLayerAdded, &R::ApplyLayerAdded);
        onLayers(msg::kLayerDeleted, &R::ApplyLayerDeleted);
        onLayers(msg::kLayerState, &R::ApplyLayerState);
        onLayers(msg::kLayerMoved, &R::ApplyLayerMoved);

        // Objects.
        for (uint8_t type : { msg::kStrokeStart, msg::kStrokeStart48, msg::kStrokeStart49 })
            queued(type, &CMeetingInbox::ApplyStrokeStart, kPageContent);
        queued(msg::kBoardStrokeStart, &CMeetingInbox::ApplyStrokeStart, kBoardStroke | kPageContent);
        // Merged points go from Take to MergeStrokePoints instead of straight to Apply. The pen or
        // board trait tells the two kinds of stroke apart, as it does in the rows for their ends.
        t[msg::kStrokePoint] = SEntry { ETaking::kMergedPoint, kPenStroke | kStrokePoint,
            &CMeetingInbox::ApplyStrokePoint, nullptr, nullptr };
        t[msg::kBoardStrokePoint] = SEntry { ETaking::kMergedPoint, kBoardStroke | kStrokePoint,
            &CMeetingInbox::ApplyStrokePoint, nullptr, nullptr };
        queued(msg::kStrokeEnd, &CMeetingInbox::ApplyStrokeEnd, kPenStroke | kStrokeEnd);
        queued(msg::kBoardStrokeEnd, &CMeetingInbox::ApplyStrokeEnd, kBoardStroke | kStrokeEnd);
        queued(msg::kStrokePoints, &CMeetingInbox::ApplyStrokePoints, kPageContent);
        queued(msg::kShapeNew, &CMeetingInbox::ApplyShape, kPageContent);
        queued(msg::kShapeChanged, &CMeetingInbox::ApplyShape, kPageContent);
        queued(msg::kText, &CMeetingInbox::ApplyText, kPageContent);
        queued(msg::kText2, &CMeetingInbox::ApplyText, kPageContent);
        onPage(msg::kObjectsDeleted, &R::ApplyDeletion);
        onPage(msg::kObjectProps, &R::ApplyProps);
        // Four chunk types share one handler but not one guard rule: 60 and 61 are judged below as
        // making an object, 64 and 65 as changing one.
        queued(msg::kObjectEdit60, &CMeetingInbox::ApplyPictureChunk, kPageContent);
        queued(msg::kObjectEdit61, &CMeetingInbox::ApplyPictureChunk, kPageContent);
        onPage(msg::kObjectEdit62, &R::ApplyPlacement);
        onPage(msg::kObjectEdit63, &R::ApplyOrder);
        queued(msg::kFileChunk64, &CMeetingInbox::ApplyPictureChunk, kPageContent);
        queued(msg::kFileChunk65, &CMeetingInbox::ApplyPictureChunk, kPageContent);
        onPage(msg::kPictureProps, &R::ApplyBackgroundSettings);
        onPage(msg::kObjectTime, &R::ApplyTimeStamp);
        onPage(msg::kObjectLink, &R::ApplyLink);
        onPage(msg::kPageValuePair, &R::ApplyGroupParent);
        onPage(msg::kObjectList, &R::ApplyGroupMembers);

        // How the inbound guard judges what each names.
        using Rule = CInboundGuard::ERule;
        // The rules are set after all the rows, since the helpers above overwrite a row completely
        // and would wipe out a rule set earlier.
        for (uint8_t type : { msg::kShapeNew, msg::kText, msg::kStrokeStart, msg::kStrokeStart48, msg::kStrokeStart49,
                 msg::kBoardStrokeStart, msg::kStrokePoint, msg::kStrokeEnd, msg::kBoardStrokePoint,
                 msg::kBoardStrokeEnd, msg::kStrokePoints, msg::kObjectEdit60, msg::kObjectEdit61 })
            t[type].guard = Rule::kMakes;
        // These act on something already on the page. A new shape is judged as making, for
        // example, while a changed shape is judged here, although both run ApplyShape.
        for (uint8_t type : { msg::kShapeChanged, msg::kText2, msg::kObjectsDeleted, msg::kObjectProps,
                 msg::kObjectEdit62, msg::kObjectEdit63, msg::kFileChunk64, msg::kFileChunk65, msg::kObjectEdit66,
                 msg::kPictureProps, msg::kObjectTime, msg::kObjectLink, msg::kPageValuePair, msg::kObjectList })
            t[type].guard = Rule::kChanges;
        // A type that needs a guard rule must be listed in one of these three loops; Admits lets a
        // row with rule kNone through after the host-only test alone.
        for (uint8_t type : { msg::kLayerAdded, msg::kLayerDeleted, msg::kLayerState, msg::kLayerMoved })
            t[type].guard = Rule::kLayers;
        return t;
    }();
    return table;
}

// A uint8_t index covers exactly the table's 256 rows, so none of these lookups needs a range
// check.
CMeetingInbox::ETaking CMeetingInbox::TakingOf(uint8_t type) { return Table()[type].taking; }

bool CMeetingInbox::Is(uint8_t type, ETrait trait) { return (Table()[type].traits & trait) != 0; }

// Null for a type that was not entered through onPage; the layer lookup below is likewise null for
// types outside onLayers.
CMeetingInbox::PageHandler CMeetingInbox::PageHandlerOf(uint8_t type) { return Table()[type].onPage; }

CMeetingInbox::LayerHandler CMeetingInbox::LayerHandlerOf(uint8_t type) { return Table()[type].onLayers; }

// The counterpart of Apply: this runs only at-once types and Apply refuses them, so offering a
// message to both paths cannot carry it out twice. The handler's result is dropped, so nothing
// taken here marks the document modified.
void CMeetingInbox::TakeAtOnce(std::span<const uint8_t> message)
{
    if (message.empty())
        return;
    const SEntry& entry = Table()[message[0]];
    if (entry.taking == ETaking::kAtOnce && entry.apply)
        (this->*entry.apply)(message, true);
}

// Takes the message at one queue position. A refused message is removed from the queue here; an
// admitted one that goes to Apply is passed as a span, and Apply does not touch the queue. The
// batch end matters only to the merging of stroke points.
void CMeetingInbox::Take(CPacketQueue& queue, size_t position, size_t batchEnd, bool drawNow)
{
    const std::span<const uint8_t> message = queue.Span(position);
    if (message.empty())
        return;
    if (!Admits(message)) {
        queue.Remove(position);
        return;
    }
    // What another participant did to the document comes from a peer; what the meeting's own
    // messages make this side do (a newcomer's arrival puts an open text box into its page) is
    // this side's own.
    const SEntry& entry = Table()[message[0]];
    // The scope lasts to the end of the method, so it covers both the merging and the plain path.
    // A chat message gets a null listener and no peer mark; a new shape gets the document's
    // listener and is marked as a peer's.
    const CChangeOriginScope origin(
        (entry.traits & kAboutTheMeeting) ? nullptr : &m_doc.PageLink().GetChangeListener(), EChangeOrigin::kPeer);
    if (entry.taking == ETaking::kMergedPoint)
        MergeStrokePoints(queue, position, batchEnd, drawNow);
    else
        Apply(message, drawNow);
}

// The order matters: the page is found, or made, before the undo aside is opened on it, and the
// aside has to be in place before the handler changes anything.
void CMeetingInbox::Apply(std::span<const uint8_t> message, bool drawNow)
{
    if (message.empty())
        return;
    const SEntry& entry = Table()[message[0]];
    // At-once types belong to TakeAtOnce, and a type without a handler is silently passed over.
    if (entry.taking == ETaking::kAtOnce || !entry.apply)
        return;
    // Stays null when the row lacks the page trait, the address cannot be read or the page is
    // absent. The handler still runs then, so it must cope with a missing page itself.
    CPage* page = nullptr;
    if (entry.traits & kPageContent)
        if (const auto address = net::SNetPageAddress::Parse(message)) {
            // Page ids are signed in the document, and the master page's is negative: 0xFFFFFFE0
            // in the message becomes -32 here.
            const auto pageId = static_cast<int32_t>(address->pageId);
            // The master page is made by the first thing put on it: a document has one from then on.
            if (pageId == CPage::kMasterPageId && !m_doc.GetPageById(CPage::kMasterPageId))
                m_doc.AddReceivedPage(CPage::kMasterPageId, -1, false, true, 0);
            // Looked up again after the possible creation above, so the first object on the master
            // page already finds its page.
            page = m_doc.GetPageById(pageId);
        }
    // What a peer changes is no part of a step this side has open on the page (a text box being
    // typed): its undo would take the peer's work back with its own.
    const CUndoAside aside(page ? &page->GetUndoManager() : nullptr);
    // A handler returns true to have the document marked as needing a save; those for people, chat
    // and clocks return false, since they alter the meeting and not the file.
    if ((this->*entry.apply)(message, drawNow))
        m_doc.SetModifiedFlag();
}

bool CMeetingInbox::Admits(std::span<const uint8_t> message) const
{
    // Refused before anything is made for it (the master page) rather than in each handler
    // alone: the relay is not trusted to have kept out what the sender may not send.
    const SEntry& entry = Table()[message[0]];
    // This comes first because it needs nothing but the type's row and the meeting's state; the
    // guard below has to parse the message.
    if ((entry.traits & kHostOnly) && !m_meeting.AcceptsHostOnlyMessages())
        return false;
    if (entry.guard == CInboundGuard::ERule::kNone)
        return true;
    // The guard can be given a null page: the address may be unreadable, the page unknown, or the
    // master page not made yet, since Apply creates it only after this test has passed.
    const auto address = net::SNetPageAddress::Parse(message);
    const CPage* page = address ? m_doc.GetPageById(static_cast<int32_t>(address->pageId)) : nullptr;
    return m_guard.Admits(entry.guard, message, page);
}

bool CMeetingInbox::Ignore(std::span<const uint8_t>, bool) { return false; }

// --- people and the meeting

bool CMeetingInbox::ApplyUserInfo(std::span<const uint8_t> message, bool)
{
    // Whether it came while this participant was joining: those it finds there are not news.
    const bool present = m_people.TakeQuietNote();
    // The quiet note is taken before this parse and its early returns, so a record that turns out
    // unreadable or is skipped still takes its note.
    const auto record = net::SNetMsgUserInfo::Parse(message);
    if (!record)
        return false;
    // Done before the tests below, so the document learns of ids from this participant's own
    // record and from records with another marker as well.
    m_doc.NoteUserId(record->userId);
    CMeetingParticipants& people = m_people.Participants();
    if (record->marker != net::SNetMsgUserInfo::kMarker || record->userId == people.OwnId())
        return false;
    // With user 5 known as host, a record from user 9 that claims the mark is entered without it,
    // and 9 may annotate only if newcomers may and its kind is kAnnotates. User 5 sending its own
    // record again keeps the mark and may annotate in either case.
    SParticipant entry;
    entry.userId = record->userId;
    entry.host = record->host;
    entry.name = CString(record->name.c_str());
    // The literal text "Location" counts as no location given, so it is entered as empty.
    entry.location = record->address == u"Location" ? CString() : CString(record->address.c_str());
    entry.comments = CString(record->comments.c_str());
    entry.joinTime = record->sentTime;
    // A meeting has one host, the first to announce itself (the server passes on every mark
    // as it was sent): a later participant that claims the mark does not get the host's say.
    if (const auto host = people.HostId(); entry.host && host && *host != entry.userId)
        entry.host = false;
    // A newcomer is held to the last rule given to everyone: rights given to single
    // participants since then are not its own.
    entry.mayAnnotate
        = entry.host || (people.NewcomerMayAnnotate() && record->kind == net::SNetMsgUserInfo::kAnnotates);
    // Asked before Add, after which the participant would be found every time. A repeated record
    // from someone known refreshes the views but brings no notice, no session times and no commit
    // of open edits.
    const bool known = people.Find(entry.userId) != nullptr;
    people.Add(entry);
    // Sent after Add, so that views which look the participant up on this hint find the entry.
    m_doc.UpdateAllViews(SDocumentHints::kHintUserIdChanged, entry.userId);
    if (!known && !present)
        m_people.AddNotice(kIdsParticipantJoined, entry);
    // A newcomer reads the host's clock from the meeting's history, which may be hours old:
    // the host tells it the time as it is now, so that its meeting duration counts right.
    if (!known && m_meeting.IsHosting() && m_meeting.IsInMeeting())
        m_people.SendSessionTimes();
    // The newcomer reads the pages from the meeting's history: a text box being typed goes
    // into it now, as the others see it on this screen.
    if (!known && m_meeting.IsInMeeting())
        m_doc.CommitOpenEdits();
    m_people.OnParticipantsChanged(!known);
    return false;
}

bool CMeetingInbox::ApplyParticipantLeft(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgShort::Parse(message);
    if (!record)
        return false;
    CMeetingParticipants& people = m_people.Participants();
    const SParticipant* entry = people.Find(record->value);
    // An unknown id is ignored, and so is this participant's own: its entry is not removed by such
    // a message.
    if (!entry || entry->own)
        return false;
    // The notice must come before Remove, because entry points into the participant list and may
    // not be used once it is gone from there.
    m_people.AddNotice(kIdsParticipantLeft, *entry);
    people.Remove(record->value);
    m_doc.UpdateAllViews(SDocumentHints::kHintParticipantRemoved, record->value);
    // The pointer hint goes out only if a pointer was stored for this participant; without one
    // there is nothing on the pages to take away.
    if (people.Pointers().erase(record->value) > 0)
        m_doc.UpdateAllViews(SDocumentHints::kHintPointer, record->value);
    m_people.OnParticipantsChanged(true);
    return false;
}

bool CMeetingInbox::ApplyAnnotationRight(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgByteShort::Parse(message);
    if (!record || !m_meeting.AcceptsHostOnlyMessages())
        return false;
    CMeetingParticipants& people = m_people.Participants();
    // A right for someone not in the list changes no entry, but the test of the own id further
    // down still runs.
    if (SParticipant* entry = people.Find(record->shortValue)) {
        entry->mayAnnotate = record->byteValue != 0;
        m_doc.UpdateAllViews(SDocumentHints::kHintParticipantChanged, record->shortValue);
    }
    // This participant's own tools depend on its right, so they get a hint of their own besides
    // the one for the list.
    if (record->shortValue == people.OwnId())
        m_doc.UpdateAllViews(SDocumentHints::kHintAnnotationState, 0);
    return false;
}

bool CMeetingInbox::ApplyDropParticipants(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgUserIdList::Parse(message);
    if (!record || !m_meeting.AcceptsHostOnlyMessages())
        return false;
    // The list goes to everyone, and each side looks only for itself: with ids 4 and 7,
    // participant 7 notes its dismissal and participant 5 does nothing. The dismissal is only
    // noted here; the meeting is not ended inside the handler.
    for (uint32_t id : record->userIds)
        if (id == m_people.Participants().OwnId() && m_meeting.IsInMeeting())
            m_people.NoteDismissed();
    return false;
}

bool CMeetingInbox::ApplyAnnotationLock(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgByte::Parse(message);
    if (!record || !m_meeting.AcceptsHostOnlyMessages() || !m_meeting.IsInMeeting())
        return false;
    m_people.Participants().ApplyRightToAll(record->value != 0, m_meeting.IsHosting());
    // The -1 stands for no single participant, since everyone's right may have changed; a right
    // given to one participant sends that id instead.
    m_doc.UpdateAllViews(SDocumentHints::kHintParticipantChanged, -1);
    m_doc.UpdateAllViews(SDocumentHints::kHintAnnotationState, 0);
    return false;
}

bool CMeetingInbox::ApplyChat(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg88::Parse(message);
    if (!record)
        return false;
    const CMeetingParticipants& people = m_people.Participants();
    const uint16_t own = people.OwnId();
    // A message between two others is dropped. So is one this participant sent to a single other
    // person, as its addressee is not this id.
    if (record->addressee != net::SNetMsg88::kToAll && record->addressee != own)
        return false;
    // Chat switched on or off arrives as a chat message with a flag. It ends here, so any text it
    // carries is not shown; if both flags are set, disabling wins.
    if (record->flags & (net::SNetMsg88::kChatDisabled | net::SNetMsg88::kChatEnabled)) {
        m_meeting.SetChatDisabled((record->flags & net::SNetMsg88::kChatDisabled) != 0);
        m_doc.UpdateAllViews(SDocumentHints::kHintChat, 1);
        return false;
    }
    // The sender may have left already or have an empty name; both give the text for an unknown
    // participant instead of a blank.
    const auto nameOf = [&people](uint16_t id) {
        const SParticipant* entry = people.Find(id);
        return entry && !entry->name.IsEmpty() ? entry->name : LoadDocumentString(kIdsUnknownParticipant);
    };
    SUserMessage entry;
    entry.sender = nameOf(record->sender);
    // To all is tested first, so it wins over the several flag. A group message reaches each
    // member under its own id, and only the flag tells it from a private one.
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
    m_meeting.ReceiveChat(std::move(entry), record->time);
    return false;
}

bool CMeetingInbox::ApplyDocumentTime(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg89::Parse(message);
    // The host keeps its own start time; only the other participants take it from the message.
    if (record && !m_meeting.IsHosting())
        m_meeting.SetMeetingStart(record->meetingStart);
    return false;
}

bool CMeetingInbox::ApplyClockReference(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgLong::Parse(message);
    // The host is the source of this clock, so it ignores readings that come back to it.
    if (!record || m_meeting.IsHosting())
        return false;
    m_meeting.SetHostClock(record->values[0]);
    return false;
}

bool CMeetingInbox::ApplyParticipantView(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg147::Parse(message);
    if (!record)
        return false;
    const CMeetingParticipants& people = m_people.Participants();
    const auto userId = static_cast<uint16_t>(record->userId);
    // The uncut id is tested too, because the cast keeps only 16 bits: 0x10005 would otherwise
    // pass for participant 5. Own and unknown participants get no pointer either.
    if (record->userId > 0xFFFF || userId == people.OwnId() || !people.Find(userId))
        return false;
    // Only the four directions show; anything else hides the pointer.
    const int kind = record->pointerKind >= 1 && record->pointerKind <= 4 ? record->pointerKind : -1;
    // 0xFFFF means no position and becomes -1, while 300 stays 300.
    const auto coordinate = [](uint16_t value) { return value == 0xFFFF ? -1 : static_cast<int>(value); };
    m_people.SetParticipantPointer(
        userId, kind, coordinate(record->x), coordinate(record->y), static_cast<int>(record->currentPageId), true);
    return false;
}

bool CMeetingInbox::ApplyReplay(std::span<const uint8_t> message, bool)
{
    m_doc.ApplyReceivedReplay(message);
    return false;
}

// --- pages

bool CMeetingInbox::ApplyUndoBatch(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg83::Parse(message);
    if (!record)
        return false;
    // Despite the message's name this changes no undo step: the value goes to the page's redraw
    // state.
    if (CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->pageId)))
        page->GetRedrawState().ChangeBatch(record->value);
    return false;
}

bool CMeetingInbox::ApplyPageComplete(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgLong::Parse(message);
    if (!record)
        return false;
    // Turns the page's redrawing on once its content has all arrived; an unknown page is ignored.
    if (CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[0])))
        page->SetRedrawEnabled(true);
    return false;
}

bool CMeetingInbox::ApplyPageSize(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgPair4::Parse(message);
    if (!record)
        return false;
    // The page id is the second value and the size the third and fourth; the first is not read.
    // The views are told only if the page exists.
    if (CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[1]))) {
        page->SetPageSize(static_cast<int32_t>(record->values[2]), static_cast<int32_t>(record->values[3]));
        m_doc.UpdateAllViews(SDocumentHints::kHintPageSizeChanged, page->GetPageId());
    }
    return false;
}

bool CMeetingInbox::ApplyPageList(std::span<const uint8_t> message, bool drawNow)
{
    // Reading the first byte needs no empty test, as Apply has already turned empty messages away;
    // the same holds for ApplyLayer.
    const PageListHandler handler = Table()[message[0]].onPageList;
    // The handler is a member function of the page list, and unique_ptr has no ->* operator, hence
    // the get().
    return handler && (m_pageList.get()->*handler)(message, drawNow);
}

bool CMeetingInbox::ApplyLayer(std::span<const uint8_t> message, bool)
{
    const LayerHandler handler = Table()[message[0]].onLayers;
    // Layer handlers are called as plain functions on the shared layer controller, and their
    // result decides whether the document is marked modified.
    return handler && handler(*m_layers, message);
}

bool CMeetingInbox::BeginDownload(std::span<const uint8_t> message, bool)
{
    // The count tells the meeting how much history to expect, so that a long download can show its
    // progress.
    m_meeting.BeginInitialDownload(net::SNetMsgDownloadCount::Parse(message).count);
    return false;
}

bool CMeetingInbox::EndDownload(std::span<const uint8_t>, bool)
{
    m_meeting.EndInitialDownload();
    return false;
}

bool CMeetingInbox::ApplyArchiveReply(std::span<const uint8_t> message, bool)
{
    // To the archive dialog that waits for it.
    m_meeting.DispatchArchiveReply(message);
    return false;
}

bool CMeetingInbox::ApplyPageTimeReset(std::span<const uint8_t> message, bool)
{
    // The page's replay clock starts anew here; the sender's time in the message is its own.
    const auto record = net::SNetMsg134::Parse(message);
    if (!record)
        return false;
    // Here the page id is the second value of the record; the first is left unread.
    if (CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[1])))
        page->Replay().StartTimer();
    return false;
}

bool CMeetingInbox::ApplyBackgroundReset(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsgPair::Parse(message);
    if (!record)
        return false;
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->values[0]));
    if (!page)
        return false;
    page->ResetBackground();
    // The background is part of the saved page, so this change marks the document modified.
    return true;
}

bool CMeetingInbox::ApplyMarkerSettings(std::span<const uint8_t> message, bool)
{
    const auto record = net::SNetMsg91::Parse(message);
    if (!record)
        return false;
    CPage* page = m_doc.GetPageById(static_cast<int32_t>(record->pageId));
    if (!page)
        return false;
    // The record holds four pairs of width and colour, while the page takes two separate arrays,
    // so they are split in order: entry 2 fills widths[2] and colours[2].
    uint32_t widths[4];
    uint32_t colours[4];
    for (size_t i = 0; i < 4; ++i) {
        widths[i] = record->entries[i].first;
        colours[i] = record->entries[i].second;
    }
    // Both arrays are passed whole, and the two flags say which of them to apply. The page's
    // answer is handed on as the modified result.
    return page->RecolorBoardStrokes(record->applyWidths != 0, record->applyColours != 0, widths, colours, true);
}

bool CMeetingInbox::ApplyViewNotice(std::span<const uint8_t> message, bool)
{
    // The record is parsed only to check that it is well formed; none of its values are used, and
    // the views get the bare hint.
    if (net::SNetMsg146::Parse(message))
        m_doc.UpdateAllViews(SDocumentHints::kHintViewNotice, 0);
    return false;
}
