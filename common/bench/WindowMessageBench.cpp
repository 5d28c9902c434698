// How fast window messages travel between the suite services and a window:
// a post to a window of this process (the device-service client's pen
// samples), a post through the session endpoint, and a sent WM_COPYDATA with
// its reply. Run in a private object folder.
#include "platform/system/MessageEndpoint.h"
#include "platform/system/SessionHandles.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Raised by the endpoint's handler and read by the benchmarks. It is only a tally that guards no
// other data, so relaxed order is enough.
std::atomic<std::uint64_t> g_delivered { 0 };

// The endpoint and window handle shared by the benchmarks. The object folder variable is set
// before the endpoint starts and the handle is allocated, so both can find the private folder.
struct SSession {
    SSession()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavro-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        ::setenv("KAVRO_OBJECT_DIR", (dir / "objects").c_str(), 1);
        kavro::CMessageEndpoint::Instance().Start([](kavro::SWindowMessage&&, kavro::MessageReply reply) {
            g_delivered.fetch_add(1, std::memory_order_relaxed);
            // A message that expects an answer comes with a reply function; it is answered at
            // once, so the round trip measures transport and not handling.
            if (reply)
                reply(1);
            return true;
        });
        window = kavro::CSessionHandles::Allocate();
    }
    ~SSession()
    {
        // The endpoint stops before its folder is deleted.
        kavro::CMessageEndpoint::Instance().Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    std::uint32_t window = 0;
};

SSession& Session()
{
    // Made by the first benchmark that asks for it and kept until the program exits, so later ones
    // pay no setup.
    static SSession session;
    return session;
}

void WaitDelivered(std::uint64_t target)
{
    while (g_delivered.load(std::memory_order_relaxed) < target)
        std::this_thread::yield();
}

void BM_PostToLocalWindow(benchmark::State& state)
{
    auto window = Session().window;
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::PostWindowMessage(window, 0x8002, 0, 0));
}
BENCHMARK(BM_PostToLocalWindow);

void BM_PostThroughEndpoint(benchmark::State& state)
{
    // Built once outside the loop, so only the posting is timed.
    auto message = kavro::MakeWindowMessage(Session().window, 0xC000, 0x12130001, 3);
    std::uint64_t sent = g_delivered.load();
    for (auto _ : state) {
        kavro::PostRemoteMessage(message);
        ++sent;
    }
    // The timing ends with the loop, so this wait is not measured; it lets the posted messages
    // arrive before the next run starts.
    WaitDelivered(sent);
}
BENCHMARK(BM_PostThroughEndpoint);

void BM_SendCopyData(benchmark::State& state)
{
    std::vector<std::uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5A);
    auto message = kavro::MakeCopyDataMessage(Session().window, 0, 1, bytes.data(), bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::SendRemoteMessage(message));
    // Counts payload bytes in one direction, so the reported rate compares the 64-byte and
    // 65536-byte runs.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SendCopyData)->Arg(64)->Arg(64 * 1024);

} // namespace

BENCHMARK_MAIN();
