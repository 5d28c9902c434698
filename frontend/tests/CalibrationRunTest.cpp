// A calibration run of the mouse slot: the calibration screen of the
// library receives the port's pen samples through the front end's window
// handles, and the string the run stores in the service calibrates the
// service's own conversion the same way.

#include "FrontendTestSupport.h"
#include "calibration/CalibrationLayout.h"
#include "calibration/CalibrationManager.h"
#include "common/PenSampleRing.h"
#include "frontend/MainFrame.h"
#include "frontend/PointerInputRecorder.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/testing/ModalWait.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace frontend_test;

namespace {

// The receiver of the test: pen units from screen pixels, mildly bent.
void PenOf(double x, double y, double& px, double& py)
{
    px = 300 + 2.1 * x + 0.0002 * x * y;
    py = 200 + 2.0 * y - 0.0001 * x * x;
}

using kavro::tests::WhenModal;

} // namespace

TEST(CalibrationRun, PlayedTapsStoreACalibrationTheServiceThenUses)
{
    Application();
    CTestProjectionApp app;
    CScriptedService* service = app.service;
    ASSERT_TRUE(app.CreateFrame(std::make_unique<CPointerInputRecorder>()));
    app.InstallPortWindowHandles();
    service->ConfigureSlot(kAppPelsor, false, 5);
    service->openStatus = { { 5, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    const HWND frontEnd = service->portWindows[5];
    ASSERT_NE(frontEnd, 0u);

    const QSize screen = CProjectionApp::ScreenSize();
    CPenSampleRing ring;
    HWND screenWindow = 0;
    WhenModal([&] {
        // The screen took the port: its samples now go to the handle it was given.
        screenWindow = service->portWindows[5];
        auto post = [&](UINT message, double px, double py) {
            SPenSample sample;
            sample.x = px;
            sample.y = py;
            const auto posted = ring.Write(sample);
            ::PostMessage(screenWindow, message, posted.wParam, CPenSampleRing::MessageLParam(5, posted.ticket));
        };
        for (int i = 0; i < CCalibrationLayout::GetLayoutPointCount(0); ++i) {
            int x = 0, y = 0;
            CCalibrationLayout::GetLayoutPoint(0, i, screen.width(), screen.height(), x, y);
            double px, py;
            PenOf(x, y, px, py);
            post(kMsgPenDown, px, py);
            for (int m = 0; m < 5; ++m)
                post(kMsgPenMove, px + (m % 3), py + (m % 2));
            post(kMsgPenUp, px, py);
        }
    });
    ASSERT_TRUE(app.CalibrateSlot());
    EXPECT_NE(screenWindow, frontEnd);
    EXPECT_EQ(service->portWindows[5], frontEnd) << "the port is given back to the front end";

    ASSERT_EQ(service->calibrationStrings.count(5), 1u);
    CCalibrationManager serviceSide(static_cast<ICalibrationConnection*>(nullptr), 5, false);
    ASSERT_TRUE(serviceSide.ReadCalibrationFromString(service->calibrationStrings[5]));
    double px, py, sx, sy;
    PenOf(screen.width() / 2.0, screen.height() / 2.0, px, py);
    ASSERT_TRUE(serviceSide.Convert(px, py, sx, sy));
    EXPECT_NEAR(sx, 32768, 65536.0 / screen.width() * 2);
    EXPECT_NEAR(sy, 32768, 65536.0 / screen.height() * 2);
}

TEST(CalibrationRun, StitchedSystemWhoseStitchingFailsReportsFailureWithoutACalibration)
{
    Application();
    CTestProjectionApp app;
    CScriptedService* service = app.service;
    ASSERT_TRUE(app.CreateFrame(std::make_unique<CPointerInputRecorder>()));
    service->ConfigureSlot(kAppPelsor, false, 255);
    service->openStatus = { { 255, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    WhenModal([] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    EXPECT_FALSE(app.CalibrateSlot());
    EXPECT_TRUE(service->calibrationStrings.empty());
}
