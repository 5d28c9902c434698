// The device service a program keeps for itself: reaped when it ends, started
// again after a growing pause, left alone when another service took over, and
// adopted by the next run when the program that kept it died without stopping it.

#include "common/DeviceServiceKeeper.h"
#include "platform/system/Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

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

    // A keeper of this test, noting its service in the test's folder.
    std::unique_ptr<CDeviceServiceKeeper> Keeper(const std::filesystem::path& program)
    {
        return std::make_unique<CDeviceServiceKeeper>(
            program, [this] { return now; }, [this] { return otherServiceUp; }, Record());
    }
    std::filesystem::path Record() const { return m_dir / "kept"; }

    std::filesystem::path m_dir;
    std::filesystem::path m_program;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point {} + 1h;
    bool otherServiceUp = false;
};

TEST_F(KeeperTest, ACrashedServiceIsReapedAndStartedAgainAfterItsPause)
{
    auto owned = Keeper(m_program);
    CDeviceServiceKeeper& keeper = *owned;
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
    auto owned = Keeper(m_program);
    CDeviceServiceKeeper& keeper = *owned;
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
    auto owned = Keeper(m_program);
    CDeviceServiceKeeper& keeper = *owned;
    ASSERT_TRUE(keeper.Start());
    const pid_t pid = keeper.ServicePid();
    keeper.Stop();
    EXPECT_TRUE(IsGone(pid));
    EXPECT_FALSE(keeper.IsRunning());

    EXPECT_FALSE(Keeper(m_dir / "no-such-program")->Start());
}

// The peer of the adoption tests: a program that keeps a service and is killed without
// stopping it, as a crashed capture program is.
TEST(CrashingKeeperPeer, KeepsAServiceUntilKilled)
{
    const char* report = std::getenv("KAVRO_KEEPER_PEER");
    if (!report)
        GTEST_SKIP() << "only runs as the peer of the adoption tests";
    CDeviceServiceKeeper keeper(
        std::getenv("KAVRO_KEEPER_PEER_PROGRAM"), {}, [] { return false; }, std::getenv("KAVRO_KEEPER_PEER_RECORD"));
    ASSERT_TRUE(keeper.Start());
    {
        const std::string partial = std::string(report) + ".part";
        std::ofstream(partial) << keeper.ServicePid() << '\n';
        std::filesystem::rename(partial, report);
    }
    // Ends by itself should the test die without killing it.
    ::alarm(120);
    for (;;)
        ::pause();
}

// Starts the peer, which keeps a service; the service's process id once it runs.
pid_t StartCrashingKeeper(const std::filesystem::path& dir, const std::filesystem::path& program,
    const std::filesystem::path& record, std::unique_ptr<kavro::CProcess>& peer)
{
    const std::filesystem::path report = dir / "peer-service";
    peer = kavro::CProcess::Start(kavro::CurrentExecutablePath(), { "--gtest_filter=CrashingKeeperPeer.*" },
        { { "KAVRO_KEEPER_PEER", report.string() }, { "KAVRO_KEEPER_PEER_PROGRAM", program.string() },
            { "KAVRO_KEEPER_PEER_RECORD", record.string() } });
    if (!peer)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(report) && peer->IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    pid_t service = 0;
    std::ifstream(report) >> service;
    return service;
}

TEST_F(KeeperTest, AServiceWhoseKeeperDiedIsAdoptedKeptAndStoppedByTheNextKeeper)
{
    std::unique_ptr<kavro::CProcess> peer;
    const pid_t service = StartCrashingKeeper(m_dir, m_program, Record(), peer);
    ASSERT_GT(service, 0);
    auto adopter = Keeper(m_program);
    EXPECT_FALSE(adopter->Adopt()) << "its keeper still runs: the service is that program's";
    EXPECT_EQ(adopter->ServicePid(), 0);

    ASSERT_TRUE(peer->Terminate(SIGKILL));
    peer->Wait(-1);
    ASSERT_TRUE(kavro::ProcessRuns(service)) << "a crash leaves the service running";
    ASSERT_TRUE(adopter->Adopt());
    EXPECT_EQ(adopter->ServicePid(), service);
    EXPECT_TRUE(adopter->IsRunning());
    EXPECT_FALSE(Keeper(m_program)->Adopt()) << "adopted once: its new keeper runs";

    // Kept as if this keeper had started it: one that ends is started again after its pause.
    now += 2s;
    ASSERT_EQ(Crash(*adopter), service);
    ASSERT_TRUE(adopter->NextStart());
    EXPECT_EQ(*adopter->NextStart(), now + 1s);
    now += 1s;
    adopter->Tick();
    const pid_t restarted = adopter->ServicePid();
    ASSERT_GT(restarted, 0);
    EXPECT_NE(restarted, service);

    adopter->Stop();
    EXPECT_TRUE(IsGone(restarted));
    EXPECT_FALSE(std::filesystem::exists(Record())) << "a stopped keeper leaves no note";
}

TEST_F(KeeperTest, OnlyAServiceAKeeperLeftBehindIsAdopted)
{
    // A service of another program (the machine's, a person's, a script's) has no note.
    auto foreign = kavro::CProcess::Start(m_program, {});
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(Keeper(m_program)->Adopt());

    // A note whose service has ended since names nothing to adopt, and goes.
    std::unique_ptr<kavro::CProcess> peer;
    const pid_t service = StartCrashingKeeper(m_dir, m_program, Record(), peer);
    ASSERT_GT(service, 0);
    peer->Terminate(SIGKILL);
    peer->Wait(-1);
    ::kill(service, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (kavro::ProcessRuns(service) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    auto keeper = Keeper(m_program);
    EXPECT_FALSE(keeper->Adopt());
    EXPECT_EQ(keeper->ServicePid(), 0);
    EXPECT_FALSE(std::filesystem::exists(Record()));
    EXPECT_FALSE(keeper->Adopt()) << "nor later";

    foreign->Terminate(SIGKILL);
    foreign->Wait(-1);
}

} // namespace
