/*
 * Checks the parsing of meminfo text and the bounded reading of such a file. A table pairs texts
 * with the two figures expected from ParseMemoryInfo, no value meaning that no acceptable line was
 * found. The file test writes a temporary file with a line across the 64 KiB limit and reads it
 * back.
 */
#include "platform/system/MemoryInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using kavro::ParseMemoryInfo;
using kavro::ReadMemoryInfo;

using namespace std::literals;

namespace {

// 9007199254740991 * 1024 is 9223372036854774784, which still fits; one kilobyte more gives 2^63,
// one past the signed maximum.
constexpr std::uint64_t kMostKilobytes = 9007199254740991ull; // a signed 64-bit byte count / 1024

struct SMemInfoCase {
    const char* what;
    std::string_view text;
    std::optional<std::uint64_t> total, available;
};

// The text with a zero byte needs the sv suffix: as a plain literal it would end after "MemTotal:
// 7", and its MemAvailable line would be lost.
const SMemInfoCase kMemInfoCases[] = {
    { "present", "MemTotal:       67108864 kB\nMemFree:            1000 kB\nMemAvailable:   8589934592 kB\n", 67108864,
        8589934592ull },
    { "without the last newline or the unit", "MemAvailable:\t42", std::nullopt, 42 },
    { "missing", "MemTotal: 1000 kB\nMemFree: 500 kB\n", 1000, std::nullopt },
    { "empty", "", std::nullopt, std::nullopt },
    { "a key that only begins alike", "MemAvailableX: 5 kB\nXMemAvailable: 6 kB\n", std::nullopt, std::nullopt },
    { "no figure", "MemAvailable:\nMemTotal:   kB\n", std::nullopt, std::nullopt },
    { "negative", "MemAvailable: -4 kB\n", std::nullopt, std::nullopt },
    { "another unit", "MemAvailable: 12 MB\n", std::nullopt, std::nullopt },
    { "trailing bytes", "MemAvailable: 12kBx\nMemTotal: 12 34 kB\n", std::nullopt, std::nullopt },
    { "the first good line counts", "MemAvailable: 1 kB\nMemAvailable: 2 kB\n", std::nullopt, 1 },
    { "largest that fits in bytes", "MemAvailable: 9007199254740991 kB\n", std::nullopt, kMostKilobytes },
    { "one more than fits", "MemAvailable: 9007199254740992 kB\n", std::nullopt, std::nullopt },
    { "huge", "MemAvailable: 99999999999999999999999999999999 kB\n", std::nullopt, std::nullopt },
    { "a zero byte in the text", "MemTotal: 7\0 kB\nMemAvailable: 3 kB\n"sv, std::nullopt, 3 },
};

} // namespace

TEST(MemoryInfo, ReadsOnlyWellFormedFiguresThatFitInBytes)
{
    for (const SMemInfoCase& c : kMemInfoCases) {
        SCOPED_TRACE(c.what);
        const kavro::SMemoryInfo info = ParseMemoryInfo(c.text);
        EXPECT_EQ(info.totalKilobytes, c.total);
        EXPECT_EQ(info.availableKilobytes, c.available);
    }
}

TEST(MemoryInfo, ReadsAFileUpToItsLimitAndNeverACutLine)
{
    EXPECT_FALSE(ReadMemoryInfo("/nonexistent/meminfo").availableKilobytes);
    EXPECT_GT(kavro::AvailableMemoryBytes(), 0) << "this system's own meminfo";

    char pattern[] = "/tmp/kavro-meminfo.XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A line that would be cut at 64 KiB ("MemAvailable: 12" of "...: 123456 kB") is left out,
    // and nothing after the limit is read.
    std::string text = "MemTotal: 10 kB\n" + std::string(65536 - 16 - 16 - 1, 'x') + "\n";
    text += "MemAvailable: 123456 kB\n";
    // What stands before this line takes 16 + 65503 + 1 = 65520 bytes, so the limit falls 16 bytes
    // into it. The unit is optional, so the cut piece would pass as a good 12 if it were parsed.
    ASSERT_EQ(text.find("MemAvailable: 12") + 16, 65536u);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(pattern, std::ios::binary) << text << "MemTotal: 5 kB\n";
    const kavro::SMemoryInfo info = ReadMemoryInfo(pattern);
    EXPECT_EQ(info.totalKilobytes, 10u);
    EXPECT_EQ(info.availableKilobytes, std::nullopt);
    std::filesystem::remove(pattern);
}
