// The selector tool in a page view: selecting by press and rubber band, dragging with the
// mouse, and what the selection boxes look like on screen.

#include "ViewTestSupport.h"

#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBShape.h"

#include <gtest/gtest.h>

namespace {

using view_test::IsNear;

class Selector : public ::testing::Test, public view_test::ViewFixture {
protected:
    Selector()
    {
        // Page units (250, 250)-(500, 375) lie at client pixels (204, 204)-(404, 304).
        SShapeStyle style;
        style.kind = SShapeStyle::kRectangle;
        shape = new CWBShape(doc.NewObjectId(), 250, 250, style);
        shape->SetStartPoint(250, 250);
        shape->SetEndPoint(500, 375);
        shape->UpdateRectFromEndpoints();
        shape->SetLayerId(Page()->GetActiveLayerId());
        Page()->AddObject(shape, false, 0, -1);
        view->SelectTool(CWB2View::kSelector);
        view->RedrawAll();
    }

    CWBShape* shape = nullptr;
};

TEST_F(Selector, AClickSelectsAndShowsHandlesThatAClickElsewhereTakesAway)
{
    Press(250, 204); // on the shape's outline
    Release(250, 204);
    ASSERT_EQ(Page()->GetSelection().size(), 1u);
    EXPECT_EQ(view->GetSelectionManager().GetMode(), CWB2SelectionManager::kModeNormal);
    const QImage shown = Grab();
    struct Probe {
        int x, y;
        QRgb colour;
    } probes[] = {
        { 204, 204, qRgb(255, 255, 255) }, // top-left handle: white inside
        { 200, 204, qRgb(0, 0, 0) }, // its black outline
        { 404, 254, qRgb(255, 255, 255) }, // right side handle
        { 304, 174, qRgb(255, 255, 255) }, // the round rotation handle
        { 300, 174, qRgb(0, 0, 0) }, { 304, 188, qRgb(0, 0, 0) }, // its stem
        { 304, 150, qRgb(255, 255, 255) }, // the page above it
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(IsNear(shown.pixel(p.x, p.y), p.colour, 40))
            << p.x << "," << p.y << " is " << std::hex << shown.pixel(p.x, p.y);

    Press(600, 500);
    Release(600, 500);
    EXPECT_TRUE(Page()->GetSelection().empty());
    const QImage after = Grab();
    EXPECT_TRUE(IsNear(after.pixel(304, 174), qRgb(255, 255, 255)));
    EXPECT_FALSE(IsNear(after.pixel(200, 204), qRgb(0, 0, 0), 40));
}

TEST_F(Selector, ARubberBandSelectsWhatLiesMostlyInside)
{
    Drag(150, 150, 450, 350);
    EXPECT_EQ(Page()->GetSelection().size(), 1u);
    Drag(150, 150, 300, 350); // less than half of the shape
    EXPECT_TRUE(Page()->GetSelection().empty());
}

TEST_F(Selector, DraggingTheSelectionMovesItInOneUndoStep)
{
    Press(250, 204); // on the shape's outline
    Release(250, 204);
    const int before = Page()->GetUndoManager().GetUndoStepCount();
    Drag(300, 250, 380, 290); // 100 x 50 page units
    EXPECT_EQ(shape->GetRect(), CRect(350, 300, 600, 425));
    EXPECT_EQ(Page()->GetUndoManager().GetUndoStepCount(), before + 1);
    EXPECT_EQ(Page()->GetSelection().size(), 1u);

    Drag(484, 344, 524, 364); // the bottom-right corner: scaled about the top-left
    EXPECT_EQ(shape->GetRect().TopLeft(), CPoint(350, 300));
    EXPECT_GT(shape->GetRect().Width(), 250);
    ASSERT_TRUE(Page()->Undo());
    ASSERT_TRUE(Page()->Undo());
    EXPECT_EQ(shape->GetRect(), CRect(250, 250, 500, 375));
}

TEST_F(Selector, APressOnAnUnselectedObjectDragsItAndLeavesNothingSelected)
{
    Drag(250, 204, 290, 204);
    EXPECT_EQ(shape->GetRect().left, 300);
    EXPECT_TRUE(Page()->GetSelection().empty());
}

} // namespace
