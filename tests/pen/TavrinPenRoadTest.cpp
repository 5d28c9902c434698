// The pen road to the real capture program: Zentor with its simulated
// receiver, Pelsor and Tavrin as running processes. Tavrin opens its device
// session when Pelsor hands it the capture slot, maps the played stroke through
// the capture geometry stored in the device service and draws it on its
// current page; the test has Tavrin save the page and reads the ink back.

#include "../../common/tests/MessageInbox.h"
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
#include "tests/capture/CaptureRoadSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace kavro;
using namespace kavro::servicetest;
using namespace kavro::captureroad;

namespace {

// The service and the front end start in turn before the slot connects: on a loaded machine
// that has taken more than ten seconds.
constexpr int kSlotWaitMs = 60000;

constexpr int kPort = 3;
constexpr const char16_t* kPortSettingsKey = u"Software\\Varnok\\KavroDeviceService\\PortSettings";

// Has Tavrin save its document until the file holds a stroke of at least count points.
std::vector<CPointArray> SaveUntilStroke(const std::filesystem::path& file, int count, int timeoutMs = 20000)
{
    std::vector<CPointArray> strokes;
    WaitFor(
        [&] {
            ::PostMessage(FindAppWindow(kAppTavrin), WM_COMMAND, tavrin_res::ID_FILE_SAVE, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            strokes = SavedStrokes(file);
            return !strokes.empty() && strokes.front().GetSize() >= count;
        },
        timeoutMs);
    return strokes;
}

struct SPoint {
    double x, y;
};

// The receiver reports x 100..900 and y 100..500 in equal steps.
SPoint ReceiverPoint(int i, int count)
{
    const double t = double(i) / (count - 1);
    return { 100 + 800 * t, 100 + 400 * t };
}

} // namespace

class TavrinPenRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "tavrin_pen_road_tests";
            static char* argv[] = { name, nullptr };
            new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        if (m_launchedTavrin > 0)
            ::kill(m_launchedTavrin, SIGTERM);
        for (auto* process : { m_capture.get(), m_frontEnd.get() })
            if (process) {
                process->Terminate();
                process->Wait(5000);
            }
        if (m_service)
            m_service->StopAndWait();
        // This process's window-message endpoint was made in the sandbox's session folder, which
        // goes with the test: left running, it would keep listening there, and the next test's
        // programs could not reach the windows this process makes in its own sandbox.
        CMessageEndpoint::Instance().Stop();
    }

    // Both slots on the receiver's port without searching; autolaunch of Tavrin as given.
    void ConfigureSlots(std::uint32_t autolaunch)
    {
        CRegistryStore machine(RegistryRoot::LocalMachine);
        for (const char16_t* app : { u"App3", u"App4" }) {
            machine.SetDword(kPortSettingsKey, std::u16string(app) + u"_Autodetect", 0);
            machine.SetDword(kPortSettingsKey, std::u16string(app) + u"_PortNumber", kPort);
        }
        machine.SetDword(kPortSettingsKey, u"App3_Autolaunch", autolaunch);
        // The first start's question answered before: nothing waits for a person.
        CRegistryStore(RegistryRoot::CurrentUser)
            .SetDword(u"Software\\Varnok\\Tavrin\\Board Options", u"InitModeDlg", 0xFFFFFFFF);
    }
    std::filesystem::path EmptyDocument()
    {
        const std::filesystem::path file = m_sandbox.Root() / "lesson.qsa";
        CWBDoc empty;
        EXPECT_TRUE(empty.OnNewDocument());
        EXPECT_TRUE(empty.OnSaveDocument(PathText(file)));
        return file;
    }
    void StartServiceAndFrontEnd()
    {
        m_service = std::make_unique<CServiceProcess>(m_sandbox, std::vector<std::string> { "-debug" });
        ASSERT_TRUE(m_service->WaitReady());
        m_frontEnd = CProcess::Start(Program("Pelsor"), {}, Environment());
        ASSERT_TRUE(m_frontEnd);
        ASSERT_TRUE(WaitFor([] { return FindAppWindow(kAppPelsor) != 0; })) << "Pelsor published no window";
    }
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        auto environment = m_sandbox.Environment();
        environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
        // An uncalibrated board's offer to calibrate is declined.
        environment.emplace_back("KAVRO_MESSAGEBOX_ANSWER", "no");
        return environment;
    }

    CServiceSandbox m_sandbox;
    std::unique_ptr<CServiceProcess> m_service;
    std::unique_ptr<CProcess> m_frontEnd;
    std::unique_ptr<CProcess> m_capture;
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
    m_capture = CProcess::Start(Program("Tavrin"), { file.string() }, Environment());
    ASSERT_TRUE(m_capture);
    ASSERT_TRUE(WaitFor([] { return FindAppWindow(kAppTavrin) != 0; })) << "Tavrin published no window";
    // Tavrin asks Pelsor for the device, Pelsor hands it the capture slot and
    // Tavrin's session opens: only then is it ready.
    ASSERT_TRUE(WaitFor([] { return CNamedEvent::Open("Global\\Tavrin-ReadyEvent") != nullptr; }))
        << "Tavrin opened no device session";

    const int count = 21;
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 " + std::to_string(count) + "\n"));
    const std::vector<CPointArray> strokes = SaveUntilStroke(file, count - 1);
    ASSERT_EQ(strokes.size(), 1u);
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

    {
        // The test listens as another suite program for the capture slot's connection.
        CMessageInbox inbox;
        ASSERT_FALSE(CInterAppComm::Instance().Register(kAppHollin));
        CInterAppComm::Instance().SetWindow(CMessageInbox::NewWindow());
        StartServiceAndFrontEnd();
        bool connected = false;
        while (auto m = inbox.Next(kSlotWaitMs))
            if ((connected = m->message == GetInterAppMessage()
                        && m->wParam == MakeInterAppWParam(kCmdDeviceHandOver, 1) && m->lParam == kAppTavrin))
                break;
        CInterAppComm::Instance().Unregister();
        ASSERT_TRUE(connected) << "the front end did not connect its capture slot";
    }
    ASSERT_EQ(FindAppWindow(kAppTavrin), 0u);
    // Steps of whole receiver units, as the receiver reports them.
    const int count = 41;
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 " + std::to_string(count) + "\n"));

    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(pidFile); })) << "Pelsor did not start Tavrin";
    std::ifstream(pidFile) >> m_launchedTavrin;
    ASSERT_TRUE(WaitFor([] { return FindAppWindow(kAppTavrin) != 0; })) << "Tavrin published no window";

    // Every sample queued while Tavrin started is on the page, in order.
    const std::vector<CPointArray> strokes = SaveUntilStroke(file, count - 1);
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
