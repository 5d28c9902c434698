// What the page view shows from its page image, drawn in tiles on several threads and kept up
// to date piece by piece, is what drawing the whole page at once shows.
#include "ViewTestSupport.h"

#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBStroke.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/WBDCWin.h"
#include "capture/view/PageImageCache.h"
#include "capture/view/PageRenderer.h"
#include "platform/gdi/DC.h"
#include "platform/system/JobSystem.h"
#include "platform/system/testing/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <random>
#include <string>

using namespace view_test;

namespace {

class PageImageCacheTest : public ::testing::Test, public ViewFixture {
protected:
    // The current page drawn at once, with the view's mapping, into a window-sized image.
    QImage DirectDrawing()
    {
        QImage image(kClientWidth, kClientHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        CDC dc;
        dc.AttachImage(&image);
        view->PrepareDrawingDC(&dc);
        CWBDCWin drawing(&dc);
        Page()->Draw(drawing, true, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, false);
        return image;
    }

    // Pixels of the page's visible part that differ by more than a rounding step.
    int DifferingPixels(const QImage& shown, const QImage& direct, const QRect& area)
    {
        int differing = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                differing += IsNear(shown.pixel(x, y), direct.pixel(x, y), 3) ? 0 : 1;
        return differing;
    }

    QRect VisiblePage() const
    {
        const CSize total = view->GetTotalSize();
        const QRect client(
            0, 0, kClientWidth - CScrollView::kScrollBarSize, kClientHeight - CScrollView::kScrollBarSize);
        if (total.cx <= kClientWidth && total.cy <= kClientHeight)
            return QRect(4, 4, total.cx, total.cy);
        return client;
    }
};

TEST_F(PageImageCacheTest, RandomEditsKeepTheShownPageEqualToDrawingItAtOnce)
{
    kavro::CJobSystem jobs(3);
    view->SetJobSystem(&jobs);
    view->GetPageImageCache().SetParallelObjects(0); // tiles on several threads even for few strokes
    std::mt19937 random(1234);
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string history;
    for (int step = 0; step < 80; ++step) {
        const int operation = between(0, 11);
        history += std::to_string(operation) + " ";
        switch (operation) {
        case 10: {
            // A peer's stroke, drawn into the views at once.
            auto* stroke = new CWBMouseStroke(doc.NewObjectId(), static_cast<uint32_t>(between(1, 30)),
                static_cast<uint32_t>(between(0, 0xFFFFFF)), between(0, 1000), between(0, 750));
            stroke->AddPoint(between(0, 1000), between(0, 750));
            Page()->AddObject(stroke, true, 0, -1);
            break;
        }
        case 11: {
            // A peer deletes an object.
            const CWBArray& objects = Page()->GetObjects();
            if (objects.GetSize() > 0) {
                CRect bounds;
                const int index = between(0, static_cast<int>(objects.GetSize()) - 1);
                if (Page()->DeleteObjectByIdWithUndo(objects.GetAt(index)->GetObjectId(), bounds))
                    Page()->InvalidateRectInViews(bounds, false); // as the deleting caller does
            }
            break;
        }
        case 0:
        case 1:
        case 2:
        case 3:
            view->SelectTool(CWB2View::kMarker);
            view->ToolSettings().penColour = static_cast<uint32_t>(between(0, 0xFFFFFF));
            view->ToolSettings().penWidth = static_cast<uint32_t>(between(1, 40));
            Drag(between(0, 800), between(0, 600), between(0, 800), between(0, 600));
            break;
        case 4:
        case 5:
            view->SelectTool(CWB2View::kHighlighter);
            Drag(between(0, 800), between(0, 600), between(0, 800), between(0, 600));
            break;
        case 6:
            view->SelectTool(CWB2View::kEraser);
            Drag(between(0, 800), between(0, 600), between(0, 800), between(0, 600));
            break;
        case 7:
            Page()->Undo();
            break;
        case 8:
            view->SetZoom(between(0, 1) ? 1.0 : 1.5, between(0, 800), between(0, 600));
            break;
        default:
            view->ScrollToPosition(CPoint(between(0, 600), between(0, 400)));
            break;
        }
        if (step % 4 == 3) {
            const QImage shown = Grab();
            ASSERT_TRUE(CPageRenderer::MayDrawInParallel(Page())) << "the tiles are drawn on several threads";
            ASSERT_EQ(0, DifferingPixels(shown, DirectDrawing(), VisiblePage())) << "operations " << history;
        }
    }
    view->SetJobSystem(&kavro::CJobSystem::Shared());
}

TEST_F(PageImageCacheTest, TakingOffTheStrokeJustDrawnPutsBackWhatLayUnderItAsAFullRedrawShowsIt)
{
    // Opaque and translucent strokes crossing where the new strokes go, a few more than a
    // release draws again, so that one case keeps the stroke as its pieces drew it.
    std::mt19937 random(77);
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto crowd = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const bool highlighter = i % 3 == 0;
            auto* stroke
                = new CWBMouseStroke(doc.NewObjectId(), highlighter ? 30u : static_cast<uint32_t>(between(2, 9)),
                    highlighter ? (0x00FFD000u | CWBStroke::kHighlighterAlpha)
                                : static_cast<uint32_t>(between(0, 0xFFFFFF)),
                    between(50, 700), between(150, 450));
            stroke->AddPoint(between(50, 700), between(150, 450));
            stroke->SetLayerId(Page()->GetActiveLayerId());
            stroke->SetLocked(true); // the eraser cuts only the new stroke
            Page()->GetObjects().Add(stroke);
        }
        Page()->ShowAllObjects();
        view->RedrawAll();
        Grab();
    };
    struct Case {
        const char* what;
        int crowdedBy;
        int tool;
        bool erase; // taken off by the eraser rather than by undo
    };
    const Case cases[] = {
        { "a marker stroke undone", 30, CWB2View::kMarker, false },
        { "a highlighter over other strokes undone", 30, CWB2View::kHighlighter, false },
        { "a marker stroke kept as drawn on a crowded page, undone", CWB2ToolController::kRedrawStrokeLimit + 1,
            CWB2View::kMarker, false },
        // Its pieces are drawn over what lay under it.
        { "a marker stroke cut in two by the eraser", 30, CWB2View::kMarker, true },
        { "a highlighter over other strokes cut in two by the eraser", 30, CWB2View::kHighlighter, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        crowd(c.crowdedBy);
        view->SelectTool(c.tool);
        if (c.erase)
            Drag(200, 300, 430, 310);
        else
            Drag(150, 200, 600, 400);
        const QImage drawn = Grab();
        const INT_PTR before = Page()->GetObjects().GetSize();
        if (c.erase) {
            view->SelectTool(CWB2View::kEraser);
            Drag(315, 200, 315, 420);
        } else {
            ASSERT_TRUE(Page()->Undo());
        }
        ASSERT_EQ(before + (c.erase ? 1 : -1), Page()->GetObjects().GetSize());
        // Nothing is left to draw: the pixels from under the stroke came back.
        CPageImageCache::SEntry* entry = view->GetPageImageCache().Find(Page()->GetPageId());
        ASSERT_NE(entry, nullptr);
        CPageImageCache::Reconcile(*entry, Page());
        EXPECT_TRUE(entry->stale.isEmpty());
        const QImage shown = Grab();
        EXPECT_NE(shown, drawn);
        view->RedrawAll();
        EXPECT_EQ(shown, Grab()) << "the same pixels as the page drawn again";
        EXPECT_EQ(0, DifferingPixels(shown, DirectDrawing(), VisiblePage()));
    }
}

TEST_F(PageImageCacheTest, PiecesOfAStrokeCutUnderAStrokeOfALaterLayerStayUnderIt)
{
    // A stroke of a layer drawn after the active one crosses where the new stroke goes.
    const int active = Page()->GetActiveLayerId();
    const int later = Page()->CreateLayer(CString(u"later"));
    Page()->SetActiveLayerId(active);
    auto* over = new CWBMouseStroke(doc.NewObjectId(), 20, 0x0000C0, 310, 200);
    over->AddPoint(310, 420);
    over->SetLayerId(later);
    Page()->GetObjects().Add(over);
    Page()->ShowAllObjects();
    view->RedrawAll();
    Grab();
    view->SelectTool(CWB2View::kMarker);
    Drag(200, 300, 430, 310);
    Grab();
    const INT_PTR before = Page()->GetObjects().GetSize();
    view->SelectTool(CWB2View::kEraser);
    Drag(347, 200, 347, 420);
    ASSERT_EQ(before + 1, Page()->GetObjects().GetSize()) << "the new stroke is cut in two";
    EXPECT_EQ(0, DifferingPixels(Grab(), DirectDrawing(), VisiblePage()));
}

TEST_F(PageImageCacheTest, WhatChangesUnderTheStrokeJustDrawnIsDrawnAgainWhenTheStrokeGoes)
{
    auto* below = new CWBMouseStroke(doc.NewObjectId(), 12, 0x00C000, 200, 300);
    below->AddPoint(600, 300);
    below->SetLayerId(Page()->GetActiveLayerId());
    Page()->GetObjects().Add(below);
    Page()->ShowAllObjects();
    view->RedrawAll();
    Grab();
    Drag(150, 250, 650, 350);
    Grab();
    // The stroke beneath changes colour while the new one lies over it.
    below->SetColour(0xC00000);
    Page()->InvalidateRectInViews(below->GetBoundingRect(), false);
    Grab();
    ASSERT_TRUE(Page()->Undo());
    const QImage shown = Grab();
    EXPECT_EQ(0, DifferingPixels(shown, DirectDrawing(), VisiblePage()));
    view->RedrawAll();
    EXPECT_EQ(shown, Grab());
}

TEST_F(PageImageCacheTest, TooLargeAPageImageFallsBackToDrawingTheWindowDirectly)
{
    Drag(104, 104, 504, 404);
    view->GetPageImageCache().SetMaxPixels(1000);
    view->SetZoom(3.0, 300, 250);
    view->SelectTool(CWB2View::kHighlighter);
    Drag(200, 100, 200, 500);
    const QImage shown = Grab();
    EXPECT_FALSE(view->HasPageImage());
    EXPECT_EQ(0, DifferingPixels(shown, DirectDrawing(), VisiblePage()));
    EXPECT_FALSE(IsNear(shown.pixel(200, 300), qRgb(255, 255, 255))) << "the page is never left blank";
}

TEST_F(PageImageCacheTest, ReturningToAPageThatChangedMeanwhileShowsTheChange)
{
    Drag(104, 104, 504, 104);
    CPage* first = Page();
    doc.AppendNewPage();
    ASSERT_NE(first, Page());
    view->InvalidateAll();
    EXPECT_TRUE(IsNear(Grab().pixel(300, 104), qRgb(255, 255, 255)));

    // A peer draws on the first page while another page is shown: no view of it is told.
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 20, 0x0000FF, 300, 400);
    stroke->AddPoint(600, 400);
    first->AddObject(stroke, false, 0, -1);
    doc.GoToPage(0, true, false, false);
    view->Invalidate(FALSE); // a plain repaint, as after an expose
    const QImage shown = Grab();
    EXPECT_TRUE(IsNear(shown.pixel(300, 104), qRgb(0, 0, 0), 40)) << "the first page's own ink";
    EXPECT_TRUE(IsNear(shown.pixel(4 + 400 * 0.8, 4 + 400 * 0.8), qRgb(255, 0, 0), 40)) << "the peer's stroke";
}

// Smooth drawing switched in the options: the page shown is drawn again the new way, not kept
// from its image as it was drawn before.
TEST_F(PageImageCacheTest, SwitchingSmoothDrawingRedrawsThePageShown)
{
    struct SRestore {
        bool smooth = IsSmoothDrawing();
        ~SRestore() { SetSmoothDrawing(smooth); }
    } restore;
    SetSmoothDrawing(false);
    // A zigzag of sparse points: smoothing rounds its corners off.
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 6, 0x000000, 100, 100);
    for (int i = 1; i <= 12; ++i)
        stroke->AddPoint(100 + i * 40, i % 2 ? 220 : 100);
    Page()->AddObject(stroke, true, 0, -1);
    view->InvalidateAll();
    const QImage plain = Grab();
    ASSERT_EQ(0, DifferingPixels(plain, DirectDrawing(), VisiblePage()));

    SetSmoothDrawing(true);
    doc.RefreshAllViews();
    const QImage shown = Grab();
    const QImage smoothed = DirectDrawing();
    ASSERT_NE(0, DifferingPixels(plain, smoothed, VisiblePage())) << "the zigzag looks the same smoothed";
    EXPECT_EQ(0, DifferingPixels(shown, smoothed, VisiblePage()));
}

// The master page shows through the pages: what it gains while they are not shown is on them
// when they are shown again.
TEST_F(PageImageCacheTest, ReturningToAPageShowsWhatTheMasterPageGainedMeanwhile)
{
    Drag(104, 104, 504, 104);
    view->InvalidateAll();
    EXPECT_TRUE(IsNear(Grab().pixel(300, 304), qRgb(255, 255, 255)));

    doc.ToggleMasterPage();
    ASSERT_EQ(Page(), doc.GetMasterPage());
    Drag(104, 304, 504, 304);
    doc.ToggleMasterPage();
    view->Invalidate(FALSE); // a plain repaint, as after an expose
    const QImage shown = Grab();
    EXPECT_TRUE(IsNear(shown.pixel(300, 104), qRgb(0, 0, 0), 40)) << "the page's own ink";
    EXPECT_TRUE(IsNear(shown.pixel(300, 304), qRgb(0, 0, 0), 40)) << "the master page's ink";
}

// A picture scaled from an older one shows at once, then the sharp page band by band; a page
// changed while it was not shown gets no picture that would show it as it was.
TEST_F(PageImageCacheTest, AnOlderPictureStandsInScaledUntilTheSharpPageIsDrawn)
{
    view->GetPageImageCache().SetPreviewObjects(1);
    auto untilSharp
        = [this] { return kavro::tests::WaitUntil([this] { return !view->IsSharpDrawingPending(); }, 10000); };
    Drag(104, 104, 504, 404);
    CPage* first = Page();
    Grab();

    view->SetZoom(1.5, 300, 250);
    const QImage scaled = Grab();
    EXPECT_TRUE(view->IsSharpDrawingPending()) << "a zoom shows the previous zoom's image first";
    ASSERT_TRUE(untilSharp());
    const QImage sharp = Grab();
    EXPECT_EQ(0, DifferingPixels(sharp, DirectDrawing(), VisiblePage()));
    int inkedInBoth = 0, inkedInSharp = 0;
    for (int y = 0; y < kClientHeight; y += 4)
        for (int x = 0; x < kClientWidth; x += 4)
            if (!IsNear(sharp.pixel(x, y), qRgb(255, 255, 255), 40)) {
                ++inkedInSharp;
                inkedInBoth += IsNear(scaled.pixel(x, y), qRgb(255, 255, 255), 40) ? 0 : 1;
            }
    ASSERT_GT(inkedInSharp, 0);
    EXPECT_GT(inkedInBoth, inkedInSharp * 3 / 4) << "the scaled picture shows the ink where it is";

    view->SetZoom(1.0, 0, 0);
    Grab();
    ASSERT_TRUE(untilSharp());
    for (int i = 0; i < 3; ++i) {
        doc.AppendNewPage();
        Drag(150, 150, 400, 300 + 50 * i);
    }
    doc.GoToPage(0, true, false, false);
    view->Invalidate(FALSE);
    Grab();
    EXPECT_TRUE(view->IsSharpDrawingPending()) << "the page's small picture, kept when its image went";
    ASSERT_TRUE(untilSharp());
    EXPECT_EQ(0, DifferingPixels(Grab(), DirectDrawing(), VisiblePage()));

    for (int i = 1; i <= 3; ++i) {
        doc.GoToPage(i, true, false, false);
        view->Invalidate(FALSE);
        Grab();
    }
    // A peer draws on the first page while it is not shown.
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 20, 0x0000FF, 300, 400);
    stroke->AddPoint(600, 400);
    first->AddObject(stroke, false, 0, -1);
    doc.GoToPage(0, true, false, false);
    view->Invalidate(FALSE);
    const QImage shown = Grab();
    EXPECT_FALSE(view->IsSharpDrawingPending());
    EXPECT_EQ(0, DifferingPixels(shown, DirectDrawing(), VisiblePage())) << "the peer's stroke shows at once";
}

// The sharp page is drawn on the workers while the event loop waits; every event stops that
// drawing before it is handled. Changes that arrive meanwhile, as events or as the person's
// input, all show once the page is sharp, and no tile drawn before a change stands for after it.
TEST_F(PageImageCacheTest, ChangesArrivingWhileTheSharpPageIsDrawnInTheBackgroundAllShow)
{
    kavro::CJobSystem jobs(3);
    view->SetJobSystem(&jobs);
    view->GetPageImageCache().SetPreviewObjects(1);
    std::mt19937 random(77);
    auto between = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int i = 0; i < 12; ++i)
        Drag(between(0, 800), between(0, 600), between(0, 800), between(0, 600));
    Grab();
    auto untilSharp
        = [this] { return kavro::tests::WaitUntil([this] { return !view->IsSharpDrawingPending(); }, 10000); };
    int scaled = 0;
    for (int step = 0; step < 12; ++step) {
        view->SetZoom(step % 2 == 0 ? 1.5 : 1.0, between(0, 800), between(0, 600));
        Grab();
        scaled += view->IsSharpDrawingPending() ? 1 : 0;
        // A peer's stroke or an undo, as the meeting's socket would bring it.
        const int x = between(0, 800), y = between(0, 600);
        const bool undo = step % 3 == 2;
        QTimer::singleShot(0, view->GetWidget(), [this, x, y, undo] {
            if (undo) {
                Page()->Undo();
                return;
            }
            auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 24, 0x00A000, x, y);
            stroke->AddPoint(x + 200, y + 60);
            Page()->AddObject(stroke, true, 0, -1);
        });
        QCoreApplication::processEvents();
        if (step % 2 == 1)
            Drag(between(0, 800), between(0, 600), between(0, 800), between(0, 600));
    }
    EXPECT_GT(scaled, 0) << "zooms showed a scaled picture first";
    ASSERT_TRUE(untilSharp());
    EXPECT_EQ(0, DifferingPixels(Grab(), DirectDrawing(), VisiblePage()));
    view->SetJobSystem(&kavro::CJobSystem::Shared());
}

// A background drawing stopped before its tiles were drawn leaves them to be drawn: the parts
// it never drew are not taken as sharp.
TEST_F(PageImageCacheTest, ABackgroundDrawingStoppedBeforeItsTilesLeavesThemToBeDrawn)
{
    kavro::CJobSystem jobs(1);
    view->SetJobSystem(&jobs);
    view->GetPageImageCache().SetPreviewObjects(1);
    Drag(104, 104, 504, 404);
    Drag(100, 400, 600, 120);
    Grab();
    // The only worker is busy: the sharp drawing waits for it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    jobs.Submit(kavro::SJobOptions { kavro::EJobKind::kRedraw, 1000 },
        [released](const kavro::CJobControl&) { released.wait(); });
    auto until = [](const std::function<bool()>& condition) { return kavro::tests::WaitUntil(condition, 10000); };
    ASSERT_TRUE(until([&jobs] { return jobs.QueuedCount() == 0; }));
    view->SetZoom(1.5, 300, 250);
    Grab();
    ASSERT_TRUE(until([&jobs] { return jobs.QueuedCount() > 0; })) << "the sharp drawing is handed to the workers";
    // Any event stops it before it began.
    QTimer::singleShot(0, view->GetWidget(), [] {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->IsSharpDrawingPending());
    release.set_value();
    ASSERT_TRUE(until([this] { return !view->IsSharpDrawingPending(); }));
    EXPECT_EQ(0, DifferingPixels(Grab(), DirectDrawing(), VisiblePage()));
    view->SetJobSystem(&kavro::CJobSystem::Shared());
}

// A stroke begun while the window still shows the page scaled goes onto the sharp page: the
// page under the pen is drawn at once, so no band of it is left to hold up the stroke later.
TEST_F(PageImageCacheTest, APenGoingDownOnAPageStillShownScaledDrawsItSharpAtOnce)
{
    view->GetPageImageCache().SetPreviewObjects(1);
    Drag(104, 104, 504, 404);
    Grab();
    view->SetZoom(1.5, 300, 250);
    Grab();
    ASSERT_TRUE(view->IsSharpDrawingPending());
    Drag(100, 500, 110, 500, false);
    // No turn of the event loop: what the window shows right after the press.
    const QImage shown = view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect abovePen = VisiblePage() & QRect(0, 0, kClientWidth, 450);
    EXPECT_EQ(0, DifferingPixels(shown, DirectDrawing(), abovePen));
    Release(110, 500);
}

// A stroke that raises a flag once it is drawn, as a stop would arrive while a tile draws.
class CStopRaisingStroke : public CWBMouseStroke {
public:
    CStopRaisingStroke(uint32_t id, std::atomic<bool>& stop)
        : CWBMouseStroke(id, 16, 0x2020C0, 100, 100)
        , m_stop(stop)
    {
        AddPoint(400, 300);
    }
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override
    {
        CWBMouseStroke::Draw(dc, pageObjects, plain, pageWidth, pageHeight, showLinkMarks, selected, thinPoints, zoom);
        if (armed)
            m_stop.store(true);
    }
    bool armed = true;

private:
    std::atomic<bool>& m_stop;
};

// A tile asked to stop in the middle of its strokes leaves the image as it was, and the same
// tile drawn whole with a stop flag shows exactly what it shows drawn without one.
TEST_F(PageImageCacheTest, ATileStoppedAmongItsStrokesLeavesTheImageAsItWas)
{
    std::atomic<bool> stop { false };
    Drag(80, 300, 500, 60);
    auto* raising = new CStopRaisingStroke(doc.NewObjectId(), stop);
    Page()->AddObject(raising, true, 0, -1);
    Drag(90, 60, 480, 320);
    const SPageMapping mapping { CSize(Page()->GetWidth(true), Page()->GetHeight(true)), CSize(800, 600),
        CPoint(0, 0) };
    const QRect tile(128, 64, 256, 192);
    QImage plain(800, 600, QImage::Format_RGB32);
    plain.fill(Qt::gray);
    ASSERT_TRUE(CPageRenderer::RenderPiece(
        Page(), plain.bits(), plain.bytesPerLine(), plain.format(), plain.size(), tile, mapping));
    stop = false;

    QImage stopped(800, 600, QImage::Format_RGB32);
    stopped.fill(Qt::gray);
    QImage untouched = stopped.copy();
    EXPECT_FALSE(CPageRenderer::RenderPiece(
        Page(), stopped.bits(), stopped.bytesPerLine(), stopped.format(), stopped.size(), tile, mapping, &stop));
    EXPECT_TRUE(stop.load()) << "the stroke in the middle was drawn";
    EXPECT_EQ(untouched, stopped);

    raising->armed = false;
    stop = false;
    ASSERT_TRUE(CPageRenderer::RenderPiece(
        Page(), stopped.bits(), stopped.bytesPerLine(), stopped.format(), stopped.size(), tile, mapping, &stop));
    EXPECT_EQ(plain, stopped);
    EXPECT_NE(untouched, stopped);
}

} // namespace
