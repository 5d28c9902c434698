/*
 * Checks the pen kind table and the lookups built on it. The tests walk the kinds below kKindCount
 * and also try numbers past the end, so that Describe and the routing and capture predicates agree
 * with each other. The literal tables are separate from the code under test, and a new or moved
 * kind must be entered there as well.
 */
#include "common/protocol/PenKinds.h"

#include <gtest/gtest.h>

using namespace kavro::pen;

TEST(PenKinds, TheSleeveKindsAreItsFourMarkersAndItsErasers)
{
    for (std::uint32_t kind = 0; kind < kKindCount; ++kind) {
        SCOPED_TRACE(kind);
        const SPenKind& row = Describe(kind);
        EXPECT_EQ(IsCaptureKind(kind), row.sleeve >= 0 || row.eraser);
        // Ties the table's order to the marker count: the markers must be the first rows, without
        // a gap.
        EXPECT_EQ(row.sleeve >= 0, kind < static_cast<std::uint32_t>(kSleeveMarkerCount));
        if (row.eraser) {
            EXPECT_GT(row.eraserWidth, 0u);
            EXPECT_EQ(row.device, EDevice::kSleeve);
        }
        EXPECT_EQ(row.sleeve >= 0, row.markerIndex != 0);
    }
}

TEST(PenKinds, KindsPastTheTableAreUnknownAndNeverDrawOrErase)
{
    // Tries the first number past the table, one further on and the largest u32.
    for (std::uint32_t kind : { kKindCount, 31u, 0xFFFFFFFFu }) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Describe(kind).device, EDevice::kUnknown);
        EXPECT_FALSE(IsCaptureKind(kind));
        EXPECT_FALSE(IsEraser(kind));
        EXPECT_EQ(Describe(kind).mouse, EMouseRole::kNone);
    }
}

TEST(PenKinds, TheDesktopRoutesTheKindsBelowTheStylusAsSleeveKindsAndTheLaterErasersAsStylusKinds)
{
    // The later erasers are sleeve kinds that draw in the capture program, yet on the desktop
    // they route as the stylus does.
    // kind:                            0  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16
    const bool captures[kKindCount] = { 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1 };
    // Kinds 14 to 16 differ between the two tables, so neither predicate can stand in for the
    // other.
    const bool asSleeve[kKindCount] = { 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    for (std::uint32_t kind = 0; kind < kKindCount; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(IsCaptureKind(kind), captures[kind]);
        EXPECT_EQ(RoutesAsSleeve(kind), asSleeve[kind]);
    }
    for (std::uint32_t unknown : { kKindCount, 0xFFFFFFFFu })
        EXPECT_FALSE(RoutesAsSleeve(unknown)) << unknown;
    // Pins the border from both sides: moving kFirstStylusKind by one breaks one of these two
    // checks.
    EXPECT_EQ(Describe(kFirstStylusKind).device, EDevice::kStylus);
    EXPECT_EQ(Describe(kFirstStylusKind - 1).device, EDevice::kSleeve);
}
