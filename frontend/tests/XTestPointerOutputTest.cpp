#include "frontend/XTestPointerOutput.h"
#include "platform/media/testing/XvfbDisplay.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <cmath>
#include <cstdlib>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

TEST(XTestPointerOutput, AbsolutePositionsBecomePixelsKeptOnTheScreen)
{
    const struct {
        int absolute, size, pixel;
    } cases[] = { { 0, 1280, 0 }, { 65535, 1280, 1279 }, { 32767, 1280, 640 }, { 70000, 1024, 1023 }, { -50, 1024, 0 },
        { 100, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(CXTestPointerOutput::ToPixel(c.absolute, c.size), c.pixel) << c.absolute << " of " << c.size;
}

// A tap on a calibration target must put the pointer on that target's pixel, whether the
// position came through a fitted calibration (the target's centre, as the screens normalise
// it) or from a receiver that calibrates itself (its pixels scaled by 65535).
TEST(XTestPointerOutput, CalibrationTargetsComeBackFromBothAbsoluteConventions)
{
    for (const int size : { 768, 1024, 1080, 1200, 1920 }) {
        for (const double relative : { 0.1, 0.15, 0.5, 0.85, 0.9 }) {
            const int target = static_cast<int>(std::lround(relative * size));
            const int centre = static_cast<int>((target * 65536LL + 32768) / size);
            const int reported = static_cast<int>(std::lround(relative * size * 65535.0 / size));
            EXPECT_EQ(CXTestPointerOutput::ToPixel(centre, size), target) << relative << " of " << size;
            EXPECT_EQ(CXTestPointerOutput::ToPixel(reported, size), target) << relative << " of " << size;
        }
        for (int pixel = 0; pixel < size; ++pixel) {
            const int centre = static_cast<int>((pixel * 65536LL + 32768) / size);
            const int scaled = static_cast<int>(std::lround(pixel * 65535.0 / size));
            ASSERT_EQ(CXTestPointerOutput::ToPixel(centre, size), pixel) << "centre of " << pixel << " of " << size;
            ASSERT_EQ(CXTestPointerOutput::ToPixel(scaled, size), pixel) << pixel << " of " << size;
        }
    }
}

// Needs Xvfb; skipped without it.
TEST(XTestPointerOutput, MovesTheRealPointerAndPressesItsButton)
{
    // A screen of the test's own, whatever display the person running it is on.
    const kavro::media::testing::CPrivateDisplay xserver(1024, 768);
    if (!xserver.IsRunning())
        GTEST_SKIP() << "Xvfb (package xvfb) did not start";
    auto output = CXTestPointerOutput::Open();
    ASSERT_TRUE(output);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const int screen = DefaultScreen(display);
    using E = CPenMouseEngine;
    output->SendPointerInput(E::kMove | E::kAbsolute, 16384, 49151);
    output->SendPointerInput(E::kLeftDown | E::kAbsolute, 16384, 49151);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // The server handles the synthesized input in its own time: ask again, for a while, until
    // the pointer shows the expected button state.
    auto queryUntil = [&](bool pressed) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (!XQueryPointer(display, RootWindow(display, screen), &root, &child, &rx, &ry, &wx, &wy, &mask))
                return false;
            if (bool(mask & Button1Mask) == pressed)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    ASSERT_TRUE(queryUntil(true));
    EXPECT_EQ(rx, CXTestPointerOutput::ToPixel(16384, DisplayWidth(display, screen)));
    EXPECT_EQ(ry, CXTestPointerOutput::ToPixel(49151, DisplayHeight(display, screen)));
    EXPECT_TRUE(mask & Button1Mask);
    output->SendPointerInput(E::kLeftUp | E::kMove | E::kAbsolute, 16384, 49151);
    ASSERT_TRUE(queryUntil(false));
    EXPECT_FALSE(mask & Button1Mask);
    XCloseDisplay(display);
}
