// How long a pen sample of the mouse slot takes from the service
// connection's event thread to the synthesized pointer input: a thread plays
// the connection's part (writes the sample into the ring and posts the pen
// message to the hidden main window, as the pipe client does), and the
// pointer output notes when each input arrives. 200 samples a second for a
// minute by default; prints the median, p99 and maximum, and how many
// samples gave no input.
//
//   bench_PenToPointerLatency [seconds] [--xtest] [--busy N]
//
// --busy N keeps N more threads busy beside it.
// --xtest sends each input through XTest to the display as well (needs
// DISPLAY, e.g. under Xvfb), so the figure includes the X request.

#include "common/PenSampleRing.h"
#include "frontend/MainFrame.h"
#include "frontend/ProjectionApp.h"
#include "frontend/XTestPointerOutput.h"
#include "frontend/bench/BenchFrontEnd.h"
#include "platform/system/testing/BusyThreads.h"
#include "platform/ui/MessagePump.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace bench_frontend;

using Clock = std::chrono::steady_clock;
constexpr int kRate = 200;

struct STimedOutput : IPointerOutput {
    std::unique_ptr<IPointerOutput> xtest;
    std::vector<Clock::time_point>* sent = nullptr;
    std::vector<double> latenciesUs;
    std::size_t unexpected = 0;
    void SendPointerInput(std::uint32_t flags, int x, int y) override
    {
        if (xtest)
            xtest->SendPointerInput(flags, x, y);
        const auto now = Clock::now();
        if (!(flags & CPenMouseEngine::kMove) || (flags & ~(CPenMouseEngine::kMove | CPenMouseEngine::kAbsolute)))
            return; // the press and the lift
        const std::size_t index = static_cast<std::size_t>(y - 1000) * 30000 + static_cast<std::size_t>(x - 1000);
        if (index >= sent->size()) {
            ++unexpected;
            return;
        }
        latenciesUs.push_back(std::chrono::duration<double, std::micro>(now - (*sent)[index]).count());
    }
};

SPenSample SampleOf(std::size_t index)
{
    SPenSample sample;
    sample.toolId = 6; // the stylus tip: a left press
    sample.flags = 1; // converted by the service
    sample.screenX = 1000 + static_cast<double>(index % 30000);
    sample.screenY = 1000 + static_cast<double>(index / 30000);
    return sample;
}

} // namespace

int main(int argc, char** argv)
{
    const int busy = kavro::bench::TakeBusyOption(argc, argv);
    int seconds = 60;
    bool xtest = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--xtest") == 0)
            xtest = true;
        else
            seconds = std::max(1, std::atoi(argv[i]));
    }
    char pattern[] = "/tmp/kavro-pen-bench.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    ::setenv("KAVRO_OBJECT_DIR", (folder / "objects").c_str(), 1);
    ::setenv("KAVRO_REGISTRY_DIR", (folder / "registry").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qtApp(argc, argv);

    const std::size_t count = static_cast<std::size_t>(seconds) * kRate;
    std::vector<Clock::time_point> sent(count);
    auto output = std::make_unique<STimedOutput>();
    STimedOutput* timed = output.get();
    timed->sent = &sent;
    timed->latenciesUs.reserve(count);
    if (xtest) {
        timed->xtest = CXTestPointerOutput::Open();
        if (!timed->xtest) {
            std::fprintf(stderr, "no display takes synthesized input\n");
            return 2;
        }
    }

    CBenchApp app;
    app.AttachConnection(std::make_unique<COnePortService>());
    CMainFrame* frame = app.CreateFrame(std::move(output));
    if (!frame)
        return 2;
    app.IsSlotAutodetectAllowed(kSlotMouse);
    if (app.ConnectSlot(kSlotMouse, false, true) != 0)
        return 2;

    kavro::bench::CBusyThreads load(busy);
    kavro::bench::PrintLoad("at the start", busy);
    CPenSampleRing ring;
    const HWND window = frame->m_hWnd;
    auto post = [&](UINT message, const SPenSample& sample) {
        const auto posted = ring.Write(sample);
        ::PostMessage(window, message, posted.wParam, CPenSampleRing::MessageLParam(kPort, posted.ticket));
    };
    std::atomic<bool> done { false };
    std::thread player([&] {
        SPenSample first = SampleOf(0);
        first.screenX = 999; // the press lands beside the first move
        post(kPenDownEvent, first);
        auto next = Clock::now();
        for (std::size_t i = 0; i < count; ++i) {
            next += std::chrono::microseconds(1000000 / kRate);
            std::this_thread::sleep_until(next);
            sent[i] = Clock::now();
            post(kPenMoveEvent, SampleOf(i));
        }
        post(kPenUpEvent, SampleOf(count - 1));
        done = true;
    });
    QTimer finish;
    QObject::connect(&finish, &QTimer::timeout, [&] {
        if (done && timed->latenciesUs.size() >= count)
            qtApp.quit();
    });
    finish.start(50);
    QTimer::singleShot((seconds + 5) * 1000, &qtApp, &QApplication::quit);
    qtApp.exec();
    player.join();

    kavro::bench::PrintLoad("at the end", busy);
    std::vector<double> latencies = timed->latenciesUs;
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double share) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1, std::size_t(share * latencies.size()))];
    };
    std::printf("samples %zu at %d/s%s: inputs %zu, lost %zu, median %.1f us, p99 %.1f us, max %.1f us\n", count, kRate,
        xtest ? " (through XTest)" : "", latencies.size(), count - std::min(count, latencies.size()), at(0.5), at(0.99),
        latencies.empty() ? 0.0 : latencies.back());
    frame->DestroyWindow();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return latencies.size() == count ? 0 : 1;
}
