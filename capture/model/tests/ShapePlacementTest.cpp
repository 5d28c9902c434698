/*
 * Checks the life of a shape that is placed by dragging and the undo steps that follow. A
 * CShapePlacement starts at one point, may be moved, and is finished by End, which returns the
 * shape or null when nothing was placed.
 */
#include "PageFixtures.h"

#include "capture/model/ShapePlacement.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBShape.h"

#include <gtest/gtest.h>

using namespace page_test;

namespace {

using ShapePlacement = ShapePlacementFixture<>;

} // namespace

TEST_F(ShapePlacement, AClickLeavesNothingAndADeletedShapeIsNotTouched)
{
    CShapePlacement click(0x00010009, 0, 0, style, PlacementAt(100, 100));
    CRect redraw;
    // One unit on each axis counts as a click, so no object reaches the page.
    EXPECT_EQ(click.End(&page, PlacementAt(101, 101), redraw), nullptr);
    EXPECT_EQ(page.GetObjectCount(), 0);
    EXPECT_EQ(click.PlacedShape(&page), nullptr);

    CShapePlacement drag(0x0001000A, 0, 0, style, PlacementAt(100, 100));
    drag.Move(&page, PlacementAt(200, 200));
    // The shape vanishes in the middle of the drag. Later calls must find that out through the
    // page and not use an old pointer.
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
        shape, PlacementAt(50, 60), PlacementAt(400, 500), false, nullptr, CPage::EEditStep::kDone, false, failed));
    EXPECT_EQ(shape->GetRect(), CRect(50, 60, 400, 500));
    // Placing the shape is one step and moving its endpoints is the second, so two undos lead back
    // to an empty page.
    EXPECT_EQ(Steps(), 2);
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(shape->GetStartPoint(), CPoint(100, 100));
    EXPECT_EQ(shape->GetEndPoint(), CPoint(300, 200));
    EXPECT_EQ(shape->GetRect(), CRect(100, 100, 300, 200));
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.GetObjectCount(), 0);
}
