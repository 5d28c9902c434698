// What the page's edits tell a meeting: groups, deletions, shapes, sleeve settings, published
// pages and the steps of undo, as the outbox sends them.
#include "capture/model/WBMouseStroke.h"
#include "capture/model/tests/PageFixtures.h"
#include "capture/outbox/ObjectRecords.h"
#include "capture/outbox/tests/OutboxTestFakes.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace page_test;
using outbox_test::CMeetingPageDocument;

namespace {

using GroupEdits = GroupEditsFixture<CMeetingPageDocument>;
using PageEdits = PageEditsFixture<CMeetingPageDocument>;
using ShapePlacement = ShapePlacementFixture<CMeetingPageDocument>;
using StrokeEdits = StrokeEditsFixture<CMeetingPageDocument>;
using UndoHistory = UndoHistoryFixture<CMeetingPageDocument>;

} // namespace

// The last argument of SetGroupHyperlink says where the change came from: false is an edit made
// here, which sends exactly one message of type 149, and true is one that arrived from a peer,
// which sends nothing. Undo empties the link again, because the group had none before the call,
// and redo puts it back.
TEST_F(GroupEdits, GroupLinkIsUndoableAndSentOnlyForLocalChanges)
{
    Select({ 0, 1 });
    page.GroupSelection(0);
    const int32_t group = Top(0);
    // Grouping has already put its own messages on the road. They are dropped here so that the
    // exact comparison below sees the link change alone.
    document.packets.clear();
    page.SetGroupHyperlink(group, u"http://g.example", false);
    EXPECT_EQ(page.GetGroupMap().GetGroupText(group), CString(u"http://g.example"));
    ASSERT_EQ(document.PacketTypes(), (std::vector<int> { 149 }));
    document.packets.clear();
    EXPECT_TRUE(page.Undo());
    EXPECT_TRUE(page.GetGroupMap().GetGroupText(group).IsEmpty());
    EXPECT_TRUE(page.Redo());
    EXPECT_EQ(page.GetGroupMap().GetGroupText(group), CString(u"http://g.example"));
    // Whatever undo and redo sent is dropped, so the empty road checked below speaks for the last
    // call alone.
    document.packets.clear();
    page.SetGroupHyperlink(group, u"", true);
    EXPECT_TRUE(document.packets.empty());
}

// Only the first two messages and their order are pinned: the group itself (152) has to arrive
// before the message that puts members into it (153). Further messages may follow, hence the lower
// bound on the count rather than an exact list.
TEST_F(GroupEdits, GroupingTellsPeersTheGroupAndItsMembers)
{
    Select({ 0, 1 });
    document.packets.clear();
    page.GroupSelection(0);
    const std::vector<int> types = document.PacketTypes();
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], 152);
    EXPECT_EQ(types[1], 153);
}

// The model here keeps the whole file path, while the message still goes out with an empty link,
// so peers are told of the change but not of the path.
TEST_F(GroupEdits, LocalFileGroupLinksReachPeersEmpty)
{
    Select({ 0, 1 });
    page.GroupSelection(0);
    document.packets.clear();
    page.SetGroupHyperlink(Top(0), u"file:///home/me/notes.txt", false);
    EXPECT_EQ(page.GetGroupMap().GetGroupText(Top(0)), CString(u"file:///home/me/notes.txt"));
    ASSERT_EQ(document.packets.size(), 1u);
    const auto link = kavro::meetings::SNetMsg149::Parse(document.packets[0]);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->link.empty());
}

// One deletion covers a shared object and one on the private layer. The message must name the
// shared id alone, yet here both objects go, and they go in a single undo step.
TEST_F(PageEdits, DeletingTheSelectionTellsPeersOnlyOfSharedObjects)
{
    CTestObject* shared = Add();
    CTestObject* own = Add(CLayerList::kPrivateLayer);
    page.AddToSelection(shared, false);
    page.AddToSelection(own, false);
    // The id is read while the object is still on the page, so the check after the deletion does
    // not depend on the pointer.
    const uint32_t sharedId = shared->GetObjectId();
    document.packets.clear();
    page.DeleteSelection();
    EXPECT_EQ(page.GetObjectCount(), 0);
    ASSERT_EQ(document.packets.size(), 1u);
    const auto message = kavro::meetings::SNetMsgObjectsDeleted::Parse(document.packets[0]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->objectIds, (std::vector<uint32_t> { sharedId }));
    EXPECT_EQ(Steps(), 3); // two adds, one delete step
    // Undo works on the whole step, so the private object returns together with the shared one
    // although peers never heard of it.
    page.Undo();
    EXPECT_EQ(page.GetObjectCount(), 2);
}

// Follows one drag from start to end. The drag carries the id, layer 2 and time stamp 77 given to
// the constructor, and the shape that ends up on the page must show the same layer and time stamp.
TEST_F(ShapePlacement, TheShapeJoinsThePageOnceLargeEnoughAndFollowsThePointer)
{
    CShapePlacement drag(0x00010009, 2, 77, style, PlacementAt(100, 100));
    EXPECT_TRUE(drag.Move(&page, PlacementAt(110, 105)).IsRectEmpty()); // too short to be a line yet
    EXPECT_EQ(page.GetObjectCount(), 0);

    // The pointer is now 100 units from the start, against 10 across and 5 down before, so this
    // move is the one that adds the shape and its undo step.
    const CRect shown = drag.Move(&page, PlacementAt(200, 100));
    ASSERT_EQ(page.GetObjectCount(), 1);
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(shown.PtInRect(CPoint(100, 100)) && shown.PtInRect(CPoint(200, 100)));

    CRect redraw;
    // Fractional pointer positions are rounded to the nearest unit: 300.4 becomes 300 and 250.6
    // becomes 251.
    CWBShape* shape = drag.End(&page, PlacementAt(300.4f, 250.6f), redraw);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetStartPoint(), CPoint(100, 100));
    EXPECT_EQ(shape->GetEndPoint(), CPoint(300, 251));
    EXPECT_EQ(shape->GetLayerId(), 2);
    EXPECT_EQ(shape->GetTimeStamp(), 77);
    EXPECT_TRUE(redraw.PtInRect(CPoint(210, 100)) && redraw.PtInRect(CPoint(300, 251)));
    EXPECT_EQ(Steps(), 1); // one step for the whole drag

    // The drag can find its shape on the page again after it has ended. The record built from that
    // shape starts with the type byte passed in, 16, and is 35 bytes long.
    ASSERT_EQ(drag.PlacedShape(&page), shape);
    const auto message = SObjectRecords::Shape(*shape, 16, static_cast<uint32_t>(page.GetPageId()));
    ASSERT_EQ(message.size(), 35u);
    EXPECT_EQ(message[0], 16);
}

// The new widths and colours are arrays indexed by pen slot: black 0, red 1, blue 2, green 3. A
// stroke without a pen kind is matched by its colour and takes on the slot it matches, so 0x009600
// becomes green with width 14 and colour 0x00FF00. A stroke that already has a pen kind keeps it
// whatever its colour: the last case has the unknown colour 0x123456 but is blue, so it gets width
// 13 and 0xEE0000.
TEST_F(StrokeEdits, BoardStrokesTakeTheNewSleeveSettingsByTheirSlot)
{
    const uint32_t widths[4] = { 11, 12, 13, 14 };
    const uint32_t colours[4] = { 0x101010, 0x0000EE, 0xEE0000, 0x00FF00 };
    struct Case {
        uint32_t colour;
        uint16_t pen;
        uint16_t slot;
        uint32_t width;
        uint32_t newColour;
    };
    const Case cases[] = {
        { 0x009600, CWBStroke::kPenNone, CWBStroke::kPenGreen, 14, 0x00FF00 },
        { 0x000000, CWBStroke::kPenNone, CWBStroke::kPenBlack, 11, 0x101010 },
        { 0x0000EE, CWBStroke::kPenNone, CWBStroke::kPenRed, 12, 0x0000EE },
        { 0x123456, CWBStroke::kPenNone, CWBStroke::kPenNone, 3, 0x123456 }, // unknown: left alone
        { 0x123456, CWBStroke::kPenBlue, CWBStroke::kPenBlue, 13, 0xEE0000 },
    };
    std::vector<CWBBoardStroke*> strokes;
    for (const Case& c : cases)
        strokes.push_back(Board(c.colour, c.pen));
    // This mouse stroke has the same colour as the first board stroke, 0x009600, and must still
    // keep it: only board strokes follow the sleeve settings.
    auto* mouse = new CWBMouseStroke(document.NewObjectId(), 3, 0x009600, 0, 0);
    page.AddObject(mouse, false, 0, -1);
    document.packets.clear();
    EXPECT_TRUE(page.RecolorBoardStrokes(true, true, widths, colours, false));
    for (size_t i = 0; i < strokes.size(); ++i) {
        EXPECT_EQ(strokes[i]->GetPenKind(), cases[i].slot) << i;
        EXPECT_EQ(strokes[i]->GetWidth(), cases[i].width) << i;
        EXPECT_EQ(strokes[i]->GetColour(), cases[i].newColour) << i;
    }
    EXPECT_EQ(mouse->GetColour(), 0x009600u);
    // One message (91) covers the whole page, however many strokes changed.
    EXPECT_EQ(document.PacketTypes(), (std::vector<int> { 91 }));
    document.packets.clear();
    EXPECT_TRUE(page.RecolorBoardStrokes(false, true, widths, colours, true));
    EXPECT_TRUE(document.packets.empty()); // from a peer: not sent back
    // With both leading flags off there is neither a width nor a colour to apply, and the call
    // reports that nothing changed.
    EXPECT_FALSE(page.RecolorBoardStrokes(false, false, widths, colours, false));
}

// Publishing sends a page that was built up beforehand. The group's own message (152) goes ahead
// of its link (149) and its members (153), which is why packets[3] below is the link. The objects
// themselves are recorded in sentObjects and not among the packets.
TEST_F(StrokeEdits, PublishingAnnouncesLayersGroupsObjectsAndMembersAndClearsTheHistory)
{
    page.CreateLayer(u"mine");
    CWBBoardStroke* a = Board(0, CWBStroke::kPenBlack);
    CWBBoardStroke* b = Board(0, CWBStroke::kPenBlack);
    // The group is written straight into the page's map under the number 900, with parent 0, and
    // the strokes are then made its members by hand.
    page.GetGroupMap().SetParent(900, 0);
    page.GetGroupMap().SetGroupText(900, u"file:///c/secret.txt");
    a->SetGroupId(900);
    b->SetGroupId(900);
    document.packets.clear();
    page.PublishLayersAndGroups();
    EXPECT_EQ(document.PacketTypes(), (std::vector<int> { 138, 136, 152, 149, 153 }));
    EXPECT_EQ(document.sentObjects, (std::vector<uint32_t> { a->GetObjectId(), b->GetObjectId() }));
    EXPECT_NE(a->GetGroupId(), 900); // renumbered
    // Both strokes must get the same new number, or the group would fall apart when it is
    // renumbered.
    EXPECT_EQ(a->GetGroupId(), b->GetGroupId());
    const auto link = kavro::meetings::SNetMsg149::Parse(document.packets[3]);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->link.empty()); // a local file link is not shared
    // No step from before publishing is left, so an undo cannot lead back to the state before the
    // groups were renumbered.
    EXPECT_FALSE(page.GetUndoManager().CanUndo());
}

TEST_F(UndoHistory, StepOfSeveralActionsIsBracketedByBatchMarkers)
{
    Draw();
    Draw();
    Draw();
    const std::vector<uint32_t> ids = Ids();
    // One call with three ids makes one step of three actions, which is the case that needs
    // markers when it is undone.
    page.DeleteObjects(3, ids.data(), false);
    document.packets.clear();
    EXPECT_TRUE(page.Undo());
    const std::vector<int> types = document.PacketTypes();
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types.front(), 83);
    // The two markers differ in their last byte alone: 1 opens the batch and 2 closes it.
    // Everything the undo sends has to lie between them, so they are the first and the last
    // packet.
    EXPECT_EQ(document.packets.front(), (std::vector<uint8_t> { 83, 0, 0, 0, 1, 1 }));
    EXPECT_EQ(document.packets.back(), (std::vector<uint8_t> { 83, 0, 0, 0, 1, 2 }));
    EXPECT_EQ(document.sentObjects.size(), 3u);
    EXPECT_EQ(Ids(), ids);

    document.packets.clear();
    // This takes back the last Draw, a step with a single action, so no packet of type 83 may
    // appear.
    page.Undo(); // one add: no marker
    for (int type : document.PacketTypes())
        EXPECT_NE(type, 83);
}

TEST_F(UndoHistory, AnUndoneOrRedoneLinkReachesTheOthers)
{
    // The state an undone change tells holds no link: the link travels as well, or the others
    // keep the one the person took back.
    CTestObject* object = Draw();
    ASSERT_TRUE(page.SetObjectHyperlink(object, CString(u"http://example.org/a"), false));
    // Gives the link peers were last told, and tells two cases apart: no value means no link
    // message was sent, an empty string means the link was taken away. It clears the road as it
    // goes, so each call covers only what happened since the one before.
    const auto toldLink = [&]() -> std::optional<std::u16string> {
        std::optional<std::u16string> told;
        for (const auto& packet : document.packets)
            if (const auto link = kavro::meetings::SNetMsg149::Parse(packet); link && packet[0] == 149)
                told = link->link;
        document.packets.clear();
        return told;
    };
    EXPECT_EQ(toldLink(), std::u16string(u"http://example.org/a"));
    ASSERT_TRUE(page.Undo());
    // The object had no link before the edit, so undo must send an empty link and not merely stay
    // silent.
    EXPECT_EQ(toldLink(), std::u16string());
    ASSERT_TRUE(page.Redo());
    EXPECT_EQ(toldLink(), std::u16string(u"http://example.org/a"));
}

TEST_F(UndoHistory, AnObjectBroughtBackByUndoIsToldItsPlace)
{
    // Sent whole it would land on top of the others' page: its place below follows it.
    CTestObject* lowest = Draw(CRect(10, 10, 50, 50));
    Draw(CRect(60, 10, 90, 50));
    const uint32_t id = lowest->GetObjectId();
    // The lower of two objects is the one deleted. Had it been the upper one, landing on top would
    // be right anyway and a missing place message would go unnoticed.
    page.DeleteObjects(1, &id, false);
    document.packets.clear();
    ASSERT_TRUE(page.Undo());
    std::optional<kavro::meetings::SNetMsg63> placed;
    for (const auto& packet : document.packets)
        if (!packet.empty() && packet[0] == 63)
            placed = kavro::meetings::SNetMsg63::Parse(packet);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(id, placed->objectId);
    // All bits set in lowerObjectId means that nothing lies below the object, which is the place
    // of the lowest one. The page here must agree, so its first id is checked as well.
    EXPECT_EQ(0xFFFFFFFFu, placed->lowerObjectId);
    EXPECT_EQ(id, Ids().front());
}

TEST_F(UndoHistory, AGroupedObjectBroughtBackByUndoIsToldItsGroup)
{
    CTestObject* a = Draw(CRect(10, 10, 50, 50));
    CTestObject* b = Draw(CRect(60, 10, 90, 50));
    page.ClearSelection(false);
    page.AddToSelection(a, false);
    page.AddToSelection(b, false);
    page.GroupSelection(0);
    const int32_t group = a->GetGroupId();
    // Group 0 stands for no group. Without this check the search below could match a message that
    // takes objects out of their group.
    ASSERT_NE(0, group);
    const uint32_t id = a->GetObjectId();
    page.DeleteObjects(1, &id, false);
    document.packets.clear();
    ASSERT_TRUE(page.Undo());
    // Undo may send several messages, so every 153 is searched for one that names both this group
    // and this id, and a match once found is kept.
    bool told = false;
    for (const auto& packet : document.packets)
        if (const auto members = kavro::meetings::SNetMsg153::Parse(packet); members && packet[0] == 153)
            told = told
                || (static_cast<int32_t>(members->groupId) == group
                    && std::find(members->items.begin(), members->items.end(), id) != members->items.end());
    EXPECT_TRUE(told);
}
