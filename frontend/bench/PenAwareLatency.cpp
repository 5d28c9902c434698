// How long a pen sample of the mouse slot takes to reach a pen-aware window of
// another program as a pen message: the front end's main window (this
// process) decides the stroke's road as the pen goes down on the window, then
// posts every move to it; a second copy of this program is the pen-aware
// program, registered through the inter-application command 0x1302, and
// notes when each message arrives. 200 samples a second for a minute by
// default; prints the median, p99 and maximum, how many samples never
// arrived, the aim (p99 2 ms) and the machine's load before and after. There
// is no baseline of an earlier road: the pen-as-mouse road's own figure comes
// from bench_PenToPointerLatency. Needs an X display (Xvfb will do): the X
// server tells which program's window lies under the pen.
//
//   bench_PenAwareLatency [seconds]

#include "common/InterAppComm.h"
#include "common/PenSampleRing.h"
#include "frontend/MainFrame.h"
#include "frontend/PenMessageEncoder.h"
#include "frontend/ProjectionApp.h"
#include "frontend/bench/BenchFrontEnd.h"
#include "platform/system/Process.h"
#include "platform/system/ThreadPriority.h"
#include "platform/system/testing/BusyThreads.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/WndClassRegistry.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace bench_frontend;

using Clock = std::chrono::steady_clock;
constexpr int kRate = 200;
constexpr int kColumns = 600;
const QRect kTargetArea(100, 100, 800, 600);

constexpr double kAimP99Us = 2000;

// The desktop gets no synthesized input from the bench.
struct SNoOutput : IPointerOutput {
    void SendPointerInput(std::uint32_t, int, int) override { }
};

// The pixel sample i is played at, inside the pen-aware window.
QPoint PixelOf(std::size_t index)
{
    return kTargetArea.topLeft() + QPoint(20 + int(index % kColumns), 20 + int(index / kColumns) % 500);
}

std::int64_t Nanoseconds(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// The pen-aware program: a window that registers with the front end and notes each message's arrival.
int RunTarget(HWND frontEnd, const char* resultFile, int argc, char** argv)
{
    QApplication app(argc, argv);
    CWndClassRegistry::Instance().Register(u"KavroBenchPenWindow");
    CWnd window;
    if (!window.CreateEx(0, u"KavroBenchPenWindow", u"pen-aware", WS_POPUP,
            CRect(kTargetArea.left(), kTargetArea.top(), kTargetArea.right(), kTargetArea.bottom()), nullptr, 0))
        return 2;
    struct SArrival {
        std::uint32_t wParam, lParam;
        std::int64_t at;
    };
    std::vector<SArrival> arrivals;
    arrivals.reserve(1 << 16);
    window.MapMessage(RegisterWindowMessage(CString(kMousePenMessage)), [&](WPARAM wParam, LPARAM lParam) {
        const auto now = Clock::now();
        if (std::uint32_t(lParam) & CPenMessageEncoder::kMoveBit)
            arrivals.push_back({ std::uint32_t(wParam), std::uint32_t(lParam), Nanoseconds(now) });
        if (std::uint32_t(lParam) & CPenMessageEncoder::kUpBit) {
            std::ofstream out(resultFile);
            for (const SArrival& a : arrivals)
                out << a.wParam << ' ' << a.lParam << ' ' << a.at << '\n';
            app.quit();
        }
        return LRESULT(1);
    });
    window.ShowWindow(SW_SHOW);
    // Registered once the window is on the screen, so the X server knows where it is.
    QTimer::singleShot(300, [&] {
        ::PostMessage(frontEnd, GetInterAppMessage(), 0x13020000, LPARAM(window.m_hWnd));
        ::PostMessage(frontEnd, GetInterAppMessage(), 0x13040001, LPARAM(window.m_hWnd));
    });
    QTimer::singleShot(10 * 60 * 1000, &app, &QApplication::quit);
    app.exec();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--target") == 0)
        return RunTarget(HWND(std::strtoul(argv[2], nullptr, 10)), argv[3], argc, argv);
    int seconds = 60;
    if (argc > 1)
        seconds = std::max(1, std::atoi(argv[1]));
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X display (run it under xvfb-run)\n");
        return 2;
    }
    char pattern[] = "/tmp/kavro-penaware-bench.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    ::setenv("KAVRO_OBJECT_DIR", (folder / "objects").c_str(), 1);
    ::setenv("KAVRO_REGISTRY_DIR", (folder / "registry").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication qtApp(argc, argv);

    CBenchApp app;
    app.AttachConnection(std::make_unique<COnePortService>());
    CMainFrame* frame = app.CreateFrame(std::make_unique<SNoOutput>());
    if (!frame)
        return 2;
    app.IsSlotAutodetectAllowed(kSlotMouse);
    if (app.ConnectSlot(kSlotMouse, false, true) != 0)
        return 2;

    const std::filesystem::path results = folder / "arrivals.txt";
    auto target = kavro::CProcess::Start(std::filesystem::canonical("/proc/self/exe"),
        { "--target", std::to_string(frame->m_hWnd), results.string() }, {});
    if (!target)
        return 2;
    QTimer waitForTarget;
    QObject::connect(&waitForTarget, &QTimer::timeout, [&] {
        if (frame->PenTargets().HasTargets())
            qtApp.quit();
    });
    waitForTarget.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &qtApp, &QApplication::quit);
    giveUp.start(20000);
    qtApp.exec();
    // Both would end the measuring loop below: the first at its first tick, the other 20 s in.
    waitForTarget.stop();
    giveUp.stop();
    if (!frame->PenTargets().HasTargets()) {
        std::fprintf(stderr, "the pen-aware window did not register\n");
        return 2;
    }

    const std::string loadBefore = kavro::bench::MachineLoad();
    const QSize screen = CProjectionApp::ScreenSize();
    const std::size_t count = static_cast<std::size_t>(seconds) * kRate;
    std::vector<Clock::time_point> sent(count);
    auto sample = [&](std::size_t index) {
        SPenSample s;
        s.toolId = 6; // the stylus tip
        s.flags = 1; // converted by the service
        const QPoint pixel = PixelOf(index);
        s.screenX = pixel.x() * 65535.0 / screen.width();
        s.screenY = pixel.y() * 65535.0 / screen.height();
        return s;
    };
    CPenSampleRing ring;
    const HWND window = frame->m_hWnd;
    auto post = [&](UINT message, const SPenSample& s) {
        const auto posted = ring.Write(s);
        ::PostMessage(window, message, posted.wParam, CPenSampleRing::MessageLParam(kPort, posted.ticket));
    };
    std::atomic<bool> done { false };
    std::thread player([&] {
        // It stands for the front end's pen event thread, which runs as a burst thread.
        kavro::RaiseBurstThreadPriority();
        post(kPenDownEvent, sample(0));
        auto next = Clock::now();
        for (std::size_t i = 1; i < count; ++i) {
            next += std::chrono::microseconds(1000000 / kRate);
            std::this_thread::sleep_until(next);
            sent[i] = Clock::now();
            post(kPenMoveEvent, sample(i));
        }
        post(kPenUpEvent, sample(count - 1));
        done = true;
    });
    QTimer finish;
    QObject::connect(&finish, &QTimer::timeout, [&] {
        if (done && std::filesystem::exists(results))
            qtApp.quit();
    });
    finish.start(50);
    QTimer::singleShot((seconds + 10) * 1000, &qtApp, &QApplication::quit);
    qtApp.exec();
    player.join();
    target->Wait(5000);

    // Each arrival back to its sample: the pixel it was played at names it.
    std::vector<double> latenciesUs;
    std::ifstream in(results);
    std::uint32_t wParam = 0, lParam = 0;
    std::int64_t at = 0;
    while (in >> wParam >> lParam >> at) {
        const long x = std::lround((wParam & 0xFFFFFF) / 8.0) - kTargetArea.left() - 20;
        const long y = std::lround((lParam & 0xFFFFFF) / 8.0) - kTargetArea.top() - 20;
        const long index = y * kColumns + x;
        if (x >= 0 && x < kColumns && index > 0 && std::size_t(index) < count)
            latenciesUs.push_back(double(at - Nanoseconds(sent[std::size_t(index)])) / 1000.0);
    }
    std::sort(latenciesUs.begin(), latenciesUs.end());
    auto share = [&](double s) {
        return latenciesUs.empty() ? 0.0
                                   : latenciesUs[std::min(latenciesUs.size() - 1, std::size_t(s * latenciesUs.size()))];
    };
    std::printf("samples %zu at %d/s to a pen-aware window of another program: arrived %zu, lost %zu, median %.1f us, "
                "p99 %.1f us, max %.1f us\n",
        count - 1, kRate, latenciesUs.size(), count - 1 - latenciesUs.size(), share(0.5), share(0.99),
        latenciesUs.empty() ? 0.0 : latenciesUs.back());
    std::printf("aim p99 %.0f us: %s; load before %s, after %s\n", kAimP99Us,
        latenciesUs.size() == count - 1 && share(0.99) <= kAimP99Us ? "met" : "not met", loadBefore.c_str(),
        kavro::bench::MachineLoad().c_str());
    frame->DestroyWindow();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return latenciesUs.size() == count - 1 ? 0 : 1;
}
