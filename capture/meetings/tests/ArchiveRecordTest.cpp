#include "capture/meetings/ArchiveRecord.h"

#include <gtest/gtest.h>

using namespace kavro::meetings;

TEST(ArchiveRecord, SizesReadInTenthsOfKilobytesThenWholeKilobytesThenMegabytes)
{
    const struct {
        uint32_t bytes;
        const char16_t* text;
    } cases[] = {
        { 0, u"0.1K" },
        { 153, u"0.1K" }, // under 0.15 KiB
        { 154, u"0.2K" },
        { 3000, u"2.9K" },
        { 102399, u"100.0K" }, // just under 100 KiB, tenths round up
        { 102400, u"100K" },
        { 1048575, u"1024K" },
        { 1048576, u"1.0M" },
        { 21600000, u"20.6M" },
        { 0xFFFFFFFFu, u"4096.0M" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatArchiveSize(c.bytes), c.text) << c.bytes;
}
