#include "platform/system/SessionHandles.h"

#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using kavro::CSessionHandles;

namespace {

void WriteTableU32(off_t offset, std::uint32_t v)
{
    int fd = ::open(CSessionHandles::TableFile().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::uint8_t b[4] = { std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24) };
    ASSERT_EQ(::pwrite(fd, b, 4, offset), 4);
    ::close(fd);
}

pid_t DeadProcessId()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A handle allocated by a forked child, and the child's process id (0, 0 when that failed).
std::pair<std::uint32_t, pid_t> AllocatedByAChild()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return { 0, 0 };
    pid_t child = ::fork();
    if (child == 0) {
        std::uint32_t h = CSessionHandles::Allocate();
        ssize_t n = ::write(fds[1], &h, sizeof h);
        ::_exit(n == sizeof h ? 0 : 1);
    }
    std::uint32_t theirs = 0;
    if (::read(fds[0], &theirs, sizeof theirs) != static_cast<ssize_t>(sizeof theirs))
        theirs = 0;
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    return { theirs, child };
}

} // namespace

TEST(SessionHandles, HandlesAreUniqueNonZeroAndNameTheirProcess)
{
    CSessionTestDirectory dir;
    std::set<std::uint32_t> seen;
    // More than one block's worth, so a second block is claimed.
    for (int i = 0; i < 1500; ++i) {
        auto h = CSessionHandles::Allocate();
        ASSERT_NE(h, 0u);
        EXPECT_EQ(h % CSessionHandles::kHandleStep, 0u);
        EXPECT_GE(h, 0x10000u);
        EXPECT_TRUE(seen.insert(h).second) << h;
    }
    for (auto h : { *seen.begin(), *seen.rbegin() }) {
        EXPECT_TRUE(CSessionHandles::IsLocal(h));
        EXPECT_EQ(CSessionHandles::OwnerOf(h), ::getpid());
    }
    EXPECT_EQ(CSessionHandles::OwnerOf(0x100), 0);
    EXPECT_FALSE(CSessionHandles::IsLocal(0xFFFFFFF0u));
}

TEST(SessionHandles, AnotherProcessGetsOtherHandles)
{
    CSessionTestDirectory dir;
    auto mine = CSessionHandles::Allocate();
    const auto [theirs, child] = AllocatedByAChild();
    EXPECT_NE(theirs / CSessionHandles::kBlockSize, mine / CSessionHandles::kBlockSize);
    EXPECT_FALSE(CSessionHandles::IsLocal(theirs));
    EXPECT_EQ(CSessionHandles::OwnerOf(theirs), child);
}

TEST(SessionHandles, BlocksClaimedInAnotherSessionFolderAreNotLocalInThisOne)
{
    std::uint32_t mine = 0;
    {
        CSessionTestDirectory before;
        mine = CSessionHandles::Allocate();
        ASSERT_TRUE(CSessionHandles::IsLocal(mine));
    }
    // In a fresh folder another process claims the first block, the one this process had before.
    CSessionTestDirectory dir;
    const auto [theirs, child] = AllocatedByAChild();
    ASSERT_EQ(theirs / CSessionHandles::kBlockSize, mine / CSessionHandles::kBlockSize);
    EXPECT_FALSE(CSessionHandles::IsLocal(theirs));
    EXPECT_EQ(CSessionHandles::OwnerOf(theirs), child);
}

TEST(SessionHandles, WrapsAroundSkippingBlocksOfLiveProcesses)
{
    CSessionTestDirectory dir;
    // The table says the space is used up; block 16 belongs to a running
    // process (the parent of this test), block 17 to a dead one.
    std::filesystem::create_directories(CSessionHandles::TableFile().parent_path());
    WriteTableU32(0, CSessionHandles::kBlockCount);
    WriteTableU32(16 * 4, static_cast<std::uint32_t>(::getppid()));
    WriteTableU32(17 * 4, static_cast<std::uint32_t>(DeadProcessId()));
    auto h = CSessionHandles::Allocate();
    EXPECT_EQ(h / CSessionHandles::kBlockSize, 17u);
}
