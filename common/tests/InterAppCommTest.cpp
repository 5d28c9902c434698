/*
 * Exercises how programs of a session find each other: each publishes a small shared memory block
 * holding its window under a name made from its app id and protocol, and others look the window up
 * or post messages to it. The tests go through the one CInterAppComm instance of the process and
 * create mappings by hand where they need to play another program or a malformed block.
 */
#include "common/InterAppComm.h"

#include "platform/system/MessageEndpoint.h"
#include "platform/system/SessionAtoms.h"
#include "platform/system/SessionHandles.h"
#include "platform/system/SharedMemory.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using kavro::CSharedMemory;

namespace {

// The instance outlives each test, so its publication is withdrawn in TearDown, which also runs
// after a failed ASSERT and before the session directory is destroyed.
class InterAppCommTest : public ::testing::Test {
protected:
    void TearDown() override { CInterAppComm::Instance().Unregister(); }
    CSessionTestDirectory dir;
};

// Narrows each UTF-16 unit to one byte, which is correct only for ASCII such as the mapping names
// used here.
std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST_F(InterAppCommTest, PublishFindAndWithdraw)
{
    auto& comm = CInterAppComm::Instance();
    EXPECT_EQ(FindAppWindow(kAppTavrin), 0u);
    EXPECT_FALSE(comm.Register(kAppTavrin)) << "false means published now";
    EXPECT_EQ(comm.AppId(), kAppTavrin);
    EXPECT_FALSE(comm.Register(kAppTavrin)) << "already holding a publication changes nothing";
    EXPECT_EQ(FindAppWindow(kAppTavrin), 0u) << "published without a window yet";
    comm.SetWindow(0x10004);
    EXPECT_EQ(FindAppWindow(kAppTavrin), 0x10004u);
    // 103 is the protocol in the default mapping name, so this finds the same block; the older
    // protocol looks under another name and finds nothing.
    EXPECT_EQ(FindAppWindow(kAppTavrin, 103), 0x10004u);
    EXPECT_EQ(FindAppWindow(kAppTavrin, kInterAppOlderProtocol), 0u);

    // The block as another program reads it.
    auto view = CSharedMemory::Open("KavroInterAppCommMemMap_103_3", 32, false);
    ASSERT_TRUE(view);
    // Three little-endian 32-bit fields: magic 0x43587201, version 1 and window 0x10004, stored as
    // 04 00 01 00.
    const std::uint8_t expected[12] = { 0x01, 0x72, 0x58, 0x43, 1, 0, 0, 0, 0x04, 0x00, 0x01, 0x00 };
    EXPECT_TRUE(std::equal(expected, expected + 12, view->Data()));
    view.reset();

    comm.Unregister();
    EXPECT_EQ(comm.AppId(), kAppNone);
    EXPECT_EQ(FindAppWindow(kAppTavrin), 0u);
}

TEST_F(InterAppCommTest, SecondCopyReportsTrueAndLeavesTheFirstBlockAlone)
{
    // The first copy's publication, made as that program makes it.
    auto first = CSharedMemory::Create(Utf8(InterAppMappingName(kAppPelsor, -1)), 32);
    ASSERT_TRUE(first);
    SInterAppMapBlock block;
    // Only the window is set; the block's defaults supply the magic and version that make it
    // findable.
    block.window = 0x20008;
    auto bytes = block.Encode();
    std::copy(bytes.begin(), bytes.end(), first->Data());

    // True means another copy already holds the name. The instance then stays unpublished, and the
    // lookup still yields the first copy's window.
    EXPECT_TRUE(CInterAppComm::Instance().Register(kAppPelsor));
    EXPECT_FALSE(CInterAppComm::Instance().IsPublished());
    EXPECT_EQ(CInterAppComm::Instance().AppId(), kAppNone);
    EXPECT_EQ(FindAppWindow(kAppPelsor), 0x20008u);
}

TEST_F(InterAppCommTest, BlocksWithWrongMagicVersionOrSizeYieldNoWindow)
{
    struct Case {
        const char* what;
        size_t size;
        std::uint32_t magic, version;
    } cases[] = {
        { "wrong magic", 32, 0x43587202, 1 },
        { "wrong version", 32, SInterAppMapBlock::kMagic, 2 },
        { "too small a mapping", 16, SInterAppMapBlock::kMagic, 1 },
    };
    for (const auto& c : cases) {
        auto mapping = CSharedMemory::Create(Utf8(InterAppMappingName(kAppToolPalette, -1)), c.size);
        ASSERT_TRUE(mapping) << c.what;
        SInterAppMapBlock block;
        block.magic = c.magic;
        block.version = c.version;
        block.window = 0x30000;
        auto bytes = block.Encode();
        // Copies no more than the mapping holds. Magic, version and window fill the first 12
        // bytes, so the 16-byte mapping carries all three intact and is refused for its size
        // alone.
        std::copy(bytes.begin(), bytes.begin() + c.size, mapping->Data());
        EXPECT_EQ(FindAppWindow(kAppToolPalette), 0u) << c.what;
    }
}

TEST(InterAppNames, MappingNamesAndCommandWords)
{
    // -1 selects the current protocol, 103. Protocol 102 has the older form of the name, with the
    // app id directly after the stem and no protocol number.
    EXPECT_EQ(InterAppMappingName(3, -1), u"KavroInterAppCommMemMap_103_3");
    EXPECT_EQ(InterAppMappingName(1, 102), u"KavroInterAppCommMemMap1");
    EXPECT_EQ(InterAppMappingName(4, 105), u"KavroInterAppCommMemMap_105_4");
    // The command goes in the high 16 bits and the argument in the low ones: 0x1213 and 1 give
    // 0x12130001.
    EXPECT_EQ(MakeInterAppWParam(kCmdDeviceHandOver, 1), 0x12130001u);
}

TEST_F(InterAppCommTest, PostToAppReachesThePublishedWindowWithTheSessionMessage)
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<kavro::SWindowMessage> got;
    // The handler shares got with the test through the mutex, and it must be listening before
    // anything is posted.
    ASSERT_TRUE(kavro::CMessageEndpoint::Instance().Start([&](kavro::SWindowMessage&& m, kavro::MessageReply) {
        std::lock_guard lock(mutex);
        got = std::move(m);
        arrived.notify_all();
        return true;
    }));
    auto window = kavro::CSessionHandles::Allocate();
    EXPECT_FALSE(CInterAppComm::Instance().PostToApp(kAppTavrin, 0x120B0000, 1)) << "nobody published";
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppTavrin));
    CInterAppComm::Instance().SetWindow(window);
    ASSERT_TRUE(CInterAppComm::Instance().PostToApp(kAppTavrin, MakeInterAppWParam(kCmdDeviceHandOver, 1), 3));
    std::unique_lock lock(mutex);
    // The predicate also covers a message that arrived before the wait began.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return got.has_value(); }));
    EXPECT_EQ(got->hwnd, window);
    EXPECT_EQ(got->message, kavro::CSessionAtoms::Find(u"KavroInterAppCommMsg"));
    EXPECT_EQ(got->wParam, 0x12130001u);
    EXPECT_EQ(got->lParam, 3);
    // Released before Stop because a handler still running needs this mutex to finish. Stop in
    // turn comes before the locals go, as the handler refers to them.
    lock.unlock();
    kavro::CMessageEndpoint::Instance().Stop();
}

} // namespace
