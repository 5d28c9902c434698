// Zoom steps, the zoom tool, fitting to the window, scroll positions and the document's hints.
#include "ViewTestSupport.h"

#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBStroke.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace view_test;

namespace {

class PageViewGeometry : public ::testing::Test, public ViewFixture {
protected:
    void Click(int x, int y, UINT flags = 0x0001)
    {
        Press(x, y, flags);
        Release(x, y, flags & ~0x0001u);
    }
};

TEST_F(PageViewGeometry, FittedPageFillsTheWindowInsideItsBorder)
{
    SIZE window {}, total {}, visible {};
    view->FitFullScreenZoom(kClientWidth, kClientHeight, &window, &total, &visible);
    EXPECT_EQ(800, total.cx);
    EXPECT_EQ(600, total.cy);
    EXPECT_EQ(800, window.cx);
    EXPECT_EQ(600, visible.cy);

    view->SetFrameMargins(CSize(20, 10));
    view->FitFullScreenZoom(kClientWidth, kClientHeight, &window, &total, &visible);
    EXPECT_EQ(CSize(760, 570), CSize(total));
    EXPECT_EQ(CSize(800, 590), CSize(window)) << "the margins are added to the window";
    view->SetFullScreen(true);
    view->FitFullScreenZoom(kClientWidth, kClientHeight, &window, &total, &visible);
    EXPECT_EQ(CSize(800, 600), CSize(total)) << "no margins in full screen";
}

TEST_F(PageViewGeometry, ZoomFactorsAreClampedAndBelowOneFit)
{
    struct Case {
        double asked, factor;
        bool fit;
    };
    const Case cases[] = { { 0.5, 1.0, true }, { 0.25, 1.0, true }, { -1, 1.0, true }, { 1.0, 1.0, true },
        { 2.5, 2.5, false }, { 25, 20.0, false } };
    for (const Case& c : cases) {
        view->SetZoom(c.asked, 0, 0);
        EXPECT_DOUBLE_EQ(c.factor, view->GetZoomFactor()) << c.asked;
        EXPECT_EQ(c.fit, view->IsFitted()) << c.asked;
    }
    view->SetZoom(2.5, 0, 0);
    EXPECT_EQ(CSize(2500, 1875), view->GetTotalSize()) << "one page unit is 2.5 pixels";
}

TEST_F(PageViewGeometry, ZoomKeepsTheAnchorInTheMiddleOfTheWindow)
{
    view->SetZoomCentered(2.0);
    // The window's centre was the page's centre: it stays there.
    EXPECT_EQ(CPoint(596, 446), view->GetScrollPosition());
    const SWBPoint centre = view->MapClientToPage(404, 304);
    EXPECT_FLOAT_EQ(500.0f, centre.fx);
    EXPECT_FLOAT_EQ(375.0f, centre.fy);

    // A stroke drawn zoomed lands in page units.
    Drag(404, 304, 504, 304);
    const auto* stroke = dynamic_cast<const CWBStroke*>(Page()->GetObjects().GetAt(Page()->GetObjectCount() - 1));
    ASSERT_NE(nullptr, stroke);
    EXPECT_FLOAT_EQ(500.0f, stroke->GetSourcePoints()[0].x);
    EXPECT_FLOAT_EQ(550.0f, stroke->GetSourcePoints()[stroke->GetSourcePoints().GetSize() - 1].x);
    EXPECT_TRUE(IsNear(Grab().pixel(450, 304), qRgb(0, 0, 0), 40));

    // Scrolling moves the page under the window and is clamped at its ends.
    view->ScrollToPosition(CPoint(596, 446 + 100));
    EXPECT_TRUE(IsNear(Grab().pixel(450, 204), qRgb(0, 0, 0), 40));
    view->SendMessage(CScrollView::WM_VSCROLL, CScrollView::SB_PAGEDOWN, 0);
    EXPECT_EQ(546 + 150, view->GetScrollPosition().y) << "a page step is a tenth of the total";
    view->ScrollToPosition(CPoint(100000, -5));
    EXPECT_EQ(CPoint(2000 - kClientWidth + CScrollView::kScrollBarSize, 0), view->GetScrollPosition());
}

// Where the two scroll bars meet the window shows a plain corner, never the page under it: ink
// there would look like a stray mark beside the bars.
TEST_F(PageViewGeometry, ScrollCornerShowsNoInkAtHighZoom)
{
    view->SetZoomCentered(3.26);
    ASSERT_TRUE(view->HasHorizontalBar() && view->HasVerticalBar());
    const int bar = CScrollView::kScrollBarSize;
    // Ink all across the bottom-right of the window, corner included.
    for (int y = kClientHeight - 3 * bar; y < kClientHeight; y += 4)
        Drag(kClientWidth - 3 * bar, y, kClientWidth - 1, y);
    const QImage shown = Grab();
    ASSERT_TRUE(IsNear(shown.pixel(kClientWidth - 2 * bar, kClientHeight - 2 * bar), qRgb(0, 0, 0), 40))
        << "the ink is there beside the bars";
    const QRgb corner = shown.pixel(kClientWidth - bar, kClientHeight - bar);
    for (int y = kClientHeight - bar; y < kClientHeight; ++y)
        for (int x = kClientWidth - bar; x < kClientWidth; ++x)
            ASSERT_EQ(corner, shown.pixel(x, y)) << x << "," << y;
    EXPECT_FALSE(IsNear(corner, qRgb(0, 0, 0), 60)) << "the corner shows the page's ink";

    // Without both bars there is no corner: the page shows there again.
    view->SetZoom(1.0, 0, 0);
    EXPECT_FALSE(IsNear(Grab().pixel(kClientWidth - 5, kClientHeight - 5), corner, 0));
}

// A page that fits the window's width but not the room beside the vertical bar gets a
// horizontal bar too; every edge of the page can be scrolled into the free part of the window.
TEST_F(PageViewGeometry, NoEdgeOfThePageHidesUnderABar)
{
    struct Case {
        int width, height;
        double zoom;
    };
    // Page 1000 x 750 units, each case within a bar's width of one side of the window; the last one
    // fits beside the vertical bar only when centred in the room the bar leaves.
    const Case cases[] = { { 1010, 700, 1.005 }, { 1000, 760, 1.005 }, { 1100, 760, 1.005 }, { 1030, 700, 1.005 } };
    const int bar = CScrollView::kScrollBarSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.zoom));
        view->GetWidget()->resize(c.width, c.height);
        QCoreApplication::processEvents();
        view->SetZoom(c.zoom, 0, 0);
        const CSize total = view->GetTotalSize();
        const int freeWidth = c.width - (view->HasVerticalBar() ? bar : 0);
        const int freeHeight = c.height - (view->HasHorizontalBar() ? bar : 0);
        EXPECT_EQ(total.cx > freeWidth, view->HasHorizontalBar());
        EXPECT_EQ(total.cy > freeHeight, view->HasVerticalBar());
        // Scrolled to the far corner, the page's bottom-right corner shows in the free part.
        view->ScrollToPosition(CPoint(100000, 100000));
        const POINT corner = view->MapPageToClient(POINT { 1000, 750 });
        EXPECT_LE(corner.x, freeWidth);
        EXPECT_LE(corner.y, freeHeight);
        view->ScrollToPosition(CPoint(0, 0));
        const POINT origin = view->MapPageToClient(POINT { 0, 0 });
        EXPECT_GE(origin.x, 0);
        EXPECT_GE(origin.y, 0);
    }
}

TEST_F(PageViewGeometry, ZoomToolStepsAndZoomsToABand)
{
    view->SelectTool(CWB2View::kZoom);
    view->SetZoomDirection(1);
    Click(204, 204);
    EXPECT_DOUBLE_EQ(1.25, view->GetZoomFactor());

    // A band narrower than 10 pixels does not count: one step around the release point.
    view->SetZoom(1.0, 0, 0);
    Press(100, 100);
    Move(109, 300);
    Release(109, 300);
    EXPECT_DOUBLE_EQ(1.25, view->GetZoomFactor());

    view->SetZoom(1.0, 0, 0);
    Press(100, 100);
    Move(110, 110);
    Release(110, 110);
    EXPECT_DOUBLE_EQ(20.0, view->GetZoomFactor()) << "a 10 x 10 band fills the window, at most 20";

    view->SetZoom(1.0, 0, 0);
    Press(100, 100);
    Move(504, 404);
    Release(504, 404);
    EXPECT_NEAR(std::min(608.0 / 304, 808.0 / 404), view->GetZoomFactor(), 1e-9);

    view->SetZoomDirection(2);
    Click(300, 300);
    EXPECT_DOUBLE_EQ(2.0 / 1.25, view->GetZoomFactor());
    Click(300, 300, 0x0001 | 0x0004); // Shift turns the direction round
    EXPECT_DOUBLE_EQ(2.0, view->GetZoomFactor());
    view->SetZoom(1.1, 0, 0);
    Click(300, 300);
    EXPECT_DOUBLE_EQ(1.0, view->GetZoomFactor());
    EXPECT_TRUE(view->IsFitted());
}

TEST_F(PageViewGeometry, BandShowsWhileDraggedAndGoesAtTheRelease)
{
    view->SelectTool(CWB2View::kZoom);
    view->SetZoomDirection(1);
    Press(100, 100);
    Move(300, 250);
    QImage shown = Grab();
    EXPECT_TRUE(IsNear(shown.pixel(200, 100), qRgb(0, 0, 0))) << "the band's outline inverts white paper";
    Release(300, 250);
    view->SetZoom(1.0, 0, 0);
    shown = Grab();
    EXPECT_TRUE(IsNear(shown.pixel(200, 100), qRgb(255, 255, 255)));
}

// A stroke recoloured behind the view's back shows its new colour only when a hint asks for a
// repaint.
TEST_F(PageViewGeometry, ViewAnswersTheDocumentsHints)
{
    struct Case {
        int hint;
        bool repaints;
    };
    const Case cases[] = { { 0, true }, { 104, true }, { 105, true }, { 110, true }, { 103, false }, { 107, false },
        { 112, false }, { 117, false } };
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 20, 0x000000, 300, 300);
    stroke->AddPoint(300, 500);
    Page()->AddObject(stroke, true, 0, -1);
    for (const Case& c : cases) {
        stroke->SetColour(0x000000);
        view->InvalidateAll();
        ASSERT_TRUE(IsNear(Grab().pixel(244, 324), qRgb(0, 0, 0), 40));
        stroke->SetColour(0x0000FF);
        doc.UpdateAllViews(c.hint, c.hint == 110 ? Page()->GetPageId() + 1 : 0);
        EXPECT_EQ(c.repaints, IsNear(Grab().pixel(244, 324), qRgb(255, 0, 0), 40)) << c.hint;
    }
}

TEST_F(PageViewGeometry, FullScreenHintLeavesZoomAndPointerForTheSelector)
{
    view->SetFullScreen(true);
    view->SelectTool(CWB2View::kPointer);
    doc.UpdateAllViews(115, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(CWB2View::kSelector, view->GetTool());
    view->SelectTool(CWB2View::kMarker);
    doc.UpdateAllViews(115, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(CWB2View::kMarker, view->GetTool());

    doc.canAnnotate = false;
    doc.UpdateAllViews(101, 0);
    EXPECT_EQ(CWB2View::kSelector, view->GetTool()) << "without the right to annotate";
}

TEST_F(PageViewGeometry, PointerToolShowsTheOwnPointer)
{
    view->SetPointerDirection(-1);
    view->SelectTool(CWB2View::kPointer);
    Press(304, 304);
    EXPECT_EQ(1, view->GetPointerDirection()) << "a hidden pointer turns right first";
    Move(404, 304);
    Release(404, 304);
    EXPECT_EQ(500, view->GetPointerPosition().x);
    const QImage shown = Grab();
    EXPECT_FALSE(IsNear(shown.pixel(394, 304), qRgb(255, 255, 255))) << "the arrow ends at the pointer";
    EXPECT_EQ(0, Page()->GetObjectCount() - (Page()->GetBackground() ? 1 : 0)) << "pointing draws nothing";
}

} // namespace
