// What the page tells its views to draw again and to show at once: rectangles at once, batches
// as one region or the whole page, areas turned with their objects, a received stroke's pieces.
// The views hear it through the document's change listener and draw it themselves.

#include "capture/model/Page.h"
#include "capture/model/PageDrawing.h"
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
        document.changes.Subscribe(views);
    }
    ~PageRedraw() override { document.changes.Unsubscribe(views); }

    CTestObject* Add(uint32_t id, CRect rect, int32_t group = 0)
    {
        auto* object = new CTestObject(id, CWBObject::kTypeMouseStroke, rect);
        object->SetGroupId(group);
        page.GetObjects().Add(object);
        page.ShowAllObjects();
        return object;
    }

    CFakePageDocument document;
    CAreaListener views;
    CPage page;
};

TEST_F(PageRedraw, OutsideABatchRectanglesGoToTheViewsAtOnce)
{
    page.InvalidateRect(CRect(1, 2, 3, 4), false, true);
    EXPECT_EQ(views.log, (Log { "page 1: rect 1,2,3,4 no previews" }));
    views.log.clear();
    page.InvalidateRect(CRect(1, 2, 3, 4), true, false);
    EXPECT_EQ(views.log, (Log { "page 1: rect 1,2,3,4 update" }));
}

TEST_F(PageRedraw, TwoInvalidationsInABatchRepaintOneRegionWhenTheOutermostBatchCloses)
{
    CPageRedrawState& state = page.GetRedrawState();
    state.ChangeBatch(1);
    state.ChangeBatch(1);
    page.InvalidateRect(CRect(0, 0, 10, 10), false, false);
    page.InvalidateRect(CRect(100, 100, 110, 120), false, false);
    state.ChangeBatch(2);
    EXPECT_TRUE(views.log.empty());
    state.ChangeBatch(2);
    EXPECT_EQ(views.log, (Log { "page 1: region 0,0,110,120" }));
    // The region is the union, not its bounding box.
    EXPECT_TRUE(views.lastRegion.PtInRegion(105, 105));
    EXPECT_FALSE(views.lastRegion.PtInRegion(50, 50));

    views.log.clear();
    state.ChangeBatch(2); // closing with no batch open does nothing
    EXPECT_TRUE(views.log.empty());
    EXPECT_TRUE(state.IsImmediate());

    // Inside a batch a repaint asked for now still shows what is there.
    state.ChangeBatch(1);
    page.InvalidateRect(CRect(0, 0, 10, 10), true, false);
    EXPECT_EQ(views.log, (Log { "page 1: update" }));
    state.ChangeBatch(2);
}

TEST_F(PageRedraw, GroupChangeInABatchRepaintsTheWholePage)
{
    Add(1, CRect(0, 0, 10, 10), 5);
    Add(2, CRect(50, 50, 60, 60), 6);
    page.GetGroupMap().SetParent(5, 0);
    page.GetGroupMap().SetParent(6, 5);
    views.log.clear();

    page.GetRedrawState().ChangeBatch(1);
    page.InvalidateRect(CRect(0, 0, 1, 1), false, false);
    page.InvalidateGroup(5, false, 0, 0, false);
    page.InvalidateRect(CRect(0, 0, 1, 1), false, false);
    page.GetRedrawState().ChangeBatch(2);
    EXPECT_EQ(views.log, (Log { "page 1: all" }));

    // Outside a batch: the union of the members of the group and its nested groups.
    views.log.clear();
    page.InvalidateGroup(5, true, 2, 2, false);
    EXPECT_EQ(views.log, (Log { "page 1: rect -2,-2,62,62 no previews" }));
}

TEST_F(PageRedraw, PageWithoutContentIgnoresInvalidationsUntilRedrawIsEnabled)
{
    CPage pending(1, &document, false);
    pending.InvalidateRect(CRect(0, 0, 5, 5), true, false);
    pending.FlushRedraw(true, false);
    pending.InvalidateRectInViews(CRect(0, 0, 5, 5), true);
    EXPECT_TRUE(views.log.empty());
    pending.SetRedrawEnabled(true);
    EXPECT_EQ(views.log, (Log { "page 1: all" }));
    pending.SetRedrawEnabled(true); // unchanged: nothing more
    EXPECT_EQ(views.log.size(), 1u);
}

TEST_F(PageRedraw, RectanglesForTheViewsToGrowAreToldAtOnceEvenInABatch)
{
    // Each view grows it by its own margin, and only a view that can draw takes it.
    page.GetRedrawState().ChangeBatch(1);
    page.InvalidateRectInViews(CRect(10, 10, 20, 20), true);
    EXPECT_EQ(views.log, (Log { "page 1: rect 10,10,20,20 grown update" }));
    page.GetRedrawState().ChangeBatch(2);
}

TEST_F(PageRedraw, ObjectsOnHiddenLayersAreNotInvalidated)
{
    const int layer = page.CreateLayer(u"hidden");
    CTestObject* object = Add(1, CRect(10, 10, 20, 20));
    object->SetLayerId(layer);
    page.SetLayerVisible(layer, false);
    views.log.clear();
    page.InvalidateObject(object, 2, 2, false, false);
    EXPECT_TRUE(views.log.empty());
    page.SetLayerVisible(layer, true);
    views.log.clear();
    page.InvalidateObject(object, -1, -1, false, true);
    EXPECT_EQ(views.log, (Log { "page 1: rect -10,-10,40,40 no previews" })); // grown for its selection frame
}

TEST_F(PageRedraw, AreaOfARotatedObjectIsTurnedWithIt)
{
    CTestObject* object = Add(1, CRect(100, 100, 200, 150));
    object->SetAngle(9000); // a quarter turn clockwise about the top-left corner
    views.log.clear();
    const CRect area(100, 100, 200, 110);
    page.InvalidateObjectArea(object, &area, false, false);
    EXPECT_EQ(views.log, (Log { "page 1: rect 90,100,100,200" }));
}

TEST_F(PageRedraw, ClearingTheSelectionWithRepaintKeepsItAndRepaintsOnlyItsMarks)
{
    CTestObject* a = Add(1, CRect(10, 10, 20, 20));
    CTestObject* b = Add(2, CRect(30, 30, 40, 40));
    page.AddToSelection(a, false);
    page.AddToSelection(b, false);
    views.log.clear();
    page.ClearSelection(true);
    EXPECT_EQ(page.GetSelection().size(), 2u);
    // The views drop what they show of the selection and repaint its area; the previews, which
    // show no selection, keep their pictures.
    EXPECT_EQ(views.log, (Log { "page 1: reset 10,10,40,40" }));
    page.ClearSelection(false);
    EXPECT_TRUE(page.GetSelection().empty());
}

TEST_F(PageRedraw, AnObjectDrawnAtOnceIsToldToTheViewsWhichDrawItWithItsLinkMarks)
{
    CTestObject* object = Add(1, CRect(10, 10, 20, 20));
    views.log.clear();
    CDrawingListener drawn;
    document.changes.Subscribe(drawn);
    page.DrawObjectNow(object);
    EXPECT_EQ(drawn.log, (Log { "drawn 1" }));
    EXPECT_TRUE(views.log.empty());
    // What a view does with it: the object over what the view shows, with its link marks.
    CRecordingDC viewDc(&document.drawLog, "view");
    CPageDrawing(page).DrawSingleObject(viewDc, *object, true);
    EXPECT_EQ(document.drawLog, (Log { "view: draw 1 marks" }));

    // Plain text is drawn in full only by a repaint of the page.
    object->type = CWBObject::kTypeText;
    drawn.log.clear();
    page.DrawObjectNow(object);
    EXPECT_EQ(drawn.log, (Log { "drawn 1" }));
    EXPECT_EQ(views.log, (Log { "page 1: all" }));

    drawn.log.clear();
    page.DrawObjectByIdNow(42, true);
    EXPECT_TRUE(drawn.log.empty());
    EXPECT_EQ(document.hints.back(), (std::pair<int, int> { CPage::kHintObjectReceived, 1 }));

    // A page whose content is not there yet draws nothing.
    CPage pending(1, &document, false);
    pending.DrawObjectNow(object);
    EXPECT_TRUE(drawn.log.empty());
    document.changes.Unsubscribe(drawn);
}

TEST_F(PageRedraw, ReceivedPointsAreToldAsNewPiecesOfTheStrokeAndItsEndAsTheLastPiece)
{
    CDrawingListener drawn;
    document.changes.Subscribe(drawn);
    auto* board = new CWBBoardStroke(0x00050001, 6, 0x0000FF, 10, 2, CWBStroke::kPenBlue);
    board->AddPoint(20, 4);
    page.GetObjects().Add(board);
    CPointArray points;
    points.Add(30.0f, 6.0f);
    points.Add(40.0f, 8.0f);
    ASSERT_TRUE(page.AppendStrokePoints(board->GetObjectId(), points, true));
    // The two new points follow the two the views showed.
    EXPECT_EQ(drawn.log, (Log { "points 327681 from 2 received" }));
    drawn.log.clear();
    ASSERT_TRUE(page.AppendStrokePoints(board->GetObjectId(), points, false));
    EXPECT_TRUE(drawn.log.empty()) << "points not to be drawn now are not told";
    page.DrawReceivedStrokeEnd(board->GetObjectId(), true);
    EXPECT_EQ(drawn.log, (Log { "points 327681 from 6 received complete" }));

    // An eraser's pieces only mark its way; its end shows the whole eraser.
    auto* eraser = new CWBBoardStroke(0x00050002, 30, CWBStroke::kEraserColour, 10, 2, CWBStroke::kPenEraser);
    page.GetObjects().Add(eraser);
    drawn.log.clear();
    ASSERT_TRUE(page.AppendStrokePoints(eraser->GetObjectId(), points, true));
    page.DrawReceivedStrokeEnd(eraser->GetObjectId(), true);
    EXPECT_EQ(drawn.log, (Log { "points 327682 from 1 received", "drawn 327682" }));

    // Within a batch of edits the pieces wait; the end draws the whole stroke.
    drawn.log.clear();
    page.GetRedrawState().ChangeBatch(1);
    ASSERT_TRUE(page.AppendStrokePoints(board->GetObjectId(), points, true));
    page.DrawReceivedStrokeEnd(board->GetObjectId(), true);
    page.GetRedrawState().ChangeBatch(2);
    EXPECT_EQ(drawn.log, (Log { "drawn 327681" }));
    document.changes.Unsubscribe(drawn);
}

} // namespace
