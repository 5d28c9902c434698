// Conversions per second of a fitted calibration: the service converts every
// pen sample of a calibrated port.
#include "calibration/CalibrationLayout.h"
#include "calibration/CalibrationManager.h"
#include "calibration/CalibrationTransform.h"

#include <benchmark/benchmark.h>

namespace {

CCalibrationTransform Fitted(int layout, bool correction)
{
    CCalibrationTransform t(correction);
    const int n = CCalibrationLayout::GetLayoutPointCount(layout);
    for (int i = 0; i < n; ++i) {
        int x, y;
        CCalibrationLayout::GetLayoutPoint(layout, i, 1280, 1024, x, y);
        // A mildly bent receiver: pen units from screen pixels.
        const double px = 300 + 1.6 * x + 0.00005 * x * y;
        const double py = 250 + 1.5 * y - 0.00004 * x * x;
        t.AddPointPair(px, py, (x * 65536 + 32768) / 1280, (y * 65536 + 32768) / 1024);
    }
    t.Fit();
    return t;
}

void ConvertSamples(benchmark::State& state)
{
    CCalibrationTransform t = Fitted(static_cast<int>(state.range(0)), state.range(1) != 0);
    double px = 400, py = 400;
    for (auto _ : state) {
        double sx, sy;
        t.Map(px, py, sx, sy);
        benchmark::DoNotOptimize(sx);
        benchmark::DoNotOptimize(sy);
        px = px < 2200 ? px + 7.25 : 400;
        py = py < 1700 ? py + 3.5 : 400;
    }
    state.SetItemsProcessed(state.iterations());
}

// The service's road: through the port's manager.
void ConvertThroughManager(benchmark::State& state)
{
    CCalibrationManager manager(static_cast<ICalibrationConnection*>(nullptr), 3, false);
    *manager.transform = Fitted(0, false);
    double px = 400, py = 400;
    for (auto _ : state) {
        double sx, sy;
        manager.Convert(px, py, sx, sy);
        benchmark::DoNotOptimize(sx);
        benchmark::DoNotOptimize(sy);
        px = px < 2200 ? px + 7.25 : 400;
        py = py < 1700 ? py + 3.5 : 400;
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(ConvertThroughManager);
// layout (0: nine targets, 2: twelve), correction
BENCHMARK(ConvertSamples)->Args({ 0, 0 })->Args({ 2, 0 })->Args({ 0, 1 });
BENCHMARK_MAIN();
