/*
 * Checks two text helpers by table: how a byte count is shown and how the archive's web address is
 * put together.
 */
#include "capture/meetings/ArchiveRecord.h"
#include "capture/meetings/ArchiveStrings.h"

#include <gtest/gtest.h>

using namespace kavro::meetings;

TEST(ArchiveRecord, SizesReadInTenthsOfKilobytesThenWholeKilobytesThenMegabytes)
{
    // Kilobytes are 1024 bytes: 153 bytes make 0.149 and 154 make 0.1504, so they round to
    // different tenths, while 0 still shows as 0.1K.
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

TEST(ArchiveWebAddress, NamesTheMeetingPortWhereTheWebWouldNotFindIt)
{
    // Port 80 is left out as HTTP's default, and an IPv6 address gets brackets so that its colons
    // cannot be mistaken for the port's.
    const struct {
        const char16_t* server;
        unsigned port;
        const char16_t* address;
    } cases[] = {
        { u"board.school.example", 80, u"http://board.school.example/Kavro" },
        { u"127.0.0.1", 5123, u"http://127.0.0.1:5123/Kavro" },
        { u"fd00::5", 8080, u"http://[fd00::5]:8080/Kavro" },
        { u"fd00::5", 80, u"http://[fd00::5]/Kavro" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildArchiveWebUrl(c.server, c.port), c.address);
}
