// How soon the capture program is up after it is started: the main window made (it can be found
// from another program), then the program answering a message sent to it, which it does once the
// start-up is through, the splash and the main window shown. Each run starts Tavrin afresh in a
// session folder of its own, without a device service (the message saying so is answered), and
// ends it again.

#include "platform/system/MessageEndpoint.h"
#include "platform/system/Process.h"
#include "platform/system/SessionWindowClasses.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void TavrinStartup(benchmark::State& state)
{
    char pattern[] = "/tmp/tvs.XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    // This program looks for the window in the same session folder.
    ::setenv("KAVRO_OBJECT_DIR", (root / "obj").c_str(), 1);
    const std::vector<std::pair<std::string, std::string>> environment {
        { "QT_QPA_PLATFORM", "offscreen" },
        { "KAVRO_REGISTRY_DIR", (root / "reg").string() },
        { "KAVRO_OBJECT_DIR", (root / "obj").string() },
        { "KAVRO_PIPE_DIR", (root / "pipe").string() },
        { "KAVRO_RECOVERY_DIR", (root / "recovery").string() },
        { "KAVRO_SERVICE_PROGRAM", "/nonexistent/Zentor" },
        { "KAVRO_MESSAGEBOX_ANSWER", "ok" },
    };
    // build/bench/ beside build/bin/.
    const std::filesystem::path program = kavro::CurrentExecutablePath().parent_path().parent_path() / "bin" / "Tavrin";
    double windowMs = 0, answerMs = 0, worstMs = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto tavrin = kavro::CProcess::Start(program, {}, environment);
        if (!tavrin) {
            state.SkipWithError("Tavrin does not start");
            break;
        }
        std::uint32_t window = 0;
        while (window == 0 && tavrin->IsRunning() && MsSince(start) < 60000) {
            const auto found = kavro::CSessionWindowClasses::Find(u"TavrinClientClass");
            if (!found.empty())
                window = found.front();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double made = MsSince(start);
        // WM_NULL: answered from the program's message loop.
        const bool answered
            = window != 0 && kavro::SendRemoteMessage(kavro::MakeWindowMessage(window, 0, 0, 0), 60000).has_value();
        const double up = MsSince(start);
        state.SetIterationTime(up / 1000);
        tavrin->Terminate(SIGKILL);
        tavrin->Wait(10000);
        if (!answered) {
            state.SkipWithError("Tavrin's main window never answered");
            break;
        }
        windowMs += made;
        answerMs += up;
        worstMs = std::max(worstMs, up);
    }
    const double runs = double(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["window_made_ms"] = windowMs / runs;
    state.counters["answering_ms"] = answerMs / runs;
    state.counters["answering_worst_ms"] = worstMs;
    std::error_code error;
    std::filesystem::remove_all(root, error);
}

} // namespace

BENCHMARK(TavrinStartup)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
