/*
 * Runs the shared-memory log through its life: Init needs an enabling mutex, SystemLogWrite adds
 * entries to the block, and SystemLogDump turns them into text lines in a file and empties the
 * block. The fixture supplies a session directory and closes the log after each test. The last
 * test builds a block by hand and gives it straight to ReadEntries.
 */
#include "common/SystemLog.h"

#include "platform/system/NamedMutex.h"
#include "platform/system/SharedMemory.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

class SystemLogTest : public ::testing::Test {
protected:
    void TearDown() override { CSystemLog::Close(); }

    // A file that cannot be opened also gives an empty string, so an empty result alone does not
    // prove that a dump was written.
    std::string DumpText(const char* name = "KavroSystemLog.txt")
    {
        std::ifstream in(CSystemLog::DumpFolder() / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    CSessionTestDirectory dir;
};

TEST_F(SystemLogTest, OffWithoutTheEnablingMutex)
{
    EXPECT_FALSE(CSystemLog::Init(CSystemLog::kDefaultSizeKB));
    EXPECT_FALSE(SystemLogWrite("Tavrin", "Started", nullptr, true));
    EXPECT_FALSE(SystemLogDump(nullptr));
    EXPECT_FALSE(std::filesystem::exists(CSystemLog::DumpFolder() / "KavroSystemLog.txt"));
}

TEST_F(SystemLogTest, EntriesAreDumpedAsLinesAndTheBlockEmptied)
{
    // Held in a local so the mutex exists for the whole test; without it Init would return false,
    // as the test above expects.
    auto enable = kavro::CNamedMutex::Create("KavroSystemLogEnable", false);
    ASSERT_TRUE(CSystemLog::Init(CSystemLog::kDefaultSizeKB));
    EXPECT_TRUE(SystemLogWrite("Tavrin", "Started", nullptr, false));
    EXPECT_TRUE(SystemLogWrite("Pelsor", "Port", "3", false));
    EXPECT_TRUE(SystemLogDump(nullptr));
    std::string text = DumpText();
    auto firstEnd = text.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    std::string first = text.substr(0, firstEnd);
    std::string second = text.substr(firstEnd + 1);
    // The suffix is 15 characters long, so a greater size proves that something stands before it.
    EXPECT_TRUE(first.size() > 15 && first.ends_with(",Tavrin,Started")) << first;
    EXPECT_EQ(first.find('='), std::string::npos) << "no value, no '='";
    EXPECT_TRUE(second.ends_with(",Pelsor,Port=3\n")) << second;

    EXPECT_TRUE(SystemLogDump("other.txt"));
    EXPECT_EQ(DumpText("other.txt"), "") << "the first dump emptied the block";
}

TEST_F(SystemLogTest, SizeAndHeaderOfTheBlock)
{
    auto enable = kavro::CNamedMutex::Create("KavroSystemLogEnable", false);
    ASSERT_TRUE(CSystemLog::Init(CSystemLog::kDefaultSizeKB));
    auto view = kavro::CSharedMemory::Open("KavroTimingFileMapping", 16, true);
    ASSERT_TRUE(view);
    const std::uint8_t* b = view->Data();
    // The size is stored low byte first; 10485760 is 10240 KB times 1024.
    EXPECT_EQ(b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24), 10485760);
    // Another program opening the log keeps the header (its time and count).
    ASSERT_TRUE(SystemLogWrite("Tavrin", "Started", nullptr, false));
    // The view stays open across Close, so these 16 header bytes can be compared after Init asks
    // for another size.
    std::vector<std::uint8_t> before(b, b + 16);
    CSystemLog::Close();
    ASSERT_TRUE(CSystemLog::Init(100));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), view->Data()));
}

TEST_F(SystemLogTest, FullBlockRefusesTheEntryThatWouldNotFit)
{
    auto enable = kavro::CNamedMutex::Create("KavroSystemLogEnable", false);
    ASSERT_TRUE(CSystemLog::Init(1)); // 1024 bytes
    int written = 0;
    while (written < 1000 && SystemLogWrite("T", "E", nullptr, false))
        ++written;
    // Each entry takes 20 bytes and 4 bytes of strings: (1024 - 16) / 24 = 42.
    EXPECT_EQ(written, 42);
    EXPECT_TRUE(SystemLogDump(nullptr));
    EXPECT_TRUE(SystemLogWrite("T", "E", nullptr, false)) << "a dump makes room";
}

// The block has a 16-byte header, then 20-byte entries with their string offsets at 8, 12 and 16.
// Of the 128 bytes 112 follow the header, room for five entries, so the string area starts at 16 +
// 5 * 20 = 116.
TEST(SystemLogEntries, ReferencesOutsideTheStringAreaReadAsEmpty)
{
    std::vector<std::uint8_t> block(128, 0);
    block[0] = 128;
    block[4] = 200; // claims more entries than fit: clamped to 5
    // Entry 0: tag at 120 ("ok"), event pointing into the entries, value past the end.
    block[16 + 8] = 120;
    block[16 + 12] = 20;
    block[16 + 16] = 0xFF;
    block[120] = 'o', block[121] = 'k', block[122] = 0;
    block[127] = 'x'; // an unterminated string at the very end
    // Entry 1 starts at 36, so its tag offset is at 44; it points to the last byte, which has no
    // terminator after it.
    block[16 + 20 + 8] = 127;
    auto entries = CSystemLog::ReadEntries(block.data(), block.size());
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].tag, "ok");
    EXPECT_EQ(entries[0].event, "");
    // The offset 255 is past the 128 bytes, yet the entry still reports a value; just the text is
    // empty.
    EXPECT_TRUE(entries[0].hasValue);
    EXPECT_EQ(entries[0].value, "");
    EXPECT_EQ(entries[1].tag, "");
    EXPECT_TRUE(CSystemLog::ReadEntries(block.data(), 8).empty());
}

} // namespace
