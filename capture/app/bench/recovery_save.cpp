// A recovery copy of the 100-page document of 10,000 strokes, 5,000,000 points: how long the
// user-interface thread is held by one step of the snapshot (which is what ink drawn meanwhile
// waits for at most), how many steps it takes, and the worker's crash-safe write.

#include "capture/app/AutoSaveManager.h"
#include "capture/document/DocumentSnapshot.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPages = 100;
constexpr int kPointsPerStroke = 500;
constexpr int kStrokesPerPage = 5'000'000 / kPages / kPointsPerStroke;

CWBDoc& LargeDocument()
{
    static CWBDoc* doc = [] {
        auto* d = new CWBDoc;
        d->OnNewDocument();
        for (int p = 0; p < kPages; ++p) {
            if (p > 0)
                d->AppendNewPage();
            CPage* page = d->GetCurrentPage();
            for (int s = 0; s < kStrokesPerPage; ++s) {
                auto* stroke = new CWBMouseStroke(d->NewObjectId(), 3, 0x203040, s, p);
                for (int i = 1; i < kPointsPerStroke; ++i)
                    stroke->AddPoint(static_cast<float>(s + i * 0.5), static_cast<float>(p + (i % 97) * 1.25));
                page->GetObjects().Add(stroke);
            }
        }
        return d;
    }();
    return *doc;
}

void BM_SnapshotSteps(benchmark::State& state)
{
    CWBDoc& doc = LargeDocument();
    std::vector<double> steps;
    size_t bytes = 0;
    for (auto _ : state) {
        CDocumentSnapshot snapshot(doc);
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const auto result = snapshot.Step(CAutoSaveManager::kSnapshotStep);
            steps.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (result != CDocumentSnapshot::EState::kWriting)
                break;
        }
        bytes = snapshot.TakeBytes().size();
    }
    std::sort(steps.begin(), steps.end());
    state.counters["steps_per_copy"] = double(steps.size()) / double(state.iterations());
    state.counters["step_p99_ms"] = steps[steps.size() * 99 / 100];
    state.counters["step_max_ms"] = steps.back();
    state.counters["copy_MB"] = double(bytes) / (1024.0 * 1024.0);
}

void BM_WorkerWrite(benchmark::State& state)
{
    CDocumentSnapshot snapshot(LargeDocument());
    while (snapshot.Step(std::chrono::hours(1)) == CDocumentSnapshot::EState::kWriting) { }
    const std::vector<std::uint8_t> bytes = snapshot.TakeBytes();
    const auto folder = std::filesystem::temp_directory_path() / ("kavro-recovery-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (auto _ : state)
        if (!CAutoSaveManager::WriteGenerations(bytes, folder, 0, u"Large"))
            state.SkipWithError("write failed");
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_SnapshotSteps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WorkerWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
