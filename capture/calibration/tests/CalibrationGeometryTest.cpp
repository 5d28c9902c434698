// The capture geometries against boards laid out by hand: board points are
// placed in the receiver's frame by a rotation and a shift, and the transform
// must give the board points back.

#include "capture/calibration/CalibrationDataAll.h"
#include "common/KavroServiceConnection.h"
#include "common/testing/MemorySettingsConnection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Settings kept in memory instead of the device service.
class CMemorySettings : public kavro::tests::CMemorySettingsConnection {
public:
    // Widens char by char, which is right for ASCII only; the setting texts used here stay within
    // that range.
    void SetText(const std::u16string& name, const std::string& text)
    {
        strings[name] = std::u16string(text.begin(), text.end());
    }
    std::string Text(const std::u16string& name) const
    {
        auto it = strings.find(name);
        return it == strings.end() ? std::string("<none>") : std::string(it->second.begin(), it->second.end());
    }
};

// Serves both frames: a board point and a receiver reading have the same shape, and Place leads
// from the first to the second.
struct SPoint {
    double x, y;
};

constexpr double kPi = 3.14159265358979323846;

// Board point -> receiver reading: rotated by degrees, then shifted.
SPoint Place(SPoint board, double degrees, SPoint shift = { 0, 0 })
{
    // Positive degrees turn the x axis towards the y axis: at 90 degrees (1, 0) becomes (0, 1).
    // The rotation comes before the shift, so the shift is in receiver units along the receiver's
    // axes.
    const double r = degrees * kPi / 180.0;
    return { board.x * std::cos(r) - board.y * std::sin(r) + shift.x,
        board.x * std::sin(r) + board.y * std::cos(r) + shift.y };
}

// Six decimals keep the rounding of a stored tap below a millionth of a unit, far under the
// tolerances of the tests that load such texts.
std::string Fixed(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// Takes the point by value, so the caller's reading stays as it was. The check is an EXPECT
// because ASSERT macros return without a value and can't be used in a function that returns one.
SPoint Transform(const CCalibrationDataBase& geometry, SPoint p)
{
    EXPECT_TRUE(geometry.TransformPoint(&p.x, &p.y));
    return p;
}

} // namespace

TEST(CalibrationGeometry, FreshGeometriesAreIdentityWithTheirDefaultSizes)
{
    CCalibrationDataAll all;
    double x = 1234.5, y = -77.25;
    // The combined geometry succeeds with an identity although it is not enabled, whereas a bare
    // whiteboard geometry returns false until it is enabled.
    EXPECT_TRUE(all.TransformPoint(&x, &y));
    EXPECT_EQ(x, 1234.5);
    EXPECT_EQ(y, -77.25);
    EXPECT_EQ(all.GetWidth(), 3500.0);
    EXPECT_EQ(all.GetHeight(), 2200.0);
    EXPECT_FALSE(all.IsEnabled());
    // false selects the flipchart. Its size as seen from here is 100 units larger each way than
    // the flipchart's own: a height of 1578 is given as 1678.
    all.SetModeAndBoardSize(false);
    EXPECT_EQ(all.GetWidth(), 1393.0);
    EXPECT_EQ(all.GetHeight(), 1678.0);
}

// With the 4000 x 2500 board the reading (300, 700) becomes (700, 2200) for mount 6, (3700, 1800)
// for mount 7 and (3300, 300) for mount 8. Mounts 6 and 8 swap the axes. Mount 1, a corner, passes
// the reading through in this mode.
TEST(CalibrationGeometry, ReceiverOnASideMapsEveryMount)
{
    const double W = 4000, H = 2500;
    struct Case {
        int mount;
        SPoint reading, board;
    } cases[] = {
        { 5, { 300, 700 }, { 300, 700 } },
        { 6, { 300, 700 }, { 700, H - 300 } },
        { 7, { 300, 700 }, { W - 300, H - 700 } },
        { 8, { 300, 700 }, { W - 700, 300 } },
        { 1, { 300, 700 }, { 300, 700 } },
    };
    for (const auto& c : cases) {
        CCalibrationDataWB wb;
        wb.Reset(c.mount, CCalibrationDataBase::kModeSide);
        wb.SetWidth(W);
        wb.SetHeight(H);
        double x = c.reading.x, y = c.reading.y;
        // Reset and the two sizes are not enough: the transform refuses until SetEnabled(true).
        // This mode then works without any tap.
        EXPECT_FALSE(wb.TransformPoint(&x, &y)) << "not valid after a reset";
        wb.SetEnabled(true);
        SPoint got = Transform(wb, c.reading);
        EXPECT_DOUBLE_EQ(got.x, c.board.x) << "mount " << c.mount;
        EXPECT_DOUBLE_EQ(got.y, c.board.y) << "mount " << c.mount;
    }
}

TEST(CalibrationGeometry, TwoTapsAtCornersFindTheBoardAndItsRotation)
{
    // The receiver at a corner, its axes turned by the angle against the board:
    // taps on the board's two edges through that corner.
    const double Lx = 3000, Ly = 1800;
    // The angles stay within the 30 degrees that two taps may be turned, and both signs are
    // covered so that a swapped rotation direction shows up.
    for (double degrees : { 0.0, 7.5, -12.0, 29.0 }) {
        for (int mount = 1; mount <= 4; ++mount) {
            CCalibrationDataWB wb;
            wb.Reset(mount, CCalibrationDataBase::kModeTwoTaps);
            const SPoint t0 = Place({ Lx, 0 }, degrees), t1 = Place({ 0, Ly }, degrees);
            ASSERT_TRUE(wb.SetPoint(0, t0.x, t0.y));
            ASSERT_TRUE(wb.SetPoint(1, t1.x, t1.y)) << degrees << " mount " << mount;
            // Mounts 1 and 4 have the receiver's x axis along the board's width, mounts 2 and 3
            // along its height. The board reaches 100 units past each tap, so mount 1 gives 3100 x
            // 1900 and mount 2 gives 1900 x 3100.
            const bool alongX = mount == 1 || mount == 4;
            const double W = alongX ? Lx + 100 : Ly + 100, H = alongX ? Ly + 100 : Lx + 100;
            EXPECT_NEAR(wb.GetWidth(), W, 1e-6);
            EXPECT_NEAR(wb.GetHeight(), H, 1e-6);
            // The geometry keeps the correction, not the receiver's turn: a receiver frame turned
            // by 7.5 degrees gives an angle of -7.5.
            EXPECT_NEAR(wb.GetAngle(), -degrees, 1e-6);

            const SPoint b { 1234, 567 };
            // Indexed by mount - 1. For b = (1234, 567), mount 2 expects (1900 - 567, 1234) =
            // (1333, 1234) and mount 4 expects (3100 - 1234, 1900 - 567) = (1866, 1333). W and H
            // already depend on the mount.
            const SPoint expected[] = { { b.x, b.y }, { W - b.y, b.x }, { b.y, H - b.x }, { W - b.x, H - b.y } };
            SPoint got = Transform(wb, Place(b, degrees));
            EXPECT_NEAR(got.x, expected[mount - 1].x, 1e-6) << degrees << " mount " << mount;
            EXPECT_NEAR(got.y, expected[mount - 1].y, 1e-6) << degrees << " mount " << mount;
        }
    }
}

TEST(CalibrationGeometry, TwoTapsNearTheFarCornersMakeABoardThatAStrokeCrossesCornerToCorner)
{
    // The receiver at the top-left corner, taps on the red dots near the top-right
    // and bottom-left corners: the board reaches 100 units past each dot, turned by
    // the half of the two dots' angles off the receiver's axes.
    CCalibrationDataWB wb;
    wb.Reset(CCalibrationDataWB::kMountTopLeft, CCalibrationDataBase::kModeTwoTaps);
    ASSERT_TRUE(wb.SetPoint(0, 1900, 100));
    ASSERT_TRUE(wb.SetPoint(1, 100, 1400));
    // The dots lie about 4.09 and 3.01 degrees off their axes, so half the difference is about
    // 0.54 degrees. Turning the taps by it gives a width of 1899.92 - 0.94 + 100 = 1998.98 and a
    // height of 0.94 + 1399.94 + 100 = 1500.88.
    const double w = (std::atan2(100.0, 1400.0) - std::atan2(100.0, 1900.0)) / 2;
    EXPECT_NEAR(wb.GetAngle(), w * 180 / kPi, 1e-6);
    EXPECT_NEAR(wb.GetWidth(), 1900 * std::cos(w) - 100 * std::sin(w) + 100, 1e-6);
    EXPECT_NEAR(wb.GetHeight(), 100 * std::sin(w) + 1400 * std::cos(w) + 100, 1e-6);
    // 2036.49 units make a metre, the same scale by which the 0.2 m limit is 407.298 units, so
    // this board is about 0.98 m x 0.74 m.
    EXPECT_NEAR(wb.GetWidth() / 2036.49, 0.98, 0.005);
    EXPECT_NEAR(wb.GetHeight() / 2036.49, 0.74, 0.005);
    // Both points get the same small turn and no shift: x is 150 * cos(w) - 150 * sin(w) = 148.59,
    // and y is the sum of the two terms, 151.40.
    const SPoint from = Transform(wb, { 150, 150 }), to = Transform(wb, { 1850, 1350 });
    EXPECT_NEAR(from.x, 148.59, 0.01);
    EXPECT_NEAR(from.y, 151.40, 0.01);
    EXPECT_NEAR(to.x, 1837.28, 0.01);
    EXPECT_NEAR(to.y, 1367.26, 0.01);
}

TEST(CalibrationGeometry, TwoTapsAreRefusedTooCloseTooTurnedOrOutOfOrder)
{
    CCalibrationDataWB threeTaps(CCalibrationDataBase::kModeThreeTaps);
    ASSERT_TRUE(threeTaps.SetPoint(0, 0, 0));
    // The two values straddle the least distance between taps, 0.2 * 2036.49 = 407.298 units; the
    // limit itself is accepted. A refused tap 1 can be made again without repeating tap 0.
    EXPECT_FALSE(threeTaps.SetPoint(1, 0, 407.297));
    EXPECT_TRUE(threeTaps.SetPoint(1, 0, 407.298));

    CCalibrationDataWB wb;
    EXPECT_FALSE(wb.SetPoint(1, 1000, 1000)) << "tap 1 before tap 0";
    ASSERT_TRUE(wb.SetPoint(0, 1000, 0));
    EXPECT_FALSE(wb.SetPoint(2, 0, 3000)) << "a third tap in two-tap mode";
    const SPoint t0 = Place({ 3000, 0 }, 40), t1 = Place({ 0, 1800 }, 40);
    // Tap 0 may be given again and replaces the earlier one. On its own it can't be judged for its
    // turn, so the refusal for the 40 degrees comes with tap 1.
    ASSERT_TRUE(wb.SetPoint(0, t0.x, t0.y));
    EXPECT_FALSE(wb.SetPoint(1, t1.x, t1.y)) << "both taps more than 30 degrees off their axes";
    EXPECT_FALSE(wb.IsValid());
}

// Whatever board two taps make is one the next start loads again; a board it could not load is
// refused while the taps can still be made again.
TEST(CalibrationGeometry, TwoTapsMakeOnlyBoardsThatLoadAgain)
{
    // With the 100 units added past each tap, the limits are 407.298 and 10182.45 units. 10082 +
    // 100 = 10182 just fits, 10100 + 100 = 10200 is too high, and 300 + 100 = 400 is too narrow.
    const struct {
        const char* what;
        SPoint t0, t1;
        bool accepted;
    } cases[] = {
        { "3.98 m x 2.80 m", { 8000, 300 }, { 300, 5600 }, true },
        { "5 m wide", { 10082, 0 }, { 0, 1800 }, true },
        { "more than 5 m high", { 3000, 0 }, { 0, 10100 }, false },
        { "less than 0.2 m wide", { 300, 0 }, { 0, 1800 }, false },
    };
    for (const auto& c : cases) {
        CMemorySettings settings;
        CCalibrationDataWB wb;
        wb.SetConnection(&settings);
        // Tap 0 is accepted even for boards that end up refused, since a size exists only once
        // both taps are there.
        ASSERT_TRUE(wb.SetPoint(0, c.t0.x, c.t0.y)) << c.what;
        EXPECT_EQ(wb.SetPoint(1, c.t1.x, c.t1.y), c.accepted) << c.what;
        EXPECT_EQ(wb.IsValid(), c.accepted) << c.what;
        if (!c.accepted)
            continue;
        wb.SetEnabled(true);
        ASSERT_TRUE(wb.Save());
        CCalibrationDataWB loaded;
        loaded.SetConnection(&settings);
        ASSERT_TRUE(loaded.Load()) << c.what << ": " << settings.Text(CCalibrationDataWB::kSettingName);
        // The text holds sizes with one decimal, so a loaded size may differ from the computed one
        // by up to 0.05.
        EXPECT_NEAR(loaded.GetWidth(), wb.GetWidth(), 0.05) << c.what;
        EXPECT_NEAR(loaded.GetHeight(), wb.GetHeight(), 0.05) << c.what;
        EXPECT_EQ(loaded.GetStoredKind(), 3) << c.what;
        EXPECT_EQ(wb.GetStoredKind(), 3) << "what was saved is the stored kind: " << c.what;
    }
}

// The comparisons are exact on purpose: swapping the taps must not change even the rounding, so a
// calculation that depends on the order fails here although its result is nearly the same.
TEST(CalibrationGeometry, TapsInEitherOrderGiveTheSameBoard)
{
    const SPoint t0 = Place({ 3000, 0 }, 10), t1 = Place({ 0, 1800 }, 10);
    CCalibrationDataWB forward, backward;
    ASSERT_TRUE(forward.SetPoint(0, t0.x, t0.y));
    ASSERT_TRUE(forward.SetPoint(1, t1.x, t1.y));
    ASSERT_TRUE(backward.SetPoint(0, t1.x, t1.y));
    ASSERT_TRUE(backward.SetPoint(1, t0.x, t0.y));
    EXPECT_EQ(forward.GetWidth(), backward.GetWidth());
    EXPECT_EQ(forward.GetHeight(), backward.GetHeight());
    EXPECT_EQ(forward.GetAngle(), backward.GetAngle());
}

// A rotation and a shift leave the distances from a point to the two taps unchanged, so the same
// board point is expected for each placement. A transform that used the readings as plain
// coordinates would fail, because the shift alone moves them by (250, -400).
TEST(CalibrationGeometry, DistanceModeLocatesPointsFromTheTwoStoredTaps)
{
    // Each side mount measures from two board corners (P0, P1); the board is
    // placed in the receiver's frame by a rotation and a shift.
    const double W = 3600, H = 2100;
    struct Case {
        int mount;
        SPoint p0, p1;
    } cases[] = {
        { 5, { W, H }, { 0, H } },
        { 6, { W, 0 }, { W, H } },
        { 7, { 0, 0 }, { W, 0 } },
        { 8, { 0, H }, { 0, 0 } },
    };
    for (const auto& c : cases) {
        for (double degrees : { 0.0, 33.0 }) {
            const SPoint shift { 250, -400 };
            const SPoint r0 = Place(c.p0, degrees, shift), r1 = Place(c.p1, degrees, shift);
            CMemorySettings settings;
            // The fields are the format number, mount, width, height, angle, kind and the two
            // taps. Kind 5 goes with the side mounts, and the taps are given in the receiver's
            // frame, not the board's.
            settings.SetText(CCalibrationDataWB::kSettingName,
                "502 " + std::to_string(c.mount) + " " + Fixed(W) + " " + Fixed(H) + " 0.00 5 " + Fixed(r0.x) + " "
                    + Fixed(r0.y) + " " + Fixed(r1.x) + " " + Fixed(r1.y));
            CCalibrationDataWB wb;
            wb.SetConnection(&settings);
            ASSERT_TRUE(wb.Load()) << "mount " << c.mount;
            // Set after Load because the mode is not among the text's fields; the same text can be
            // loaded without it.
            wb.SetDistanceMode(true);
            wb.SetEnabled(true);
            for (SPoint b : { SPoint { 1000, 800 }, SPoint { 3100, 1900 }, SPoint { 20, 30 } }) {
                SPoint got = Transform(wb, Place(b, degrees, shift));
                EXPECT_NEAR(got.x, b.x, 1e-3) << "mount " << c.mount << " at " << degrees;
                EXPECT_NEAR(got.y, b.y, 1e-3) << "mount " << c.mount << " at " << degrees;
            }
        }
    }
}

TEST(CalibrationGeometry, MirroredReceiverOnTheRightNegatesYFirst)
{
    const double W = 3600, H = 2100;
    CMemorySettings settings;
    // The taps are the corners (0, 2100) and (0, 0) with no rotation or shift, so a reading whose
    // y has been negated is already the board point.
    settings.SetText(
        CCalibrationDataWB::kSettingName, "502 8 " + Fixed(W) + " " + Fixed(H) + " 0 5 0 " + Fixed(H) + " 0 0");
    CCalibrationDataWB wb;
    wb.SetConnection(&settings);
    ASSERT_TRUE(wb.Load());
    wb.SetDistanceMode(true);
    wb.SetEnabled(true);
    wb.SetMirror(true);
    // With y negated to 800 the distances to the taps are about 1640 and 1281. Left at -800, the
    // first would be about 3068, which belongs to a point below y = 0, off the board.
    SPoint got = Transform(wb, { 1000, -800 });
    EXPECT_NEAR(got.x, 1000, 1e-6);
    EXPECT_NEAR(got.y, 800, 1e-6);
}

TEST(CalibrationGeometry, DistanceTapsGiveBoardFromTheTriangleWithTheReceiver)
{
    // Width: the distance between the taps; height: the receiver's distance
    // from the line through them (sideways for mounts 6 and 8), whole units.
    const SPoint t0 { -1500, 900 }, t1 { 1700, 1300 };
    // The taps are 3200 and 400 units apart along the axes, so d is about 3224.9. The cross
    // product 3480000 is twice the triangle's area; divided by the base d it gives the height,
    // about 1079.1.
    const double d = std::hypot(t1.x - t0.x, t1.y - t0.y);
    const double height = std::fabs(t0.x * t1.y - t1.x * t0.y) / d;
    for (int mount : { 5, 6, 7, 8 }) {
        CCalibrationDataWB wb;
        wb.Reset(mount, CCalibrationDataBase::kModeTwoTaps);
        wb.SetDistanceMode(true);
        ASSERT_TRUE(wb.SetPoint(0, t0.x, t0.y));
        ASSERT_TRUE(wb.SetPoint(1, t1.x, t1.y));
        const bool sideways = mount == 6 || mount == 8;
        // The fraction is cut, not rounded: mounts 5 and 7 give 3224 x 1079, mounts 6 and 8 give
        // 1079 x 3224.
        EXPECT_EQ(wb.GetWidth(), std::trunc(sideways ? height : d)) << mount;
        EXPECT_EQ(wb.GetHeight(), std::trunc(sideways ? d : height)) << mount;
    }
}

// The taps must go round the board, with tap 1 at the corner opposite C. Unlike two taps, three
// define both axes themselves, so a turn of -35 degrees is accepted.
TEST(CalibrationGeometry, ThreeTapsSpanTheBoardFrame)
{
    // C is the corner the frame starts from; taps at C + A, C + A + B, C + B.
    const SPoint C { 400, 300 };
    for (double degrees : { 0.0, 20.0, -35.0 }) {
        const double La = 2800, Lb = 1600;
        const SPoint A = Place({ La, 0 }, degrees), B = Place({ 0, Lb }, degrees);
        CCalibrationDataWB wb;
        wb.Reset(14, CCalibrationDataBase::kModeThreeTaps);
        ASSERT_TRUE(wb.SetPoint(0, C.x + A.x, C.y + A.y));
        ASSERT_TRUE(wb.SetPoint(1, C.x + A.x + B.x, C.y + A.y + B.y));
        ASSERT_TRUE(wb.SetPoint(2, C.x + B.x, C.y + B.y)) << degrees;
        // s and t are the shares of the way along A and B. The frame is turned about C, which
        // keeps its receiver coordinates: 0.25 and 0.5 give (400 + 700, 300 + 800) = (1100, 1100)
        // at each angle.
        for (auto [s, t] : { std::pair { 0.25, 0.5 }, std::pair { 1.0, 0.0 }, std::pair { 0.9, 0.1 } }) {
            SPoint got = Transform(wb, { C.x + s * A.x + t * B.x, C.y + s * A.y + t * B.y });
            EXPECT_NEAR(got.x, C.x + La * s, 1e-6) << degrees;
            EXPECT_NEAR(got.y, C.y + Lb * t, 1e-6) << degrees;
        }
    }
}

// The size of a - b must lie within 15 degrees of 90: 104.9 and 75.1 pass, 105.1 and 74.9 do not.
// 135 and -135 differ by 270, which is not folded back to 90, so they are refused.
TEST(CalibrationGeometry, ThreeTapAxesMustMeetNearARightAngleAsComputed)
{
    // Tap 1 at the origin; the directions from tap 2 and from tap 0 towards it
    // have the angles a and b, whose difference is taken without reduction.
    struct Case {
        double a, b;
        bool accepted;
    } cases[] = {
        { 45, -45, true },
        { -45, 45, true },
        { 135, -135, false },
        { 0, 45, false },
        { 0, 104.9, true },
        { 0, 105.1, false },
        { 0, 75.1, true },
        { 0, 74.9, false },
    };
    for (const auto& c : cases) {
        // A point 1000 units out on the negative x axis looks towards the origin at 0 degrees;
        // turning it by a makes that direction a. The distance also keeps the taps clear of the
        // 407.298 limit.
        const SPoint p2 = Place({ -1000, 0 }, c.a), p0 = Place({ -1000, 0 }, c.b);
        CCalibrationDataWB wb(CCalibrationDataBase::kModeThreeTaps);
        ASSERT_TRUE(wb.SetPoint(0, p0.x, p0.y));
        ASSERT_TRUE(wb.SetPoint(1, 0, 0));
        EXPECT_EQ(wb.SetPoint(2, p2.x, p2.y), c.accepted) << c.a << " " << c.b;
        EXPECT_EQ(wb.IsValid(), c.accepted) << c.a << " " << c.b;
    }
}

TEST(CalibrationGeometry, StoredWhiteboardTextsAreCheckedFieldByField)
{
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        { "502 2 3000.0 2000.0 5.00 3 10.00 20.00 30.00 40.00", true },
        { "502 6 3000.0 2000.0 0.00 5 10.00 20.00 30.00 40.00", true },
        { "502 5 3000.0 2000.0 0.00 3 10.00 20.00 30.00 40.00", false }, // kind 3 needs a corner
        { "502 2 3000.0 2000.0 0.00 5 10.00 20.00 30.00 40.00", false }, // kind 5 needs a side
        { "502 2 3000.0 2000.0 0.00 3 10.00 20.00 30.00 40.00 x", false },
        { "502 2 3000.0 2000.0 0.00 3 10.00 20.00 30.00", false },
        { "501 2 3000.0 2000.0 0.00 3 10.00 20.00 30.00 40.00", false },
        { "502 2 407.297 2000.0 0.00 3 10.00 20.00 30.00 40.00", false },
        { "502 2 10182.45 5091.225 0.00 3 10.00 20.00 30.00 40.00", true },
        // Boards as tall as they are wide may be stored: the wizard makes them.
        { "502 2 3000.0 5091.3 0.00 3 10.00 20.00 30.00 40.00", true },
        { "502 1 8097.3 5702.2 0.46 3 8000.00 300.00 300.00 5600.00", true },
        { "502 2 3000.0 10182.45 0.00 3 10.00 20.00 30.00 40.00", true },
        { "502 2 3000.0 10182.5 0.00 3 10.00 20.00 30.00 40.00", false },
        { "502 2 3000.0 2000.0 nan 3 10.00 20.00 30.00 40.00", false },
    };
    for (const auto& c : cases) {
        CMemorySettings settings;
        settings.SetText(CCalibrationDataWB::kSettingName, c.text);
        CCalibrationDataWB wb;
        wb.SetConnection(&settings);
        EXPECT_EQ(wb.Load(), c.accepted) << c.text;
        // Load itself enables the geometry when the text is accepted; after a refusal it stays
        // disabled.
        EXPECT_EQ(wb.IsEnabled(), c.accepted) << c.text;
    }
}

TEST(CalibrationGeometry, SavedGeometriesLoadBackWithTheirSelection)
{
    CMemorySettings settings;
    CCalibrationDataAll saved;
    saved.SetConnection(&settings);
    const SPoint t0 = Place({ 3000, 0 }, 6), t1 = Place({ 0, 1800 }, 6);
    saved.Whiteboard().Reset(4, CCalibrationDataBase::kModeTwoTaps);
    ASSERT_TRUE(saved.Whiteboard().SetPoint(0, t0.x, t0.y));
    ASSERT_TRUE(saved.Whiteboard().SetPoint(1, t1.x, t1.y));
    saved.Whiteboard().SetEnabled(true);
    saved.Flipchart().SetWidth(1500);
    saved.Flipchart().SetEnabled(true);
    // The flipchart is selected last, so the whiteboard's values must be saved even though it is
    // not the current board.
    saved.SetModeAndBoardSize(false);
    ASSERT_TRUE(saved.Save());
    EXPECT_EQ(settings.Text(CCalibrationDataFC::kSettingName), "601 1500.0 1578.0");
    // Only the first 28 characters are compared, up to the kind and its space; the tap coordinates
    // that follow come from a rotation and are not round numbers.
    EXPECT_EQ(settings.Text(CCalibrationDataWB::kSettingName).substr(0, 28), "502 4 3100.0 1900.0 -6.00 3 ");

    CCalibrationDataAll loaded;
    loaded.SetConnection(&settings);
    ASSERT_TRUE(loaded.Load());
    EXPECT_FALSE(loaded.IsWhiteboard());
    // The flipchart's stored width of 1500 plus 100.
    EXPECT_EQ(loaded.GetWidth(), 1600.0);
    EXPECT_EQ(loaded.Whiteboard().GetMount(), 4);
    EXPECT_NEAR(loaded.Whiteboard().GetAngle(), -6.0, 1e-9);
    EXPECT_TRUE(loaded.Whiteboard().IsEnabled());
    CRect board;
    // Switching the board passes its size to the callback as a rectangle from the origin; this
    // also shows that the whiteboard's 3100 x 1900 came through the load.
    loaded.SetModeAndBoardSize(true, [&](const CRect& r) { board = r; });
    EXPECT_EQ(board, CRect(0, 0, 3100, 1900));

    CCalibrationDataAll unconnected;
    // Without a connection both calls report failure instead of falling back to defaults.
    EXPECT_FALSE(unconnected.Load());
    EXPECT_FALSE(unconnected.Save());
}

TEST(CalibrationGeometry, FlipchartShiftsXByTheReceiverOffsetOrTheOEMMargin)
{
    CCalibrationDataFC fc;
    // A fresh flipchart geometry transforms without being enabled. It takes 340 from x, 1000 - 340
    // = 660, while an OEM board adds 50 instead; y is not touched.
    SPoint got = Transform(fc, { 1000, 500 });
    EXPECT_EQ(got.x, 660);
    EXPECT_EQ(got.y, 500);
    fc.SetOEMBoard(true);
    got = Transform(fc, { 1000, 500 });
    EXPECT_EQ(got.x, 1050);

    CMemorySettings settings;
    fc.SetConnection(&settings);
    // Refused are a surplus field, another format number and a width of 300, even though the rest
    // of the text is well formed.
    for (auto [text, accepted] : { std::pair { "601 1293.0 1578.0", true }, std::pair { "601 1293.0 1578.0 7", false },
             std::pair { "602 1293.0 1578.0", false }, std::pair { "601 300 1578", false } }) {
        settings.SetText(CCalibrationDataFC::kSettingName, text);
        CCalibrationDataFC loaded;
        loaded.SetConnection(&settings);
        EXPECT_EQ(loaded.Load(), accepted) << text;
    }
}
