// The whole pen road with the real capture program: a stroke played by the
// simulated receiver goes through the device service and Pelsor to Tavrin,
// which draws it on its current page; Tavrin saves on command and the saved
// file holds the stroke at the points its capture geometry makes of them.

#include "tests/capture/CaptureRoad.h"
#include "capture/calibration/CalibrationDataAll.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBStroke.h"
#include "capture/resources/Resource.h"
#include "common/InterAppComm.h"
#include "platform/system/Process.h"
#include "platform/ui/MessagePump.h"
#include "tests/capture/CaptureRoadSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace kavro;
using namespace kavro::servicetest;
using namespace kavro::captureroad;

using CaptureRoad = CCaptureRoad;

TEST_F(CaptureRoad, PlayedStrokeIsSavedAsInkOnTheCapturePage)
{
    // Both slots on port 3 without searching, the first start's question answered before;
    // Tavrin is started here, not by Pelsor.
    ConfigureSlots(0);

    // An empty document for Tavrin to open and save back.
    const std::filesystem::path file = m_sandbox.Root() / "lesson.qsa";
    ASSERT_NO_FATAL_FAILURE(MakeEmptyDocument(file));
    ASSERT_TRUE(SavedStrokes(file).empty());

    ASSERT_NO_FATAL_FAILURE(StartService());
    auto environment = ProgramEnvironment();
    // An offer to calibrate is declined.
    environment.emplace_back("KAVRO_MESSAGEBOX_ANSWER", "no");
    // The programs' published windows are files of the objects folder, the saved document one of
    // the sandbox: the waits below look again when one of them changes.
    CFolderWatch watch({ m_sandbox.Root(), m_sandbox.Root() / "objects" });
    m_frontEnd = CProcess::Start(Program("Pelsor"), {}, environment);
    ASSERT_TRUE(m_frontEnd);
    ASSERT_TRUE(watch.WaitUntil([] { return FindAppWindow(kAppPelsor) != 0; }, 15000)) << "Pelsor published no window";
    m_capture = CProcess::Start(Program("Tavrin"), { file.string() }, environment);
    ASSERT_TRUE(m_capture);
    ASSERT_TRUE(watch.WaitUntil([] { return FindAppWindow(kAppTavrin) != 0; }, 15000)) << "Tavrin published no window";
    // Once its device session is open Tavrin takes posted commands: a save posted before could be
    // lost, and the wait below would have no saved file to look again at.
    ASSERT_TRUE(watch.WaitUntil(CaptureIsReady, 15000)) << "Tavrin opened no device session";

    // The receiver reports x 100..900 and y 100..500 in equal steps.
    const int count = 21;
    ASSERT_TRUE(m_service->Pen("port 3\nstroke 1 100 100 900 500 " + std::to_string(count) + "\n"));

    // Save until the file holds the stroke: the samples travel on their own.
    const std::vector<CPointArray> strokes = SaveUntilStroke(watch, file, count - 1, 15000);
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
