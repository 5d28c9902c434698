// The device service a program keeps for itself: reaped when it ends, started
// again after a growing pause, left alone when another service took over.

#include "common/DeviceServiceKeeper.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;

TEST(ServiceRestartPause, GrowsWhileServicesEndSoonAndStartsOverAfterALongRun)
{
    CServiceRestartPause pause;
    const struct {
        std::chrono::milliseconds ran;
        std::chrono::seconds expected;
    } ends[] = {
        { 500ms, 1s },
        { 500ms, 2s },
        { 0ms, 4s },
        { 9999ms, 8s }, // just short of a long run
        { 500ms, 16s },
        { 500ms, 30s },
        { 500ms, 30s },
        { 10000ms, 1s }, // a long run: the next end is as the first
        { 500ms, 2s },
        { 3600000ms, 1s },
    };
    for (const auto& end : ends)
        EXPECT_EQ(pause.OnEnded(end.ran), end.expected) << "after a run of " << end.ran.count() << " ms";
}

namespace {

// A stand-in service in a folder of the test's own.
class KeeperTest : public ::testing::Test {
protected:
    KeeperTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavro-keeper-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        m_program = m_dir / "service";
        std::ofstream(m_program) << "#!/bin/sh\nexec sleep 60\n";
        std::filesystem::permissions(m_program, std::filesystem::perms::owner_all);
    }
    ~KeeperTest() override { std::filesystem::remove_all(m_dir); }

    // Kills the keeper's service and ticks until the keeper has seen it end.
    static pid_t Crash(CDeviceServiceKeeper& keeper)
    {
        const pid_t pid = keeper.ServicePid();
        ::kill(pid, SIGKILL);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (keeper.ServicePid() != 0 && std::chrono::steady_clock::now() < deadline) {
            keeper.Tick();
            std::this_thread::yield();
        }
        return pid;
    }

    static bool IsGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

    std::filesystem::path m_dir;
    std::filesystem::path m_program;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point {} + 1h;
    bool otherServiceUp = false;
};

TEST_F(KeeperTest, ACrashedServiceIsReapedAndStartedAgainAfterItsPause)
{
    CDeviceServiceKeeper keeper(
        m_program, [this] { return now; }, [this] { return otherServiceUp; });
    ASSERT_TRUE(keeper.Start());
    const pid_t first = keeper.ServicePid();
    ASSERT_GT(first, 0);
    EXPECT_TRUE(keeper.Start()) << "a running service is not started twice";
    EXPECT_EQ(keeper.ServicePid(), first);

    now += 2s;
    ASSERT_EQ(Crash(keeper), first);
    EXPECT_TRUE(IsGone(first)) << "reaped: no zombie is left";
    ASSERT_TRUE(keeper.NextStart());
    EXPECT_EQ(*keeper.NextStart(), now + 1s);

    now += 999ms;
    keeper.Tick();
    EXPECT_EQ(keeper.ServicePid(), 0) << "not before its pause is over";
    now += 1ms;
    keeper.Tick();
    const pid_t second = keeper.ServicePid();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);

    // Ending again at once doubles the pause.
    Crash(keeper);
    ASSERT_TRUE(keeper.NextStart());
    EXPECT_EQ(*keeper.NextStart(), now + 2s);

    keeper.Stop();
    EXPECT_FALSE(keeper.NextStart());
    now += 1min;
    keeper.Tick();
    EXPECT_EQ(keeper.ServicePid(), 0) << "a stopped keeper starts nothing";
}

TEST_F(KeeperTest, AServiceAnotherProgramStartedMeanwhileIsLeftToServe)
{
    CDeviceServiceKeeper keeper(
        m_program, [this] { return now; }, [this] { return otherServiceUp; });
    ASSERT_TRUE(keeper.Start());
    Crash(keeper);
    otherServiceUp = true;
    now += 1min;
    keeper.Tick();
    EXPECT_EQ(keeper.ServicePid(), 0);
    EXPECT_FALSE(keeper.NextStart());
    otherServiceUp = false;
    now += 1min;
    keeper.Tick();
    EXPECT_EQ(keeper.ServicePid(), 0) << "the service is no longer this program's to keep";
}

TEST_F(KeeperTest, StopEndsTheServiceAndReapsIt)
{
    CDeviceServiceKeeper keeper(
        m_program, [this] { return now; }, [this] { return otherServiceUp; });
    ASSERT_TRUE(keeper.Start());
    const pid_t pid = keeper.ServicePid();
    keeper.Stop();
    EXPECT_TRUE(IsGone(pid));
    EXPECT_FALSE(keeper.IsRunning());

    CDeviceServiceKeeper missing(m_dir / "no-such-program", [this] { return now; });
    EXPECT_FALSE(missing.Start());
}

} // namespace
