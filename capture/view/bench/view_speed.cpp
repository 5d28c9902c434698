// How fast the page view is where a person feels it:
//  - ink latency: a mouse move reaching the view until the stroke's new piece is in the
//    window's image, on an empty page and on a page of 100,000 strokes (p50 and p99);
//  - a full redraw of a 1920 x 1080 page of 10,000 strokes of 50 points, pens and
//    highlighters mixed, and the same page drawn at once on one thread for comparison;
//  - repaints from the view's page image: an expose, a scroll by a screen, a return to a page;
//  - a zoom step: the scaled first picture, the sharp page drawn in the background after it, and
//    the longest the event loop is held meanwhile;
//  - undoing one stroke and erasing one stroke on that page.
// Prints one line per figure; "--quick" uses fewer repetitions, "--edits" (last) measures only
// undo and erase, "--redraw" (last) only the full redraw and the page drawn on one thread,
// "--repaint" (last) only the repaints from the view's page image. KAVRO_KEEP_PAGE=file.png keeps
// the page drawn at once.
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBStroke.h"
#include "capture/render/WBDCWin.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/testing/PixelChecksum.h"
#include "platform/system/JobSystem.h"
#include "platform/system/testing/BenchClock.h"
#include "platform/system/testing/BusyThreads.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace {

using kavro::bench::Ms;
using kavro::bench::ThreadProcessorMs;

using Clock = std::chrono::steady_clock;

class BoardHost : public IWBDocHost {
public:
    bool GetCaptureBoardSize(double& width, double& height) const override
    {
        width = 1920;
        height = 1080;
        return true;
    }
};

// Processor time of the whole process.
double ProcessProcessorMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[index];
}

// The median wall time; processor, when given, gets the median of the measured thread's
// processor time (what the machine's other work does not change).
double MedianOf(int repeats, const std::function<void()>& prepare, const std::function<void()>& measured,
    double* processor = nullptr)
{
    std::vector<double> times, processorTimes;
    for (int i = 0; i < repeats; ++i) {
        prepare();
        const double processorStart = ThreadProcessorMs();
        const auto start = Clock::now();
        measured();
        times.push_back(Ms(Clock::now() - start));
        processorTimes.push_back(ThreadProcessorMs() - processorStart);
    }
    if (processor)
        *processor = Percentile(processorTimes, 0.5);
    return Percentile(times, 0.5);
}

// strokes random walks of 50 points over the page; every fourth a highlighter.
void FillPage(CWBDoc& doc, CPage* page, int strokes, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(0, 1920), y(0, 1080), step(-12, 12);
    std::uniform_int_distribution<int> width(2, 12), colour(0, 0xFFFFFF);
    for (int i = 0; i < strokes; ++i) {
        const bool highlighter = i % 4 == 3;
        float px = x(random), py = y(random);
        // Ids of several participants: one participant's counter holds fewer than 100,000.
        const uint32_t id = (static_cast<uint32_t>(100 + i / 60000) << 16) | static_cast<uint32_t>(1 + i % 60000);
        const uint32_t rgb = static_cast<uint32_t>(colour(random));
        auto* stroke = new CWBMouseStroke(id, highlighter ? 40u : static_cast<uint32_t>(width(random)),
            highlighter ? (rgb | CWBStroke::kHighlighterAlpha) : rgb,
            SWBPoint { static_cast<int>(px), static_cast<int>(py), px, py });
        stroke->SetLayerId(page->GetActiveLayerId());
        for (int k = 1; k < 50; ++k) {
            px = std::clamp(px + step(random), 0.0f, 1920.0f);
            py = std::clamp(py + step(random), 0.0f, 1080.0f);
            stroke->AddPoint(px, py);
        }
        page->GetObjects().Add(stroke);
    }
    page->ShowAllObjects();
}

struct SView {
    BoardHost host;
    CWBDoc doc { &host };
    std::unique_ptr<CWB2View> view;

    SView()
    {
        doc.OnNewDocument();
        doc.ResetBoardRect();
        view = std::make_unique<CWB2View>(&doc);
        // 1928 x 1088: the fitted page is 1920 x 1080 pixels.
        view->CreateView(nullptr, CRect(0, 0, 1928, 1088));
        view->GetWidget()->resize(1928, 1088);
        QCoreApplication::processEvents();
        view->LayOutInClient();
        view->UpdateWindow();
    }
    ~SView() { view->DestroyWindow(); }
    void Paint() { view->UpdateWindow(); }
};

void InkLatency(int strokesOnPage, int moves)
{
    SView s;
    FillPage(s.doc, s.doc.GetCurrentPage(), strokesOnPage, 7);
    s.view->InvalidateAll();
    s.Paint();
    std::vector<double> times;
    std::vector<double> releases; // the stroke drawn again whole at the release
    int x = 200, y = 200;
    s.view->SendMessage(0x0201, 1, MAKELPARAM(x, y));
    for (int i = 0; i < moves; ++i) {
        x = 200 + (i * 7) % 1500;
        y = 200 + (i * 3) % 700;
        const auto start = Clock::now();
        s.view->SendMessage(0x0200, 1, MAKELPARAM(x, y));
        times.push_back(Ms(Clock::now() - start));
        if (i % 200 == 199) {
            // A person lifts the pen now and then: strokes stay of ordinary length.
            const auto lifted = Clock::now();
            s.view->SendMessage(0x0202, 0, MAKELPARAM(x, y));
            s.Paint();
            releases.push_back(Ms(Clock::now() - lifted));
            s.view->SendMessage(0x0201, 1, MAKELPARAM(x, y));
        }
    }
    s.view->SendMessage(0x0202, 0, MAKELPARAM(x, y));
    std::printf("ink latency, %d strokes on the page: p50 %.3f ms, p99 %.3f ms (%d moves); release of a "
                "200-point stroke with its repaint: p50 %.1f ms\n",
        strokesOnPage, Percentile(times, 0.5), Percentile(times, 0.99), moves, Percentile(releases, 0.5));
}

// onlyEdits: the page is drawn once, then only undo and erase are measured; onlyRedraw: only
// the page drawn on one thread and the full redraw; onlyRepaints: the page is drawn once, then
// only the repaints from the page image are measured.
void Redraws(int repeats, bool onlyEdits, bool onlyRedraw, bool onlyRepaints)
{
    SView s;
    CPage* page = s.doc.GetCurrentPage();
    FillPage(s.doc, page, 10000, 11);

    // The page drawn at once on one thread, as the page itself draws.
    QImage direct(1920, 1080, QImage::Format_RGB32);
    double onceProcessor = 0;
    const bool drawOnce = onlyEdits || onlyRepaints;
    const double once = drawOnce
        ? 0
        : MedianOf(
            std::max(1, repeats / 4), [&] { direct.fill(Qt::white); },
            [&] {
                const double processorBefore = ThreadProcessorMs();
                CDC dc;
                dc.AttachImage(&direct);
                CWBDCWin drawing(&dc);
                page->Draw(drawing, true, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, false);
                onceProcessor = ThreadProcessorMs() - processorBefore;
            });
    // The picture itself, to hold a change of the rasteriser against the one before it.
    if (!drawOnce && !qEnvironmentVariableIsEmpty("KAVRO_KEEP_PAGE"))
        direct.save(qEnvironmentVariable("KAVRO_KEEP_PAGE"));
    if (!drawOnce)
        std::printf("page of 10000 strokes x 50 points drawn at once on one thread: %.1f ms (%.1f ms of processor "
                    "time: what the machine's other work does not change)\n",
            once, onceProcessor);

    std::vector<double> fullProcessorTimes;
    const double full = MedianOf(
        drawOnce ? 1 : repeats, [&] { s.view->RedrawAll(); },
        [&] {
            const double before = ProcessProcessorMs();
            s.Paint();
            fullProcessorTimes.push_back(ProcessProcessorMs() - before);
        });
    // The median and the least: the least is what the machine's other work slowed the least.
    std::printf("full redraw of that page by the view (tiles on %d threads): %.1f ms (%.1f ms of processor time over "
                "all threads, the median of %zu; the least %.1f ms)",
        kavro::CJobSystem::Shared().GetThreadCount(), full, Percentile(fullProcessorTimes, 0.5),
        fullProcessorTimes.size(), *std::min_element(fullProcessorTimes.begin(), fullProcessorTimes.end()));
    if (once > 0)
        std::printf(", %.3f x the page drawn at once on one thread", full / once);
    std::printf("\n");
    std::printf("pixel checksums: the page drawn at once %016llx, the view's window after the redraw %016llx\n",
        static_cast<unsigned long long>(drawOnce ? 0 : kavro::tests::PixelChecksum(direct)),
        static_cast<unsigned long long>(
            kavro::tests::PixelChecksum(s.view->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32))));
    if (onlyRedraw)
        return;

    double exposeProcessor = 0;
    const double expose = MedianOf(
        repeats * 4, [&] { s.view->Invalidate(FALSE); }, [&] { s.Paint(); }, &exposeProcessor);
    std::printf("repaint from the page image (expose): %.2f ms, %.2f ms of processor time\n", expose, exposeProcessor);

    if (!drawOnce) {
        // A zoom step: the first picture is scaled from the image of the previous zoom, the sharp
        // one follows band by band while the event loop turns; the full redraw above is the
        // baseline.
        std::vector<double> firsts, sharps, held;
        for (int i = 0; i < repeats; ++i) {
            const auto start = Clock::now();
            s.view->SetZoomCentered(i % 2 == 0 ? 1.25 : 1.0);
            s.Paint();
            firsts.push_back(Ms(Clock::now() - start));
            const bool scaled = s.view->IsSharpDrawingPending();
            // The longest turn of the event loop meanwhile: how long input would wait.
            double longest = 0;
            while (s.view->IsSharpDrawingPending()) {
                const auto turn = Clock::now();
                QCoreApplication::processEvents();
                longest = std::max(longest, Ms(Clock::now() - turn));
            }
            held.push_back(longest);
            sharps.push_back(Ms(Clock::now() - start));
            if (!scaled)
                std::printf("  (zoom step %d drew no scaled picture first)\n", i);
        }
        s.view->SetZoom(1.0, 0, 0);
        s.Paint();
        while (s.view->IsSharpDrawingPending())
            QCoreApplication::processEvents();
        const double first = Percentile(firsts, 0.5);
        std::printf("zoom step on that page: first picture (scaled) %.1f ms, %.3f x the full redraw; sharp after "
                    "%.1f ms, drawn in the background: the event loop held at most %.1f ms at a time (median of the "
                    "steps' longest turns), %.3f x the full redraw\n",
            first, first / full, Percentile(sharps, 0.5), Percentile(held, 0.5), Percentile(held, 0.5) / full);
    }

    if (!onlyRepaints) {
        // Undo of the newest stroke drawn with the pen, as a person undoes what was just drawn.
        double undo = 0;
        {
            std::vector<double> times;
            s.view->SelectTool(CWB2View::kMarker);
            for (int i = 0; i < repeats * 2; ++i) {
                s.view->SendMessage(0x0201, 1, MAKELPARAM(900, 500));
                for (int k = 1; k < 50; ++k)
                    s.view->SendMessage(0x0200, 1, MAKELPARAM(900 + k * 4, 500 + (k % 7) * 3));
                s.view->SendMessage(0x0202, 0, MAKELPARAM(1096, 500));
                s.Paint();
                const auto start = Clock::now();
                page->Undo();
                s.Paint();
                times.push_back(Ms(Clock::now() - start));
            }
            undo = Percentile(times, 0.5);
        }
        // The baseline: a stroke put on the page whose area was then drawn again from the page, so
        // that nothing of what lay under it is left; its undo draws the area again.
        double undoDrawn = 0;
        {
            std::vector<double> times;
            for (int i = 0; i < repeats * 2; ++i) {
                CWBStroke* stroke = s.doc.CreateStroke(8, 0xFF, 900, 500, 900.0f, 500.0f, CWBDoc::kStrokeMouse, 0);
                for (int k = 1; k < 50; ++k)
                    stroke->AddPoint(900.0f + k * 4.0f, 500.0f + (k % 7) * 3.0f);
                page->AddObject(stroke, false, 0, -1);
                s.view->InvalidateLogicalRect(stroke->GetBoundingRect());
                s.Paint();
                const auto start = Clock::now();
                page->Undo();
                s.Paint();
                times.push_back(Ms(Clock::now() - start));
            }
            undoDrawn = Percentile(times, 0.5);
        }
        std::printf("undo one stroke on that page: %.2f ms (the stroke just drawn with the pen); %.2f ms when its "
                    "area was drawn again from the page since, the baseline: %.3f x that\n",
            undo, undoDrawn, undo / undoDrawn);

        // The partial eraser across the stroke just drawn with the pen, as a person erases part of
        // what was just drawn; the baseline: the same across a stroke put on the page whose area was
        // then drawn again from the page, so that nothing of what lay under it is left.
        auto eraseAcross = [&](bool drawnWithPen) {
            std::vector<double> times;
            for (int i = 0; i < repeats * 2; ++i) {
                if (drawnWithPen) {
                    s.view->SelectTool(CWB2View::kMarker);
                    s.view->SendMessage(0x0201, 1, MAKELPARAM(300, 900));
                    for (int k = 1; k < 50; ++k)
                        s.view->SendMessage(0x0200, 1, MAKELPARAM(300 + k * 4, 900));
                    s.view->SendMessage(0x0202, 0, MAKELPARAM(496, 900));
                } else {
                    CWBStroke* stroke
                        = s.doc.CreateStroke(8, 0xFF0000, 300, 900, 300.0f, 900.0f, CWBDoc::kStrokeMouse, 0);
                    for (int k = 1; k < 50; ++k)
                        stroke->AddPoint(300.0f + k * 4.0f, 900.0f);
                    page->AddObject(stroke, false, 0, -1);
                    s.view->InvalidateLogicalRect(stroke->GetBoundingRect());
                }
                s.Paint();
                s.view->SelectTool(CWB2View::kEraser);
                const auto start = Clock::now();
                s.view->SendMessage(0x0201, 1, MAKELPARAM(404, 880));
                s.view->SendMessage(0x0200, 1, MAKELPARAM(404, 920));
                s.view->SendMessage(0x0202, 0, MAKELPARAM(404, 920));
                s.Paint();
                times.push_back(Ms(Clock::now() - start));
            }
            s.view->SelectTool(CWB2View::kMarker);
            return Percentile(times, 0.5);
        };
        const double erase = eraseAcross(true);
        const double eraseDrawn = eraseAcross(false);
        std::printf(
            "erase one stroke on that page: %.2f ms (across the stroke just drawn with the pen); %.2f ms across "
            "a stroke whose area was drawn again from the page since, the baseline: %.3f x that\n",
            erase, eraseDrawn, erase / eraseDrawn);
    }

    // Zoomed in, the page image holds the whole page: scrolling by a screen only copies.
    s.view->SetZoomCentered(2.0);
    s.Paint();
    s.view->ScrollToPosition(CPoint(0, 0));
    s.view->InvalidateAll();
    {
        // Draw the whole zoomed page once, as a person looking around would have had it drawn:
        // each part first shows scaled from the page at the zoom before, and the event loop
        // draws it sharp after.
        for (int y = 0; y < 2160; y += 1000)
            for (int x = 0; x < 3840; x += 1800) {
                s.view->ScrollToPosition(CPoint(x, y));
                s.Paint();
                while (s.view->IsSharpDrawingPending())
                    QCoreApplication::processEvents();
                s.Paint();
            }
    }
    bool down = true;
    double scrollProcessor = 0;
    const double scroll = MedianOf(
        repeats * 4,
        [&] {
            s.view->ScrollToPosition(CPoint(0, down ? 1000 : 0));
            down = !down;
        },
        [&] { s.Paint(); }, &scrollProcessor);
    std::printf("repaint after scrolling by a screen (zoom 2): %.2f ms, %.2f ms of processor time (aim 1 ms)\n", scroll,
        scrollProcessor);

    s.view->SetZoom(1.0, 0, 0);
    s.Paint();
    s.doc.AppendNewPage();
    FillPage(s.doc, s.doc.GetCurrentPage(), 2000, 13);
    s.view->InvalidateAll();
    s.Paint();
    bool first = true;
    double backProcessor = 0;
    const double back = MedianOf(
        repeats * 2,
        [&] {
            s.doc.GoToPage(first ? 0 : 1, true, false, false);
            s.view->Invalidate(FALSE);
            first = !first;
        },
        [&] { s.Paint(); }, &backProcessor);
    std::printf("repaint when switching back to a page: %.2f ms, %.2f ms of processor time\n", back, backProcessor);

    // Page changes among more full pages than the view keeps images of: the page shown first is
    // its small picture scaled up, the sharp one follows; the same change drawn sharp at once is
    // the baseline.
    if (!drawOnce) {
        const int firstFull = s.doc.GetPageCount();
        for (int i = 0; i < 4; ++i) {
            s.doc.AppendNewPage();
            FillPage(s.doc, s.doc.GetCurrentPage(), 10000, 17 + static_cast<unsigned>(i));
            s.view->InvalidateAll();
            s.Paint();
        }
        auto change = [&](int i, bool preview, std::vector<double>& firsts, std::vector<double>& sharps) {
            s.view->GetPageImageCache().SetPreviewObjects(preview ? 1000 : 0);
            const auto start = Clock::now();
            s.doc.GoToPage(firstFull + i % 4, true, false, false);
            s.view->Invalidate(FALSE);
            s.Paint();
            firsts.push_back(Ms(Clock::now() - start));
            while (s.view->IsSharpDrawingPending())
                QCoreApplication::processEvents();
            sharps.push_back(Ms(Clock::now() - start));
        };
        std::vector<double> firsts, sharps, direct, unused;
        // Four pages, three images kept: every change goes to the page whose image went longest ago.
        for (int i = 0; i < repeats; ++i) {
            change(2 * i, true, firsts, sharps);
            change(2 * i + 1, false, direct, unused);
        }
        s.view->GetPageImageCache().SetPreviewObjects(1000);
        const double first = Percentile(firsts, 0.5), once = Percentile(direct, 0.5);
        std::printf("page change to a full page no longer in the view's images: first picture (scaled) %.1f ms, "
                    "%.3f x drawing it sharp at once (%.1f ms); sharp after %.1f ms\n",
            first, first / once, once, Percentile(sharps, 0.5));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    char pattern[] = "/tmp/kviewbench.XXXXXX";
    if (const char* dir = ::mkdtemp(pattern))
        ::setenv("KAVRO_OBJECT_DIR", dir, 1);
    QApplication app(argc, argv);
    std::printf("machine load (1, 5, 15 min): %s\n", kavro::bench::MachineLoad().c_str());
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const bool onlyEdits = argc > 1 && std::strcmp(argv[argc - 1], "--edits") == 0;
    const bool onlyRedraw = argc > 1 && std::strcmp(argv[argc - 1], "--redraw") == 0;
    const bool onlyRepaints = argc > 1 && std::strcmp(argv[argc - 1], "--repaint") == 0;
    if (!onlyEdits && !onlyRedraw && !onlyRepaints) {
        InkLatency(0, quick ? 500 : 3000);
        InkLatency(100000, quick ? 500 : 3000);
    }
    Redraws(quick ? 3 : 10, onlyEdits, onlyRedraw, onlyRepaints);
    std::printf("machine load at the end (1, 5, 15 min): %s\n", kavro::bench::MachineLoad().c_str());
    return 0;
}
