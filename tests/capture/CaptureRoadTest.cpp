// The whole pen road with the real capture program: a stroke played by the
// simulated receiver goes through the device service and Pelsor to Tavrin,
// which draws it on its current page; Tavrin saves on command and the saved
// file holds the stroke at the points its capture geometry makes of them.

#include "../service/ServiceTestClient.h"
#include "capture/calibration/CalibrationDataAll.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBStroke.h"
#include "capture/resources/Resource.h"
#include "common/InterAppComm.h"
#include "platform/system/Process.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/MessagePump.h"
#include "tests/capture/CaptureRoadSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace kavro;
using namespace kavro::servicetest;
using namespace kavro::captureroad;

namespace {

constexpr int kPort = 3;

} // namespace

class CaptureRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "capture_road_tests";
            static char* argv[] = { name, nullptr };
            new QApplication(argc, argv);
        }
    }
    void TearDown() override
    {
        for (auto* process : { m_capture.get(), m_frontEnd.get() })
            if (process) {
                process->Terminate();
                process->Wait(5000);
            }
        if (m_service)
            m_service->StopAndWait();
    }

    CServiceSandbox m_sandbox;
    std::unique_ptr<CServiceProcess> m_service;
    std::unique_ptr<CProcess> m_frontEnd;
    std::unique_ptr<CProcess> m_capture;
};

TEST_F(CaptureRoad, PlayedStrokeIsSavedAsInkOnTheCapturePage)
{
    // Both slots on port 3 without searching; Tavrin is started here, not by Pelsor.
    CRegistryStore machine(RegistryRoot::LocalMachine);
    const std::u16string key = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
    for (const char16_t* app : { u"App3", u"App4" }) {
        machine.SetDword(key, std::u16string(app) + u"_Autodetect", 0);
        machine.SetDword(key, std::u16string(app) + u"_PortNumber", kPort);
    }
    machine.SetDword(key, u"App3_Autolaunch", 0);

    // An empty document for Tavrin to open and save back.
    const std::filesystem::path file = m_sandbox.Root() / "lesson.qsa";
    {
        CWBDoc empty;
        ASSERT_TRUE(empty.OnNewDocument());
        ASSERT_TRUE(empty.OnSaveDocument(PathText(file)));
    }
    ASSERT_TRUE(SavedStrokes(file).empty());

    m_service = std::make_unique<CServiceProcess>(m_sandbox, std::vector<std::string> { "-debug" });
    ASSERT_TRUE(m_service->WaitReady());
    auto environment = m_sandbox.Environment();
    environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    // The first start's question was answered before; an offer to calibrate is declined.
    CRegistryStore(RegistryRoot::CurrentUser)
        .SetDword(u"Software\\Varnok\\Tavrin\\Board Options", u"InitModeDlg", 0xFFFFFFFF);
    environment.emplace_back("KAVRO_MESSAGEBOX_ANSWER", "no");
    m_frontEnd = CProcess::Start(Program("Pelsor"), {}, environment);
    ASSERT_TRUE(m_frontEnd);
    ASSERT_TRUE(WaitFor([] { return FindAppWindow(kAppPelsor) != 0; })) << "Pelsor published no window";
    m_capture = CProcess::Start(Program("Tavrin"), { file.string() }, environment);
    ASSERT_TRUE(m_capture);
    ASSERT_TRUE(WaitFor([] { return FindAppWindow(kAppTavrin) != 0; })) << "Tavrin published no window";

    // The receiver reports x 100..900 and y 100..500 in equal steps.
    const int count = 21;
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 " + std::to_string(count) + "\n"));

    // Save until the file holds the stroke: the samples travel on their own.
    std::vector<CPointArray> strokes;
    ASSERT_TRUE(WaitFor([&] {
        ::PostMessage(FindAppWindow(kAppTavrin), WM_COMMAND, tavrin_res::ID_FILE_SAVE, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        strokes = SavedStrokes(file);
        return !strokes.empty() && strokes.front().GetSize() >= count - 1;
    })) << "strokes saved: "
        << strokes.size();
    ASSERT_EQ(strokes.size(), 1u);

    // The stroke ends where the last move left it; each point is what the
    // capture geometry makes of the receiver's point.
    const CPointArray& points = strokes.front();
    ASSERT_EQ(points.GetSize(), count - 1);
    const CCalibrationDataAll geometry;
    for (int i = 0; i < points.GetSize(); ++i) {
        double x = 100 + 800.0 * i / (count - 1), y = 100 + 400.0 * i / (count - 1);
        geometry.TransformPoint(&x, &y);
        EXPECT_NEAR(points[i].x, x, 0.25) << "point " << i;
        EXPECT_NEAR(points[i].y, y, 0.25) << "point " << i;
    }
}
