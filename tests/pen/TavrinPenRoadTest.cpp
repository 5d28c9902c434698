// The pen road to the real capture program: Zentor with its simulated
// receiver, Pelsor and Tavrin as running processes. Tavrin opens its device
// session when Pelsor hands it the capture slot, maps the played stroke through
// the capture geometry stored in the device service and draws it on its
// current page; the test has Tavrin save the page and reads the ink back.
// Waits look again when a watched folder changes: the programs' named objects
// (Tavrin's ready event among them) and the saved document are files there.
// Pelsor is up once it tells the suite's programs that it connected its slots,
// which it does after it published its window: the test listens as one of them.

#include "../../common/tests/MessageInbox.h"
#include "../service/FolderWatch.h"
#include "../service/ServiceTestClient.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBStroke.h"
#include "capture/resources/Resource.h"
#include "common/InterAppComm.h"
#include "platform/system/MessageEndpoint.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/Process.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/MessagePump.h"
#include "tests/capture/CaptureRoad.h"
#include "tests/capture/CaptureRoadSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace kavro;
using namespace kavro::servicetest;
using namespace kavro::captureroad;

namespace {

// The service and the front end start in turn before the slot connects: on a loaded machine
// that has taken more than ten seconds.
constexpr int kSlotWaitMs = 60000;

// The object type and pen kind of each stroke of the first page of a saved document.
std::vector<std::pair<std::int32_t, std::uint16_t>> SavedStrokeKinds(const std::filesystem::path& file)
{
    CWBDoc doc;
    std::vector<std::pair<std::int32_t, std::uint16_t>> kinds;
    if (!doc.OnOpenDocument(PathText(file)) || doc.GetPageCount() < 1)
        return kinds;
    const CPage* page = doc.GetPageByNumber(1);
    for (int i = 0; page && i < page->GetObjectCount(); ++i)
        if (const auto* stroke = dynamic_cast<const CWBStroke*>(page->GetObjects().GetAt(i)))
            kinds.emplace_back(stroke->GetType(), stroke->GetPenKind());
    return kinds;
}

// The running processes whose parent is parent and whose program is name.
std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& name)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && comm == name.substr(0, 15) && state != 'Z')
            children.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return children;
}

// A process that is no child of this one, watched through a process descriptor taken while it
// runs, so that its number cannot meanwhile come to name another process.
class CProcessEnd {
public:
    explicit CProcessEnd(pid_t pid)
        : m_fd(pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1)
        , m_error(m_fd < 0 ? (pid > 0 ? errno : ESRCH) : 0)
    {
    }
    ~CProcessEnd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CProcessEnd(const CProcessEnd&) = delete;
    CProcessEnd& operator=(const CProcessEnd&) = delete;

    // True once the process has ended (a zombie included): the kernel wakes the descriptor then.
    bool WaitForEnd(int timeoutMs = 15000) const
    {
        if (m_fd < 0)
            return m_error == ESRCH; // gone before it could be watched
        pollfd ended { m_fd, POLLIN, 0 };
        int r;
        while ((r = ::poll(&ended, 1, timeoutMs)) < 0 && errno == EINTR) { }
        return r == 1;
    }
    // The process is gone altogether: it ended and its parent reaped it (a zombie still takes
    // signals; a reaped process is no more).
    bool IsReaped() const
    {
        if (m_fd < 0)
            return m_error == ESRCH;
        return ::syscall(SYS_pidfd_send_signal, m_fd, 0, nullptr, 0) < 0 && errno == ESRCH;
    }
    // Why the process could not be watched, when it could not.
    std::string Trouble() const
    {
        return m_fd >= 0 || m_error == ESRCH ? std::string()
                                             : " (no process descriptor: " + std::string(std::strerror(m_error)) + ")";
    }

private:
    int m_fd;
    int m_error;
};

struct SPoint {
    double x, y;
};

// The receiver reports x 100..900 and y 100..500 in equal steps.
SPoint ReceiverPoint(int i, int count)
{
    const double t = double(i) / (count - 1);
    return { 100 + 800 * t, 100 + 400 * t };
}

// The test listening as another suite program for the word a front end gives them on connecting
// its capture slot, which it does after it published its window.
class CSlotWords {
public:
    CSlotWords()
        : m_listening(!CInterAppComm::Instance().Register(kAppHollin))
    {
        CInterAppComm::Instance().SetWindow(CMessageInbox::NewWindow());
    }
    ~CSlotWords() { CInterAppComm::Instance().Unregister(); }
    CSlotWords(const CSlotWords&) = delete;
    CSlotWords& operator=(const CSlotWords&) = delete;

    // True once a word came (connected: 1, or not: 3) for which ready(word) holds; false at the
    // deadline.
    bool WaitUntil(const std::function<bool(std::uint32_t word)>& ready, int timeoutMs = kSlotWaitMs)
    {
        if (!m_listening)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            const auto m = left.count() > 0 ? m_inbox.Next(int(left.count())) : std::nullopt;
            if (!m)
                return false;
            const auto word = static_cast<std::uint32_t>(m->wParam);
            if (m->message == GetInterAppMessage() && m->lParam == kAppTavrin
                && (word == MakeInterAppWParam(kCmdDeviceHandOver, 1)
                    || word == MakeInterAppWParam(kCmdDeviceHandOver, 3))
                && ready(word))
                return true;
        }
    }

private:
    CMessageInbox m_inbox;
    bool m_listening;
};

} // namespace

class TavrinPenRoad : public CCaptureRoad {
protected:
    void TearDown() override
    {
        // The Tavrin that Pelsor started is no child of this process: its end is seen through a
        // process descriptor, taken before the signal so that the number cannot be reused.
        const CProcessEnd launchedEnd(m_launchedTavrin);
        if (m_launchedTavrin > 0)
            ::kill(m_launchedTavrin, SIGTERM);
        StopPrograms(SIGTERM);
        // Left running it would hold the test's output open, and the run would wait for it.
        if (m_launchedTavrin > 0 && !launchedEnd.WaitForEnd(30000)) {
            ADD_FAILURE() << "the Tavrin Pelsor started did not close on SIGTERM" << launchedEnd.Trouble();
            ::kill(m_launchedTavrin, SIGKILL);
        }
        // This process's window-message endpoint was made in the sandbox's session folder, which
        // goes with the test: left running, it would keep listening there, and the next test's
        // programs could not reach the windows this process makes in its own sandbox.
        CMessageEndpoint::Instance().Stop();
    }

    std::filesystem::path EmptyDocument()
    {
        const std::filesystem::path file = m_sandbox.Root() / "lesson.qsa";
        MakeEmptyDocument(file);
        return file;
    }
    // Pelsor is up once it has said whether its capture slot connected: word, when asked for.
    void StartServiceAndFrontEnd(std::uint32_t* word = nullptr)
    {
        ASSERT_NO_FATAL_FAILURE(StartService());
        CSlotWords words;
        m_frontEnd = CProcess::Start(Program("Pelsor"), {}, Environment());
        ASSERT_TRUE(m_frontEnd);
        ASSERT_TRUE(words.WaitUntil([&](std::uint32_t said) {
            if (word)
                *word = said;
            return true;
        })) << "Pelsor did not come up";
        ASSERT_NE(FindAppWindow(kAppPelsor), 0u) << "Pelsor published no window";
    }
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        auto environment = ProgramEnvironment();
        // An uncalibrated board's offer to calibrate is declined.
        environment.emplace_back("KAVRO_MESSAGEBOX_ANSWER", "no");
        return environment;
    }

    pid_t m_launchedTavrin = 0;
};

TEST_F(TavrinPenRoad, StrokeIsDrawnThroughTheCalibrationStoredInTheDeviceService)
{
    ConfigureSlots(0);
    // The receiver at the board's top-right corner, turned by 8 degrees, on a 3000 x 2000 board.
    CRegistryStore(RegistryRoot::LocalMachine)
        .SetString(
            kPortSettingsKey, u"CaptureCalibrationInfo", u"502 2 3000.0 2000.0 8.00 3 2900.00 120.00 150.00 1900.00");
    const std::filesystem::path file = EmptyDocument();
    StartServiceAndFrontEnd();
    CFolderWatch watch({ m_sandbox.Root(), m_sandbox.Root() / "objects" });
    m_capture = CProcess::Start(Program("Tavrin"), { file.string() }, Environment());
    ASSERT_TRUE(m_capture);
    // Tavrin asks Pelsor for the device, Pelsor hands it the capture slot and Tavrin's session
    // opens: only then is it ready, its window up, its document open and its commands taken.
    ASSERT_TRUE(watch.WaitUntil(CaptureIsReady, kSlotWaitMs)) << "Tavrin opened no device session";
    ASSERT_NE(FindAppWindow(kAppTavrin), 0u) << "Tavrin published no window";

    const int count = 21;
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 " + std::to_string(count) + "\n"));
    const std::vector<CPointArray> strokes = SaveUntilStroke(watch, file, count - 1);
    ASSERT_EQ(strokes.size(), 1u);
    // The receiver's stroke reached the page as the pen's samples, with its kind: a board stroke
    // of that pen, not mouse input.
    const auto kinds = SavedStrokeKinds(file);
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].first, CWBObject::kTypeBoardStroke);
    EXPECT_NE(kinds[0].second, CWBStroke::kPenNone);
    const CPointArray& points = strokes.front();
    // The stroke ends where the last move left it.
    ASSERT_EQ(points.GetSize(), count - 1);
    const double angle = 8.0 * std::numbers::pi / 180.0;
    // The page keeps whole units: half a unit of rounding on top of the wire's eighths.
    const double tolerance = 0.5 + 0.25;
    for (int i = 0; i < points.GetSize(); ++i) {
        // Turned back by the angle, then seen from the top-right corner.
        const SPoint r = ReceiverPoint(i, count);
        const double rx = r.x * std::cos(angle) - r.y * std::sin(angle);
        const double ry = r.x * std::sin(angle) + r.y * std::cos(angle);
        EXPECT_NEAR(points[i].x, 3000.0 - ry, tolerance) << "point " << i;
        EXPECT_NEAR(points[i].y, rx, tolerance) << "point " << i;
    }
}

TEST_F(TavrinPenRoad, FrontEndStartsTavrinAndTheQueuedStrokeLandsOnItsPage)
{
    ConfigureSlots(1);
    const std::filesystem::path file = EmptyDocument();
    // Pelsor starts "Tavrin" from its install folder with no arguments; there
    // a script notes its process id and becomes the real Tavrin with the document.
    const std::filesystem::path folder = m_sandbox.Root() / "install";
    const std::filesystem::path pidFile = m_sandbox.Root() / "tavrin.pid";
    std::filesystem::create_directories(folder);
    {
        std::ofstream script(folder / "Tavrin");
        script << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\nKAVRO_MESSAGEBOX_ANSWER=no exec '"
               << Program("Tavrin").string() << "' '" << file.string() << "'\n";
    }
    std::filesystem::permissions(folder / "Tavrin", std::filesystem::perms::owner_all);
    CRegistryStore(RegistryRoot::LocalMachine)
        .SetString(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrin_is1", u"InstallLocation",
            folder.u16string());

    std::uint32_t word = 0;
    StartServiceAndFrontEnd(&word);
    ASSERT_EQ(word, MakeInterAppWParam(kCmdDeviceHandOver, 1)) << "the front end did not connect its capture slot";
    ASSERT_EQ(FindAppWindow(kAppTavrin), 0u);
    // Steps of whole receiver units, as the receiver reports them.
    const int count = 41;
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 " + std::to_string(count) + "\n"));

    CFolderWatch watch({ m_sandbox.Root(), m_sandbox.Root() / "objects" });
    // The script's file exists before its number is in it: a number read too early was none, and
    // the Tavrin it names was then never ended.
    ASSERT_TRUE(watch.WaitUntil(
        [&] {
            std::ifstream(pidFile) >> m_launchedTavrin;
            return m_launchedTavrin > 0;
        },
        15000))
        << "Pelsor did not start Tavrin";
    // Publishing its window changes no file; opening its device session does (the ready event),
    // and by then its document is open and it takes commands.
    ASSERT_TRUE(watch.WaitUntil(CaptureIsReady, kSlotWaitMs)) << "Tavrin opened no device session";
    ASSERT_NE(FindAppWindow(kAppTavrin), 0u) << "Tavrin published no window";

    // Every sample queued while Tavrin started is on the page, in order.
    const std::vector<CPointArray> strokes = SaveUntilStroke(watch, file, count - 1);
    ASSERT_EQ(strokes.size(), 1u);
    const CPointArray& points = strokes.front();
    ASSERT_EQ(points.GetSize(), count - 1);
    for (int i = 0; i < points.GetSize(); ++i) {
        // Nothing stored: the geometry leaves the receiver's points as they are.
        const SPoint r = ReceiverPoint(i, count);
        EXPECT_NEAR(points[i].x, r.x, 0.125) << "point " << i;
        EXPECT_NEAR(points[i].y, r.y, 0.125) << "point " << i;
    }
}

// Tavrin started without a service starts one for itself. When that service crashes it is
// reaped and started again (after a pause), the front end the crashed service had started
// ends with it, and once Tavrin closes no program of its own is left running.
TEST_F(TavrinPenRoad, TavrinKeepsTheServiceItStartedAndLeavesNoProgramBehind)
{
    ConfigureSlots(0);
    CFolderWatch watch({ m_sandbox.Root() / "objects" });
    const std::filesystem::path document = EmptyDocument();
    pid_t tavrin = 0, service = 0, frontEnd = 0;
    const auto startedInTurn = [&] {
        const auto services = ChildrenOf(tavrin, "Zentor");
        if (services.empty())
            return false;
        service = services.front();
        const auto frontEnds = ChildrenOf(service, "Pelsor");
        frontEnd = frontEnds.empty() ? 0 : frontEnds.front();
        return frontEnd != 0 && FindAppWindow(kAppPelsor) != 0;
    };
    // A front end's word comes once it is up, while the service that started it runs.
    CSlotWords words;
    m_capture = CProcess::Start(Program("Tavrin"), { document.string() }, Environment());
    ASSERT_TRUE(m_capture);
    tavrin = m_capture->Id();
    ASSERT_TRUE(words.WaitUntil([&](std::uint32_t) { return startedInTurn(); }))
        << "Tavrin started no service, or the service no front end";
    // Tavrin is up once its device session is open.
    ASSERT_TRUE(watch.WaitUntil(CaptureIsReady, kSlotWaitMs));

    const pid_t crashed = service, orphan = frontEnd;
    const CProcessEnd crashedEnd(crashed), orphanEnd(orphan);
    ASSERT_EQ(::kill(crashed, SIGKILL), 0);
    EXPECT_TRUE(orphanEnd.WaitForEnd()) << "its front end outlived it" << orphanEnd.Trouble();
    ASSERT_TRUE(words.WaitUntil([&](std::uint32_t) {
        return startedInTurn() && service != crashed && frontEnd != orphan;
    })) << "the service was not started again with a front end of its own";
    // Tavrin reaps a service that ended before it starts the next one.
    EXPECT_TRUE(crashedEnd.IsReaped()) << "the crashed service was not reaped" << crashedEnd.Trouble();

    const CProcessEnd serviceEnd(service), frontEndEnd(frontEnd);
    ::kill(tavrin, SIGTERM);
    EXPECT_TRUE(m_capture->Wait(30000).has_value()) << "Tavrin did not close";
    EXPECT_TRUE(serviceEnd.WaitForEnd()) << "Tavrin's service outlived it" << serviceEnd.Trouble();
    EXPECT_TRUE(frontEndEnd.WaitForEnd()) << "the front end outlived its service" << frontEndEnd.Trouble();
}

// A front end left from an earlier run (started by hand, its service gone since) keeps its
// window published. Tavrin must still start a service; the front end finds it, and Tavrin's
// device session opens.
TEST_F(TavrinPenRoad, AFrontEndLeftWithoutItsServiceDoesNotKeepTavrinFromThePen)
{
    ConfigureSlots(0);
    StartServiceAndFrontEnd();
    ASSERT_TRUE(m_service->StopAndWait().has_value());
    m_service.reset();
    ASSERT_NE(FindAppWindow(kAppPelsor), 0u) << "the front end waits for a service to come back";

    CFolderWatch watch({ m_sandbox.Root() / "objects", m_sandbox.Root() / "pipes" });
    m_capture = CProcess::Start(Program("Tavrin"), { EmptyDocument().string() }, Environment());
    ASSERT_TRUE(m_capture);
    // A service that starts makes its pipes and named objects.
    EXPECT_TRUE(watch.WaitUntil([&] { return !ChildrenOf(m_capture->Id(), "Zentor").empty(); }, kSlotWaitMs))
        << "Tavrin started no service beside the left-over front end";
    EXPECT_TRUE(watch.WaitUntil(CaptureIsReady, kSlotWaitMs)) << "Tavrin opened no device session";
    EXPECT_TRUE(m_frontEnd->IsRunning()) << "the left-over front end serves the new service";
}
