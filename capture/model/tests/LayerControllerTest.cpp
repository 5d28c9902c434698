/*
 * Checks which layer operations the controller allows, by the layer's place in the stack and by
 * the meeting state of the document. The fixture supplies the document, a page and a controller
 * working on them, so a test changes the page or the meeting state and then asks the controller.
 */
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"

#include "PageFixtures.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

using Layers = LayersFixture<>;

} // namespace

TEST_F(Layers, MovesStayBetweenTheFixedLayers)
{
    controller.AddLayer(1, u"a");
    controller.AddLayer(1, u"b");
    // The added layers get ids 1 and 2, so the order is 0, 1, 2, 4080 from the bottom. Layer 1 is
    // stopped by 0 below it, layer 2 by 4080 above it, and 0 itself cannot move.
    EXPECT_FALSE(controller.CanMoveLayer(1, false, 1));
    EXPECT_FALSE(controller.CanMoveLayer(2, true, 1));
    EXPECT_FALSE(controller.CanMoveLayer(0, true, 1));
    EXPECT_TRUE(controller.MoveLayer(1, true, 1, false));
    EXPECT_EQ(LayerIds(), (std::vector<int> { 0, 2, 1, 4080 }));
    EXPECT_EQ(page.GetLayers().GetPreviousId(0), -1);
}

TEST_F(Layers, PermissionsByMeetingRole)
{
    controller.AddLayer(1, u"mine");
    SLayerInfo theirs;
    theirs.id = 9;
    theirs.owner = 7;
    page.AddLayer(theirs);
    struct Case {
        const char* role;
        bool participant, follows, host;
        bool editMine, editTheirs, editDefault, lockTheirs, switchActive;
    };
    const Case cases[] = {
        { "alone", false, false, false, true, true, false, true, true },
        { "host", false, false, true, true, true, false, true, true },
        { "participant", true, false, false, true, false, false, true, true },
        { "following", true, true, false, false, false, false, false, false },
    };
    for (const Case& c : cases) {
        document.meeting = {};
        document.meeting.inMeeting = c.participant || c.host;
        document.meeting.hosting = c.host;
        document.meeting.joined = c.participant;
        // Page 1 as the synced page makes the participant a follower; -1 stands for no synced
        // page.
        document.meeting.syncPageId = c.follows ? 1 : -1;
        EXPECT_EQ(controller.CanEditLayer(1, 1), c.editMine) << c.role;
        EXPECT_EQ(controller.CanEditLayer(9, 1), c.editTheirs) << c.role;
        EXPECT_EQ(controller.CanEditLayer(0, 1), c.editDefault) << c.role;
        EXPECT_EQ(controller.CanEditLayer(4080, 1), false) << c.role;
        EXPECT_EQ(controller.CanLockLayer(9, 1), c.lockTheirs) << c.role;
        EXPECT_EQ(controller.CanSwitchActiveLayer(), c.switchActive) << c.role;
        // The rename is tried in every case and fails the check only if it succeeds where editing
        // is refused.
        EXPECT_FALSE(controller.RenameLayer(9, 1, u"x", false) && !c.editTheirs) << c.role;
    }
    document.meeting = {};
    document.meeting.canAnnotate = false;
    EXPECT_FALSE(controller.CanAddLayer(1));
    EXPECT_FALSE(controller.CanEditLayer(1, 99)); // no such page
}
