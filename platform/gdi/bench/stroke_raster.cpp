// The page's rasteriser against cairo and Qt's painter on the same strokes, on one core: 10,000
// strokes of 50 points on a 1920 x 1080 picture, pens of 2 to 12 pixels and every fourth a
// translucent highlighter of 40, with round caps and joins, anti-aliased, drawn over white.
// Prints each one's processor time (the median of several runs), the ratios, how far the
// pictures differ, and the machine's load.
// Usage: bench_stroke_raster [runs]
#include "platform/gdi/StrokeCoverage.h"
#include "platform/gdi/testing/PixelChecksum.h"
#include "platform/system/testing/BusyThreads.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <time.h>
#include <vector>

#if defined(KAVRO_HAVE_CAIRO)
#include <cairo.h>
#endif

namespace {

// The strokes' points are kept within these sizes and each picture is made with them, so the
// centre lines stay on the picture, though wide pens may reach over its edge.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kStrokes = 10000;

// One stroke as each renderer receives it. The width is the full pen width: DrawOwn halves it for
// Build, while Qt and cairo take it whole.
struct SStroke {
    std::vector<QPointF> points;
    double width;
    QRgb colour; // ARGB, not premultiplied
};

// Random walks of 50 points over the page; every fourth a highlighter.
std::vector<SStroke> MakeStrokes()
{
    // The fixed seed gives each run of the program the same strokes with a given standard library.
    // Adding, dropping or reordering a draw below changes every stroke after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), step(-12, 12);
    std::uniform_int_distribution<int> width(2, 12), colour(0, 0xFFFFFF);
    std::vector<SStroke> strokes(kStrokes);
    for (int i = 0; i < kStrokes; ++i) {
        SStroke& s = strokes[static_cast<size_t>(i)];
        const bool highlighter = i % 4 == 3;
        s.width = highlighter ? 40 : width(random);
        // The random colour fills only the low 24 bits, so the alpha can be set with an OR. 0x99
        // is 153 of 255, an opacity of 60 %.
        s.colour = static_cast<QRgb>(colour(random)) | (highlighter ? 0x99000000u : 0xFF000000u);
        double px = x(random), py = y(random);
        s.points.emplace_back(px, py);
        for (int k = 1; k < 50; ++k) {
            // A step past the edge stops on it: 5 with a step of -9 becomes 0. In a corner both
            // coordinates can stop, repeating a point, which Build leaves out.
            px = std::clamp(px + step(random), 0.0, double(kWidth));
            py = std::clamp(py + step(random), 0.0, double(kHeight));
            s.points.emplace_back(px, py);
        }
    }
    return strokes;
}

// Counts only the calling thread's processor time, in milliseconds: 2 s and 500,000,000 ns give
// 2500.
double ThreadMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper middle value,
// index 2 of 4. The list must not be empty; main keeps runs at 1 or more.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Processor time of the drawing, so that the machine's other work does not count.
template <typename Draw> double Time(int runs, Draw draw)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = ThreadMs();
        draw();
        times.push_back(ThreadMs() - start);
    }
    return Median(times);
}

// One coverage object serves all strokes of a run, so its buffers can be reused. Each Build needs
// its own Blend straight after, since blending gives the coverage up.
void DrawOwn(const std::vector<SStroke>& strokes, QImage& image, bool plain)
{
    image.fill(Qt::white);
    CStrokeCoverage coverage;
    coverage.SetPlain(plain);
    for (const SStroke& s : strokes) {
        coverage.Build(s.points.data(), static_cast<int>(s.points.size()), s.width / 2, image.rect());
        coverage.Blend(image, s.colour, nullptr);
    }
}

void DrawQPainter(const std::vector<SStroke>& strokes, QImage& image)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const SStroke& s : strokes) {
        // fromRgba keeps the highlighter's alpha, which constructing a QColor directly from a QRgb
        // would drop.
        QPen pen(QColor::fromRgba(s.colour), s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // The whole stroke goes into one path, so a translucent one is painted once and does not
        // darken where it crosses itself.
        QPainterPath path(s.points[0]);
        for (size_t i = 1; i < s.points.size(); ++i)
            path.lineTo(s.points[i]);
        painter.drawPath(path);
    }
}

#if defined(KAVRO_HAVE_CAIRO)
void DrawCairo(const std::vector<SStroke>& strokes, QImage& image)
{
    image.fill(Qt::white);
    // The surface draws straight into the image's own memory, using Qt's row stride, so the image
    // must outlive it. RGB24 keeps 32 bits per pixel with the top byte unused, matching
    // Format_RGB32.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.bits(), CAIRO_FORMAT_RGB24, image.width(), image.height(), static_cast<int>(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const SStroke& s : strokes) {
        cairo_set_source_rgba(
            cr, qRed(s.colour) / 255.0, qGreen(s.colour) / 255.0, qBlue(s.colour) / 255.0, qAlpha(s.colour) / 255.0);
        cairo_set_line_width(cr, s.width);
        cairo_move_to(cr, s.points[0].x(), s.points[0].y());
        for (size_t i = 1; i < s.points.size(); ++i)
            cairo_line_to(cr, s.points[i].x(), s.points[i].y());
        // Stroking also clears the current path, so the next stroke starts afresh; the cap and
        // join settings remain.
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Any pending drawing must reach the image's memory before Qt reads the pixels.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}
#endif

// Share of pixels whose channels differ by more than the tolerance.
double DifferingShare(const QImage& a, const QImage& b, int tolerance)
{
    // A pixel counts once however many channels differ; at a tolerance of 8, a difference of 9
    // counts and 8 does not. Both images must have the same size, as b is read by a's dimensions.
    long differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(p[x]) - qRed(q[x])) > tolerance || std::abs(qGreen(p[x]) - qGreen(q[x])) > tolerance
                || std::abs(qBlue(p[x]) - qBlue(q[x])) > tolerance)
                ++differing;
    }
    return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

} // namespace

int main(int argc, char** argv)
{
    // A missing, non-numeric, zero or negative argument falls back to 5 runs.
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 5;
    const std::vector<SStroke> strokes = MakeStrokes();
    std::printf("%d strokes x 50 points at %d x %d on one core (load %s)\n", kStrokes, kWidth, kHeight,
        kavro::bench::MachineLoad().c_str());
    QImage own(kWidth, kHeight, QImage::Format_RGB32);
    // Each run starts by filling the image white, so the picture left for the comparisons below is
    // that of the last run alone.
    const double ownMs = Time(runs, [&] { DrawOwn(strokes, own, false); });
    QImage plain(kWidth, kHeight, QImage::Format_RGB32);
    const double plainMs = Time(runs, [&] { DrawOwn(strokes, plain, true); });
    std::printf("own rasteriser without vector instructions %.0f ms: the vector rows take %.0f %% of its time\n",
        plainMs, 100.0 * ownMs / plainMs);
    std::printf("pixel checksums: vector rows %016llx, plain rows %016llx\n",
        static_cast<unsigned long long>(kavro::tests::PixelChecksum(own)),
        static_cast<unsigned long long>(kavro::tests::PixelChecksum(plain)));
    QImage painted(kWidth, kHeight, QImage::Format_RGB32);
    const double qpainterMs = Time(runs, [&] { DrawQPainter(strokes, painted); });
    // The ratio is the painter's time over our own: 800 ms against 200 ms prints 4.00, and above 1
    // the own rasteriser is faster.
    std::printf("own rasteriser %.0f ms, Qt's painter %.0f ms: %.2f x the painter's speed; pixels differing by more "
                "than 8 levels: %.2f %%\n",
        ownMs, qpainterMs, qpainterMs / ownMs, 100.0 * DifferingShare(own, painted, 8));
#if defined(KAVRO_HAVE_CAIRO)
    QImage cairo(kWidth, kHeight, QImage::Format_RGB32);
    const double cairoMs = Time(runs, [&] { DrawCairo(strokes, cairo); });
    std::printf("own rasteriser %.0f ms, cairo %.0f ms: %.2f x cairo's speed (aim 4 x); pixels differing by more "
                "than 8 levels: %.2f %%\n",
        ownMs, cairoMs, cairoMs / ownMs, 100.0 * DifferingShare(own, cairo, 8));
#else
    std::printf("own rasteriser %.0f ms (cairo is not installed: no comparison)\n", ownMs);
#endif
    std::printf("load after: %s\n", kavro::bench::MachineLoad().c_str());
    return 0;
}
