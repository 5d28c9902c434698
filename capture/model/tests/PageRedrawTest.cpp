#include "capture/model/Page.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBMouseStroke.h"

#include "PageTestFakes.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

class PageRedraw : public ::testing::Test {
protected:
    PageRedraw()
        : page(1, &document, true)
    {
        document.views = { &mainView, &preview, &otherPage };
    }

    CTestObject* Add(uint32_t id, CRect rect, int32_t group = 0)
    {
        auto* object = new CTestObject(id, CWBObject::kTypeMouseStroke, rect);
        object->SetGroupId(group);
        page.GetObjects().Add(object);
        page.ShowAllObjects();
        return object;
    }

    void ClearLogs()
    {
        mainView.log.clear();
        preview.log.clear();
        otherPage.log.clear();
    }

    CFakePageDocument document;
    CFakeView mainView { 1, false };
    CFakeView preview { 1, true };
    CFakeView otherPage { 2, false };
    CPage page;
};

} // namespace

TEST_F(PageRedraw, OutsideABatchRectanglesGoToTheViewsAtOnce)
{
    page.InvalidateRect(CRect(1, 2, 3, 4), false, true);
    EXPECT_EQ(mainView.log, (Log { "rect 1,2,3,4" }));
    EXPECT_TRUE(preview.log.empty());
    EXPECT_TRUE(otherPage.log.empty());
    ClearLogs();
    page.InvalidateRect(CRect(1, 2, 3, 4), true, false);
    EXPECT_EQ(preview.log, (Log { "rect 1,2,3,4", "update" }));
}

TEST_F(PageRedraw, TwoInvalidationsInABatchRepaintOneRegionWhenTheOutermostBatchCloses)
{
    CPageRedrawState& state = page.GetRedrawState();
    state.ChangeBatch(1);
    state.ChangeBatch(1);
    page.InvalidateRect(CRect(0, 0, 10, 10), false, false);
    page.InvalidateRect(CRect(100, 100, 110, 120), false, false);
    state.ChangeBatch(2);
    EXPECT_TRUE(mainView.log.empty());
    state.ChangeBatch(2);
    EXPECT_EQ(mainView.log, (Log { "region 0,0,110,120" }));
    EXPECT_EQ(preview.log, (Log { "region 0,0,110,120" }));
    EXPECT_TRUE(otherPage.log.empty());
    // The region is the union, not its bounding box.
    EXPECT_TRUE(mainView.lastRegion.PtInRegion(105, 105));
    EXPECT_FALSE(mainView.lastRegion.PtInRegion(50, 50));

    ClearLogs();
    state.ChangeBatch(2); // closing with no batch open does nothing
    EXPECT_TRUE(mainView.log.empty());
    EXPECT_TRUE(state.IsImmediate());
}

TEST_F(PageRedraw, GroupChangeInABatchRepaintsTheWholePage)
{
    Add(1, CRect(0, 0, 10, 10), 5);
    Add(2, CRect(50, 50, 60, 60), 6);
    page.GetGroupMap().SetParent(5, 0);
    page.GetGroupMap().SetParent(6, 5);
    ClearLogs();

    page.GetRedrawState().ChangeBatch(1);
    page.InvalidateRect(CRect(0, 0, 1, 1), false, false);
    page.InvalidateGroup(5, false, 0, 0, false);
    page.InvalidateRect(CRect(0, 0, 1, 1), false, false);
    page.GetRedrawState().ChangeBatch(2);
    EXPECT_EQ(mainView.log, (Log { "all" }));

    // Outside a batch: the union of the members of the group and its nested groups.
    ClearLogs();
    page.InvalidateGroup(5, true, 2, 2, false);
    EXPECT_EQ(mainView.log, (Log { "rect -2,-2,62,62" }));
    EXPECT_TRUE(preview.log.empty());
}

TEST_F(PageRedraw, PageWithoutContentIgnoresInvalidationsUntilRedrawIsEnabled)
{
    CPage pending(1, &document, false);
    pending.InvalidateRect(CRect(0, 0, 5, 5), true, false);
    pending.FlushRedraw(true, false);
    pending.InvalidateRectInViews(CRect(0, 0, 5, 5), true);
    EXPECT_TRUE(mainView.log.empty());
    pending.SetRedrawEnabled(true);
    EXPECT_EQ(mainView.log, (Log { "all" }));
    pending.SetRedrawEnabled(true); // unchanged: nothing more
    EXPECT_EQ(mainView.log.size(), 1u);
}

TEST_F(PageRedraw, ViewRectanglesGrowMoreInPreviewsAndSkipViewsWithoutAContext)
{
    CFakeView noDc { 1, false, false };
    document.views.push_back(&noDc);
    page.InvalidateRectInViews(CRect(10, 10, 20, 20), true);
    EXPECT_EQ(mainView.log, (Log { "rect 8,8,22,22", "update" }));
    EXPECT_EQ(preview.log, (Log { "rect 0,0,30,30", "update" }));
    EXPECT_TRUE(noDc.log.empty());
    EXPECT_EQ(mainView.lentDcs, 0);
}

TEST_F(PageRedraw, ObjectsOnHiddenLayersAreNotInvalidated)
{
    const int layer = page.CreateLayer(u"hidden");
    CTestObject* object = Add(1, CRect(10, 10, 20, 20));
    object->SetLayerId(layer);
    page.SetLayerVisible(layer, false);
    ClearLogs();
    page.InvalidateObject(object, 2, 2, false, false);
    EXPECT_TRUE(mainView.log.empty());
    page.SetLayerVisible(layer, true);
    ClearLogs();
    page.InvalidateObject(object, -1, -1, false, true);
    EXPECT_EQ(mainView.log, (Log { "rect -10,-10,40,40" })); // grown for its selection frame
}

TEST_F(PageRedraw, AreaOfARotatedObjectIsTurnedWithIt)
{
    CTestObject* object = Add(1, CRect(100, 100, 200, 150));
    object->SetAngle(9000); // a quarter turn clockwise about the top-left corner
    ClearLogs();
    const CRect area(100, 100, 200, 110);
    page.InvalidateObjectArea(object, &area, false, false);
    EXPECT_EQ(mainView.log, (Log { "rect 90,100,100,200" }));
}

TEST_F(PageRedraw, ClearingTheSelectionWithRepaintKeepsItAndSparesPreviews)
{
    CTestObject* a = Add(1, CRect(10, 10, 20, 20));
    CTestObject* b = Add(2, CRect(30, 30, 40, 40));
    page.AddToSelection(a, false);
    page.AddToSelection(b, false);
    ClearLogs();
    page.ClearSelection(true);
    EXPECT_EQ(page.GetSelection().size(), 2u);
    EXPECT_EQ(mainView.log, (Log { "reset", "rect 8,8,42,42", "update" }));
    EXPECT_TRUE(preview.log.empty());
    page.ClearSelection(false);
    EXPECT_TRUE(page.GetSelection().empty());
}

TEST_F(PageRedraw, DrawingAnObjectAtOnceBorrowsAndReturnsEachViewsContext)
{
    CTestObject* object = Add(1, CRect(10, 10, 20, 20));
    preview.live = false;
    page.DrawObjectNow(object, false);
    EXPECT_EQ(document.drawLog, (Log { "view: draw 1 marks" }));
    EXPECT_EQ(mainView.lentDcs, 0);

    object->type = CWBObject::kTypeBoardStroke; // board strokes reach every view
    document.drawLog.clear();
    page.DrawObjectNow(object, false);
    EXPECT_EQ(document.drawLog, (Log { "view: draw 1 marks", "view: draw 1" }));

    document.drawLog.clear();
    page.DrawObjectByIdNow(42, true);
    EXPECT_TRUE(document.drawLog.empty());
    EXPECT_EQ(document.hints.back(), (std::pair<int, int> { CPage::kHintObjectReceived, 1 }));
}

TEST_F(PageRedraw, NewStrokePointsPaintOnlyTheNewestSegments)
{
    struct CCursorView : CFakeView {
        using CFakeView::CFakeView;
        void MoveCursorTo(POINT client, bool show) override
        {
            log.push_back(
                "cursor " + std::to_string(client.x) + "," + std::to_string(client.y) + (show ? " show" : ""));
        }
    };
    CCursorView thumbnail { 1, true };
    document.views = { &mainView, &thumbnail };
    preview.live = false;

    CWBBoardStroke board(1, 6, CWBStroke::kEraserColour, 0, 0, CWBStroke::kPenEraser);
    for (int i = 1; i <= 5; ++i)
        board.AddPoint(i * 10, i * 2);
    page.DrawNewStrokePoints(&board, 2);
    // Two new points join the stroke through the point before them.
    EXPECT_EQ(document.drawLog, (Log { "view: polyline 6 w6 from 3", "view: polyline 6 w6 from 3" }));
    EXPECT_EQ(thumbnail.log, (Log { "cursor 50,10 show" }));
    EXPECT_TRUE(mainView.log.empty());
    EXPECT_EQ(mainView.lentDcs, 0);
    EXPECT_EQ(thumbnail.lentDcs, 0);

    // A mouse stroke reaches only views that take live drawing, and moves no cursor.
    thumbnail.live = false;
    thumbnail.log.clear();
    document.drawLog.clear();
    CWBMouseStroke mouse(2, 4, 0x0000FF, 0, 0);
    mouse.AddPoint(5, 5);
    page.DrawNewStrokePoints(&mouse, 1);
    EXPECT_EQ(document.drawLog, (Log { "view: polyline 2 w4" }));
    EXPECT_TRUE(thumbnail.log.empty());
}
