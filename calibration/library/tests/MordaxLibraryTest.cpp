// The shared library as its users see it: the exported manager runs a
// calibration through the screens the library installed when it loaded.
#include "calibration/CalibrationManager.h"
#include "calibration/screens/tests/ScreenTestSupport.h"
#include "calibration/tests/FakeConnection.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

constexpr const char* kOneScreen = R"({
  "synchronousWindowSystemEvents": true,
  "windowFrameMargins": false,
  "screens": [
    {"name": "only", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]
})";

// The receiver of the test: pen units from screen pixels, mildly bent.
void PenOf(double x, double y, double& px, double& py)
{
    px = 300 + 2.1 * x + 0.0002 * x * y;
    py = 200 + 2.0 * y - 0.0001 * x * x;
}

TEST(MordaxLibrary, ManagerCalibratesThroughTheLibrarysScreens)
{
    TestApplication(kOneScreen);
    FakeConnection device;
    CCalibrationManager manager(&device, 3, false);
    bool inProgress = false;

    WhenModal<QDialog>([&](QDialog& dialog) {
        inProgress = manager.IsCalibrationInProgress();
        EXPECT_EQ(dialog.geometry(), QRect(0, 0, 1024, 768));
        for (int i = 0; i < 9; ++i) {
            int x, y;
            CCalibrationLayout::GetLayoutPoint(0, i, 1024, 768, x, y);
            double px, py;
            PenOf(x, y, px, py);
            SCalibrationPenData pen { 0, px, py, -1 };
            device.portWindow->PostPortMessage(kMsgPenDown, 0, 0, &pen);
            for (int m = 0; m < 5; ++m)
                device.portWindow->PostPortMessage(kMsgPenMove, 0, 0, &pen);
            device.portWindow->PostPortMessage(kMsgPenUp, 0, 0, &pen);
        }
        Pump();
    });

    ASSERT_TRUE(manager.Calibrate(CCalibrationLayout::Default, false));
    EXPECT_TRUE(inProgress);
    EXPECT_FALSE(manager.IsCalibrationInProgress());
    EXPECT_TRUE(manager.IsCalibrated());
    EXPECT_EQ(manager.GetCalibratedRect(), (CalibrationRect { 0, 0, 1024, 768 }));

    double px, py, sx, sy;
    PenOf(512, 384, px, py);
    ASSERT_TRUE(manager.Convert(px, py, sx, sy));
    EXPECT_NEAR(sx, (512 * 65536 + 32768) / 1024, 64); // within a pixel
    EXPECT_NEAR(sy, (384 * 65536 + 32768) / 768, 86);

    // The string the front end hands to the service calibrates a second manager alike.
    char16_t text[1000];
    ASSERT_TRUE(manager.WriteCalibrationToString(text, 1000));
    CCalibrationManager service(kNoConnection, 3, false);
    ASSERT_TRUE(service.ReadCalibrationFromString(text));
    double tx, ty;
    ASSERT_TRUE(service.Convert(px, py, tx, ty));
    EXPECT_NEAR(tx, sx, 1.0);
    EXPECT_NEAR(ty, sy, 1.0);
}

TEST(MordaxLibrary, ExportsTheManager)
{
    void* self = dlopen(nullptr, RTLD_NOW);
    // The constructor is found by its exported name in the loaded library.
    EXPECT_NE(dlsym(self, "_ZN19CCalibrationManagerC1EP22ICalibrationConnectionib"), nullptr);
    dlclose(self);
}

} // namespace
