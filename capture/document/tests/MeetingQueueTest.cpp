// The packet queue and the batch loop of a document, without a network: messages are queued
// as the session would hand them over and applied as the pump would.

#include "DocTestSupport.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/document/PacketQueue.h"
#include "capture/meetings/tests/MapSettingsStore.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBStroke.h"
#include "capture/model/WBText.h"
#include "capture/model/tests/ObjectMakers.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include <optional>

using namespace doc_test;
namespace net = kavro::meetings;

namespace {

// Runs a document's meeting code by hand: record bytes are built, queued, and take effect on the
// page once the queue is pumped. The small helpers build strokes and points, queue them and count
// what arrived. Some tests go through the bare packet queue or the list of participants, others
// through a whole document. The later ones let one document record what it sends and feed those
// packets to a second one, to see that both pages end up alike. Queueing and pumping are separate
// steps throughout, so a test can change rights or state in between.
constexpr uint32_t kPeerStroke = 0x00050001; // drawn by user 5

// Begins a stroke at one point, so a stroke made this way holds one point before a point record is
// applied.
Bytes StrokeStart(uint32_t objectId, int pageId, int x, int y)
{
    net::SNetMsgPair6Ex start;
    start.type = net::msg::kStrokeStart;
    start.values
        = { objectId, static_cast<uint32_t>(pageId), static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0xFF, 3 };
    return start.Build();
}

// A further point and the end of a stroke share this layout; the type byte decides which of them
// it is.
Bytes Point(uint8_t type, uint32_t objectId, int pageId, int x, int y)
{
    net::SNetMsgPair4 point;
    point.type = type;
    point.values = { objectId, static_cast<uint32_t>(pageId), static_cast<uint32_t>(x), static_cast<uint32_t>(y) };
    return point.Build();
}

// Queues without applying. The page stays as it was until the test calls ProcessQueuedPackets.
void Queue(CWBDoc& doc, const Bytes& message)
{
    doc.Meeting().QueuePacket(message.data(), static_cast<int>(message.size()));
}

// A box 200 wide and 60 high with its corner at (100, 100), so its centre is (200, 130), the point
// the turning test uses.
STextEditResult NewBox(const CString& text)
{
    STextEditResult made;
    made.rect = CRect(100, 100, 300, 160);
    made.anchor = made.rect.TopLeft();
    // In a LOGFONT a negative height asks for the height of the characters and not of the whole
    // line cell.
    made.font.lfHeight = -20;
    made.font.lfWeight = 400;
    made.textColour = 0x0000FF;
    made.fillColour = CWBText::kNoColour;
    made.borderColour = CWBText::kNoColour;
    made.text = text;
    return made;
}

// A small but complete RTF text: the opening {\rtf1 marks it as rich, and \fs24 counts half
// points, so the words are 12 points high.
const std::string kRichWords = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Rich words\\par}";

// A participant (user 5) in a meeting whose messages reach a second document as the pump
// applies them.
struct STextBoxMeeting {
    // The receiver is given no user id and keeps 0, so it takes records of user 5 as another's
    // work. With the same id it would pass them over as echoes of its own.
    STextBoxMeeting()
    {
        sender.OnNewDocument();
        sender.inMeeting = true;
        sender.OnUserIdAssigned(5);
        receiver.OnNewDocument();
    }
    // Hands on what the sender sent since the last time; the receiver's copy of the box.
    const CWBText* Deliver(const CWBText& box)
    {
        // Packets are queued in the order they were sent, then emptied out so that the next call
        // doesn't play them a second time.
        for (const Bytes& packet : sender.packets)
            Queue(receiver, packet);
        sender.packets.clear();
        receiver.Meeting().ProcessQueuedPackets(-1, false);
        // Looked up afresh on each call, since a record may have put a new object in the old one's
        // place. The result is null if the box never arrived or isn't a text box.
        return dynamic_cast<const CWBText*>(receiver.GetCurrentPage()->FindObjectById(box.GetObjectId()));
    }

    CFakeHost host;
    MeetingDoc sender { &host };
    CRecordingDoc receiver { &host };
};

// Gives -1 when there is no such stroke, which keeps a missing stroke apart from one without
// points. Page numbers start at 1, unlike the page ids in the records.
int PointsOf(CWBDoc& doc, uint32_t objectId)
{
    const auto* stroke = dynamic_cast<const CWBStroke*>(doc.GetPageByNumber(1)->FindObjectById(objectId));
    return stroke ? stroke->GetSourcePoints().GetSize() : -1;
}

} // namespace

TEST(PacketQueue, AFloodStopsAtTheLimitsAndRoomComesBackAsMessagesAreApplied)
{
    // The limits are 1000 bytes and 10 messages. Ten messages of 10 bytes stay well below the
    // first even with their index entries, so here the count is what stops the flood.
    CPacketQueue queue(1000, 10);
    const Bytes message(10, 50);
    int accepted = 0;
    for (int i = 0; i < 20; ++i)
        accepted += queue.Push(message) ? 1 : 0;
    EXPECT_EQ(accepted, 10);
    EXPECT_EQ(queue.Size(), 10u);
    // Taking 4 of the 10 leaves 6, and the one pushed next makes 7.
    queue.PopFront(4);
    EXPECT_TRUE(queue.Push(message));
    EXPECT_EQ(queue.Size(), 7u);

    CPacketQueue bytes(100, 1000);
    EXPECT_TRUE(bytes.Push(Bytes(80, 1)));
    EXPECT_FALSE(bytes.Push(Bytes(20, 1))); // 80 + 20 plus two index entries pass 100
    // An empty message is refused however much room there is.
    EXPECT_FALSE(bytes.Push({}));
    // The two refused messages leave no trace in the count: it is the 80 bytes and one index
    // entry.
    EXPECT_EQ(bytes.HeldBytes(), 80u + CPacketQueue::kEntryOverhead);
}

// Positions count from 0, and removing a message empties its place without moving the others up,
// so indexes a caller already holds stay valid until PopFront.
TEST(PacketQueue, RemovedMessagesAreSkippedAndTheOrderKept)
{
    CPacketQueue queue;
    for (uint8_t i = 1; i <= 5; ++i)
        queue.Push(Bytes { i, i });
    // Takes out the message with value 2 and, on the next line, the one with value 4. The values
    // 1, 3 and 5 remain at positions 0, 2 and 4.
    queue.Remove(1);
    queue.Remove(3);
    EXPECT_EQ(queue.Size(), 3u);
    EXPECT_TRUE(queue.Span(1).empty());
    EXPECT_EQ(queue.Span(2)[0], 3);
    // Counts places, emptied ones included: it drops 1, the gap and 3. What is left is a gap at
    // position 0 and the 5 at position 1, hence a size of 1.
    queue.PopFront(3);
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(queue.Span(1)[0], 5);
}

// The depth of the redraw batch serves as a counter, since each applied record raises it by one
// and nothing here closes a batch.
TEST(MeetingQueue, ABatchAppliesAtMostItsCountAndTheRestWaits)
{
    CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    // Each opens one more redraw batch on the page (a page size, the host's alone, would not
    // count in a document that is in no meeting).
    for (int i = 0; i < 600; ++i) {
        net::SNetMsg83 open;
        open.pageId = 0;
        open.value = 1;
        Queue(doc, open.Build());
    }
    doc.Meeting().ProcessQueuedPackets(500, false);
    EXPECT_EQ(doc.Meeting().GetQueuedPacketCount(), 100u);
    EXPECT_EQ(doc.GetPageByNumber(1)->GetRedrawState().GetBatchDepth(), 500);
    // Asking for more than is waiting is fine: the last 100 are applied and the depth ends at 600.
    doc.Meeting().ProcessQueuedPackets(500, false);
    EXPECT_EQ(doc.Meeting().GetQueuedPacketCount(), 0u);
    EXPECT_EQ(doc.GetPageByNumber(1)->GetRedrawState().GetBatchDepth(), 600);
}

// Two strokes take turns in the queue. Merging the points of one must neither reorder them nor
// move any of them into the other.
TEST(MeetingQueue, PointMessagesOfAStrokeAreMergedAcrossOtherMessages)
{
    CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    const uint32_t other = 0x00050002;
    Queue(doc, StrokeStart(kPeerStroke, 0, 1, 1));
    Queue(doc, StrokeStart(other, 0, 9, 9));
    for (int i = 0; i < 10; ++i) {
        Queue(doc, Point(net::msg::kStrokePoint, kPeerStroke, 0, 2 + i, 2 + i));
        Queue(doc, Point(net::msg::kStrokePoint, other, 0, 20 + i, 20));
    }
    // Ends at (11, 11), where the last point already lies, and adds none. The count is one
    // starting point plus ten, the same as for the other stroke, which gets no end record.
    Queue(doc, Point(net::msg::kStrokeEnd, kPeerStroke, 0, 11, 11));
    // An echo of the own work (user 0 here) changes nothing.
    Queue(doc, Point(net::msg::kStrokePoint, 0x00000007, 0, 5, 5));
    doc.Meeting().ProcessQueuedPackets(-1, false);
    EXPECT_EQ(PointsOf(doc, kPeerStroke), 11);
    EXPECT_EQ(PointsOf(doc, other), 11);
    const auto* stroke = dynamic_cast<const CWBStroke*>(doc.GetPageByNumber(1)->FindObjectById(kPeerStroke));
    // The stroke began at x = 1 and its points followed at 2 to 11, so point i has to lie at 1 +
    // i; a merge that mixed up the order would show here.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(stroke->GetSourcePoints()[i].x, 1 + i) << i; // in sending order
    EXPECT_EQ(doc.Meeting().GetQueuedPacketCount(), 0u);
}

TEST(MeetingQueue, RecordsAreReadWithinTheMessage)
{
    CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    Queue(doc, StrokeStart(kPeerStroke, 0, 1, 1));
    // A point chunk that announces 100 points but holds two: the two are taken.
    net::SNetMsg58 chunk;
    chunk.objectId = kPeerStroke;
    chunk.pageId = 0;
    chunk.points = { { 5, 6 }, { 7, 8 } };
    Bytes bytes = chunk.Build();
    // The count of points sits behind the type byte and two 4-byte ids, at bytes 9 and 10 with the
    // high byte first, so 0 and 100 read as 100.
    bytes[9] = 0;
    bytes[10] = 100;
    Queue(doc, bytes);
    // Messages cut short of their fixed part, a chat without its text end, a user record
    // without its texts: nothing is read beyond them and nothing changes.
    Bytes cut = StrokeStart(0x00050003, 0, 1, 1);
    // The type byte and the six 4-byte values need 25 bytes, so 20 can't hold them. The stroke has
    // an id of its own, so it would raise the object count if it were taken.
    cut.resize(20);
    Queue(doc, cut);
    Queue(doc, Bytes { net::msg::kChat, 0xFF, 0xFF, 0, 5, 0, 0, 0, 0, 1, 'h', 'i' });
    Queue(doc, Bytes { net::msg::kUserInfo, 0, 9, 'C', 'W', 'N', 'a' });
    Queue(doc, Bytes { net::msg::kPageDeleted, 0, 0 });
    Queue(doc, Bytes { net::msg::kObjectsDeleted, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200 });
    doc.Meeting().ProcessQueuedPackets(-1, false);
    // The starting point and the two points the chunk really held.
    EXPECT_EQ(PointsOf(doc, kPeerStroke), 3);
    EXPECT_EQ(doc.GetPageByNumber(1)->GetObjectCount(), 1);
    // An ASSERT, since the next line reads the first message and must not run on an empty list.
    ASSERT_EQ(doc.Meeting().GetUserMessages().size(), 1u);
    EXPECT_EQ(doc.Meeting().GetUserMessages()[0].text, CString(u"hi"));
    EXPECT_EQ(doc.GetPageCount(), 1);
}

TEST(MeetingQueue, AQueueThatWouldOverflowIsToldOnceAndStaysBounded)
{
    CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    // The byte limit of 1,048,576 is far out of reach for 50 small records, so the limit of 10
    // messages is the one that counts.
    doc.Meeting().LimitPacketQueue(1 << 20, 10);
    for (int i = 0; i < 50; ++i)
        Queue(doc, Point(net::msg::kStrokePoint, kPeerStroke, 0, i, i));
    // Nothing is pumped in this test, so the queue gets no room back in the ordinary way. What is
    // tested is the upper bound and not an exact number.
    EXPECT_LE(doc.Meeting().GetQueuedPacketCount(), 10u);
    int told = 0;
    // Other messages to the user are left out of the count; just the notice that the meeting is
    // too busy has to appear once.
    for (const auto& [id, text] : host.messages)
        told += id == kIdsMeetingTooBusy ? 1 : 0;
    EXPECT_EQ(told, 1);
}

// The colour is worked out from the user id alone, so no participant has to be registered for it.
TEST(MeetingParticipants, ColoursRightsAndLocks)
{
    EXPECT_EQ(CMeetingParticipants::Colour(55), 0x00CCFFu);
    EXPECT_EQ(CMeetingParticipants::Colour(7), 0x00FFCCu);
    EXPECT_EQ(CMeetingParticipants::Colour(49), 0x000099u);
    EXPECT_EQ(CMeetingParticipants::Colour(2), 0x00FF00u);

    CMeetingParticipants people;
    // The own entry is given its id first. Own() is then marked as host, and later additions are
    // checked against that id.
    people.SetOwnId(1);
    people.Own().host = true;
    SParticipant guest;
    guest.userId = 2;
    people.Add(guest);
    EXPECT_FALSE(people.Add(people.Own())); // the own id is never another's
    people.SetLockMode(CMeetingParticipants::kNoneMayAnnotate);
    people.ApplyRightToAll(false, true);
    // The host keeps its right under a lock for all, although the right was just taken from
    // everybody else.
    EXPECT_TRUE(people.MayAnnotate(1));
    EXPECT_FALSE(people.MayAnnotate(2));
    EXPECT_FALSE(people.MayAnnotate(9)); // unknown, under a lock for all
    EXPECT_TRUE(people.IsLockedForAll());
    // The lock for all holds even after one participant was allowed.
    people.Find(2)->mayAnnotate = true;
    EXPECT_TRUE(people.IsLockedForAll());
    // Leaving the mode ends the lock. Guest 2 was given the right just before, so nobody is left
    // without it.
    people.SetLockMode(CMeetingParticipants::kEachOwnRight);
    EXPECT_FALSE(people.IsLockedForAll());
    EXPECT_TRUE(people.IsAllowedForAll());
    // The own entry stays with its id, so one participant remains.
    people.RemoveOthers();
    EXPECT_EQ(people.All().size(), 1u);
    EXPECT_EQ(people.OwnId(), 1);
}

TEST(MeetingQueue, ReceivedPointersFollowTheirParticipantsAndNoOneElse)
{
    CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    // Makes this document user 4, so that a pointer record naming 4 counts as an echo of its own.
    doc.OnUserIdAssigned(4);
    net::SNetMsgUserInfo info;
    info.userId = 5;
    info.name = u"Gero";
    Queue(doc, info.Build());
    // Every record made here names page 7, which is why each expected pointer ends in 7.
    const auto pointer = [](uint32_t userId, uint16_t kind, uint16_t x, uint16_t y) {
        net::SNetMsg147 record;
        record.userId = userId;
        record.currentPageId = 7;
        record.pointerKind = kind;
        record.x = x;
        record.y = y;
        return record.Build();
    };
    struct Case {
        Bytes message;
        std::optional<SParticipantPointer> expected; // of participant 5 afterwards
    };
    // The cases run in order on one document and each builds on the one before. The third sets a
    // pointer, and the next three must leave exactly that one in place. 0x10005 is among them
    // because its lower 16 bits are 5: cut to 16 bits it would pass for participant 5. The value
    // 0xFFFF means hidden, while 0xFFFE is still an ordinary coordinate.
    const Case cases[] = {
        { pointer(5, 0xFFFF, 10, 20), std::nullopt }, // a hidden pointer is not recorded
        { pointer(5, 1, 0xFFFF, 0xFFFF), std::nullopt },
        { pointer(5, 3, 100, 200), SParticipantPointer { 3, 100, 200, 7 } },
        { pointer(4, 2, 1, 1), SParticipantPointer { 3, 100, 200, 7 } }, // the own id: an echo
        { pointer(9, 2, 1, 1), SParticipantPointer { 3, 100, 200, 7 } }, // nobody known
        { pointer(0x10005, 2, 1, 1), SParticipantPointer { 3, 100, 200, 7 } }, // not a user id
        { pointer(5, 9, 300, 400), SParticipantPointer { -1, 300, 400, 7 } }, // no such direction
        { pointer(5, 4, 0xFFFE, 0), SParticipantPointer { 4, 0xFFFE, 0, 7 } },
    };
    for (const Case& c : cases) {
        Queue(doc, c.message);
        doc.Meeting().ProcessQueuedPackets(-1, false);
        const auto& pointers = doc.Meeting().GetPointers();
        // One known participant can have one pointer at most. A second entry would mean that user
        // 4 or the unknown user 9 had been recorded.
        ASSERT_LE(pointers.size(), 1u);
        const auto it = pointers.find(5);
        if (!c.expected)
            EXPECT_EQ(it, pointers.end());
        else if (it == pointers.end())
            ADD_FAILURE() << "participant 5 has no pointer";
        else
            EXPECT_EQ(it->second, *c.expected);
    }
    // A participant that leaves takes its pointer along.
    net::SNetMsgShort left;
    left.type = net::msg::kParticipantLeft;
    left.value = 5;
    Queue(doc, left.Build());
    doc.Meeting().ProcessQueuedPackets(-1, false);
    EXPECT_TRUE(doc.Meeting().GetPointers().empty());
}

TEST(MeetingQueue, OnlyTheFirstParticipantToAnnounceItselfAsHostIsTheHost)
{
    CFakeHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    const auto userInfo = [](uint16_t id, const std::u16string& name, bool isHost) {
        net::SNetMsgUserInfo info;
        info.userId = id;
        info.name = name;
        info.host = isHost;
        return info.Build();
    };
    // The order in the queue decides: participant 1 announces itself first and becomes the host.
    Queue(doc, userInfo(1, u"Hannah", true));
    Queue(doc, userInfo(3, u"Mallory", true));
    doc.Meeting().ProcessQueuedPackets(-1, false);
    ASSERT_TRUE(doc.Meeting().GetParticipants().HostId().has_value());
    EXPECT_EQ(*doc.Meeting().GetParticipants().HostId(), 1);
    // The second one is still let in as a participant; just its claim to be the host is dropped.
    ASSERT_NE(doc.Meeting().GetParticipants().Find(3), nullptr);
    EXPECT_FALSE(doc.Meeting().GetParticipants().Find(3)->host);
}

TEST(MeetingQueue, ObjectsThatArrivedBeforeARightChangedAreJudgedByTheRightTheSenderHadThen)
{
    // The host changes a participant's right while that participant's stroke still waits in
    // the queue: the stroke is judged by the right the participant had when it was sent.
    struct SCase {
        bool rightBefore;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(CWBDoc&);
        int objectsAfter;
    };
    // The last column follows the first: without the right beforehand no object arrives, with it
    // one does, whatever the change does afterwards.
    const SCase cases[] = {
        { false, [](CWBDoc& doc) { doc.Meeting().SendUserAnnotationRight(5, true); }, 0 },
        { false, [](CWBDoc& doc) { doc.Meeting().UnlockAnnotations(); }, 0 },
        { true, [](CWBDoc& doc) { doc.Meeting().SendUserAnnotationRight(5, false); }, 1 },
        { true, [](CWBDoc& doc) { doc.Meeting().LockAnnotations(); }, 1 },
    };
    for (const SCase& c : cases) {
        CFakeHost host;
        CWBDoc doc(&host);
        doc.OnNewDocument();
        net::SNetMsgUserInfo info;
        info.userId = 5;
        info.name = u"Gero";
        Bytes announce = info.Build();
        // Byte 4 of the user record, behind the type, the two bytes of the id and one letter,
        // carries the right: W lets the participant annotate, V does not.
        announce[4] = c.rightBefore ? 'W' : 'V';
        Queue(doc, announce);
        // Pumped before the stroke is queued, so the starting right is already in force when the
        // stroke arrives.
        doc.Meeting().ProcessQueuedPackets(-1, false);
        ASSERT_EQ(doc.Meeting().GetParticipants().MayAnnotate(5), c.rightBefore);

        Queue(doc, StrokeStart(kPeerStroke, 0, 1, 1));
        Queue(doc, Point(net::msg::kStrokePoint, kPeerStroke, 0, 2, 2));
        // Has to stand between queueing and pumping. Made earlier, the change would be the right
        // the stroke was sent under, and the test would show nothing.
        c.change(doc);
        doc.Meeting().ProcessQueuedPackets(-1, false);
        EXPECT_EQ(doc.GetPageByNumber(1)->GetObjectCount(), c.objectsAfter) << "right before: " << c.rightBefore;
        // The change itself did take effect, so the stroke was judged by the earlier right and not
        // because the new one got lost.
        EXPECT_EQ(doc.Meeting().GetParticipants().MayAnnotate(5), !c.rightBefore);
        EXPECT_EQ(doc.Meeting().GetQueuedPacketCount(), 0u);
    }
}

TEST(MeetingQueue, TheMeetingWindowsLetGoOfADocumentThatGoesAway)
{
    struct SDialogs : IMeetingDialogs {
        bool RunHostDialog(net::IServerSettingsStore&) override { return false; }
        bool RunJoinDialog(net::IServerSettingsStore&, CString&, CString&) override { return false; }
        void RunServersDialog(net::IServerSettingsStore&) override { }
        void ShowChat(CWBDoc&) override { }
        bool IsChatShown() const override { return false; }
        // Keeps the address without looking into the document, which is on its way out when this
        // is called.
        void OnDocumentGone(CWBDoc& document) override { gone.push_back(&document); }
        std::vector<CWBDoc*> gone;
    } dialogs;
    // Installed before the document exists and taken out again before dialogs goes out of scope,
    // so that no later document calls a dead object.
    IMeetingDialogs::Install(&dialogs);
    CFakeHost host;
    auto doc = std::make_unique<CWBDoc>(&host);
    // Kept for the comparison at the end and never dereferenced, since reset destroys the
    // document.
    CWBDoc* address = doc.get();
    doc.reset();
    IMeetingDialogs::Install(nullptr);
    EXPECT_EQ(dialogs.gone, std::vector<CWBDoc*> { address });
}

// The open file closes only once a server lets the participant in (the meeting tests show it),
// so that the meeting is never saved over it; a join that fails leaves it open as it was.
TEST(MeetingJoin, AJoinThatFailsLeavesTheOpenFileAsItWasAndCancelJoinsNothing)
{
    struct SDialogs : IMeetingDialogs {
        bool RunHostDialog(net::IServerSettingsStore&) override { return false; }
        bool RunJoinDialog(net::IServerSettingsStore&, CString& meeting, CString&) override
        {
            meeting = u"Review";
            // True on the first call and false from the second on. Without that change the dialog
            // would come back after each failed join without end.
            return runs++ == 0; // the join fails (no server): the dialog comes back, then Cancel
        }
        void RunServersDialog(net::IServerSettingsStore&) override { }
        void ShowChat(CWBDoc&) override { }
        bool IsChatShown() const override { return false; }
        int runs = 0;
    };
    // Provides a settings store of its own, so that the join has one to read from without a real
    // settings file.
    struct SHost : CFakeHost {
        net::IServerSettingsStore* GetMeetingSettings() override { return &settings; }
        CMapStore settings;
    };
    // Once the save question is answered so that the join goes ahead and fails, and once so that
    // it is cancelled.
    for (bool saveQuestionAnswer : { true, false }) {
        SDialogs dialogs;
        IMeetingDialogs::Install(&dialogs);
        SHost host;
        host.answer = saveQuestionAnswer;
        CWBDoc doc(&host);
        doc.OnNewDocument();
        doc.SetPathName(u"/home/me/own.qsa");
        doc.SetTitle(u"own.qsa");
        doc.SetModifiedFlag(TRUE);
        // True says that the command was handled, not that a meeting was joined.
        EXPECT_TRUE(doc.ExecuteCommand(CWBDoc::kCmdJoinMeeting));
        IMeetingDialogs::Install(nullptr);
        EXPECT_EQ(host.questions.size(), 1u) << "the usual save question, once";
        // Failed, or the question cancelled: the file stays open as it was, and no meeting is
        // joined.
        EXPECT_EQ(doc.GetPathName(), CString(u"/home/me/own.qsa"));
        EXPECT_EQ(doc.GetTitle(), CString(u"own.qsa"));
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(doc.IsInMeeting());
        // With the question accepted, the dialog runs, the join fails and the dialog runs again:
        // 2. With it cancelled there is no second run: 1. The dialog therefore comes before the
        // question.
        EXPECT_EQ(dialogs.runs, saveQuestionAnswer ? 2 : 1) << "after a failed join the dialog comes back";
    }
}

TEST(MeetingQueue, NoticesAboutAPageActOnThePageTheyName)
{
    // The sleeves' new settings, a background taken away, the page's replay clock and a notice
    // for the views: each changes the page it names and nothing else.
    CFakeHost host;
    CRecordingDoc doc(&host);
    doc.OnNewDocument();
    doc.AppendNewPage();
    CPage* page = doc.GetPageByNumber(1);
    CPage* other = doc.GetPageByNumber(2);
    const int pageId = page->GetPageId();

    // Three strokes with the same pen, colour and width: one on the shared layer, one on the
    // private layer and one on the other page. Whatever differs between them afterwards comes from
    // where they lie.
    auto* red = new CWBBoardStroke(0x00050001, 3, 0x0000FF, 10, 10, CWBStroke::kPenRed);
    red->AddPoint(40, 40);
    page->AddObject(red, false, 0, -1);
    auto* notes = new CWBBoardStroke(0x00000002, 3, 0x0000FF, 10, 10, CWBStroke::kPenRed);
    notes->AddPoint(40, 40);
    notes->SetLayerId(CLayerList::kPrivateLayer);
    page->AddObject(notes, false, 0, -1);
    auto* elsewhere = new CWBBoardStroke(0x00050003, 3, 0x0000FF, 10, 10, CWBStroke::kPenRed);
    elsewhere->AddPoint(40, 40);
    other->AddObject(elsewhere, false, 0, -1);

    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(qRgb(200, 10, 10));
    const model_test::Bytes png = model_test::Encode(image, "PNG");
    CWBImageData picture;
    ASSERT_TRUE(picture.LoadFromBytes(png.data(), png.size()));
    SWBBackgroundProps settings;
    page->SetBackgroundPicture(&picture, settings, true);
    // Makes sure there is a background to take away; otherwise the check for none at the end would
    // pass without the record doing anything.
    ASSERT_NE(page->GetBackground(), nullptr);
    page->SetPageTime(12345);
    other->SetPageTime(678);

    net::SNetMsg91 sleeves;
    sleeves.pageId = static_cast<uint32_t>(pageId);
    sleeves.applyColours = 1;
    sleeves.applyWidths = 1;
    // One width and colour for each of the four sleeves. The red pen takes the second, so a width
    // of 20 and the colour 0x00A0FF are expected on the shared stroke.
    sleeves.entries = { { { 3, 0x000000 }, { 20, 0x00A0FF }, { 3, 0xFF0000 }, { 3, 0x009600 } } };
    Queue(doc, sleeves.Build());
    net::SNetMsgPair reset;
    reset.type = net::msg::kObjectEdit66;
    reset.values = { static_cast<uint32_t>(pageId), 0 };
    Queue(doc, reset.Build());
    net::SNetMsgTriple time;
    time.type = net::msg::kPageValue;
    // The clock of the named page ends at 0 and not at 999, so the record's last value isn't taken
    // over as the time.
    time.values = { 0, static_cast<uint32_t>(pageId), 999 };
    Queue(doc, time.Build());
    net::SNetMsg146 notice;
    notice.values = { 1, 2, 3, 4 };
    Queue(doc, notice.Build());
    // Setting up the pages may have left hints behind; dropping them means that the ones found
    // later come from the records.
    doc.hints.clear();
    doc.Meeting().ProcessQueuedPackets(-1, false);

    EXPECT_EQ(red->GetColour(), 0x00A0FFu);
    EXPECT_EQ(red->GetWidth(), 20u);
    EXPECT_EQ(notes->GetColour(), 0x0000FFu) << "the private notes stay as they are";
    EXPECT_EQ(notes->GetWidth(), 3u);
    EXPECT_EQ(elsewhere->GetColour(), 0x0000FFu) << "another page stays as it is";
    EXPECT_EQ(page->GetBackground(), nullptr);
    EXPECT_EQ(page->GetPageTime(), 0);
    EXPECT_EQ(other->GetPageTime(), 678);
    // Looks for one hint anywhere in the list, because the four records may cause others too and
    // their order isn't part of the test.
    const auto hinted = [&](int hint, int value) {
        return std::find(doc.hints.begin(), doc.hints.end(), std::pair { hint, value }) != doc.hints.end();
    };
    EXPECT_TRUE(hinted(CPage::kHintReplayTimer, pageId));
    EXPECT_TRUE(hinted(CWBDoc::kHintViewNotice, 0));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.Meeting().GetQueuedPacketCount(), 0u);
}

TEST(MeetingQueue, TheSleevesSettingsTravelAsTheReceiverReadsThem)
{
    // Colours only: the receiver must not take the sender's widths along.
    CFakeHost host;
    MeetingDoc sender(&host);
    sender.OnNewDocument();
    sender.inMeeting = true;
    CPage* page = sender.GetCurrentPage();
    auto* stroke = new CWBBoardStroke(0x00000001, 3, 0x0000FF, 10, 10, CWBStroke::kPenRed);
    stroke->AddPoint(40, 40);
    page->AddObject(stroke, false, 0, -1);
    // The widths of 10 are a decoy. They are handed in but switched off, so a receiver that
    // applied them would turn its stroke from 3 to 10.
    const uint32_t widths[4] = { 10, 10, 10, 10 };
    const uint32_t colours[4] = { 0x000000, 0x00A0FF, 0xFF0000, 0x009600 };
    ASSERT_TRUE(page->RecolorBoardStrokes(false, true, widths, colours, false));
    // The first byte of a packet is its type. The test for an empty packet comes first so that
    // this byte is there to read.
    const auto sent = std::find_if(sender.packets.begin(), sender.packets.end(),
        [](const auto& packet) { return !packet.empty() && packet[0] == net::msg::kMarkerSettings; });
    ASSERT_NE(sent, sender.packets.end());

    CRecordingDoc receiver(&host);
    receiver.OnNewDocument();
    CPage* shown = receiver.GetCurrentPage();
    // The record names its page by id, so it can reach the receiver's page only if both new
    // documents number theirs alike.
    ASSERT_EQ(shown->GetPageId(), page->GetPageId());
    // The same id and the same looks as the sender's stroke, standing in for a copy that arrived
    // earlier.
    auto* copy = new CWBBoardStroke(0x00000001, 3, 0x0000FF, 10, 10, CWBStroke::kPenRed);
    copy->AddPoint(40, 40);
    shown->AddObject(copy, false, 0, -1);
    Queue(receiver, *sent);
    receiver.Meeting().ProcessQueuedPackets(-1, false);
    EXPECT_EQ(copy->GetColour(), stroke->GetColour());
    EXPECT_EQ(copy->GetWidth(), stroke->GetWidth());
}

TEST(MeetingQueue, AStrokeGivenANewWidthReachesTheOthersWithItInItsPlaceAndGroup)
{
    // No message tells a width: the others take the stroke again whole, where it lay on their
    // page and in the group it was in.
    CFakeHost host;
    // Puts the same three strokes on either page and links the second and third. The selection is
    // cleared first so that the group takes just those two, and again afterwards so that a later
    // selection starts empty.
    const auto fill = [](CPage& page) {
        for (uint32_t id : { 0x00050001u, 0x00050002u, 0x00050003u }) {
            auto* stroke = new CWBMouseStroke(id, 3, 0x0000FF, 10 * int(id & 0xF), 10);
            stroke->AddPoint(40, 40 + int(id & 0xF));
            page.AddObject(stroke, false, 0, -1);
        }
        page.ClearSelection(false);
        page.AddToSelection(page.FindObjectById(0x00050002), false);
        page.AddToSelection(page.FindObjectById(0x00050003), false);
        page.GroupSelection(0);
        page.ClearSelection(false);
    };
    MeetingDoc sender(&host);
    sender.OnNewDocument();
    sender.inMeeting = true;
    CPage& page = *sender.GetCurrentPage();
    fill(page);
    CRecordingDoc receiver(&host);
    receiver.OnNewDocument();
    CPage& shown = *receiver.GetCurrentPage();
    fill(shown);
    // Without a real group the comparisons at the end would hold trivially, with 0 equal to 0.
    ASSERT_NE(0, shown.FindObjectById(0x00050002)->GetGroupId());

    // The strokes were built while the sender was in a meeting, so what that sent is dropped: the
    // receiver has them already, and just the change of width is to be handed on.
    sender.packets.clear();
    page.AddToSelection(page.FindObjectById(0x00050002), false);
    page.SetSelectedPenWidth(9);
    for (const Bytes& packet : sender.packets)
        Queue(receiver, packet);
    receiver.Meeting().ProcessQueuedPackets(-1, false);

    // Searched for again after pumping, because the stroke comes back whole and a pointer taken
    // earlier may no longer be good.
    const auto* changed = dynamic_cast<const CWBStroke*>(shown.FindObjectById(0x00050002));
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(9u, changed->GetWidth());
    EXPECT_EQ(page.FindObjectById(0x00050002)->GetRect(), changed->GetRect());
    // Index 1 is the middle of the three. A stroke that was merely added again would be at the
    // end, at index 2.
    EXPECT_EQ(1, shown.GetObjects().IndexOf(changed));
    EXPECT_EQ(page.FindObjectById(0x00050002)->GetGroupId(), changed->GetGroupId());
    // The partner must still share the group, so the replacement didn't break it up.
    EXPECT_EQ(shown.FindObjectById(0x00050003)->GetGroupId(), changed->GetGroupId());
}

TEST(MeetingQueue, ANewTextBoxReachesTheOthersWithItsText)
{
    // Rich text (a paste, or plain text the view turned rich as it drew the new box) has no
    // place in a new box's message; plain text has.
    for (const CString& typed : { CString(u"Plain words"), CString::FromAnsi(kRichWords) }) {
        SCOPED_TRACE(typed.ToUtf8());
        // A fresh pair for each kind of text, so that the second box doesn't meet packets or
        // objects of the first.
        STextBoxMeeting m;
        const CWBText* box = m.sender.PageEdits().AddTextObject(NewBox(typed));
        ASSERT_NE(box, nullptr);
        const CWBText* copy = m.Deliver(*box);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetText().ToUtf8(), box->GetText().ToUtf8());
        // Equal words are not enough: rich text that arrived as plain would show its markup as
        // text.
        EXPECT_EQ(copy->IsRichText(), box->IsRichText());
    }
}

TEST(MeetingQueue, ATurnedTextBoxReachesTheOthersTurnedAndTurnedBackByUndo)
{
    // A text box's own messages have no place for its angle.
    for (const CString& typed : { CString(u"Plain words"), CString::FromAnsi(kRichWords) }) {
        SCOPED_TRACE(typed.ToUtf8());
        STextBoxMeeting m;
        CWBText* box = m.sender.PageEdits().AddTextObject(NewBox(typed));
        ASSERT_NE(box, nullptr);
        // Each call hands on what was sent since the last one and looks up the box again, so the
        // checks below see the receiver after each single step.
        const auto copy = [&] { return m.Deliver(*box); };
        ASSERT_NE(copy(), nullptr);

        // The middle of the box, (100 + 300) / 2 and (100 + 160) / 2, set in both the fx, fy and
        // the x, y pair so that they agree.
        SWBPoint centre;
        centre.fx = 200;
        centre.fy = 130;
        centre.x = 200;
        centre.y = 130;
        ASSERT_TRUE(m.sender.PageEdits().RotateObjectOnCurrentPage(box, centre, 3000, nullptr, false, true));
        // The sender's own box is checked first, so that a failure on the next line points to the
        // sending or receiving and not to the turn.
        ASSERT_EQ(3000, box->GetAngle());
        EXPECT_EQ(3000, copy()->GetAngle());
        // Undo on the sender has to send as well. The receiver does no undo of its own and turns
        // back only through what is delivered next.
        ASSERT_TRUE(m.sender.GetCurrentPage()->Undo());
        ASSERT_EQ(0, box->GetAngle());
        EXPECT_EQ(0, copy()->GetAngle());
    }
}
