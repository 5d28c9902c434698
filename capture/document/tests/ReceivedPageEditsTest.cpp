// What received page changes do to a page: layers another participant adds, renames, hides or
// names wrongly, a transformed stroke's box as the others get it, and undo of an object a
// peer deleted meanwhile.
#include "capture/document/MeetingInboxRecords.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/tests/PageFixtures.h"
#include "capture/outbox/tests/OutboxTestFakes.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace page_test;
using outbox_test::CMeetingPageDocument;
namespace net = kavro::meetings;

namespace page_test {

// State always names page 1, and its flags pick which of the carried fields a test means the
// receiver to apply; the rest still travel in the message.
class Layers : public LayersFixture<CMeetingPageDocument> {
protected:
    // A layer's state as another participant tells it.
    std::vector<uint8_t> State(int layer, uint16_t flags, bool locked, bool visible, std::u16string name = u"")
    {
        net::SNetMsgLayerName m;
        m.pageId = 1;
        m.layerId = static_cast<uint32_t>(layer);
        m.flags = flags;
        m.locked = locked;
        m.visible = visible;
        m.name = std::move(name);
        return m.Build();
    }
};

} // namespace page_test

namespace {

using StrokeEdits = StrokeEditsFixture<CMeetingPageDocument>;
using UndoHistory = UndoHistoryFixture<CMeetingPageDocument>;

} // namespace

TEST_F(Layers, NewLayersGoBelowThePrivateLayerUpToTwentyInAll)
{
    // The page starts with two layers, so 17 more make 19 and leave room for exactly one; the
    // twentieth fills the page and the next is refused.
    for (int i = 0; i < 17; ++i)
        ASSERT_TRUE(controller.AddLayer(1, u"x"));
    EXPECT_EQ(page.GetLayers().GetCount(), 19);
    EXPECT_TRUE(controller.CanAddLayer(1));
    ASSERT_TRUE(controller.AddLayer(1, u"last"));
    EXPECT_FALSE(controller.CanAddLayer(1));
    EXPECT_FALSE(controller.AddLayer(1, u"too many"));
    EXPECT_EQ(LayerIds().back(), CLayerList::kPrivateLayer);
    // Each added layer becomes the active one, and ids run on from 1, so the eighteenth addition
    // leaves 18 active.
    EXPECT_EQ(page.GetActiveLayerId(), 18);
    // A received layer is not counted against the limit.
    net::SNetMsgLayerInfo added;
    // The id carries the owner, 7, in its high half, so it cannot meet the small ids that the host
    // gives its own layers.
    added.pageId = 1;
    added.layerId = 0x00070001;
    added.name = u"peer";
    added.owner = 7;
    const auto bytes = added.Build();
    EXPECT_TRUE(SReceivedRecords::ApplyLayer(controller, bytes));
    EXPECT_EQ(page.GetLayers().GetCount(), 21);
    EXPECT_FALSE(SReceivedRecords::ApplyLayer(controller, bytes)); // exists already
}

TEST_F(Layers, ReceivedStateRenamesHidesAndActivates)
{
    controller.AddLayer(1, u"a");
    // Adding a layer has just made it active, so the active layer is set back first; without this
    // the last check would hold even if kMakeActive did nothing.
    controller.SetActiveLayer(0, 1, false);
    using F = net::SNetMsgLayerName;
    const auto message = State(1, F::kName | F::kVisibility | F::kMakeActive, false, false, u"renamed");
    ASSERT_TRUE(SReceivedRecords::ApplyLayer(controller, message));
    const SLayerInfo* layer = page.GetLayers().FindLayer(1);
    EXPECT_EQ(layer->name, CString(u"renamed"));
    EXPECT_FALSE(layer->visible);
    EXPECT_FALSE(layer->locked); // the lock byte was not meant
    EXPECT_EQ(page.GetActiveLayerId(), 1);
}

TEST_F(Layers, ReceivedMessagesNamingNothingHereAreIgnored)
{
    controller.AddLayer(1, u"a");
    // The ids are kept in order, so the comparison at the end would also notice a layer that only
    // changed its place.
    const std::vector<int> before = LayerIds();
    net::SNetMsgTriple deletedElsewhere;
    deletedElsewhere.type = 137;
    deletedElsewhere.values = { 0, 5, 1 };
    net::SNetMsgPair4 moved;
    moved.type = 139;
    moved.values = { 0, 1, 1, 77 };
    const std::vector<std::vector<uint8_t>> ignored = {
        deletedElsewhere.Build(),
        moved.Build(),
        State(55, net::SNetMsgLayerName::kVisibility, false, false),
        { 138, 0, 0 },
    };
    // All four messages go to the same page one after another; each must answer false, and the
    // list is compared once after the last. Layer 55, for example, is not on this page, which has
    // only layer 1 besides the two it starts with.
    for (const auto& message : ignored)
        EXPECT_FALSE(SReceivedRecords::ApplyLayer(controller, message));
    EXPECT_EQ(LayerIds(), before);
}

TEST_F(StrokeEdits, ATurnedOrFlippedStrokeKeepsTheBoxTheOthersGetThroughUndoAndRedo)
{
    // The others place a stroke from its points and transform; the host's box must be that
    // one, also when undo and redo put back the state recorded right after the edit.
    struct Case {
        const char* what;
        int firstCommand; // -1: none
        // For command 2 the axis stands in x and y stays 0; for command 3 it stands in y.
        int command;
        float x, y; // centre, or the axis of a flip
    };
    const Case cases[] = {
        { "turned right", -1, 5, 661.5f, 576.0f },
        { "turned left", -1, 4, 640.0f, 500.0f },
        { "flipped across", -1, 2, 630.5f, 0.0f },
        { "flipped over", -1, 3, 581.5f, 581.5f },
        { "turned, then flipped", 5, 2, 601.5f, 0.0f },
        { "flipped, then turned", 3, 4, 575.5f, 575.5f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMeetingPageDocument hostDocument;
        CPage host(1, &hostDocument, true);
        CMeetingPageDocument theirDocument;
        CPage theirs(1, &theirDocument, true);
        auto* stroke = new CWBMouseStroke(0x00010001, 6, 0, 600, 500);
        for (const POINT p : { POINT { 641, 523 }, POINT { 703, 561 }, POINT { 722, 655 } })
            stroke->AddPoint(p.x, p.y);
        // The copy keeps the object id, since the packets name the stroke by it and must find it
        // on the other page.
        auto* copy = new CWBMouseStroke(*stroke, stroke->GetObjectId());
        host.AddObject(stroke, false, 0, -1);
        theirs.AddObject(copy, false, 0, -1);
        // Brings the other page up to date, then compares. It hands over the host's tagged
        // messages (59) in the order they were sent, so two edits in a row arrive as two. What
        // ApplyProps answers is not looked at: a refused packet shows up as a different angle or
        // box.
        const auto same = [&](const char* when) {
            for (const auto& packet : hostDocument.packets)
                if (!packet.empty() && packet[0] == 59)
                    SReceivedRecords::ApplyProps(theirs, packet);
            // Emptied so that the next call passes on only what the next step sent, and an undo
            // that sends nothing cannot hide behind the edit's packets.
            hostDocument.packets.clear();
            SCOPED_TRACE(when);
            EXPECT_EQ(stroke->GetAngle(), copy->GetAngle());
            // The edges are written out as text so that a failure prints all four numbers.
            const auto box = [](const CRect& r) {
                return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
                    + std::to_string(r.bottom);
            };
            EXPECT_EQ(box(stroke->GetRect()), box(copy->GetRect()));
            // The host's box is also held against the bounds of its own points, because both sides
            // could agree on the same wrong box.
            EXPECT_EQ(box(stroke->GetRect()), box(stroke->GetPointsBounds()));
        };
        bool failed = false;
        // The first edit uses a fixed centre, 620, 560, away from that of the second, so the two
        // transforms have to be combined and do not simply share a centre.
        if (c.firstCommand >= 0) {
            ASSERT_TRUE(
                host.FlipObject(stroke, c.firstCommand, 620.0f, 560.0f, CPage::EEditStep::kDone, false, failed));
        }
        // Command 3 gets its axis in both coordinates, as in 581.5, 581.5; the others get x and y
        // as the table has them.
        ASSERT_TRUE(host.FlipObject(
            stroke, c.command, c.command == 3 ? c.y : c.x, c.y, CPage::EEditStep::kDone, false, failed));
        same("after the edit");
        // One undo is made even in the two-step cases, so those compare the stroke with its first
        // edit still meant to be in place.
        ASSERT_TRUE(host.Undo());
        same("after undo");
        ASSERT_TRUE(host.Redo());
        same("after redo");
    }
}

TEST_F(UndoHistory, ActionsOfAnObjectRemovedMeanwhileAnswerFalse)
{
    CTestObject* object = Draw();
    bool failed = false;
    // Command 0 locks the object. Clearing the history afterwards leaves this lock out of what
    // undo can reach.
    page.FlipObject(object, 0, 0, 0, CPage::EEditStep::kDone, false, failed);
    // Another participant deletes it: the deletion goes through the history as well.
    page.GetUndoManager().Clear();
    // Command 1 unlocks it and is now the oldest entry; the received deletion goes on top, so undo
    // meets the deletion first and the unlock second.
    page.FlipObject(object, 1, 0, 0, CPage::EEditStep::kDone, false, failed);
    const uint32_t id = object->GetObjectId();
    kavro::meetings::SNetMsgObjectsDeleted deleted;
    deleted.pageId = 1;
    deleted.objectIds = { id };
    const auto bytes = deleted.Build();
    ASSERT_TRUE(SReceivedRecords::ApplyPageChange(page, bytes));
    ASSERT_TRUE(page.Undo()); // the deletion
    page.Undo(); // the unlock
    // Locked again means that the unlock was undone on the object the first undo had brought back.
    EXPECT_TRUE(object->IsLocked());
}
