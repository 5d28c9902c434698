// The player's cost for a page whose ink and highlighter strokes take turns: each run of one mix
// is a conversion of the whole picture, so the cost grows with the runs times the picture. A page
// of 1920 x 1080 with pairs of an ink stroke and a highlighter stroke (60 points each), converted
// in process onto a picture of its size; the baseline is the same page with every stroke in ink
// (one conversion). 512 runs at this size are more than the player masks: that page is drawn at
// once. Prints each count's processor time (the median of several runs), its ratio to
// the baseline, and the machine's load.
// Usage: bench_metafile_runs [runs]
#include "platform/gdi/EnhMetaFileDevice.h"
#include "platform/gdiplus/metafileplayer/MetafileConversion.h"
#include "platform/system/testing/BusyThreads.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <time.h>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double ProcessorMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// pairs strokes of ink, each followed by a highlighter stroke (in ink too when marked is false).
std::vector<uint8_t> Page(int pairs, bool marked)
{
    CEnhMetaFileDevice device(QSize(1920, 1080), QSize(508, 286), QRect(0, 0, 50800, 28600), "Tavrin", "page");
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(100, kWidth - 100), step(-12, 12);
    {
        QPainter p(&device);
        p.fillRect(QRect(0, 0, kWidth, kHeight), Qt::white);
        for (int k = 0; k < 2 * pairs; ++k) {
            const bool highlighter = k % 2 == 1;
            const QColor colour = highlighter && marked ? QColor(255, 255, 0, 0x99) : QColor(20, 30, 160);
            p.setPen(QPen(colour, highlighter ? 20 : 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPolygonF line;
            double x = where(random), y = where(random) * kHeight / kWidth;
            for (int i = 0; i < 60; ++i) {
                line << QPointF(x, y);
                x += step(random);
                y += step(random);
            }
            p.drawPolyline(line);
        }
    }
    return device.Finish();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The processor time of one conversion of the metafile, the median of runs.
double ConvertMs(const std::vector<uint8_t>& emf, int runs)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        const double start = ProcessorMs();
        if (!Gdiplus::ConvertEnhMetafile(emf.data(), emf.size(), target)) {
            std::printf("the conversion failed\n");
            std::exit(1);
        }
        times.push_back(ProcessorMs() - start);
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3;
    std::printf("load before: %s\n", kavro::bench::MachineLoad().c_str());
    for (const int pairs : { 8, 64, 200, 256 }) {
        const std::vector<uint8_t> inked = Page(pairs, false);
        const std::vector<uint8_t> marked = Page(pairs, true);
        // Taken in turns, so that the machine's load falls on both alike.
        const double baseline = ConvertMs(inked, runs);
        const double masked = ConvertMs(marked, runs);
        std::printf("%d runs of one mix, a picture of %.0f kB: %.0f ms of processor time, %.1f x the same page "
                    "in ink alone (%.0f ms; medians of %d)\n",
            2 * pairs, static_cast<double>(marked.size()) / 1024.0, masked, masked / baseline, baseline, runs);
    }
    std::printf("load after: %s\n", kavro::bench::MachineLoad().c_str());
    return 0;
}
