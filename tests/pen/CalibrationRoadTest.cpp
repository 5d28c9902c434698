// The calibration road: the simulated receiver plays the taps of a whole
// calibration run into a running device service; the front end's calibration
// screen takes them from the service's pipes and leaves its calibration in the
// service. Afterwards each target's pen position must move the desktop pointer
// onto that target, for every target layout and for receivers that calibrate
// themselves as well as for those the computer calibrates.

#include "../service/ServiceTestClient.h"
#include "calibration/CalibrationLayout.h"
#include "calibration/CalibrationManager.h"
#include "frontend/MainFrame.h"
#include "frontend/PointerInputRecorder.h"
#include "frontend/ProjectionApp.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/testing/ModalWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

using namespace kavro;
using namespace kavro::servicetest;

namespace {

constexpr int kPort = 3;
constexpr int kTool = 6; // the stylus that works the desktop

// The board of the test: pen units from screen pixels, mildly bent and not
// symmetric in x and y, so a mirrored or transposed mapping cannot pass.
void PenOf(double x, double y, double& px, double& py)
{
    px = 300 + 2.1 * x + 0.0002 * x * y;
    py = 200 + 1.7 * y - 0.0001 * x * x;
}

std::string PenLine(const char* what, double px, double py)
{
    return std::string(what) + " " + std::to_string(kTool) + " " + std::to_string(std::lround(px)) + " "
        + std::to_string(std::lround(py)) + "\n";
}

// A tap as a person makes it: down, a few samples while the pen rests, up.
std::string Tap(double px, double py)
{
    std::string lines = "port " + std::to_string(kPort) + "\n" + PenLine("down", px, py);
    for (int m = 0; m < 5; ++m)
        lines += PenLine("move", px + (m % 3), py + (m % 2));
    return lines + PenLine("up", px, py);
}

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "calibration-road-tests";
    static char* argv[] = { name, nullptr };
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until the condition holds or the deadline passes.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    return kavro::tests::WaitUntil(condition, timeoutMs);
}

using kavro::tests::WhenModal;

struct SRoadCase {
    const char* receiver;
    const char* features; // bit 0: the receiver calibrates itself
    CCalibrationLayout::LayoutId layout;
};

void PrintTo(const SRoadCase& road, std::ostream* out) { *out << road.receiver << ", layout " << road.layout; }

std::string CaseName(const ::testing::TestParamInfo<SRoadCase>& info)
{
    const int layout = info.param.layout;
    return std::string(info.param.receiver)
        + (layout < 0 ? std::string("DefaultLayout") : "Layout" + std::to_string(layout));
}

class CalibrationRoad : public ::testing::TestWithParam<SRoadCase> {
protected:
    void SetUp() override
    {
        ::setenv("KAVRO_PENDEVICE_FEATURES", GetParam().features, 1);
        m_sandbox = std::make_unique<CServiceSandbox>();
        Application();
        CRegistryStore machine(RegistryRoot::LocalMachine);
        const std::u16string key = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
        for (const char16_t* app : { u"App3", u"App4" }) {
            machine.SetDword(key, std::u16string(app) + u"_Autodetect", 0);
            machine.SetDword(key, std::u16string(app) + u"_PortNumber", kPort);
        }
        m_service = std::make_unique<CServiceProcess>(*m_sandbox, std::vector<std::string> { "-debug" });
        ASSERT_TRUE(m_service->WaitReady());
    }
    void TearDown() override
    {
        m_app.reset();
        if (m_service)
            m_service->StopAndWait();
        m_service.reset();
        m_sandbox.reset();
        ::unsetenv("KAVRO_PENDEVICE_FEATURES");
    }

    std::unique_ptr<CServiceSandbox> m_sandbox;
    std::unique_ptr<CServiceProcess> m_service;
    std::unique_ptr<CProjectionApp> m_app;
};

TEST_P(CalibrationRoad, EachTargetsPenPositionMovesThePointerOntoTheTarget)
{
    const SRoadCase road = GetParam();
    m_app = std::make_unique<CProjectionApp>();
    auto connection = std::make_unique<CKavroServiceConnection>();
    ASSERT_TRUE(connection->Connect());
    m_app->AttachConnection(std::move(connection));
    auto recorder = std::make_unique<CPointerInputRecorder>();
    CPointerInputRecorder* inputs = recorder.get();
    ASSERT_TRUE(m_app->CreateFrame(std::move(recorder)));
    m_app->InstallPortWindowHandles();
    m_app->IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(m_app->ConnectSlot(kSlotMouse, false, true), 0u);
    ASSERT_TRUE(m_app->Calibration());
    const bool embedded = m_app->Calibration()->IsEmbeddedCalibrationUnit();
    EXPECT_EQ(embedded, std::string(road.features) == "0x3");

    // A person taps the targets of the layout in turn; a receiver that
    // calibrates itself shows the nine of the default layout, so the same
    // run of taps serves both kinds.
    const QSize screen = CProjectionApp::ScreenSize();
    std::vector<QPoint> targets;
    for (int i = 0; i < CCalibrationLayout::GetLayoutPointCount(road.layout); ++i) {
        int x = 0, y = 0;
        CCalibrationLayout::GetLayoutPoint(road.layout, i, screen.width(), screen.height(), x, y);
        targets.emplace_back(x, y);
    }
    ASSERT_FALSE(targets.empty());

    WhenModal([&] {
        std::string run;
        for (const QPoint& t : targets) {
            double px, py;
            PenOf(t.x(), t.y(), px, py);
            run += Tap(px, py);
        }
        EXPECT_TRUE(m_service->Pen(run));
    });
    ASSERT_TRUE(m_app->CalibrateSlot(road.layout));
    ASSERT_TRUE(m_app->IsSlot0Calibrated());

    inputs->Clear();
    for (const QPoint& t : targets) {
        double px, py;
        PenOf(t.x(), t.y(), px, py);
        ASSERT_TRUE(
            m_service->Pen("port " + std::to_string(kPort) + "\n" + PenLine("down", px, py) + PenLine("up", px, py)));
    }
    std::vector<CPointerInputRecorder::SInput> presses;
    ASSERT_TRUE(PumpUntil([&] {
        presses.clear();
        for (const auto& input : inputs->Inputs())
            if (input.flags & CPenMouseEngine::kLeftDown)
                presses.push_back(input);
        return presses.size() >= targets.size();
    })) << presses.size()
        << " presses of " << targets.size();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const double x = presses[i].x * double(screen.width()) / 65535.0;
        const double y = presses[i].y * double(screen.height()) / 65535.0;
        EXPECT_NEAR(x, targets[i].x(), 2.0) << "target " << i;
        EXPECT_NEAR(y, targets[i].y(), 2.0) << "target " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Receivers, CalibrationRoad,
    ::testing::Values(SRoadCase { "CalibratesItself", "0x3", CCalibrationLayout::Default },
        SRoadCase { "ComputerCalibrated", "0x2", CCalibrationLayout::Default },
        SRoadCase { "ComputerCalibrated", "0x2", CCalibrationLayout::FourCorners },
        SRoadCase { "ComputerCalibrated", "0x2", CCalibrationLayout::TwelveRows },
        SRoadCase { "ComputerCalibrated", "0x2", CCalibrationLayout::TwelveColumns }),
    CaseName);

} // namespace
