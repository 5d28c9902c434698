#include "PageTestFakes.h"

#include "capture/model/ShapePlacement.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBShape.h"
#include "capture/outbox/ObjectRecords.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

SWBPoint PlacementAt(float x, float y) { return { static_cast<int>(x), static_cast<int>(y), x, y }; }

class ShapePlacement : public ::testing::Test {
protected:
    ShapePlacement()
        : page(1, &document, true)
    {
    }
    int Steps() { return page.GetUndoManager().GetUndoStepCount(); }

    CFakePageDocument document;
    CPage page;
    SShapeStyle style;
};

} // namespace

TEST_F(ShapePlacement, TheShapeJoinsThePageOnceLargeEnoughAndFollowsThePointer)
{
    CShapePlacement drag(0x00010009, 2, 77, style, PlacementAt(100, 100));
    EXPECT_TRUE(drag.Move(&page, PlacementAt(110, 105)).IsRectEmpty()); // too short to be a line yet
    EXPECT_EQ(page.GetObjectCount(), 0);

    const CRect shown = drag.Move(&page, PlacementAt(200, 100));
    ASSERT_EQ(page.GetObjectCount(), 1);
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(shown.PtInRect(CPoint(100, 100)) && shown.PtInRect(CPoint(200, 100)));

    CRect redraw;
    CWBShape* shape = drag.End(&page, PlacementAt(300.4f, 250.6f), redraw);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetStartPoint(), CPoint(100, 100));
    EXPECT_EQ(shape->GetEndPoint(), CPoint(300, 251));
    EXPECT_EQ(shape->GetLayerId(), 2);
    EXPECT_EQ(shape->GetTimeStamp(), 77);
    EXPECT_TRUE(redraw.PtInRect(CPoint(210, 100)) && redraw.PtInRect(CPoint(300, 251)));
    EXPECT_EQ(Steps(), 1); // one step for the whole drag

    ASSERT_EQ(drag.PlacedShape(&page), shape);
    const auto message = SObjectRecords::Shape(*shape, 16, static_cast<uint32_t>(page.GetPageId()));
    ASSERT_EQ(message.size(), 35u);
    EXPECT_EQ(message[0], 16);
}

TEST_F(ShapePlacement, AClickLeavesNothingAndADeletedShapeIsNotTouched)
{
    CShapePlacement click(0x00010009, 0, 0, style, PlacementAt(100, 100));
    CRect redraw;
    EXPECT_EQ(click.End(&page, PlacementAt(101, 101), redraw), nullptr);
    EXPECT_EQ(page.GetObjectCount(), 0);
    EXPECT_EQ(click.PlacedShape(&page), nullptr);

    CShapePlacement drag(0x0001000A, 0, 0, style, PlacementAt(100, 100));
    drag.Move(&page, PlacementAt(200, 200));
    page.RemoveAllObjects(true, true);
    EXPECT_TRUE(drag.Move(&page, PlacementAt(300, 300)).IsRectEmpty());
    EXPECT_EQ(drag.End(&page, PlacementAt(300, 300), redraw), nullptr);
    EXPECT_EQ(drag.PlacedShape(&page), nullptr);
}

TEST_F(ShapePlacement, MovingAnEndpointIsOneUndoStepThatPutsTheShapeBack)
{
    CShapePlacement drag(0x0001000B, 0, 0, style, PlacementAt(100, 100));
    CRect redraw;
    CWBShape* shape = drag.End(&page, PlacementAt(300, 200), redraw);
    ASSERT_TRUE(shape);
    bool failed = false;
    ASSERT_TRUE(page.SetObjectEndpoints(
        shape, PlacementAt(50, 60), PlacementAt(400, 500), false, nullptr, false, false, failed));
    EXPECT_EQ(shape->GetRect(), CRect(50, 60, 400, 500));
    EXPECT_EQ(Steps(), 2);
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(shape->GetStartPoint(), CPoint(100, 100));
    EXPECT_EQ(shape->GetEndPoint(), CPoint(300, 200));
    EXPECT_EQ(shape->GetRect(), CRect(100, 100, 300, 200));
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.GetObjectCount(), 0);
}
