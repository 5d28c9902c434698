/*
 * Runs CCalibrationManager against a fake device and checks copying, conversion, display changes
 * and calibration runs. Two kinds of unit take different paths: transform units convert through
 * point pairs from a string or a calibration run, while embedded units scale by the size of a
 * table held in the device. Tests set the fake's fields before building the manager, then read or
 * set its public members, such as transform and embeddedWidth, directly. The calibration screens
 * and the stored display geometry are shared global state, so whatever a test installs there is
 * taken out again at its end.
 */
#include "calibration/CalibrationManager.h"
#include "calibration/CalibrationScreens.h"
#include "calibration/DisplayGeometry.h"
#include "calibration/tests/FakeConnection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The first number counts the ones after it: the version 103, four rectangle edges, the pair count
// and 9 x 4 pair values give 1 + 4 + 1 + 36 = 42. A pair is pen x, pen y, screen x, screen y.
constexpr const char16_t* kNinePoint = u"42 103 0 0 1280 1024 9 "
                                       u"316 358 7584 11221 313 1565 7584 54400 1254 973 32800 32810 "
                                       u"2186 377 58016 11221 2182 1570 58016 54400 1253 372 32800 11221 "
                                       u"309 967 7584 32810 1258 1560 32800 54400 2181 969 58016 32810";
// Both the rectangle and the pairs differ from kNinePoint, so a copy that still shared state with
// a recalibrated original would give other results.
constexpr const char16_t* kOtherNinePoint = u"42 103 0 0 800 600 9 "
                                            u"332 359 7905 11632 331 1548 7905 54012 1269 952 32808 32822 "
                                            u"2186 381 57712 11632 2191 1537 57712 54012 1273 370 32808 11632 "
                                            u"325 953 7905 32822 1269 1538 32808 54012 2187 953 57712 32822";

// Compares transform pointers first and results second: different pointers prove a deep copy, and
// equal results prove that the copy has the same contents.
TEST(CalibrationManager, CopiesOwnTheirTransform)
{
    // Held on the heap so that it can be destroyed while the copies are still in use.
    auto original = std::make_unique<CCalibrationManager>(kNoConnection, 3, false);
    ASSERT_TRUE(original->ReadCalibrationFromString(kNinePoint));
    double ex, ey;
    ASSERT_TRUE(original->Convert(1000, 1000, ex, ey));

    CCalibrationManager copied(*original);
    // Starts on port 7, so finding port 3 after the assignment shows that the port is copied along
    // with the transform.
    CCalibrationManager assigned(kNoConnection, 7, false);
    assigned = *original;
    EXPECT_NE(copied.transform.get(), original->transform.get());
    EXPECT_NE(assigned.transform.get(), original->transform.get());
    EXPECT_EQ(assigned.port, 3);

    // Recalibrating and then destroying the original leaves both copies
    // converting as before.
    ASSERT_TRUE(original->ReadCalibrationFromString(kOtherNinePoint));
    original.reset();
    for (CCalibrationManager* m : { &copied, &assigned }) {
        double x, y;
        ASSERT_TRUE(m->Convert(1000, 1000, x, y));
        // Exact equality is meant: the same pairs put through the same arithmetic must give the
        // same bits, so no tolerance is needed.
        EXPECT_EQ(x, ex);
        EXPECT_EQ(y, ey);
        EXPECT_EQ(m->GetCalibratedRect(), (CalibrationRect { 0, 0, 1280, 1024 }));
    }
    // Self-assignment keeps the transform; it is what is tested here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wself-assign-overloaded"
#endif
    // An assignment that released its own transform before copying from the source would have
    // nothing left to copy here.
    assigned = assigned;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    double x, y;
    EXPECT_TRUE(assigned.Convert(1000, 1000, x, y));
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
}

// A failed Convert must leave the output arguments alone; the 7 and 8 put in beforehand have to
// survive the call.
TEST(CalibrationManager, FreshManagerDoesNotConvert)
{
    CCalibrationManager m(kNoConnection, 3, false);
    double x = 7, y = 8;
    EXPECT_FALSE(m.IsCalibrated());
    EXPECT_FALSE(m.Convert(100, 200, x, y));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

// The correction needs type 33 with version 1 and a query that succeeded, so a status of 7
// switches it off for the same device. The embedded unit depends on the lowest feature bit: 1 sets
// it, 2 does not.
TEST(CalibrationManager, DeviceDecidesCorrectionAndEmbeddedUnit)
{
    struct Case {
        std::uint32_t type, version, status, features;
        bool correction, embedded;
    } cases[] = {
        { 33, 1, 0, 0, true, false },
        { 33, 2, 0, 0, false, false },
        { 34, 1, 0, 0, false, false },
        { 33, 1, 7, 0, false, false }, // the query failed
        { 1, 0, 0, 1, false, true },
        { 1, 0, 0, 2, false, false },
    };
    for (const auto& c : cases) {
        FakeConnection device;
        device.deviceType = c.type;
        device.deviceVersion = c.version;
        device.hardwareInfoStatus = c.status;
        device.featureBits = c.features;
        // The fake has to be filled in before this line, because the transform already exists,
        // with or without correction, once the constructor returns.
        CCalibrationManager m(&device, 3, false);
        EXPECT_EQ(m.transform->HasCorrection(), c.correction) << c.type << "/" << c.version;
        EXPECT_EQ(m.IsEmbeddedCalibrationUnit(), c.embedded) << c.features;
    }
}

// Conversion takes the pen value as a share of the table size, stretches it over the calibrated
// rectangle and adds the left or top edge. For x that is 960 * 1280 / 1920 = 640.
TEST(CalibrationManager, EmbeddedUnitScalesFromItsTableSize)
{
    FakeConnection device;
    device.featureBits = 1;
    CCalibrationManager m(&device, 3, false);
    double x = -1, y = -1;
    // Nothing has been marked as calibrated yet, so an embedded unit refuses to convert just as a
    // fresh transform unit does.
    EXPECT_FALSE(m.Convert(960, 512, x, y));
    m.embeddedCalibrated = true;
    m.embeddedWidth = 1920;
    m.embeddedHeight = 1200;
    m.calibratedRect = { 0, 0, 1280, 1024 };
    ASSERT_TRUE(m.Convert(960, 512, x, y));
    EXPECT_DOUBLE_EQ(x, 640);
    EXPECT_DOUBLE_EQ(y, 512.0 * 1024 / 1200);
    // A rectangle away from the origin shows that the edges are added: x is 1280 + 960 * 1280 /
    // 1920 = 1920 and y is 100 + 600 * 1024 / 1200 = 612.
    m.calibratedRect = { 1280, 100, 2560, 1124 };
    ASSERT_TRUE(m.Convert(960, 600, x, y));
    EXPECT_DOUBLE_EQ(x, 1920);
    EXPECT_DOUBLE_EQ(y, 612);
}

// Follows a display change on an embedded unit: the manager looks for a table with the key of the
// new size, sends that resolution to the device, and counts as calibrated when both steps succeed.
TEST(CalibrationManager, DisplayChangeSelectsTheMatchingDeviceTable)
{
    FakeConnection device;
    device.featureBits = 1;
    device.tableKeys
        = { CCalibrationManager::EmbeddedTableKey(1920, 1080), CCalibrationManager::EmbeddedTableKey(1280, 1024) };
    CCalibrationManager m(&device, 3, false);

    m.OnDisplayChange(1280, 1024);
    EXPECT_TRUE(m.IsCalibrated());
    EXPECT_EQ(m.embeddedWidth, 1280u);
    EXPECT_EQ(m.embeddedHeight, 1024u);
    ASSERT_EQ(device.resolutions.size(), 1u);
    // The resolution travels in one 32-bit word, with the width from bit 20 up and the height from
    // bit 8 up.
    EXPECT_EQ(device.resolutions[0], (1280u << 20) | (1024u << 8));

    // The device has no table of this size, so the state left by the previous match must be
    // cleared, width included.
    m.OnDisplayChange(800, 600);
    EXPECT_FALSE(m.IsCalibrated());
    EXPECT_EQ(m.embeddedWidth, 0u);

    // A matching table exists for 1920 x 1080, but the device rejects the resolution, and that
    // alone must leave the unit uncalibrated.
    device.setResolutionStatus = 5;
    m.OnDisplayChange(1920, 1080);
    EXPECT_FALSE(m.IsCalibrated());

    // 0 stands for the primary screen's size.
    device.setResolutionStatus = 0;
    SetStoredDisplayGeometry({ { 0, 0, 1920, 1080 }, 1920, 1080 });
    m.OnDisplayChange(0, 0);
    EXPECT_EQ(m.GetCalibratedRect(), (CalibrationRect { 0, 0, 1920, 1080 }));
    EXPECT_TRUE(m.IsCalibrated());
    // The geometry is global, so it is emptied again to keep later tests from seeing this screen.
    SetStoredDisplayGeometry({});
}

// The one real table does not match 1280 x 1024, so the search carries on towards the count the
// device reports. The manager must stop by its own limit, as about four thousand million queries
// would look like a hang.
TEST(CalibrationManager, DeviceClaimingEndlessTablesIsNotFollowedForever)
{
    FakeConnection device;
    device.featureBits = 1;
    device.tableKeys = { CCalibrationManager::EmbeddedTableKey(800, 600) };
    device.reportedTableCount = 0xFFFFFFFFu;
    CCalibrationManager m(&device, 3, false);
    m.OnDisplayChange(1280, 1024);
    EXPECT_FALSE(m.IsCalibrated());
    EXPECT_LE(device.enumCalls, 4096u);
}

// Without an embedded table the rectangle belongs to the pairs that were read with it. A new
// display size must neither replace it nor send a resolution to the device.
TEST(CalibrationManager, DisplayChangeIgnoredByTransformUnits)
{
    FakeConnection device;
    CCalibrationManager m(&device, 3, false);
    ASSERT_TRUE(m.ReadCalibrationFromString(kNinePoint));
    m.OnDisplayChange(800, 600);
    EXPECT_EQ(m.GetCalibratedRect(), (CalibrationRect { 0, 0, 1280, 1024 }));
    EXPECT_TRUE(device.resolutions.empty());
}

// Stands in for the calibration user interface. It counts the runs, notes the layout it was given,
// and asks the watched manager during the call whether a calibration is in progress, since that
// flag is down again once Calibrate returns.
class RecordingScreens : public ICalibrationScreens {
public:
    CCalibrationManager* watched = nullptr;
    bool sawInProgress = false;
    int runs = 0, stitchedRuns = 0;
    bool succeed = true;
    // A value that no layout used in these tests has, so a run that never happened cannot pass for
    // one with a real layout.
    int layoutSeen = -99;

    std::unique_ptr<CCalibrationTransform> RunCalibrationScreen(
        ICalibrationConnection*, WB_PORTe, bool, int layout, bool, CalibrationRect& rect) override
    {
        ++runs;
        layoutSeen = layout;
        sawInProgress = watched && watched->IsCalibrationInProgress();
        // A null transform means a cancelled run, and rect is left as it came in.
        if (!succeed)
            return nullptr;
        rect = { 0, 0, 1600, 1200 };
        // Three pairs are the fewest that can be fitted. They map pen 0 to 1000 onto 0 to 65535 on
        // both axes, so pen 500 converts to 32767.5.
        auto t = std::make_unique<CCalibrationTransform>();
        t->AddPointPair(0, 0, 0, 0);
        t->AddPointPair(1000, 0, 65535, 0);
        t->AddPointPair(0, 1000, 0, 65535);
        return t;
    }
    bool RunStitchedCalibrationScreen(ICalibrationConnection*, WB_PORTe) override
    {
        ++stitchedRuns;
        sawInProgress = watched && watched->IsCalibrationInProgress();
        return succeed;
    }
};

// Installs the recording screens for one test at a time. TearDown clears the global pointer while
// the screens member still exists, so it is not left pointing at a destroyed object.
class CalibrateTest : public ::testing::Test {
protected:
    void SetUp() override { SetCalibrationScreens(&screens); }
    void TearDown() override { SetCalibrationScreens(nullptr); }
    RecordingScreens screens;
    FakeConnection device;
};

TEST_F(CalibrateTest, SuccessfulRunReplacesTransformAndRectangle)
{
    CCalibrationManager m(&device, 3, false);
    screens.watched = &m;
    ASSERT_TRUE(m.Calibrate(CCalibrationLayout::FourCorners, false));
    EXPECT_TRUE(screens.sawInProgress);
    EXPECT_FALSE(m.IsCalibrationInProgress());
    EXPECT_EQ(screens.layoutSeen, 1);
    EXPECT_TRUE(m.IsCalibrated());
    EXPECT_EQ(m.GetCalibratedRect(), (CalibrationRect { 0, 0, 1600, 1200 }));
    double x, y;
    ASSERT_TRUE(m.Convert(500, 500, x, y));
    EXPECT_NEAR(x, 32767.5, 1e-6);
}

// Starts from a valid calibration so that there is something to lose: after the cancelled run the
// old rectangle must still be there and the progress flag must be down.
TEST_F(CalibrateTest, CancelledRunKeepsTheOldCalibration)
{
    CCalibrationManager m(&device, 3, false);
    ASSERT_TRUE(m.ReadCalibrationFromString(kNinePoint));
    screens.succeed = false;
    EXPECT_FALSE(m.Calibrate(CCalibrationLayout::NinePoints, true));
    EXPECT_TRUE(m.IsCalibrated());
    EXPECT_FALSE(m.IsCalibrationInProgress());
    EXPECT_EQ(m.GetCalibratedRect(), (CalibrationRect { 0, 0, 1280, 1024 }));
}

// The screens report 1600 x 1200, which becomes both table size and rectangle, so 800, 600
// converts to itself. Going through the returned transform instead would turn 800 into 52428.
TEST_F(CalibrateTest, EmbeddedRunTakesItsSizeFromTheRectangle)
{
    device.featureBits = 1;
    CCalibrationManager m(&device, 3, false);
    ASSERT_TRUE(m.Calibrate(CCalibrationLayout::NinePoints, false));
    EXPECT_TRUE(m.IsCalibrated());
    double x, y;
    ASSERT_TRUE(m.Convert(800, 600, x, y));
    EXPECT_DOUBLE_EQ(x, 800);
    EXPECT_DOUBLE_EQ(y, 600);
}

// A normal run needs a connection; a stitched run needs a connection and the port
// kStitchedSystemPort. The refusals must come before the screens are called, which the run
// counters confirm.
TEST_F(CalibrateTest, NothingRunsWithoutConnectionOrOffTheStitchedPort)
{
    CCalibrationManager detached(kNoConnection, 3, false);
    EXPECT_FALSE(detached.Calibrate(CCalibrationLayout::NinePoints, false));
    EXPECT_FALSE(detached.CalibrateStitchedSystem(false));
    CCalibrationManager port3(&device, 3, false);
    EXPECT_FALSE(port3.CalibrateStitchedSystem(false));
    CCalibrationManager detached255(kNoConnection, kStitchedSystemPort, false);
    EXPECT_FALSE(detached255.CalibrateStitchedSystem(true));
    EXPECT_EQ(screens.runs + screens.stitchedRuns, 0);

    CCalibrationManager stitched(&device, kStitchedSystemPort, false);
    screens.watched = &stitched;
    EXPECT_TRUE(stitched.CalibrateStitchedSystem(false));
    EXPECT_TRUE(screens.sawInProgress);
    EXPECT_FALSE(stitched.IsCalibrationInProgress());
    EXPECT_EQ(screens.stitchedRuns, 1);
}

// Uses no fixture, so no screens are installed and Calibrate has nothing to run although a device
// is connected.
TEST(CalibrationManagerWithoutScreens, CalibrateAnswersFalse)
{
    FakeConnection device;
    CCalibrationManager m(&device, 3, false);
    EXPECT_FALSE(m.Calibrate(CCalibrationLayout::NinePoints, false));
}

} // namespace
