#include "common/protocol/PenKinds.h"

#include <gtest/gtest.h>

using namespace kavro::pen;

TEST(PenKinds, TheSleeveKindsAreItsFourMarkersAndItsErasers)
{
    for (std::uint32_t kind = 0; kind < kKindCount; ++kind) {
        SCOPED_TRACE(kind);
        const SPenKind& row = Describe(kind);
        EXPECT_EQ(IsCaptureKind(kind), row.sleeve >= 0 || row.eraser);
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
    for (std::uint32_t kind : { kKindCount, 31u, 0xFFFFFFFFu }) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Describe(kind).device, EDevice::kUnknown);
        EXPECT_FALSE(IsCaptureKind(kind));
        EXPECT_FALSE(IsEraser(kind));
        EXPECT_EQ(Describe(kind).mouse, EMouseRole::kNone);
    }
}
