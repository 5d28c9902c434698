/*
 * Checks the rules a page keeps for its objects, layers, groups, selection and replay position.
 * The fixture puts objects with chosen ids straight into the page's list, and the tests then
 * change one condition at a time and ask again. Two orders matter throughout: the layer decides
 * first which object lies on top, and the place in the list decides within a layer. Objects beyond
 * the replay position count as not shown.
 */
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"

#include "PageTestFakes.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

class PageObjects : public ::testing::Test {
protected:
    PageObjects()
        : page(1, &document, true)
    {
    }

    CTestObject* Add(uint32_t id, CRect rect, int layer = 0, int32_t type = CWBObject::kTypeMouseStroke)
    {
        // The page's list takes the object over; the returned pointer is only for looking at it
        // and changing it.
        auto* object = new CTestObject(id, type, rect, layer);
        page.GetObjects().Add(object);
        // Moves the replay position to the end, as hit tests pass over objects beyond it.
        page.ShowAllObjects();
        return object;
    }

    CFakePageDocument document;
    CPage page;
};

// An action that changes nothing and succeeds, used only to have a step in the history.
class CUndoAction : public CUndoRedoAction {
public:
    using CUndoRedoAction::CUndoRedoAction;
    bool Undo() override { return true; }
    bool Redo() override { return true; }
};

TEST_F(PageObjects, SizeFallsBackToTheBoardOnlyWhenAsked)
{
    // 2000 by 1500 is the fake document's board. Once the page has a size of its own, the flag
    // makes no difference.
    EXPECT_EQ(page.GetWidth(true), 2000);
    EXPECT_EQ(page.GetWidth(false), 0);
    EXPECT_EQ(page.GetHeight(true), 1500);
    page.SetPageSize(800, 600);
    EXPECT_EQ(page.GetWidth(true), 800);
    EXPECT_EQ(page.GetHeight(false), 600);
}

TEST_F(PageObjects, NewPageHasTheFixedLayersOwnedByTheOwnUser)
{
    ASSERT_EQ(page.GetLayers().GetCount(), 2);
    EXPECT_EQ(page.GetLayers().GetAt(0).id, 0);
    EXPECT_EQ(page.GetLayers().GetAt(1).id, 4080);
    EXPECT_EQ(page.GetLayers().GetAt(1).owner, 3);
    // The new layer takes id 1 and goes between the two fixed ones, so index 1 now holds 1 instead
    // of 4080.
    EXPECT_EQ(page.CreateLayer(u"a"), 1);
    EXPECT_EQ(page.GetLayers().GetAt(1).id, 1);
}

TEST_F(PageObjects, TitleNamesTheMasterPageOrTheNumber)
{
    // The fake document gives page id 1 the number 3, so a title built from the id would fail.
    // Page 9 has number 0 there and gets an empty title.
    EXPECT_EQ(page.GetTitle(), u"Page 3");
    CPage master(CPage::kMasterPageId, &document, true);
    EXPECT_EQ(master.GetTitle(), u"Master Page");
    CPage stray(9, &document, true);
    EXPECT_TRUE(stray.GetTitle().IsEmpty());
}

TEST_F(PageObjects, HitTestFindsTheTopmostObjectOfTheTopmostShownLayer)
{
    const int upper = page.CreateLayer(u"upper");
    Add(1, CRect(0, 0, 100, 100), upper);
    Add(2, CRect(0, 0, 100, 100), 0);
    Add(3, CRect(0, 0, 100, 100), 0);
    // Object 1 is first in the list but wins through its layer. With that layer locked, object 3
    // wins as the last one in layer 0.
    EXPECT_EQ(page.HitTestObjects(50, 50, false, false, -1)->GetObjectId(), 1u);
    page.SetLayerLocked(upper, true);
    EXPECT_EQ(page.HitTestObjects(50, 50, false, false, -1)->GetObjectId(), 3u);
    // The first flag lets locked layers be hit as well. It does not help with hidden layers, as
    // the checks below show.
    EXPECT_EQ(page.HitTestObjects(50, 50, true, false, -1)->GetObjectId(), 1u);
    page.SetLayerVisible(upper, false);
    page.SetLayerVisible(0, false);
    EXPECT_EQ(page.HitTestObjects(50, 50, true, false, -1), nullptr);
    EXPECT_EQ(page.HitTestObjects(500, 500, true, false, -1), nullptr);
}

TEST_F(PageObjects, HitTestSkipsObjectsBeyondTheReplayPositionAndWithoutEditing)
{
    Add(1, CRect(0, 0, 100, 100));
    CTestObject* top = Add(2, CRect(0, 0, 100, 100));
    page.Replay().SetPosition(1);
    EXPECT_EQ(page.HitTestObjects(50, 50, false, false, -1)->GetObjectId(), 1u);
    page.ShowAllObjects();
    // Without edit capabilities the top object is passed over and the hit falls through to the one
    // below.
    top->caps = 0;
    EXPECT_EQ(page.HitTestObjects(50, 50, false, false, -1)->GetObjectId(), 1u);
}

TEST_F(PageObjects, SelectionByRectangleCoverage)
{
    Add(1, CRect(0, 0, 100, 100));
    // The rectangle covers the object's left half horizontally and all of it vertically.
    struct Case {
        int percent;
        int count;
    };
    // The object is 100 wide and covered up to x 50, so 50 percent passes and 51 does not. Here
    // 150 fails, but the full cover below passes with it, so demands above 100 count as 100. A
    // negative demand passes as 0 does.
    const Case cases[] = { { 50, 1 }, { 51, 0 }, { 150, 0 }, { -5, 1 }, { 0, 1 } };
    for (const Case& c : cases)
        EXPECT_EQ(page.SelectObjectsInRect(CRect(-10, -10, 50, 110), c.percent, true), c.count) << c.percent;
    EXPECT_EQ(page.SelectObjectsInRect(CRect(-10, -10, 110, 110), 150, true), 1);
    EXPECT_TRUE(page.GetSelection().empty()); // counting only
    // Even a demand of 0 percent needs the rectangle to touch the object.
    EXPECT_EQ(page.SelectObjectsInRect(CRect(200, 200, 300, 300), 0, false), 0);
}

TEST_F(PageObjects, SelectingAGroupMemberSelectsItsOutermostGroup)
{
    CTestObject* a = Add(1, CRect(0, 0, 10, 10));
    CTestObject* b = Add(2, CRect(20, 0, 30, 10));
    CTestObject* c = Add(3, CRect(40, 0, 50, 10));
    // Group 5 is outermost and holds group 6. Hitting a, a member of 6, climbs to 5 and so brings
    // in b too, while c has no group.
    page.GetGroupMap().SetParent(5, 0);
    page.GetGroupMap().SetParent(6, 5);
    a->SetGroupId(6);
    b->SetGroupId(5);
    EXPECT_TRUE(page.SelectObjectAt(5, 5, true));
    EXPECT_EQ(page.GetSelection(), (std::vector<CWBObject*> { a, b }));
    page.ToggleSelectionAt(45, 5);
    EXPECT_TRUE(page.IsSelected(c));
    page.ToggleSelectionAt(45, 5);
    EXPECT_FALSE(page.IsSelected(c));
    // The second toggle already took c out, so there is nothing left to remove.
    EXPECT_EQ(page.RemoveFromSelection(c), -1);
    // Selecting at an empty place also clears what was selected.
    EXPECT_FALSE(page.SelectObjectAt(500, 500, true));
    EXPECT_TRUE(page.GetSelection().empty());
}

TEST_F(PageObjects, ReplayPositionKeepsTheBackgroundAndTakesNegativeAsAll)
{
    Add(1, CRect(0, 0, 2000, 1500), 0, CWBObject::kTypeBackground);
    Add(2, CRect(0, 0, 10, 10));
    Add(3, CRect(0, 0, 10, 10));
    // The background at the bottom stays shown, so 0 is raised to 1.
    page.Replay().SetPosition(0);
    EXPECT_EQ(page.GetReplayPosition(), 1);
    EXPECT_FALSE(page.Replay().IsPastStart());
    page.Replay().SetPosition(-1);
    EXPECT_EQ(page.GetReplayPosition(), 3);
    EXPECT_FALSE(page.Replay().IsBeforeEnd());
    // Rewinding returns to 1, which leaves two steps to reach 3; the third has nowhere to go.
    page.Replay().Rewind();
    EXPECT_TRUE(page.Replay().StepForward());
    EXPECT_TRUE(page.Replay().StepForward());
    EXPECT_FALSE(page.Replay().StepForward());
    // The replay bar hears of the range: lowest 0, the background not counted.
    EXPECT_EQ(document.replayRanges.back(), (std::vector<int> { 1, 0, 2, 2 }));
}

TEST_F(PageObjects, ReplayTellsObjectsThatAreNotShown)
{
    CTestObject* a = Add(1, CRect(0, 0, 10, 10));
    CTestObject* b = Add(2, CRect(0, 0, 10, 10));
    // Adding may already have sent events, so only those caused by the move below are left to
    // compare.
    a->events.clear();
    b->events.clear();
    page.Replay().SetPosition(1);
    EXPECT_TRUE(a->events.empty());
    EXPECT_EQ(b->events, (std::vector<int32_t> { 305 }));
}

TEST_F(PageObjects, ObjectIdLookUps)
{
    EXPECT_EQ(page.GetNextObjectIdById(0x30001), -1);
    Add(0x30001, CRect(0, 0, 10, 10));
    EXPECT_EQ(page.GetNextObjectIdById(0x30001), -1); // fewer than two objects
    Add(0x30005, CRect(0, 0, 10, 10));
    Add(0x4FFFF, CRect(0, 0, 10, 10));
    EXPECT_EQ(page.GetNextObjectIdById(0x30001), 0x30005);
    EXPECT_EQ(page.GetNextObjectIdById(0x4FFFF), -1);
    EXPECT_EQ(page.GetPreviousObjectId(0x30005), 0x30001);
    EXPECT_EQ(page.GetPreviousObjectId(0x30001), -1);
    EXPECT_EQ(page.GetPreviousObjectId(0x99), -1);
    // An id holds the user in its upper 16 bits and the counter in the lower: 0x30005 is user 3,
    // counter 5, and 0x4FFFF is user 4, counter 0xFFFF. A user without objects gets 0.
    EXPECT_EQ(page.GetMaxObjectCounterForUser(3), 5u);
    EXPECT_EQ(page.GetMaxObjectCounterForUser(4), 0xFFFFu);
    EXPECT_EQ(page.GetMaxObjectCounterForUser(7), 0u);
}

TEST_F(PageObjects, NewIdsRenumberGroupsWithTheObjects)
{
    CTestObject* a = Add(1, CRect(0, 0, 10, 10));
    page.GetGroupMap().SetParent(50, 0);
    page.GetGroupMap().SetParent(60, 50);
    page.GetGroupMap().SetGroupText(60, u"link");
    a->SetGroupId(60);
    page.AssignNewObjectIds(true);
    EXPECT_EQ(a->GetObjectId(), 0x30001u);
    // Objects and groups draw on one counter: the object took 0x30001, then the outer group and
    // the inner one follow. The object's membership, the parent link and the text must all move to
    // the new ids.
    const int32_t outer = 0x30002;
    const int32_t inner = 0x30003;
    EXPECT_EQ(a->GetGroupId(), inner);
    EXPECT_EQ(page.GetGroupMap().GetParent(inner), outer);
    EXPECT_EQ(page.GetGroupMap().GetGroupText(inner), u"link");
    EXPECT_FALSE(page.GetGroupMap().IsGroup(60));
}

TEST_F(PageObjects, DeletingALayerDeletesItsObjectsAndTheHistory)
{
    const int layer = page.CreateLayer(u"doomed");
    CTestObject* kept = Add(1, CRect(0, 0, 10, 10), 0);
    Add(2, CRect(0, 0, 10, 10), layer);
    // The manager takes the action over. Older steps could refer to objects that go with the
    // layer, so deleting it has to empty the history.
    page.GetUndoManager().Push(std::make_unique<CUndoAction>(&page));
    ASSERT_TRUE(page.GetUndoManager().CanUndo());
    page.DeleteLayer(layer);
    ASSERT_EQ(page.GetObjectCount(), 1);
    EXPECT_EQ(page.GetObjects().GetAt(0), kept);
    // The position was 2 and follows the count down to 1.
    EXPECT_EQ(page.GetReplayPosition(), 1);
    EXPECT_FALSE(page.GetUndoManager().CanUndo());
    EXPECT_EQ(page.GetLayers().FindLayer(layer), nullptr);
    EXPECT_TRUE(page.IsObjectLayerBlocked(kept, false, false) == false);
}

TEST_F(PageObjects, LayerBlockingTests)
{
    CTestObject* orphan = Add(1, CRect(0, 0, 10, 10), 77);
    // Layer 77 is not in the list, and an object on an unknown layer is blocked even with both
    // flags off.
    EXPECT_TRUE(page.IsObjectLayerBlocked(orphan, false, false));
    const int layer = page.CreateLayer(u"x");
    orphan->SetLayerId(layer);
    page.SetLayerLocked(layer, true);
    EXPECT_TRUE(page.IsObjectLayerBlocked(orphan, true, false));
    // The lock counts only when the first flag asks for it.
    EXPECT_FALSE(page.IsObjectLayerBlocked(orphan, false, true));
    page.SetActiveLayerId(layer);
    EXPECT_TRUE(page.IsCurrentLayerBlocked(true, false));
    EXPECT_FALSE(page.SetLayerVisible(999, false));
}

TEST_F(PageObjects, EmptinessCountsTheBackgroundOnlyWhenAsked)
{
    EXPECT_TRUE(CPage::IsEmpty(nullptr, true));
    EXPECT_TRUE(CPage::IsEmpty(&page, true));
    Add(1, CRect(0, 0, 10, 10), 0, CWBObject::kTypeBackground);
    // A page with nothing but a background is empty or not depending on the flag; the background
    // also counts as a picture.
    EXPECT_TRUE(CPage::IsEmpty(&page, false));
    EXPECT_FALSE(CPage::IsEmpty(&page, true));
    EXPECT_TRUE(page.HasPictureObjects());
}

TEST_F(PageObjects, SortByZOrderRefusesStrangers)
{
    CTestObject* a = Add(1, CRect(0, 0, 10, 10));
    CTestObject* b = Add(2, CRect(0, 0, 10, 10));
    std::vector<CWBObject*> objects { b, a };
    // False sorts in the page's list order, true in reverse.
    EXPECT_TRUE(page.SortByZOrder(false, objects));
    EXPECT_EQ(objects, (std::vector<CWBObject*> { a, b }));
    EXPECT_TRUE(page.SortByZOrder(true, objects));
    EXPECT_EQ(objects, (std::vector<CWBObject*> { b, a }));
    // Never given to the page, so it has no place in the order and the whole sort is refused. An
    // empty list is refused too.
    CTestObject stranger(9, CWBObject::kTypeMouseStroke, CRect(0, 0, 1, 1));
    objects.push_back(&stranger);
    EXPECT_FALSE(page.SortByZOrder(false, objects));
    std::vector<CWBObject*> none;
    EXPECT_FALSE(page.SortByZOrder(false, none));
}

TEST_F(PageObjects, FlashObjectsAreShownOnlyOnVisibleLayers)
{
    CTestObject* movie = Add(1, CRect(0, 0, 10, 10), 0, CWBObject::kTypeFlash);
    movie->events.clear();
    page.SyncFlashObjects(1, 0);
    // The codes are compared as a sequence, so the same events in another order fail.
    EXPECT_EQ(movie->events, (std::vector<int32_t> { 313, 201 }));
    movie->events.clear();
    page.SyncFlashObjects(0, 1);
    EXPECT_EQ(movie->events, (std::vector<int32_t> { 201, 315, 314 }));
}

} // namespace
