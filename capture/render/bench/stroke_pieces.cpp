// Strokes are redrawn piece by piece while the pen moves; a translucent
// piece excludes what is already shown, and that must not grow with the
// length of the stroke.
#include "capture/render/GdiplusSupport.h"
#include "platform/gdi/DC.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void TranslucentPieceAfterLongStroke(benchmark::State& state)
{
    GdiplusStartupOnce();
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    dc.AttachImage(&image);
    const int prior = static_cast<int>(state.range(0));
    std::vector<float> points;
    for (int i = 0; i < prior + 10; ++i) {
        points.push_back(100 + i * 0.8f);
        points.push_back(500 + 200 * std::sin(i * 0.01f));
    }
    for (auto _ : state) {
        DrawSmoothPolylineGdiplus(
            &dc, 0x00FFFF, 20, points.data() + 2 * (prior - 1), 11, false, true, 0.6, points.data(), prior, true);
    }
}

void OpaqueWholeStroke(benchmark::State& state)
{
    GdiplusStartupOnce();
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    dc.AttachImage(&image);
    std::vector<float> points;
    for (int i = 0; i < state.range(0); ++i) {
        points.push_back(100 + i * 0.8f);
        points.push_back(500 + 200 * std::sin(i * 0.01f));
    }
    for (auto _ : state)
        DrawSmoothPolylineGdiplus(
            &dc, 0x000000, 4, points.data(), static_cast<int>(state.range(0)), true, false, 0, nullptr, 0, true);
}

BENCHMARK(TranslucentPieceAfterLongStroke)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(OpaqueWholeStroke)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
