/*
 * Checks the calibration layouts as plain arithmetic, without a screen: how many points each
 * layout number has, and where a point falls in pixels for a given width and height.
 */
#include "calibration/CalibrationLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(CalibrationLayout, CountsPerLayout)
{
    // Both -1 and 0 give the nine-point layout; numbers outside -1 to 3 give no points instead of
    // an error.
    const int counts[][2] = { { -1, 9 }, { 0, 9 }, { 1, 4 }, { 2, 12 }, { 3, 12 }, { 4, 0 }, { -2, 0 }, { 1000, 0 } };
    for (const auto& c : counts)
        EXPECT_EQ(CCalibrationLayout::GetLayoutPointCount(c[0]), c[1]) << c[0];
}

TEST(CalibrationLayout, DefaultIsTheNinePointLayout)
{
    for (int i = 0; i < 9; ++i) {
        int ax, ay, bx, by;
        ASSERT_TRUE(CCalibrationLayout::GetLayoutPoint(-1, i, 1366, 768, ax, ay));
        ASSERT_TRUE(CCalibrationLayout::GetLayoutPoint(0, i, 1366, 768, bx, by));
        EXPECT_EQ(ax, bx);
        EXPECT_EQ(ay, by);
    }
}

TEST(CalibrationLayout, TargetsInPixels)
{
    struct Case {
        int layout, i, width, height, x, y;
    } cases[] = {
        { 1, 0, 1280, 1024, 192, 102 },
        { 1, 1, 1280, 1024, 192, 922 },
        { 1, 2, 1280, 1024, 1088, 102 },
        { 1, 3, 1280, 1024, 1088, 922 },
        { 0, 4, 1001, 3, 501, 2 }, // halves round away from zero
        { 2, 4, 1920, 1080, 1824, 54 },
        { 3, 11, 1920, 1080, 1728, 918 },
    };
    for (const auto& c : cases) {
        int x = -1, y = -1;
        ASSERT_TRUE(CCalibrationLayout::GetLayoutPoint(c.layout, c.i, c.width, c.height, x, y));
        EXPECT_EQ(x, c.x) << c.layout << "/" << c.i;
        EXPECT_EQ(y, c.y) << c.layout << "/" << c.i;
    }
    int x = 7, y = 7;
    // Index 4 is one past the end of the four-point layout. A refused call returns false and
    // leaves x untouched.
    EXPECT_FALSE(CCalibrationLayout::GetLayoutPoint(1, 4, 100, 100, x, y));
    EXPECT_FALSE(CCalibrationLayout::GetLayoutPoint(0, -1, 100, 100, x, y));
    EXPECT_FALSE(CCalibrationLayout::GetLayoutPoint(4, 0, 100, 100, x, y));
    EXPECT_EQ(x, 7);
}

} // namespace
