/*
 * Exercises page edits that reach strokes by other ways than drawing: points appended by object
 * id, one page copied into another, and undo after a change of pen width. Each test makes the edit
 * through the page, then reads the objects, layers and boxes back to see that they still agree.
 */
#include "capture/model/Page.h"
#include "capture/model/PointArray.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBMouseStroke.h"

#include "PageFixtures.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

using StrokeEdits = StrokeEditsFixture<>;

} // namespace

TEST_F(StrokeEdits, ReceivedPointsJoinTheStrokeWithThatIdOnly)
{
    CWBBoardStroke* stroke = Board(0, CWBStroke::kPenBlack);
    CPointArray points;
    points.Add(100.0f, 120.0f);
    points.Add(140.0f, 160.0f);
    EXPECT_FALSE(page.AppendStrokePoints(0x4444, points, true));
    ASSERT_TRUE(page.AppendStrokePoints(stroke->GetObjectId(), points, true));
    // Two points came from the fixture and two from the accepted call; the call with the unknown
    // id added none.
    EXPECT_EQ(stroke->GetSourcePoints().GetSize(), 4);
    EXPECT_GE(stroke->GetBoundingRect().right, 140);
}

TEST_F(StrokeEdits, CopyingAPageBringsEachLayerAsANewLayerWithNewIds)
{
    CFakePageDocument sourceDocument;
    CPage source(2, &sourceDocument, true);
    const int upper = source.CreateLayer(u"notes");
    source.AddObject(new CTestObject(0x00090001, CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5)), false, 0, -1);
    source.AddObject(new CTestObject(0x00090002, CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5), upper), false, 0, -1);
    source.AddObject(
        new CTestObject(0x00090003, CWBObject::kTypeMouseStroke, CRect(0, 0, 5, 5), CLayerList::kPrivateLayer), false,
        0, -1);
    Board(0, CWBStroke::kPenBlack);
    page.CopyObjectsFrom(&source, true, false);
    ASSERT_EQ(page.GetObjectCount(), 4);
    // The page's own layer 0 and private layer stay, and the source's three layers arrive as 1, 2
    // and 3, the source's private layer included.
    ASSERT_EQ(page.GetLayers().GetCount(), 5);
    EXPECT_EQ(page.GetLayers().GetAt(3).id, 3);
    // Starts at 1 because index 0 is the page's own stroke. The high half of an id names the user,
    // so 0x0009 must have become 3.
    for (int i = 1; i < 4; ++i) {
        const CWBObject* copy = page.GetObjects().GetAt(i);
        EXPECT_EQ(copy->GetObjectId() >> 16, 3u);
        EXPECT_EQ(copy->GetLayerId(), i);
        EXPECT_EQ(page.GetLayers().FindLayer(i)->owner, 3);
    }
    EXPECT_EQ(page.GetLayers().FindLayer(2)->name, CString(u"notes"));
    EXPECT_EQ(page.GetReplayPosition(), 4);
    EXPECT_EQ(page.GetLayers().GetAt(4).id, CLayerList::kPrivateLayer);
}

TEST_F(StrokeEdits, UndoAfterAWidthChangeKeepsTheBoxOfTheStrokesWidth)
{
    // A width changes without undo; undoing an earlier change puts back a state recorded at the
    // old width, and the box must still be the one the others work out at the new width.
    CFakePageDocument document;
    CPage page(1, &document, true);
    auto* stroke = new CWBMouseStroke(0x00010001, 3, 0, 100, 100);
    for (const POINT p : { POINT { 130, 140 }, POINT { 150, 160 } })
        stroke->AddPoint(p.x, p.y);
    page.AddObject(stroke, false, 0, -1);
    // The one undoable change after the drawing; its recorded state still has width 3.
    ASSERT_TRUE(page.SetObjectHyperlink(stroke, CString(u"http://example.org"), false));
    page.ClearSelection(false);
    page.AddToSelection(stroke, false);
    page.SetSelectedPenWidth(14);
    // Taken at width 14, before the undo, as the box that must survive it.
    const CRect wide = stroke->GetRect();
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(14u, stroke->GetWidth());
    EXPECT_EQ(wide, stroke->GetRect());
    EXPECT_EQ(stroke->GetPointsBounds(), stroke->GetRect());
}
