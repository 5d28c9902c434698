// Strokes are redrawn piece by piece while the pen moves; a translucent
// piece excludes what is already shown, and that must not grow with the
// length of the stroke.
#include "capture/render/GdiplusSupport.h"
#include "platform/gdi/DC.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A stroke of the page view's redraw benchmark: a random walk of 50 points, steps up to 12
// pixels, drawn whole as the page draws it (argument: pen width; 40 is a translucent highlighter).
void RandomWalkStroke(benchmark::State& state)
{
    GdiplusStartupOnce();
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    dc.AttachImage(&image);
    const int width = static_cast<int>(state.range(0));
    const bool highlighter = width >= 40;
    if (state.range(1))
        dc.IntersectClipRect(150, 190, 350, 230); // a strip of the stroke, as an undo redraws
    std::vector<float> points;
    uint32_t seed = 12345;
    auto step = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 16) % 2401) / 100.0f - 12.0f;
    };
    float x = 200, y = 200;
    for (int i = 0; i < 50; ++i) {
        points.push_back(x);
        points.push_back(y);
        x = std::clamp(x + step(), 40.0f, 360.0f);
        y = std::clamp(y + step(), 40.0f, 360.0f);
    }
    for (auto _ : state)
        DrawSmoothPolylineGdiplus(&dc, 0x2040C0, width, points.data(), 50, true, highlighter, 0.6, nullptr, 0, true);
}

// A long stroke across most of a full-HD page, drawn whole: the ink benchmark's zigzag.
void LongDiagonalStroke(benchmark::State& state)
{
    GdiplusStartupOnce();
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc;
    dc.AttachImage(&image);
    std::vector<float> points;
    for (int i = 200; i < 400; ++i) {
        points.push_back(200.0f + static_cast<float>((i * 7) % 1500));
        points.push_back(200.0f + static_cast<float>((i * 3) % 700));
    }
    for (auto _ : state)
        DrawSmoothPolylineGdiplus(&dc, 0x000000, 6, points.data(), 200, true, false, 0, nullptr, 0, true);
}

BENCHMARK(LongDiagonalStroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(RandomWalkStroke)->ArgsProduct({ { 2, 7, 12, 40 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);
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
