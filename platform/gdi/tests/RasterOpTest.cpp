/*
 * Checks the raster operation functions against tables of expected pixels, worked out with plain
 * bit operators from fixed pen, pattern, source and destination colours. Complements are masked to
 * 24 bits, so a result with anything in the top byte fails.
 */
#include "platform/gdi/RasterOp.h"
#include "platform/gdi/GdiConstants.h"

#include <gtest/gtest.h>

namespace {

TEST(RasterOp, MixModesFollowTheirNames)
{
    // Each byte of P and D pairs up all four bit combinations, so no two mix modes share an
    // expected value. R2_XORPEN, for instance, must give 0x3C3C3C.
    const DWORD P = 0x00F0F00F;
    const DWORD D = 0x00CCCC33;
    const DWORD M = 0x00FFFFFF;
    const struct {
        int mode;
        DWORD expected;
    } cases[] = {
        { R2_BLACK, 0 },
        { R2_NOTMERGEPEN, ~(P | D) & M },
        { R2_MASKNOTPEN, ~P & D & M },
        { R2_NOTCOPYPEN, ~P & M },
        { R2_MASKPENNOT, P & ~D & M },
        { R2_NOT, ~D & M },
        { R2_XORPEN, (P ^ D) & M },
        { R2_NOTMASKPEN, ~(P & D) & M },
        { R2_MASKPEN, P & D },
        { R2_NOTXORPEN, ~(P ^ D) & M },
        { R2_NOP, D },
        { R2_MERGENOTPEN, (~P | D) & M },
        { R2_COPYPEN, P },
        { R2_MERGEPENNOT, (P | ~D) & M },
        { R2_MERGEPEN, P | D },
        { R2_WHITE, M },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyRop2(c.mode, P, D), c.expected) << "mode " << c.mode;
    // Codes just outside the sixteen mix modes must leave the destination as it was.
    EXPECT_EQ(ApplyRop2(0, P, D), D);
    EXPECT_EQ(ApplyRop2(17, P, D), D);
}

TEST(RasterOp, BlockTransferOperations)
{
    // Each of the upper two colour bytes runs through all eight pattern, source and destination
    // combinations; SRCAND must give 0xC0C003.
    const DWORD P = 0x00AA55F0;
    const DWORD S = 0x00F0F00F;
    const DWORD D = 0x00CCCC33;
    const DWORD M = 0x00FFFFFF;
    const struct {
        DWORD rop;
        DWORD expected;
        bool usesSource;
        bool usesPattern;
    } cases[] = {
        { SRCCOPY, S, true, false },
        { SRCAND, S & D, true, false },
        { SRCPAINT, S | D, true, false },
        { SRCINVERT, S ^ D, true, false },
        { NOTSRCCOPY, ~S & M, true, false },
        { PATCOPY, P, false, true },
        { PATINVERT, P ^ D, false, true },
        { DSTINVERT, ~D & M, false, false },
        { BLACKNESS, 0, false, false },
        { WHITENESS, M, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplyRop3(c.rop, P, S, D), c.expected) << std::hex << c.rop;
        EXPECT_EQ(Rop3UsesSource(c.rop), c.usesSource) << std::hex << c.rop;
        EXPECT_EQ(Rop3UsesPattern(c.rop), c.usesPattern) << std::hex << c.rop;
    }
}

} // namespace
