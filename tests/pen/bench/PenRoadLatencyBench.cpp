// A pen sample played by the simulated receiver, through Zentor and Pelsor,
// until its piece of stroke is in the capture program's page: per-sample
// latency (p50, p99) at 200 samples a second, on an empty page and on a page
// of 100,000 strokes.
//
// This program is the capture program: it runs Tavrin's own main frame, a
// document window and a page view (offscreen), publishes the frame as
// application 3, and lets Pelsor hand it the capture slot, so its device
// session opens as Tavrin's does. A feeder thread plays one sample every 5 ms
// on the receiver's control socket; the interface thread runs the message
// loop, waiting for events as the program's own loop does, and after each
// turn looks at the page view's backing image where the next samples will be
// drawn. A sample counts as arrived when the pixel under its point has the
// pen's colour. Every move sample must arrive, in
// order; a lost sample fails the run.
//
// "--short" plays 400 samples a page, the crowded page with 10,000 strokes
// (the test run keeps it working); the default is one minute (12,000
// samples) a page; "--samples N" and "--strokes N" (after "--short") set
// either; "--busy N" keeps N more threads busy beside it; "--trace"
// prints, for every sample slower than 10 ms, what the interface thread
// dispatched while it was on the road, on the monotonic clock (so that a
// scheduler trace of the same run can be laid beside it); "--spin" looks at
// the image without ever waiting, as this benchmark once did: the interface
// thread then never sleeps, and a scheduler that shares the processor fairly
// between sessions holds it back for tens of milliseconds at a time, a wait
// that the program itself, which sleeps between samples, does not have.
#include "../../service/ServiceTestClient.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBStroke.h"
#include "capture/view/WB2View.h"
#include "common/InterAppComm.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/Process.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/ThreadPriority.h"
#include "platform/system/testing/BusyThreads.h"
#include "platform/ui/WndClassRegistry.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace kavro;
using namespace kavro::servicetest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPort = 3;
constexpr int kBoardWidth = 1920;
constexpr int kBoardHeight = 1080;
constexpr std::uint32_t kPenTool = 1;
// Magenta: the filler strokes all have a strong green and never look like it.
constexpr std::uint32_t kPenColour = 0xFF00FF;

int ConnectControl(const std::filesystem::path& path)
{
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    for (int attempt = 0; attempt < 500; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// One script line and its answer ("ok" or "error"); the answers are read so
// that the receiver never waits on a full socket.
bool SendLine(int fd, const std::string& line)
{
    const std::string text = line + "\n";
    if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        return false;
    std::string answer;
    char c = 0;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
        answer += c;
    return answer == "ok";
}

// Sample i of a stroke that runs in rows across the board, one way and back,
// never over its own earlier ink.
CPoint BoardPoint(int i)
{
    constexpr int perRow = 220, step = 8, rowGap = 18;
    const int row = (i / perRow) % 55, column = i % perRow;
    const int x = 40 + step * (row % 2 == 0 ? column : perRow - 1 - column);
    return CPoint(x, 40 + rowGap * row);
}

// Random walks of 50 points over the page; every fourth a highlighter.
void FillPage(CPage* page, int strokes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0, kBoardWidth), y(0, kBoardHeight), step(-12, 12);
    std::uniform_int_distribution<int> width(2, 12), colour(0, 0xFFFFFF);
    for (int i = 0; i < strokes; ++i) {
        const bool highlighter = i % 4 == 3;
        float px = x(random), py = y(random);
        const uint32_t id = (static_cast<uint32_t>(100 + i / 60000) << 16) | static_cast<uint32_t>(1 + i % 60000);
        const uint32_t rgb = static_cast<uint32_t>(colour(random)) | 0x008000;
        auto* stroke = new CWBMouseStroke(id, highlighter ? 40u : static_cast<uint32_t>(width(random)),
            highlighter ? (rgb | CWBStroke::kHighlighterAlpha) : rgb,
            SWBPoint { static_cast<int>(px), static_cast<int>(py), px, py });
        stroke->SetLayerId(page->GetActiveLayerId());
        for (int k = 1; k < 50; ++k) {
            px = std::clamp(px + step(random), 0.0f, float(kBoardWidth));
            py = std::clamp(py + step(random), 0.0f, float(kBoardHeight));
            stroke->AddPoint(px, py);
        }
        page->GetObjects().Add(stroke);
    }
    page->ShowAllObjects();
}

bool IsPenColour(QRgb pixel)
{
    // COLORREF keeps red in the low byte.
    const int r = kPenColour & 0xFF, g = (kPenColour >> 8) & 0xFF, b = (kPenColour >> 16) & 0xFF;
    return std::abs(qRed(pixel) - r) <= 24 && std::abs(qGreen(pixel) - g) <= 24 && std::abs(qBlue(pixel) - b) <= 24;
}

std::int64_t MonotonicNs(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Every event the interface thread dispatches, timed, when tracing.
struct STracedEvent {
    std::int64_t startNs = 0;
    std::int64_t endNs = 0;
    int type = 0;
    const char* receiver = nullptr;
    const char* owner = nullptr; // the receiver's parent: whose timer, say
};

class CTracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_tracing)
            return QApplication::notify(receiver, event);
        // Read before the event runs: it may delete its receiver.
        const char* name = receiver ? receiver->metaObject()->className() : "";
        const QObject* parent = receiver ? receiver->parent() : nullptr;
        const char* owner = parent ? parent->metaObject()->className() : "";
        const int type = event->type();
        const auto start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        if (m_events.size() < m_events.capacity())
            m_events.push_back({ MonotonicNs(start), MonotonicNs(Clock::now()), type, name, owner });
        return handled;
    }
    void StartTracing()
    {
        m_events.clear();
        m_events.reserve(4000000);
        m_tracing = true;
    }
    void StopTracing() { m_tracing = false; }
    const std::vector<STracedEvent>& Events() const { return m_events; }
    bool Tracing() const { return m_tracing; }

private:
    bool m_tracing = false;
    std::vector<STracedEvent> m_events;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1)))];
}

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

template <typename Condition> bool PumpUntil(Condition condition, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct SRunResult {
    bool complete = false;
    int arrived = 0;
    std::vector<double> latenciesMs;
    double seconds = 0;
    // When tracing: when each move was played and seen, and the turns of the loop that took long.
    std::vector<std::int64_t> playedNs, seenNs;
    std::vector<std::pair<std::int64_t, std::int64_t>> slowTurns;
};

// For each sample slower than 10 ms: what the interface thread did meanwhile; first, every kind
// of event that once took more than 4 ms.
void PrintTrace(const SRunResult& run, const std::vector<STracedEvent>& events)
{
    struct SKind {
        int count = 0, slow = 0;
        std::int64_t longestNs = 0, totalNs = 0;
    };
    std::map<std::tuple<int, std::string, std::string>, SKind> kinds;
    for (const STracedEvent& e : events) {
        SKind& kind = kinds[{ e.type, e.receiver, e.owner }];
        const std::int64_t took = e.endNs - e.startNs;
        ++kind.count;
        kind.totalNs += took;
        kind.longestNs = std::max(kind.longestNs, took);
        kind.slow += took > 4'000'000 ? 1 : 0;
    }
    for (const auto& [key, kind] : kinds)
        if (kind.longestNs > 4'000'000)
            std::printf("trace: event %d to %s (of %s): %d, %d of them over 4 ms, longest %.2f ms, %.1f ms in all\n",
                std::get<0>(key), std::get<1>(key).c_str(), std::get<2>(key).c_str(), kind.count, kind.slow,
                double(kind.longestNs) / 1e6, double(kind.totalNs) / 1e6);
    constexpr std::int64_t kSlowNs = 10'000'000;
    if (!run.playedNs.empty())
        std::printf("trace: samples played from %.6f s to %.6f s\n", double(run.playedNs.front()) / 1e9,
            double(run.seenNs.back()) / 1e9);
    int printed = 0;
    for (size_t i = 0; i < run.seenNs.size() && printed < 40; ++i) {
        const std::int64_t played = run.playedNs[i], seen = run.seenNs[i];
        if (seen - played < kSlowNs)
            continue;
        // One report for a run of slow samples: the first of them.
        if (i > 0 && run.seenNs[i - 1] - run.playedNs[i - 1] >= kSlowNs && run.seenNs[i - 1] >= played)
            continue;
        ++printed;
        std::printf("trace: sample %zu played at %.6f s, seen %.2f ms later\n", i + 1, double(played) / 1e9,
            double(seen - played) / 1e6);
        int shown = 0, count = 0;
        std::int64_t busyNs = 0;
        for (const STracedEvent& e : events) {
            if (e.endNs < played || e.startNs > seen)
                continue;
            ++count;
            busyNs += e.endNs - e.startNs;
            if (e.endNs - e.startNs >= 1'000'000 || (e.type == QEvent::SockAct && shown < 30)) {
                ++shown;
                std::printf("trace:   +%.2f ms event %d to %s (of %s) for %.2f ms\n", double(e.startNs - played) / 1e6,
                    e.type, e.receiver, e.owner, double(e.endNs - e.startNs) / 1e6);
            }
        }
        for (const auto& [start, end] : run.slowTurns)
            if (end >= played && start <= seen)
                std::printf("trace:   +%.2f ms a turn of the loop took %.2f ms\n", double(start - played) / 1e6,
                    double(end - start) / 1e6);
        std::printf("trace:   %d events dispatched meanwhile (nested ones counted twice), %.2f ms in them\n", count,
            double(busyNs) / 1e6);
    }
}

// Plays samples down, moves, up on the control socket and times each move
// until the page view shows it.
SRunResult PlayStroke(int control, CWB2View& view, int samples, bool spin)
{
    const auto interval = std::chrono::microseconds(5000);
    std::vector<Clock::time_point> played(static_cast<size_t>(samples));
    std::atomic<int> playedCount { 0 };
    std::thread feeder([&] {
        // It stands for the receiver, which sends on time whatever the machine does.
        kavro::RaiseBurstThreadPriority();
        auto next = Clock::now();
        for (int i = 0; i < samples; ++i) {
            std::this_thread::sleep_until(next);
            played[static_cast<size_t>(i)] = Clock::now();
            playedCount.store(i + 1, std::memory_order_release);
            const char* verb = i == 0 ? "down" : i == samples - 1 ? "up" : "move";
            const CPoint p = BoardPoint(i);
            SendLine(control,
                std::string(verb) + " " + std::to_string(kPenTool) + " " + std::to_string(p.x) + " "
                    + std::to_string(p.y));
            next += interval;
        }
    });

    SRunResult result;
    const auto start = Clock::now();
    // The first move is the first sample drawn as a piece of stroke; the lift adds nothing new.
    int next = 1;
    const int last = samples - 2;
    auto lastProgress = Clock::now();
    const bool tracing = static_cast<CTracingApplication*>(qApp)->Tracing();
    // A waiting loop still looks up now and then, so that a stalled road ends the run.
    QTimer lookUp;
    lookUp.start(100);
    while (next <= last) {
        const auto turn = Clock::now();
        if (spin)
            Pump();
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (tracing && spin && Clock::now() - turn > std::chrono::milliseconds(2))
            result.slowTurns.emplace_back(MonotonicNs(turn), MonotonicNs(Clock::now()));
        const QImage& image = view.BackingImage();
        const double ratio = image.devicePixelRatio();
        // Samples are drawn in order: the next one, and any that followed it in the same turn.
        while (next <= last && next < playedCount.load(std::memory_order_acquire)) {
            const POINT client = view.MapPageToClient(BoardPoint(next));
            const QPoint pixel(int(client.x * ratio), int(client.y * ratio));
            if (!image.rect().contains(pixel) || !IsPenColour(image.pixel(pixel)))
                break;
            const auto now = Clock::now();
            result.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(now - played[static_cast<size_t>(next)]).count());
            if (tracing) {
                result.playedNs.push_back(MonotonicNs(played[static_cast<size_t>(next)]));
                result.seenNs.push_back(MonotonicNs(now));
            }
            ++next;
            lastProgress = now;
        }
        if (Clock::now() - lastProgress > std::chrono::seconds(5))
            break;
    }
    feeder.join();
    // The lift ends the stroke; let it arrive before the page changes.
    PumpUntil([] { return false; }, 200);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.arrived = next - 1;
    result.complete = next > last;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const int busy = kavro::bench::TakeBusyOption(argc, argv);
    int samples = 12000;
    int crowded = 100000;
    bool trace = false;
    bool spin = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) {
            samples = 400;
            crowded = 10000;
        }
        trace = trace || std::strcmp(argv[i], "--trace") == 0;
        spin = spin || std::strcmp(argv[i], "--spin") == 0;
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            samples = std::max(10, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--strokes") == 0 && i + 1 < argc)
            crowded = std::max(1, std::atoi(argv[++i]));
    }

    CServiceSandbox sandbox;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    {
        CRegistryStore machine(RegistryRoot::LocalMachine);
        const std::u16string key = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
        for (const char16_t* app : { u"App3", u"App4" }) {
            machine.SetDword(key, std::u16string(app) + u"_Autodetect", 0);
            machine.SetDword(key, std::u16string(app) + u"_PortNumber", kPort);
        }
        machine.SetDword(key, u"App3_Autolaunch", 0);
        // A whiteboard of 1920 x 1080 receiver units, the receiver at its top-left corner.
        machine.SetString(key, u"CaptureCalibrationInfo", u"502 1 1920.0 1080.0 0.00 3 1820.00 0.00 0.00 980.00");
    }
    CTracingApplication application(argc, argv);

    CServiceProcess service(sandbox, { "-debug" });
    if (!service.WaitReady()) {
        std::fprintf(stderr, "the service did not start\n");
        return 1;
    }

    // Tavrin's main frame with one document window, published as the capture program.
    CWndClassRegistry::Instance().Register(kMainFrameClassName);
    CWB2MainFrame frame;
    if (!frame.LoadFrame(128)) {
        std::fprintf(stderr, "the main frame could not be created\n");
        return 1;
    }
    // The offscreen screen is smaller than the window a first start makes, which therefore
    // opens maximised; the board's samples are looked for in a view the board's size.
    frame.GetWidget()->setWindowState(Qt::WindowNoState);
    frame.GetWidget()->resize(kBoardWidth + 40, kBoardHeight + 160);
    CWBDoc doc(&frame);
    doc.OnNewDocument();
    CWB2ChildFrame child(doc, {});
    if (!child.Create(&frame, doc.GetTitle())) {
        std::fprintf(stderr, "the document window could not be created\n");
        return 1;
    }
    child.MDIMaximize();
    child.MDIActivate();
    frame.ShowWindow(SW_SHOW);
    auto* view = dynamic_cast<CWB2View*>(frame.GetActivePageView());
    if (!view) {
        std::fprintf(stderr, "no page view\n");
        return 1;
    }
    view->ToolSettings().markerColours[kPenTool] = kPenColour;
    if (CInterAppComm::Instance().Register(kAppTavrin)) {
        std::fprintf(stderr, "cannot publish as the capture program\n");
        return 1;
    }
    CInterAppComm::Instance().SetWindow(frame.m_hWnd);
    Pump();

    auto environment = sandbox.Environment();
    environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    auto frontEnd = CProcess::Start(std::filesystem::path(KAVRO_BIN_DIR) / "Pelsor", {}, environment);
    // Pelsor hands the frame the capture slot; its device session opens and it is ready.
    const bool ready
        = frontEnd && PumpUntil([] { return CNamedEvent::Open("Global\\Tavrin-ReadyEvent") != nullptr; }, 15000);
    int control = ready ? ConnectControl(sandbox.PenControlSocket()) : -1;
    int status = 0;
    if (control < 0 || !SendLine(control, "port 3")) {
        std::fprintf(stderr, "the capture program's device session did not open\n");
        status = 1;
    }

    kavro::bench::CBusyThreads load(busy);
    kavro::bench::PrintLoad("at the start", busy);
    for (int strokesOnPage : { 0, crowded }) {
        if (status != 0)
            break;
        CPage* page = doc.GetCurrentPage();
        if (strokesOnPage > 0) {
            doc.AppendNewPage();
            page = doc.GetCurrentPage();
            FillPage(page, strokesOnPage);
            view->InvalidateAll();
            view->UpdateWindow();
            Pump();
        }
        const int before = page->GetObjectCount();
        if (trace)
            application.StartTracing();
        kavro::bench::CWakeupFloor floor;
        const SRunResult run = PlayStroke(control, *view, samples, spin);
        const double floorP99 = floor.LateUs(0.99) / 1000.0;
        application.StopTracing();
        const int moves = samples - 2;
        if (!run.complete || page->GetObjectCount() != before + 1) {
            std::fprintf(stderr, "%d strokes on the page: %d of %d samples reached the page\n", strokesOnPage,
                run.arrived, moves);
            status = 1;
            break;
        }
        std::printf("pen road, receiver to ink in the page view, %d strokes on the page, %d samples at 200/s over "
                    "%.1f s: p50 %.2f ms, p99 %.2f ms, max %.2f ms, none lost; a bare thread of the road's priority "
                    "woken every 5 ms beside it late p99 %.2f ms, the road's p99 %.1f x that\n",
            strokesOnPage, samples, run.seconds, Percentile(run.latenciesMs, 0.50), Percentile(run.latenciesMs, 0.99),
            Percentile(run.latenciesMs, 1.0), floorP99,
            floorP99 > 0 ? Percentile(run.latenciesMs, 0.99) / floorP99 : 0.0);
        if (trace)
            PrintTrace(run, application.Events());
        std::fflush(stdout);
    }

    kavro::bench::PrintLoad("at the end", busy);
    if (control >= 0)
        ::close(control);
    if (frontEnd) {
        frontEnd->Terminate();
        frontEnd->Wait(5000);
    }
    service.StopAndWait();
    CInterAppComm::Instance().Unregister();
    child.DestroyWindow();
    frame.DestroyWindow();
    return status;
}
