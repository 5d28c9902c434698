// What the layer commands tell a meeting, and when.
#include "capture/model/tests/PageFixtures.h"
#include "capture/outbox/tests/OutboxTestFakes.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace page_test;
namespace net = kavro::meetings;

namespace {

using Layers = LayersFixture<outbox_test::CMeetingPageDocument>;

} // namespace

// The ids show the rule: with 1 active, the third layer gets id 3 and lands between 1 and 2, while
// 4080, the private layer, stays last.
TEST_F(Layers, ANewLayerGoesDirectlyAboveTheActiveLayer)
{
    controller.AddLayer(1, u"a"); // 1, active
    controller.AddLayer(1, u"b"); // 2, active
    // Adding a layer makes it active, so without this call the third layer would go above 2 and
    // the result would look the same as always adding on top.
    controller.SetActiveLayer(1, 1, false);
    document.packets.clear();
    controller.AddLayer(1, u"c");
    EXPECT_EQ(LayerIds(), (std::vector<int> { 0, 1, 3, 2, 4080 }));
    EXPECT_TRUE(document.packets.empty()); // not in a meeting
}

TEST_F(Layers, StateIsSentOnlyWhenHostingWithPageSynchronisation)
{
    controller.AddLayer(1, u"a");
    Host(false);
    document.packets.clear();
    // After Host(false) the lock still takes effect on the page and the call returns true; only
    // the packet is missing.
    EXPECT_TRUE(controller.SetLayerLocked(1, true, 1, false));
    EXPECT_TRUE(page.GetLayers().FindLayer(1)->locked);
    EXPECT_TRUE(document.packets.empty());
    Host(true);
    controller.SetLayerVisible(1, false, 1, false);
    controller.SetLayerVisible(4080, false, 1, false); // the private layer is never announced
    // The whole list is compared and nothing was cleared since Host(true), so the one 138 must
    // come from hiding layer 1: neither starting to host nor hiding 4080 may add a packet.
    ASSERT_EQ(document.PacketTypes(), (std::vector<int> { 138 }));
}

TEST_F(Layers, ANameOfFortyBytesTravelsWhole)
{
    controller.AddLayer(1, u"0123456789012345678901234567890123456789");
    JoinAsParticipant();
    document.packets.clear();
    // The new name equals the one the layer was added with, and the rename must still succeed and
    // send its packet. Of the 58 bytes 40 are the name, which leaves 18 for the rest, so a name
    // cut short would show in the size.
    ASSERT_TRUE(controller.RenameLayer(1, 1, u"0123456789012345678901234567890123456789", false));
    ASSERT_EQ(document.packets.size(), 1u);
    EXPECT_EQ(document.packets[0].size(), 58u);
}

TEST_F(Layers, DeletingALayerIsAStepWhoseUndoBringsItBackWithItsObjectsAndAMeetingHearsBoth)
{
    Host(true);
    ASSERT_TRUE(controller.AddLayer(1, u"Notes"));
    const int notes = page.GetActiveLayerId();
    ASSERT_TRUE(controller.AddLayer(1, u"Sketch"));
    const int sketch = page.GetActiveLayerId();
    // The layer's objects lie between others, on the layer below and the layer above.
    const int layerOf[] = { notes, CLayerList::kDefaultLayer, notes, sketch, notes };
    // The objects end up as notes, default, notes, sketch, notes. An undo that put the three back
    // in one block would restore the right set in the wrong order, and the comparison of ids in
    // list order would catch it.
    for (int layer : layerOf)
        page.AddObject(new CTestObject(document.NewObjectId(), CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5), layer),
            false, 0, -1);
    // Locked, hidden and active are all unlike what the delete leaves behind, so the undo has each
    // of them to restore.
    ASSERT_TRUE(controller.SetLayerLocked(notes, true, 1, false));
    ASSERT_TRUE(controller.SetLayerVisible(notes, false, 1, false));
    ASSERT_TRUE(controller.SetActiveLayer(notes, 1, false));
    auto objectIds = [&] {
        std::vector<uint32_t> ids;
        for (INT_PTR i = 0; i < page.GetObjects().GetSize(); ++i)
            ids.push_back(page.GetObjects().GetAt(i)->GetObjectId());
        return ids;
    };
    const std::vector<int> layers = LayerIds();
    const std::vector<uint32_t> objects = objectIds();
    const SLayerInfo was = *page.GetLayers().FindLayer(notes);
    const std::vector<uint32_t> others { objects[1], objects[3] };

    // Round 0 deletes through the controller and round 1 repeats the delete through Redo. Both end
    // with an undo, so the second round starts from the same page and the two paths must give the
    // same result.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(round == 0 ? controller.DeleteLayer(notes, 1, false) : page.Redo()) << round;
        EXPECT_EQ(objectIds(), others) << round;
        EXPECT_EQ(page.GetLayers().FindLayer(notes), nullptr) << round;
        EXPECT_EQ(page.GetActiveLayerId(), CLayerList::kDefaultLayer) << round;
        EXPECT_EQ(document.PacketTypes().back(), net::msg::kLayerDeleted) << round;

        // Packets pile up over the rounds, so their number is noted here, and the list of sent
        // objects is emptied, to look below at what the undo alone sent.
        const size_t sent = document.packets.size();
        document.sentObjects.clear();
        ASSERT_TRUE(page.Undo()) << round;
        EXPECT_EQ(LayerIds(), layers) << round;
        EXPECT_EQ(objectIds(), objects) << round;
        ASSERT_NE(page.GetLayers().FindLayer(notes), nullptr) << round;
        EXPECT_TRUE(page.GetLayers().FindLayer(notes)->IsEqual(was)) << round;
        EXPECT_EQ(page.GetActiveLayerId(), notes) << round;
        // The peers get the layer back where it was, locked and hidden, and its objects.
        std::vector<int> types = document.PacketTypes();
        types.erase(types.begin(), types.begin() + std::ptrdiff_t(sent));
        for (int type : { net::msg::kLayerAdded, net::msg::kLayerMoved, net::msg::kLayerState })
            EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << round << " " << type;
        std::vector<uint32_t> restored = document.sentObjects;
        // The order in which the objects are sent is left open, so they are sorted first. The
        // expected list is written in order of creation, which relies on NewObjectId giving rising
        // ids.
        std::sort(restored.begin(), restored.end());
        EXPECT_EQ(restored, (std::vector<uint32_t> { objects[0], objects[2], objects[4] })) << round;
    }
    // The steps before the delete are still there.
    ASSERT_TRUE(page.Undo());
    // One undo past the delete already reverts the hiding, so making the layer active in between
    // was not a step of its own.
    EXPECT_TRUE(page.GetLayers().FindLayer(notes)->visible);
}

TEST_F(Layers, ObjectsADeletedLayerBringsBackAreToldTheGroupsTheyAreBackIn)
{
    // Sent whole, the objects reach the others in no group: their groups, nested ones too,
    // follow them, or a participant keeps them ungrouped.
    Host(false);
    ASSERT_TRUE(controller.AddLayer(1, u"Notes"));
    const int notes = page.GetActiveLayerId();
    std::vector<CWBObject*> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(new CTestObject(
            document.NewObjectId(), CWBObject::kTypeMouseStroke, CRect(10 * i, 0, 10 * i + 5, 5), notes));
        page.AddObject(made.back(), false, 0, -1);
    }
    const int32_t inner = page.GroupObjects({ made[0], made[1] }, 0);
    // Object 1 already belongs to the inner group, so grouping it with object 2 takes in that
    // whole group: inner becomes a child of outer, which the next line makes sure of before the
    // test relies on it.
    const int32_t outer = page.GroupObjects({ made[1], made[2] }, 0);
    ASSERT_EQ(page.GetGroupMap().GetParent(inner), outer);

    ASSERT_TRUE(controller.DeleteLayer(notes, 1, false));
    document.packets.clear();
    ASSERT_TRUE(page.Undo());
    // Both maps are filled in sending order and a later message overwrites an earlier one, so they
    // hold what a participant would be left with after the last packet.
    std::map<uint32_t, int32_t> groupOf;
    std::map<int32_t, int32_t> parentOf;
    for (const auto& packet : document.packets) {
        if (packet.empty())
            continue;
        // The record's layout alone does not tell the message, so the type in the first byte is
        // checked as well.
        if (const auto members = net::SNetMsg153::Parse(packet); members && packet[0] == net::msg::kObjectList)
            for (uint32_t id : members->items)
                groupOf[id] = static_cast<int32_t>(members->groupId);
        if (const auto pair = net::SNetMsgPair4::Parse(packet); pair && packet[0] == net::msg::kPageValuePair)
            parentOf[static_cast<int32_t>(pair->values[2])] = static_cast<int32_t>(pair->values[3]);
    }
    // An object that no message named reads as group 0 here, and so fails against the group it has
    // on the page.
    for (const CWBObject* object : made)
        EXPECT_EQ(groupOf[object->GetObjectId()], object->GetGroupId()) << object->GetObjectId();
    EXPECT_EQ(parentOf[inner], outer);
    EXPECT_EQ(parentOf[outer], 0);
}

TEST_F(Layers, EachLayerChangeIsAStepOfThePagesUndoThatAMeetingHearsBothWays)
{
    Host(true);
    ASSERT_TRUE(controller.AddLayer(1, u"Notes"));
    const int notes = page.GetActiveLayerId();
    ASSERT_TRUE(controller.AddLayer(1, u"Sketch"));
    const int sketch = page.GetActiveLayerId();
    const std::vector<int> made = LayerIds();
    // Returns a copy, so each check reads the layer as it is at that moment. The id must exist,
    // since the result of the search is dereferenced unchecked.
    auto layer = [&](int id) { return *page.GetLayers().FindLayer(id); };
    struct Case {
        const char* what;
        std::function<bool()> change;
        std::function<bool()> changed; // holds after the change, not before
    };
    const Case cases[] = {
        { "rename", [&] { return controller.RenameLayer(notes, 1, u"Plan", false); },
            [&] { return layer(notes).name == CString(u"Plan"); } },
        { "lock", [&] { return controller.SetLayerLocked(notes, true, 1, false); },
            [&] { return layer(notes).locked; } },
        { "hide", [&] { return controller.SetLayerVisible(sketch, false, 1, false); },
            [&] { return !layer(sketch).visible; } },
        { "move", [&] { return controller.MoveLayer(sketch, false, 1, false); }, [&] { return LayerIds() != made; } },
    };
    // Each case ends undone, so the next one starts from the same layers, and after the last one
    // the two added layers are again the newest steps to undo.
    for (const Case& c : cases) {
        const size_t sent = document.packets.size();
        ASSERT_TRUE(c.change()) << c.what;
        ASSERT_TRUE(c.changed()) << c.what;
        ASSERT_TRUE(page.Undo()) << c.what;
        EXPECT_FALSE(c.changed()) << c.what;
        EXPECT_EQ(LayerIds(), made) << c.what;
        ASSERT_TRUE(page.Redo()) << c.what;
        EXPECT_TRUE(c.changed()) << c.what;
        ASSERT_TRUE(page.Undo()) << c.what;
        // The change, its undo, its redo and the undo again each reached the meeting.
        EXPECT_GE(document.packets.size(), sent + 4) << c.what;
    }
    // The layers added go too, newest first, and come back where they were.
    ASSERT_TRUE(page.Undo());
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(LayerIds(), std::vector<int>({ CLayerList::kDefaultLayer, CLayerList::kPrivateLayer }));
    // Redo runs in the order the layers were made, Notes and then Sketch, and both must come back
    // under their old ids for the list to match.
    ASSERT_TRUE(page.Redo());
    ASSERT_TRUE(page.Redo());
    EXPECT_EQ(LayerIds(), made);
    EXPECT_EQ(layer(notes).name, CString(u"Notes"));
}
