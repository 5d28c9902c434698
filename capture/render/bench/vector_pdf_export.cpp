// Vector PDF export of a large document: 100 pages of 500 strokes of 100 points (5,000,000
// points). Prints pages per second, the processor time over all threads, the peak memory the
// export adds, the file size per page, and the machine's load.
// Usage: bench_vector_pdf_export [pages]
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/render/DocumentExport.h"
#include "capture/render/GdiplusSupport.h"
#include "platform/system/testing/BusyThreads.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <time.h>

namespace {

double ProcessorSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1.0e9;
}

long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    GdiplusStartupOnce();
    const int pages = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 100;

    doc_test::CFakeHost host;
    host.boardWidth = 1600;
    host.boardHeight = 1200;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> start(50, 1550), step(-6, 6);
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            doc.AppendNewPage();
        CPage* page = doc.GetPageByNumber(p);
        for (int s = 0; s < 500; ++s) {
            float x = static_cast<float>(start(random)), y = static_cast<float>(start(random) % 1150 + 25);
            auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 3 + s % 5, s % 7 == 0 ? 0x9900FFFFu : 0x00C04010u,
                static_cast<int>(x), static_cast<int>(y));
            for (int i = 1; i < 100; ++i) {
                x += static_cast<float>(step(random)) * 0.73f;
                y += static_cast<float>(step(random)) * 0.61f;
                stroke->AddPoint(x, y);
            }
            page->GetObjects().Add(stroke);
        }
        page->ShowAllObjects();
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.pdf");
    CDocumentExport exporter(doc);
    const long before = PeakKilobytes();
    const std::string loadBefore = kavro::bench::MachineLoad();
    const double processorBefore = ProcessorSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok
        = exporter.ExportVectorPdf(CString::FromUtf8(path.toStdString()), CPageRange(1, pages), 0, 0, true, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double processor = ProcessorSeconds() - processorBefore;
    const long after = PeakKilobytes();
    if (!ok) {
        std::fprintf(stderr, "export failed\n");
        return 1;
    }
    const double kilobytesPerPage = static_cast<double>(QFileInfo(path).size()) / 1024.0 / pages;
    std::printf("vector PDF export: %d pages x 500 strokes x 100 points (load %s)\n", pages, loadBefore.c_str());
    std::printf("  time %.2f s, %.1f pages/s: %.1f x the aim of 25 pages/s (%.2f s of processor time over all "
                "threads)\n",
        seconds, pages / seconds, pages / seconds / 25.0, processor);
    std::printf("  file %.1f MB, %.0f KB a page: %.2f x the aim of 150 KB\n", QFileInfo(path).size() / 1048576.0,
        kilobytesPerPage, kilobytesPerPage / 150.0);
    std::printf("  peak memory %.1f MB (document %.1f MB, export adds %.1f MB)\n", after / 1024.0, before / 1024.0,
        (after - before) / 1024.0);
    std::printf("  load after: %s\n", kavro::bench::MachineLoad().c_str());
    if (!qEnvironmentVariableIsEmpty("KAVRO_KEEP_PDF"))
        QFile::copy(path, qEnvironmentVariable("KAVRO_KEEP_PDF"));
    return 0;
}
