// Vector PDF export of a large document: 100 pages of 500 strokes of 100 points (5,000,000
// points). Prints pages per second, the processor time over all threads, the peak memory the
// export adds, the file size per page, and the machine's load. Then, for a set of documents of
// other kinds (few long strokes, many short ones, highlighters, the page view's crowded page),
// the size of our file against the same strokes written by another PDF writer (cairo's, where
// it is installed) in the same run.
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
#include <vector>

#if defined(KAVRO_HAVE_CAIRO)
#include <cairo-pdf.h>
#include <cairo.h>
#endif

namespace {

// Adds up the time of all the process's threads, so over an interval it can exceed the wall time:
// 4 s used within 2 s means two threads busy on average.
double ProcessorSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1.0e9;
}

// ru_maxrss is a high-water mark, in kilobytes on Linux. It does not fall when memory is released,
// so the difference of two readings is how far the peak rose between them.
long PeakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A kind of document for the size comparison: pages of strokes made by a random walk.
struct SDocumentKind {
    const char* name;
    int pages;
    int strokes; // a page
    int points; // a stroke
    double step; // how far a point goes from the one before, at most
    bool highlighters; // every stroke translucent and wide
};

// Fills a document that has just its first page. The generator starts from the given seed, so a
// kind and a seed describe the same strokes from run to run.
void FillDocument(CWBDoc& doc, const SDocumentKind& kind, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> start(50, 1550);
    std::uniform_real_distribution<double> step(-kind.step, kind.step);
    for (int p = 1; p <= kind.pages; ++p) {
        // A new document already has page 1, so pages are appended from the second on.
        if (p > 1)
            doc.AppendNewPage();
        CPage* page = doc.GetPageByNumber(p);
        for (int s = 0; s < kind.strokes; ++s) {
            // The remainder is 0 to 1149, so y starts between 25 and 1174, inside the board's
            // height of 1200.
            double x = start(random), y = start(random) % 1150 + 25;
            // In a mixed document strokes 0, 7, 14 and so on are highlighters, so translucent ink
            // is part of the measured size there too.
            const bool highlighter = kind.highlighters || s % 7 == 0;
            // Pens are 3 to 7 wide. The low byte is red, so s % 3 gives reds of 0x10, 0x30 and
            // 0x50, and neighbouring strokes differ in colour.
            auto* stroke = new CWBMouseStroke(doc.NewObjectId(), highlighter ? 20u : static_cast<uint32_t>(3 + s % 5),
                highlighter ? 0x9900FFFFu : 0x00C04010u + static_cast<uint32_t>(s % 3) * 0x20, static_cast<int>(x),
                static_cast<int>(y));
            // Starts at 1 because the constructor has been given the first point.
            for (int i = 1; i < kind.points; ++i) {
                x += step(random);
                y += step(random);
                stroke->AddPoint(static_cast<float>(x), static_cast<float>(y));
            }
            page->GetObjects().Add(stroke);
        }
        page->ShowAllObjects();
    }
}

// The page size our file gave its first page, in points.
bool MediaBoxOf(const QString& path, double& width, double& height)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // Takes the first /MediaBox in the raw bytes, so the page dictionary has to stand uncompressed
    // in the file; without one the result is false.
    const qsizetype at = bytes.indexOf("/MediaBox");
    if (at < 0)
        return false;
    double left = 0, top = 0;
    // All four numbers must be read. The last two are the right and upper edges, which equal the
    // size for a box that begins at 0 0: "/MediaBox [0 0 1114 835]" gives 1114 and 835.
    return std::sscanf(bytes.constData() + at, "/MediaBox [ %lf %lf %lf %lf", &left, &top, &width, &height) == 4
        || std::sscanf(bytes.constData() + at, "/MediaBox [%lf %lf %lf %lf", &left, &top, &width, &height) == 4;
}

#if defined(KAVRO_HAVE_CAIRO)
// The same strokes through cairo's PDF writer, on pages of the same size and scale.
long CairoPdfBytes(const CWBDoc& doc, int pages, double pageWidth, double pageHeight, int boardWidth, int boardHeight,
    const std::string& path)
{
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pageWidth, pageHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int p = 1; p <= pages; ++p) {
        // Paired with the restore after the strokes; without it each page's scale would multiply
        // that of the page before.
        cairo_save(cr);
        // Lets the strokes be given in board units. The line width is scaled along with the
        // points, as it is set under the same matrix.
        cairo_scale(cr, pageWidth / boardWidth, pageHeight / boardHeight);
        CPage* page = const_cast<CWBDoc&>(doc).GetPageByNumber(p);
        for (CObject* object : page->GetObjects()) {
            const auto* stroke = dynamic_cast<const CWBStroke*>(object);
            if (!stroke)
                continue;
            const CPointArray& points = stroke->GetDisplayPoints();
            if (points.IsEmpty())
                continue;
            const uint32_t c = stroke->GetColour();
            // A top byte of zero stands for opaque, not for invisible: 0x00C04010 has alpha 1, and
            // 0x9900FFFF has 153 / 255 = 0.6.
            const double alpha = (c >> 24) ? (c >> 24) / 255.0 : 1.0;
            cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, alpha);
            cairo_set_line_width(cr, stroke->GetWidth());
            cairo_move_to(cr, points[0].x, points[0].y);
            for (int i = 1; i < points.GetSize(); ++i)
                cairo_line_to(cr, points[i].x, points[i].y);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface writes the rest of the file, so it has to come before the size is
    // read.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return static_cast<long>(QFileInfo(QString::fromStdString(path)).size());
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this when the application object is made, so it must be set first; the benchmark
    // then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    GdiplusStartupOnce();
    // A missing, non-numeric, zero or negative argument gives 100 pages.
    const int pages = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 100;

    doc_test::CFakeHost host;
    // The board is set before any document is made. The host is declared ahead of the documents
    // that are given its address, so it is destroyed after them.
    host.boardWidth = 1600;
    host.boardHeight = 1200;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    std::mt19937 random(7);
    // Whole steps of -6 to 6, scaled below to at most 4.38 across and 3.66 down, so most
    // coordinates have fractions, as smooth pen input would.
    std::uniform_int_distribution<int> start(50, 1550), step(-6, 6);
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            doc.AppendNewPage();
        CPage* page = doc.GetPageByNumber(p);
        for (int s = 0; s < 500; ++s) {
            float x = static_cast<float>(start(random)), y = static_cast<float>(start(random) % 1150 + 25);
            // Of a page's 500 strokes, 72 are translucent: numbers 0, 7 and so on up to 497.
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
    // Read once the document is complete, so that building it is not counted as memory of the
    // export.
    const long before = PeakKilobytes();
    const std::string loadBefore = kavro::bench::MachineLoad();
    const double processorBefore = ProcessorSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok
        = exporter.ExportVectorPdf(CString::FromUtf8(path.toStdString()), CPageRange(1, pages), 0, 0, true, true);
    // The wall clock is stopped before the slower readings and the printing, so these do not count
    // as export time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double processor = ProcessorSeconds() - processorBefore;
    const long after = PeakKilobytes();
    if (!ok) {
        std::fprintf(stderr, "export failed\n");
        return 1;
    }
    // 15,360,000 bytes over 100 pages come to 150 KB a page.
    const double kilobytesPerPage = static_cast<double>(QFileInfo(path).size()) / 1024.0 / pages;
    std::printf("vector PDF export: %d pages x 500 strokes x 100 points (load %s)\n", pages, loadBefore.c_str());
    // Above 1 is good here: 100 pages in 2 s are 50 pages a second, 2.0 x the aim. In the file
    // size line below, above 1 means larger than the aim.
    std::printf("  time %.2f s, %.1f pages/s: %.1f x the aim of 25 pages/s (%.2f s of processor time over all "
                "threads)\n",
        seconds, pages / seconds, pages / seconds / 25.0, processor);
    std::printf("  file %.1f MB, %.0f KB a page: %.2f x the aim of 150 KB\n", QFileInfo(path).size() / 1048576.0,
        kilobytesPerPage, kilobytesPerPage / 150.0);
    std::printf("  peak memory %.1f MB (document %.1f MB, export adds %.1f MB)\n", after / 1024.0, before / 1024.0,
        (after - before) / 1024.0);
    std::printf("  load after: %s\n", kavro::bench::MachineLoad().c_str());
    // The temporary folder is removed at the end, so the PDF is copied out when this variable
    // names a place. QFile::copy does not replace a file that is already there.
    if (!qEnvironmentVariableIsEmpty("KAVRO_KEEP_PDF"))
        QFile::copy(path, qEnvironmentVariable("KAVRO_KEEP_PDF"));

    // The benchmark set: our file against another writer's of the same strokes.
    const SDocumentKind kinds[] = {
        { "the fixture: 500 strokes x 100 points a page", 10, 500, 100, 4.4, false },
        { "few long strokes: 10 x 5,000 points a page", 10, 10, 5000, 4.4, false },
        { "many short strokes: 5,000 x 5 points a page", 10, 5000, 5, 4.4, false },
        { "highlighters: 300 x 100 points a page", 10, 300, 100, 8.0, true },
        { "a crowded page: 10,000 strokes x 50 points", 1, 10000, 50, 12.0, false },
    };
    std::printf("  the same strokes, our file against %s (KB a page):\n",
#if defined(KAVRO_HAVE_CAIRO)
        "cairo's"
#else
        "no other writer (cairo is not installed)"
#endif
    );
    // Each kind gets its own seed, 100 to 104, so its strokes do not depend on how many numbers
    // the kinds before it drew.
    unsigned seed = 100;
    for (const SDocumentKind& kind : kinds) {
        CWBDoc set(&host);
        set.OnNewDocument();
        FillDocument(set, kind, seed++);
        // The name is the same in each round, so the size must be read before the next kind is
        // exported.
        const QString ours = dir.filePath("set.pdf");
        CDocumentExport setExporter(set);
        if (!setExporter.ExportVectorPdf(
                CString::FromUtf8(ours.toStdString()), CPageRange(1, kind.pages), 0, 0, true, true)) {
            std::fprintf(stderr, "export of %s failed\n", kind.name);
            return 1;
        }
        const double oursKb = static_cast<double>(QFileInfo(ours).size()) / 1024.0 / kind.pages;
#if defined(KAVRO_HAVE_CAIRO)
        double pageWidth = 0, pageHeight = 0;
        // The other writer gets the page size found in our file, so both lay the same board on the
        // same sheet and the sizes can be compared.
        if (!MediaBoxOf(ours, pageWidth, pageHeight)) {
            std::fprintf(stderr, "no page size in our file\n");
            return 1;
        }
        const double theirsKb = static_cast<double>(CairoPdfBytes(set, kind.pages, pageWidth, pageHeight,
                                    host.boardWidth, host.boardHeight, dir.filePath("cairo.pdf").toStdString()))
            / 1024.0 / kind.pages;
        // Below 1 means our file is the smaller: 90 KB against 120 KB prints 0.75 x.
        std::printf(
            "    %s: %.1f against %.1f, %.2f x (aim at most 1 x)\n", kind.name, oursKb, theirsKb, oursKb / theirsKb);
#else
        std::printf("    %s: %.1f\n", kind.name, oursKb);
#endif
    }
    std::printf("  load at the end: %s\n", kavro::bench::MachineLoad().c_str());
    return 0;
}
