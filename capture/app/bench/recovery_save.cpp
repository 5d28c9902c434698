// A recovery copy of the 100-page document of 10,000 strokes, 5,000,000 points: how long the
// user-interface thread is held by one step of copying its pages (which is what ink drawn
// meanwhile waits for at most), how many steps it takes, and the worker's part: the file made
// from the copies and its crash-safe write.

#include "capture/app/AutoSaveManager.h"
#include "capture/document/DocumentSnapshot.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// Measures the two halves of a recovery copy on one large document. BM_SnapshotSteps times every
// step of the page copying separately and reports the spread, since the longest step matters more
// than the sum. BM_WorkerWrite does the copying with the clock paused and times only making the
// file and writing it. Both use the document that LargeDocument builds once.
constexpr int kPages = 100;
constexpr int kPointsPerStroke = 500;
// 5,000,000 / 100 / 500 gives 100 strokes a page, so 10,000 in the document.
constexpr int kStrokesPerPage = 5'000'000 / kPages / kPointsPerStroke;

double ThreadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

CWBDoc& LargeDocument()
{
    // Built on the first call and never deleted, so the cost of building is paid once for both
    // benchmarks.
    static CWBDoc* doc = [] {
        auto* d = new CWBDoc;
        d->OnNewDocument();
        for (int p = 0; p < kPages; ++p) {
            // The new document already has its first page, so only 99 are appended.
            if (p > 0)
                d->AppendNewPage();
            CPage* page = d->GetCurrentPage();
            for (int s = 0; s < kStrokesPerPage; ++s) {
                auto* stroke = new CWBMouseStroke(d->NewObjectId(), 3, 0x203040, s, p);
                // Starts at 1 because the constructor has taken the first point (s, p): 499 more
                // make 500.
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
    std::vector<double> stepsCpu;
    size_t bytes = 0;
    for (auto _ : state) {
        CDocumentSnapshot snapshot(doc);
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const double startCpu = ThreadCpuMs();
            const auto result = snapshot.Step(CAutoSaveManager::kSnapshotStep);
            // The step that ends the copying is recorded too, so neither list is empty when the
            // percentiles are read.
            stepsCpu.push_back(ThreadCpuMs() - startCpu);
            steps.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (result != CDocumentSnapshot::EState::kCopying)
                break;
        }
        // The file is made here only for its size, so its cost is kept off the clock.
        state.PauseTiming();
        bytes = snapshot.WriteFile().size();
        state.ResumeTiming();
    }
    std::sort(steps.begin(), steps.end());
    std::sort(stepsCpu.begin(), stepsCpu.end());
    // On a busy machine a step's wall time also counts the time the thread waited for a core.
    state.counters["step_cpu_p99_ms"] = stepsCpu[stepsCpu.size() * 99 / 100];
    state.counters["step_cpu_max_ms"] = stepsCpu.back();
    state.counters["steps_per_copy"] = double(steps.size()) / double(state.iterations());
    state.counters["step_p99_ms"] = steps[steps.size() * 99 / 100];
    state.counters["step_max_ms"] = steps.back();
    state.counters["copy_MB"] = double(bytes) / (1024.0 * 1024.0);
}

void BM_WorkerWrite(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("kavro-recovery-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    double fileMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CDocumentSnapshot snapshot(LargeDocument());
        // An hour's allowance lets the copying run through with practically no interruption; the
        // loop covers a step that still stops early.
        while (snapshot.Step(std::chrono::hours(1)) == CDocumentSnapshot::EState::kCopying) { }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::uint8_t> bytes = snapshot.WriteFile();
        // Taken before the write, so this counter covers only making the file, while the
        // benchmark's own time includes both.
        fileMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (bytes.empty() || !CAutoSaveManager::WriteGenerations(bytes, folder, 0, u"Large"))
            state.SkipWithError("write failed");
    }
    state.counters["file_from_copies_ms"] = fileMs / double(state.iterations());
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_SnapshotSteps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WorkerWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
