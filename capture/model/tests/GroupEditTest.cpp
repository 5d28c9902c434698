/*
 * Checks how a page groups, ungroups and regroups its selected objects, and how these steps pass
 * through undo and redo. The tests select objects by index, run a page command and then read the
 * result from two places: the topmost group of an object, and the page's group map, which holds
 * the parent of each group. Zero stands for no group in both. A selection has to be made again
 * before the next command where a test needs a particular one.
 */
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"

#include "PageFixtures.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

using GroupEdits = GroupEditsFixture<>;

} // namespace

TEST_F(GroupEdits, GroupingIsOneStepThatUndoesAndRedoes)
{
    Select({ 0, 1 });
    ASSERT_TRUE(page.OnUpdateGroup());
    page.GroupSelection(0);
    const int32_t group = Top(0);
    ASSERT_NE(group, 0);
    EXPECT_EQ(Top(1), group);
    EXPECT_EQ(Top(2), 0);
    page.Undo();
    EXPECT_EQ(Top(0), 0);
    EXPECT_FALSE(page.GetGroupMap().IsGroup(group));
    page.Redo();
    EXPECT_EQ(Top(0), group);
    EXPECT_EQ(Top(1), group);
}

TEST_F(GroupEdits, GroupingAGroupWithAnotherObjectNestsIt)
{
    Select({ 0, 1 });
    page.GroupSelection(0);
    const int32_t inner = Top(0);
    page.ClearSelection(false);
    // Object 1 is not named here, yet the whole inner group ends up inside the outer one, since a
    // group is nested by its parent entry and not by changing its members.
    page.AddToSelection(objects[0], true);
    page.AddToSelection(objects[3], false);
    page.GroupSelection(0);
    const int32_t outer = Top(3);
    EXPECT_EQ(page.GetGroupMap().GetParent(inner), outer);
    EXPECT_EQ(Top(0), outer);
    // Members are made contiguous: object 2, between them, moves below them, in the same step.
    EXPECT_EQ(page.GetObjects().GetAt(0), objects[2]);
    EXPECT_EQ(page.GetObjects().GetAt(3), objects[3]);
    // One undo reverts both the nesting and the move: object 2 is back at index 2, and the inner
    // group is top-level again.
    page.Undo();
    EXPECT_EQ(page.GetObjects().GetAt(2), objects[2]);
    EXPECT_EQ(Top(0), inner);
    EXPECT_EQ(page.GetGroupMap().GetParent(inner), 0);
}

TEST_F(GroupEdits, GroupEnablingByLayerAndGroup)
{
    Select({ 0 });
    EXPECT_FALSE(page.OnUpdateGroup());
    EXPECT_FALSE(page.OnUpdateUngroup());
    Select({ 0, 1 });
    page.GroupSelection(0);
    Select({ 0, 1 });
    EXPECT_FALSE(page.OnUpdateGroup()); // already one group
    EXPECT_TRUE(page.OnUpdateUngroup());
    objects[2]->SetLayerId(page.CreateLayer(u"other"));
    Select({ 0, 2 });
    EXPECT_FALSE(page.OnUpdateGroup()); // two layers
}

TEST_F(GroupEdits, UngroupOfPartlyDeletedObjectsCannotBeUndone)
{
    Select({ 0, 1, 2 });
    page.GroupSelection(0);
    Select({ 0, 1, 2 });
    page.UngroupSelection();
    EXPECT_EQ(Top(0), 0);
    // A member leaves the page by a way the history does not know.
    page.ClearSelection(false);
    // Taking the object straight out of the array records no undo step, so the history still
    // refers to an object the page no longer has.
    page.GetObjects().RemoveAt(page.GetObjects().IndexOf(objects[1]));
    // Undo refuses as a whole. Restoring the group for objects 0 and 2 alone would leave a group
    // that never existed.
    EXPECT_FALSE(page.Undo());
    EXPECT_EQ(Top(0), 0);
    EXPECT_EQ(Top(2), 0);
    // The array gave up the object when it was removed, so the test frees it.
    delete objects[1];
}

TEST_F(GroupEdits, RegroupRestoresWhatTheLastUngroupReleased)
{
    Select({ 0, 1, 3 });
    page.GroupSelection(0);
    Select({ 0, 1, 3 });
    page.UngroupSelection();
    EXPECT_EQ(Top(0), 0);
    ASSERT_TRUE(page.CanRegroup());
    page.RegroupLastUngrouped();
    EXPECT_NE(Top(0), 0);
    EXPECT_EQ(Top(1), Top(0));
    EXPECT_EQ(Top(3), Top(0));
    EXPECT_FALSE(page.CanRegroup());
}

TEST_F(GroupEdits, UngroupReleasesTheOutermostGroupAndRegroupNestsTheChildAgain)
{
    Select({ 0, 1 });
    page.GroupSelection(0);
    const int32_t inner = Top(0);
    page.ClearSelection(false);
    page.AddToSelection(objects[0], true);
    page.AddToSelection(objects[2], false);
    page.GroupSelection(0);
    page.ClearSelection(false);
    page.AddToSelection(objects[0], true);
    page.UngroupSelection();
    EXPECT_EQ(Top(0), inner); // the child group is top-level again
    EXPECT_EQ(Top(2), 0);
    EXPECT_FALSE(page.CanRegroup()); // only one object was released directly
    // Regrouping still works although CanRegroup answered false: the released child group counts
    // as a member here and is nested again beside object 2.
    page.RegroupLastUngrouped();
    EXPECT_NE(Top(2), 0);
    EXPECT_EQ(Top(0), Top(2));
    EXPECT_EQ(page.GetGroupMap().GetParent(inner), Top(2));
}

TEST_F(GroupEdits, FlashObjectsStayOutOfGroups)
{
    // Overrides the one query that marks an object as Flash.
    struct CMovie : CTestObject {
        using CTestObject::CTestObject;
        bool IsFlash() const override { return true; }
    };
    auto* flash = new CMovie(document.NewObjectId(), CWBObject::kTypeFlash, CRect(0, 0, 5, 5));
    page.AddObject(flash, false, 0, -1);
    // The call still makes a group from the remaining object; the Flash object is passed over
    // rather than making the call fail.
    const int32_t group = page.GroupObjects({ objects[0], flash }, 0);
    EXPECT_EQ(objects[0]->GetGroupId(), group);
    EXPECT_EQ(flash->GetGroupId(), 0);
}

TEST_F(GroupEdits, LinksToADeletedPageAreEmptiedWithoutUndo)
{
    objects[0]->SetHyperlink(u"gotopage://3");
    // This link begins with the whole text of the link to page 3, so comparing by prefix would
    // empty it wrongly.
    objects[1]->SetHyperlink(u"gotopage://31");
    // Group 700 has no members on the page, so its text can be found only through the group map.
    page.GetGroupMap().SetParent(700, 0);
    page.GetGroupMap().SetGroupText(700, u"gotopage://3");
    const int steps = page.GetUndoManager().GetUndoStepCount();
    page.RemoveLinksToPage(3);
    EXPECT_TRUE(objects[0]->GetHyperlink().IsEmpty());
    EXPECT_EQ(objects[1]->GetHyperlink(), CString(u"gotopage://31"));
    EXPECT_TRUE(page.GetGroupMap().GetGroupText(700).IsEmpty());
    EXPECT_EQ(page.GetUndoManager().GetUndoStepCount(), steps);
}
