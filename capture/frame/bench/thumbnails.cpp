// How the thumbnails pane keeps up with a large document: 100 pages of 100 strokes of 500
// points (5,000,000 points):
//  - from the pane's first look at the document until the thumbnails on screen are drawn, and
//    until every thumbnail is;
//  - the user-interface thread's own share of that (copying pages for the jobs, taking the
//    pictures back), the time the jobs take from it;
//  - an edit: a stroke added to one page until its thumbnail is back, and how many pictures
//    were drawn for it; the longest the user-interface thread was held by one edit;
//  - the memory of the pictures of 100 pages.
// Prints one line per figure.
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/frame/ThumbnailRenderer.h"
#include "capture/frame/WB2ThumbView.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/system/testing/BenchClock.h"
#include "platform/system/testing/BusyThreads.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include <time.h>

namespace {

using kavro::bench::Ms;
using kavro::bench::ThreadProcessorMs;

using Clock = std::chrono::steady_clock;

class BenchBoardHost : public IWBDocHost {
public:
    bool GetCaptureBoardSize(double& width, double& height) const override
    {
        width = 1920;
        height = 1080;
        return true;
    }
};

// The longest turn of the event loop in RunUntil: how long input would have waited.
double g_longestTurn = 0;

bool RunUntil(const std::function<bool()>& done, int limitMs = 60000)
{
    QDeadlineTimer deadline(limitMs);
    while (!done() && !deadline.hasExpired()) {
        const Clock::time_point turn = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        g_longestTurn = std::max(g_longestTurn, Ms(Clock::now() - turn));
    }
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    kavro::bench::PrintLoad("at the start", 0);
    BenchBoardHost host;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    doc.ResetBoardRect();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, 1919), y(0, 1079), step(-12, 12);
    for (int p = 0; p < 100; ++p) {
        if (p > 0)
            doc.AppendNewPage();
        CPage* page = doc.GetPageByNumber(p + 1);
        for (int s = 0; s < 100; ++s) {
            int px = x(random), py = y(random);
            auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 4, 0x202020, px, py);
            for (int i = 1; i < 500; ++i) {
                px = std::clamp(px + step(random), 0, 1919);
                py = std::clamp(py + step(random), 0, 1079);
                stroke->AddPoint(px, py);
            }
            page->AddObject(stroke, false, 0, -1);
        }
    }
    doc.GoToPage(0, true, false, true);

    CWB2ThumbView pane(doc);
    pane.resize(220, 900);
    pane.show();
    QCoreApplication::processEvents();

    // One page's drawing, in processor time (the wall clock of a loaded machine says little);
    // its copy is spread over turns of the user-interface thread and shows in the longest turn.
    {
        CPage* page = doc.GetPageByNumber(1);
        const QSize size(200, 113);
        double drawMs = 0;
        const int rounds = 10;
        for (int r = 0; r < rounds; ++r) {
            const double t = ThreadProcessorMs();
            CThumbnailRenderer::Draw(page, size);
            drawMs += ThreadProcessorMs() - t;
        }
        std::printf("one page of 50,000 points: drawn in %.2f ms (processor time)\n", drawMs / rounds);
    }

    const Clock::time_point start = Clock::now();
    const double processorStart = ThreadProcessorMs();
    pane.SyncWithDocument();
    auto shown = [&] {
        for (int i = 0; i < pane.ItemCount(); ++i) {
            QWidget* item = pane.ItemWidget(i);
            const bool onScreen = item->geometry().top() < pane.viewport()->height();
            const int id = doc.GetPageByNumber(i + 1)->GetPageId();
            if (onScreen && !pane.Renderer().Find(id))
                return false;
        }
        return true;
    };
    auto all = [&] {
        for (int i = 1; i <= doc.GetPageCount(); ++i)
            if (!pane.Renderer().Find(doc.GetPageByNumber(i)->GetPageId()))
                return false;
        return true;
    };
    RunUntil(shown);
    const double firstScreen = Ms(Clock::now() - start);
    const double firstScreenProcessor = ThreadProcessorMs() - processorStart;
    int onScreen = 0;
    for (int i = 0; i < pane.ItemCount(); ++i)
        onScreen += pane.ItemWidget(i)->geometry().top() < pane.viewport()->height();
    std::printf("thumbnails on the first screen: %d\n", onScreen);
    RunUntil(all);
    const double every = Ms(Clock::now() - start);
    const double processor = ThreadProcessorMs() - processorStart;
    std::printf("first screen of thumbnails: %.1f ms (user-interface thread busy %.1f ms of it)\n", firstScreen,
        firstScreenProcessor);
    std::printf("every thumbnail: %.1f ms (user-interface thread busy %.1f ms of it, its longest turn %.1f ms)\n",
        every, processor, g_longestTurn);
    std::printf("pictures of %d pages: %.2f MB\n", doc.GetPageCount(), double(pane.Renderer().PictureBytes()) / 1.0e6);

    // Edits: a stroke on one page; its thumbnail alone is drawn again.
    g_longestTurn = 0;
    double longestHold = 0, total = 0;
    int redrawn = 0;
    const int edits = 20;
    for (int e = 0; e < edits; ++e) {
        CPage* page = doc.GetPageByNumber(1 + e * 5);
        const int id = page->GetPageId();
        std::vector<qint64> keys;
        for (int i = 1; i <= doc.GetPageCount(); ++i)
            keys.push_back(pane.Renderer().Find(doc.GetPageByNumber(i)->GetPageId())->cacheKey());
        const qint64 before = pane.Renderer().Find(id)->cacheKey();
        const Clock::time_point edit = Clock::now();
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 40, 0x0000FF, 100, 100);
        stroke->AddPoint(1800, 1000);
        page->AddObject(stroke, true, 0, -1);
        // The user-interface thread's turn that copies the page for its job.
        const Clock::time_point hold = Clock::now();
        QCoreApplication::processEvents();
        longestHold = std::max(longestHold, Ms(Clock::now() - hold));
        RunUntil([&] { return pane.Renderer().Find(id)->cacheKey() != before; });
        total += Ms(Clock::now() - edit);
        for (int i = 1; i <= doc.GetPageCount(); ++i)
            redrawn += pane.Renderer().Find(doc.GetPageByNumber(i)->GetPageId())->cacheKey() != keys[size_t(i - 1)];
    }
    std::printf("an edit until its thumbnail is back: %.2f ms on average; pictures drawn per edit %.2f; "
                "longest user-interface turn of an edit %.2f ms\n",
        total / edits, double(redrawn) / edits, std::max(longestHold, g_longestTurn));
    kavro::bench::PrintLoad("at the end", 0);
    return 0;
}
