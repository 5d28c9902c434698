#include "platform/gdi/Mapping.h"
#include "platform/gdi/GdiConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct AnisotropicCase {
    POINT windowOrg;
    SIZE windowExt;
    POINT viewportOrg;
    SIZE viewportExt;
    POINT logical;
    POINT device;
};

// device = (logical - windowOrg) * viewportExt / windowExt + viewportOrg, rounded.
TEST(Mapping, AnisotropicMapsAsGdi)
{
    const AnisotropicCase cases[] = {
        { { 0, 0 }, { 1, 1 }, { 0, 0 }, { 1, 1 }, { 7, -3 }, { 7, -3 } },
        { { 0, 0 }, { 100, 100 }, { 0, 0 }, { 200, 50 }, { 10, 10 }, { 20, 5 } },
        { { 50, 20 }, { 100, 100 }, { 10, 30 }, { 200, 200 }, { 60, 25 }, { 30, 40 } },
        // Thirds round to the nearest pixel.
        { { 0, 0 }, { 3, 3 }, { 0, 0 }, { 2, 2 }, { 1, 2 }, { 1, 1 } },
        // Negative viewport extent flips the axis about the viewport origin.
        { { 0, 0 }, { 10, 10 }, { 100, 100 }, { 10, -10 }, { 5, 5 }, { 105, 95 } },
        // Board units at a zoom of 2000/4096 (a page view).
        { { 0, 0 }, { 4096, 4096 }, { 0, 0 }, { 2000, 2000 }, { 1000, 3000 }, { 488, 1465 } },
    };
    for (const auto& c : cases) {
        CMapping m;
        m.SetMapMode(MM_ANISOTROPIC);
        ASSERT_TRUE(m.SetWindowExt(c.windowExt.cx, c.windowExt.cy));
        ASSERT_TRUE(m.SetViewportExt(c.viewportExt.cx, c.viewportExt.cy));
        m.SetWindowOrg(c.windowOrg.x, c.windowOrg.y);
        m.SetViewportOrg(c.viewportOrg.x, c.viewportOrg.y);
        const POINT d = m.LPtoDP(c.logical);
        EXPECT_EQ(d.x, c.device.x) << "logical " << c.logical.x;
        EXPECT_EQ(d.y, c.device.y) << "logical " << c.logical.y;
        // And back, where the mapping does not lose precision.
        if (std::abs(c.viewportExt.cx) >= std::abs(c.windowExt.cx)) {
            const POINT l = m.DPtoLP(d);
            EXPECT_EQ(l.x, c.logical.x);
            EXPECT_EQ(l.y, c.logical.y);
        }
    }
}

TEST(Mapping, ExtentsOnlyInScalableModes)
{
    CMapping m;
    EXPECT_TRUE(m.SetWindowExt(10, 10)); // accepted and ignored in MM_TEXT
    EXPECT_EQ(m.GetWindowExt().cx, 1);
    m.SetMapMode(MM_ANISOTROPIC);
    EXPECT_FALSE(m.SetWindowExt(0, 5));
    EXPECT_FALSE(m.SetViewportExt(5, 0));
    EXPECT_EQ(m.GetWindowExt().cx, 1);
    EXPECT_EQ(m.SetMapMode(42), 0);
    EXPECT_EQ(m.GetMapMode(), MM_ANISOTROPIC);
}

TEST(Mapping, IsotropicShrinksTheLargerScale)
{
    CMapping m;
    m.SetDeviceMetrics(1000, 1000, 250, 250);
    m.SetMapMode(MM_ISOTROPIC);
    m.SetWindowExt(100, 100);
    m.SetViewportExt(400, -200);
    EXPECT_EQ(m.GetViewportExt().cx, 200);
    EXPECT_EQ(m.GetViewportExt().cy, -200);
}

TEST(Mapping, MetricModeTurnsYUp)
{
    CMapping m;
    m.SetDeviceMetrics(960, 960, 254, 254); // 96 dpi
    m.SetMapMode(MM_LOMETRIC);
    const POINT d = m.LPtoDP(POINT { 254, -254 }); // 25.4 mm right, 25.4 mm down
    EXPECT_EQ(d.x, 96);
    EXPECT_EQ(d.y, 96);
}

TEST(Mapping, SizesUseExtentMagnitudes)
{
    CMapping m;
    m.SetMapMode(MM_ANISOTROPIC);
    m.SetWindowExt(100, 100);
    m.SetViewportExt(200, -200); // zoom 2:1, y flipped
    SIZE icon { 16, 16 };
    const SIZE logical = m.DPtoLP(icon);
    EXPECT_EQ(logical.cx, 8);
    EXPECT_EQ(logical.cy, 8);
    const SIZE odd = m.DPtoLP(SIZE { 3, -3 });
    EXPECT_EQ(odd.cx, 2); // 1.5 rounds away from zero
    EXPECT_EQ(odd.cy, -2);
}

TEST(Mapping, WorldTransformAppliesBeforeThePage)
{
    CMapping m;
    EXPECT_FALSE(m.SetWorldTransform(XFORM {})); // needs GM_ADVANCED
    m.SetGraphicsMode(GM_ADVANCED);
    const float c = std::cos(static_cast<float>(std::numbers::pi / 2));
    const float s = std::sin(static_cast<float>(std::numbers::pi / 2));
    ASSERT_TRUE(m.SetWorldTransform(XFORM { c, s, -s, c, 0, 0 }));
    m.SetViewportOrg(100, 0);
    // A quarter turn clockwise on the y-down page: (10, 0) goes to (0, 10).
    const POINT d = m.LPtoDP(POINT { 10, 0 });
    EXPECT_EQ(d.x, 100);
    EXPECT_EQ(d.y, 10);

    // Right-multiplying applies the new transform after the current one.
    const XFORM shift { 1, 0, 0, 1, 5, 0 };
    ASSERT_TRUE(m.ModifyWorldTransform(&shift, MWT_RIGHTMULTIPLY));
    EXPECT_EQ(m.LPtoDP(POINT { 10, 0 }).x, 105);
    ASSERT_TRUE(m.ModifyWorldTransform(nullptr, MWT_IDENTITY));
    ASSERT_TRUE(m.ModifyWorldTransform(&shift, MWT_LEFTMULTIPLY));
    ASSERT_TRUE(m.SetGraphicsMode(GM_ADVANCED));
    EXPECT_EQ(m.LPtoDP(POINT { 10, 0 }).x, 115);
    // Leaving the advanced mode is refused while a transform is set.
    EXPECT_EQ(m.SetGraphicsMode(GM_COMPATIBLE), 0);
    // A singular transform is refused.
    EXPECT_FALSE(m.SetWorldTransform(XFORM { 0, 0, 0, 0, 0, 0 }));
}

TEST(Mapping, HugeCoordinatesSaturate)
{
    CMapping m;
    m.SetMapMode(MM_ANISOTROPIC);
    m.SetWindowExt(1, 1);
    m.SetViewportExt(1000, 1000);
    const POINT d = m.LPtoDP(POINT { 2000000000, -2000000000 });
    EXPECT_EQ(d.x, 2147483647);
    EXPECT_EQ(d.y, -2147483647 - 1);
}

} // namespace
