// Pen samples from the simulated receiver through a running Zentor to a
// client: per-sample latency (p50, p99) and throughput, at 200 samples a
// second and as fast as the receiver can post. The simulated library stamps
// each sample with its post time in the pen data's opaque words, so the
// latency is what the service and its pipe add. Every sample must arrive,
// in order; a loss or a reordering fails the run.
//
// "--short" runs a small pass (used by the test run to keep this working);
// "--samples N" plays N samples at 200 a second (400 by default; flat out five
// times as many), so that a p99 rests on more than the slowest few; "--busy N"
// keeps N more threads busy beside it.
#include "../ServiceTestClient.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ServiceRequest.h"
#include "platform/system/testing/BusyThreads.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

using namespace kavro;
using namespace kavro::protocol;
using namespace kavro::servicetest;

namespace {

int g_samples = 2000;

std::uint64_t MonotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

void Stream(benchmark::State& state, int waitMs)
{
    // Reads as a program's event thread does, at the priority it asks for: a thread that wakes
    // for each sample and sleeps again.
    kavro::RaiseBurstThreadPriority();
    ::setenv("KAVRO_PENDEVICE_STAMP", "1", 1);
    CServiceSandbox sandbox;
    auto environment = sandbox.Environment();
    environment.emplace_back("KAVRO_PENDEVICE_STAMP", "1");
    CServiceProcess service(sandbox, { "-debug" });
    std::unique_ptr<CServiceTestClient> client;
    if (service.WaitReady())
        client = CServiceTestClient::Connect(false);
    const std::uint32_t mask[] = { kMaskFrontEnd };
    if (!client || client->Transact(BuildPortRequest(kOpenPort, 0, mask))->U32(4) != 0u) {
        state.SkipWithError("the service did not start");
        return;
    }
    const int samples = waitMs ? std::max(50, g_samples / 5) : g_samples;
    std::string script;
    for (int i = 0; i < samples; ++i) {
        script += "move 0 " + std::to_string(i) + " 0\n";
        if (waitMs)
            script += "wait " + std::to_string(waitMs) + "\n";
    }
    std::vector<double> latenciesUs;
    std::unique_ptr<kavro::bench::CWakeupFloor> floor;
    for (auto _ : state) {
        latenciesUs.clear();
        if (waitMs)
            floor = std::make_unique<kavro::bench::CWakeupFloor>(waitMs);
        std::thread feeder([&] { service.Pen(script); });
        auto start = MonotonicNs();
        int expected = 0;
        bool ordered = true;
        while (expected < samples) {
            auto record = client->ReadEvent(5000);
            if (!record)
                break;
            if (record->message != kPenMove)
                continue;
            auto now = MonotonicNs();
            std::uint64_t posted
                = record->penData.reserved4 | (static_cast<std::uint64_t>(record->penData.reserved28) << 32);
            latenciesUs.push_back(static_cast<double>(now - posted) / 1000.0);
            ordered = ordered && record->penData.x == expected;
            ++expected;
        }
        auto elapsed = MonotonicNs() - start;
        feeder.join();
        if (expected != samples || !ordered) {
            state.SkipWithError(expected != samples ? "samples were lost" : "samples were reordered");
            return;
        }
        state.counters["samples_per_s"] = samples / (static_cast<double>(elapsed) / 1e9);
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    auto at = [&](double q) { return latenciesUs[static_cast<size_t>(q * (latenciesUs.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = latenciesUs.back();
    state.counters["samples"] = static_cast<double>(latenciesUs.size());
    // A bare thread of the same priority woken as often beside it: how late the machine itself
    // wakes one, and the p99 against that.
    const double floorP99 = floor ? floor->LateUs(0.99) : 0.0;
    if (floorP99 > 0) {
        state.counters["floor_p99_us"] = floorP99;
        state.counters["p99_x_floor"] = at(0.99) / floorP99;
    }
}

void BM_PenSamplesAt200PerSecond(benchmark::State& state) { Stream(state, 5); }
void BM_PenSamplesAsFastAsPosted(benchmark::State& state) { Stream(state, 0); }

BENCHMARK(BM_PenSamplesAt200PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PenSamplesAsFastAsPosted)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const int busy = kavro::bench::TakeBusyOption(argc, argv);
    kavro::bench::CBusyThreads load(busy);
    kavro::bench::PrintLoad("at the start", busy);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0)
            g_samples = 400;
        else if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            g_samples = std::max(1, std::atoi(argv[++i])) * 5;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kavro::bench::PrintLoad("at the end", busy);
    return 0;
}
