/*
 * Checks when CFrontEndLauncher starts the front end, with which rights and environment, and when
 * it refuses or waits. The fixture writes a shell script that plays the front end and reports its
 * process id, user, home and arguments to a file, which the tests poll for. CFixedSession supplies
 * the session, and a clock held by the test replaces real waiting for the restart pauses. Two
 * tests need root and are skipped without it.
 */
#include "service/FrontEndLauncher.h"
#include "common/InterAppComm.h"
#include "platform/system/SessionHandles.h"
#include "platform/system/testing/ReachableTempDirectory.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kavro::service;
namespace fs = std::filesystem;

namespace {

// Gives the same answer at each call; the change descriptor stays at the interface's default of
// -1.
class CFixedSession : public ISessionSource {
public:
    explicit CFixedSession(std::optional<SUserSession> session)
        : m_session(std::move(session))
    {
    }
    std::optional<SUserSession> ActiveSession() override { return m_session; }

private:
    std::optional<SUserSession> m_session;
};

// A front end that writes who and where it runs to report, then stays.
class LauncherTest : public ::testing::Test {
protected:
    LauncherTest()
        : m_dir(kavro::tests::MakeFolderOthersCanReach("kavro-frontend"))
    {
        // The mode is set by a separate chmod because the umask would cut it down at creation.
        fs::create_directory(m_dir / "out");
        ::chmod((m_dir / "out").c_str(), 0777); // the dropped-rights front end writes here too
        // A name of its own: tests running side by side must not see each other's front end.
        const std::string suffix = m_dir.filename().string().substr(m_dir.filename().string().size() - 6);
        // Takes the last six characters of the temporary folder's name, the part that differs
        // between runs.
        m_program = m_dir / ("fe-" + suffix);
        // The words of the report are, in order, process id, uid, gid, home, the leak marker and
        // then the arguments. It is written under a temporary name and renamed, so a test that
        // sees the file sees it whole. The sleep keeps the process alive long enough to be
        // checked.
        std::ofstream(m_program) << "#!/bin/sh\n"
                                 << "echo \"${KAVRO_FRONTEND_SERVICE_PID:-none}\" > " << ServiceReport() << "\n"
                                 << "echo \"$$ $(id -u) $(id -g) $HOME ${KAVRO_TEST_LEAK:-none} $*\" > " << Report()
                                 << ".tmp\n"
                                 << "mv " << Report() << ".tmp " << Report() << "\n"
                                 << "sleep 60\n";
        ::chmod(m_program.c_str(), 0755);
        ::setenv("KAVRO_TEST_LEAK", "service-secret", 1);
    }
    ~LauncherTest() override
    {
        ::unsetenv("KAVRO_TEST_LEAK");
        fs::remove_all(m_dir);
    }

    fs::path Report() const { return m_dir / "out" / "report"; }
    // Which service the front end was told started it, written before the report.
    fs::path ServiceReport() const { return m_dir / "out" / "service"; }
    // Empty when the file is missing or has no word in it, which then fails the comparison with
    // the process id.
    std::string StartingService() const
    {
        std::string pid;
        std::ifstream(ServiceReport()) >> pid;
        return pid;
    }

    // An unknown uid is recorded as a failure but does not stop the test here, since a function
    // that returns a value cannot use ASSERT.
    static SUserSession SessionOf(uid_t uid)
    {
        SUserSession session;
        session.id = "7";
        EXPECT_TRUE(FillAccount(session, uid));
        return session;
    }

    // The clock reads m_now through the fixture, so a test can move the time after the launcher is
    // made; the launcher must not outlive the fixture.
    CFrontEndLauncher Launcher(std::optional<SUserSession> session, bool asService = true, bool plain = false)
    {
        return CFrontEndLauncher({ m_program, asService, plain, {}, [this] { return m_now; } },
            std::make_unique<CFixedSession>(std::move(session)));
    }

    // The report's words once the front end has written it.
    std::vector<std::string> WaitForReport()
    {
        // Waits up to about five seconds. If no report comes, the list is empty and the caller's
        // size check fails.
        for (int i = 0; i < 500 && !fs::exists(Report()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(Report());
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        // Removed so that the next wait cannot take this report for the new front end's.
        fs::remove(Report());
        return words;
    }

    // The negative id signals the whole process group, so the script's sleep ends along with the
    // shell. It relies on the child leading a group of its own.
    static void End(pid_t child) { ::kill(-child, SIGKILL); }

    fs::path m_dir;
    fs::path m_program;
    std::chrono::steady_clock::time_point m_now = std::chrono::steady_clock::now();
};

TEST_F(LauncherTest, StartsTheFrontEndOnceAndAgainWhenItDies)
{
    auto launcher = Launcher(SessionOf(::geteuid()));
    ASSERT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::Started);
    auto first = WaitForReport();
    // Five words and no sixth: process id, uid, gid, home and the marker, with an empty argument
    // list.
    ASSERT_EQ(first.size(), 5u) << "no arguments as a service";
    EXPECT_EQ(first[3], SessionOf(::geteuid()).home);
    EXPECT_EQ(first[4], "none") << "the service's environment must not reach the front end";
    EXPECT_EQ(StartingService(), std::to_string(::getpid())) << "it ends with the service that started it";
    const pid_t child = launcher.RunningChild();
    // The shell's own id equals the launcher's child, so no process stands between them.
    EXPECT_EQ(std::to_string(child), first[0]);

    EXPECT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::AlreadyRunning);

    End(child);
    // The kill takes effect a little later, so the launcher is asked until it reports no child.
    for (int i = 0; i < 500 && launcher.RunningChild() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(launcher.RunningChild(), 0);
    // Moves just the test's clock; without it the quick end would count as a failed start and the
    // launch below would be held back.
    m_now += std::chrono::minutes(1); // it had run for a while
    ASSERT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::Started);
    auto second = WaitForReport();
    ASSERT_EQ(second.size(), 5u);
    EXPECT_NE(second[0], first[0]);
    End(launcher.RunningChild());
}

// Uses uid 65534, an account without the service's rights, and compares the ids the script itself
// saw with those of the session.
TEST_F(LauncherTest, AsRootTheFrontEndRunsWithTheSessionUsersRightsOnly)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping rights needs root";
    SUserSession nobody = SessionOf(65534);
    auto launcher = Launcher(nobody);
    ASSERT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::Started);
    auto words = WaitForReport();
    ASSERT_EQ(words.size(), 5u);
    EXPECT_EQ(words[1], "65534");
    EXPECT_EQ(words[2], std::to_string(nobody.gid));
    End(launcher.RunningChild());
}

TEST_F(LauncherTest, AnApplicationStartsItDirectlyWithItsTransportUnlessTheFrontEndIsPublished)
{
    CSessionTestDirectory session;
    // Not as a service and with plain transport, so the report gains a sixth word, "-linux".
    auto launcher = Launcher(SessionOf(::geteuid()), false, true);
    ASSERT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::Started);
    auto words = WaitForReport();
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[4], "service-secret") << "a user's own program keeps the user's environment";
    EXPECT_EQ(words[5], "-linux");
    EXPECT_EQ(StartingService(), std::to_string(::getpid())) << "it ends with the service that started it";
    End(launcher.RunningChild());

    // A front end started some other way and published is not started twice.
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppPelsor));
    // Registering alone is not the whole step: a window handle is published too, and then a fresh
    // launcher with no child of its own has to answer AlreadyRunning.
    CInterAppComm::Instance().SetWindow(kavro::CSessionHandles::Allocate());
    EXPECT_EQ(
        Launcher(SessionOf(::geteuid()), false, true).LaunchFrontEnd(), CFrontEndLauncher::EResult::AlreadyRunning);
    CInterAppComm::Instance().Unregister();
}

TEST_F(LauncherTest, NothingStartsWithoutASessionOrFromAProgramOthersCouldChange)
{
    EXPECT_EQ(Launcher(std::nullopt).LaunchFrontEnd(), CFrontEndLauncher::EResult::NoSession);
    // The two refusals depend on who runs the test: root owns the session of uid 0 and so gets as
    // far as the check of the program, which anyone may now write to; another user is stopped at
    // the session.
    if (::geteuid() == 0) {
        ::chmod(m_program.c_str(), 0777);
        EXPECT_EQ(Launcher(SessionOf(0)).LaunchFrontEnd(), CFrontEndLauncher::EResult::UntrustedProgram);
    } else {
        EXPECT_EQ(Launcher(SessionOf(0)).LaunchFrontEnd(), CFrontEndLauncher::EResult::NotOwnSession);
    }
    // A result code alone would not show that nothing ran; the missing report does.
    EXPECT_FALSE(fs::exists(Report()));
}

TEST_F(LauncherTest, TheSystemServiceStartsItThroughSystemdWithTheUsersRightsAndEnvironment)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the system service runs as root";
    // A stand-in for systemd-run that reports how it was asked.
    const fs::path run = m_dir / "systemd-run";
    // Writes one argument per line, so each can be compared whole, and uses the same rename as the
    // front end's script.
    std::ofstream(run) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << Report() << ".tmp\nmv " << Report()
                       << ".tmp " << Report() << "\n";
    ::chmod(run.c_str(), 0755);
    SUserSession nobody = SessionOf(65534);
    nobody.runtimeDirectory = "/run/user/65534";
    nobody.display = ":5";
    CFrontEndLauncher::SOptions options { m_program, true, false, run, {} };
    CFrontEndLauncher launcher(options, std::make_unique<CFixedSession>(nobody));
    ASSERT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::Started);
    std::vector<std::string> lines;
    for (int i = 0; i < 500 && !fs::exists(Report()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(Report());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), m_program.string()) << "the front end is the command systemd runs";
    // Compares entire lines, so a longer value that merely contains the expected text does not
    // pass.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    for (const std::string& expected :
        { std::string("--uid=65534"), "--gid=" + std::to_string(nobody.gid), "--setenv=HOME=" + nobody.home,
            std::string("--setenv=DISPLAY=:5"), std::string("--setenv=XDG_RUNTIME_DIR=/run/user/65534"),
            std::string("--collect"), "--setenv=KAVRO_FRONTEND_SERVICE_PID=" + std::to_string(::getpid()) })
        EXPECT_TRUE(has(expected)) << expected;
    // The marker is in this process's environment and must not be handed on in any argument.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("service-secret"), std::string::npos) << line;
}

TEST_F(LauncherTest, AFrontEndThatEndsAtOnceIsStartedAgainOnlyAfterGrowingPauses)
{
    // Rewriting the existing file keeps its mode, so the script stays executable.
    std::ofstream(m_program) << "#!/bin/sh\nexit 1\n";
    auto now = std::chrono::steady_clock::time_point {} + std::chrono::hours(1);
    CFrontEndLauncher::SOptions options { m_program, true, false, {}, [&now] { return now; } };
    CFrontEndLauncher launcher(options, std::make_unique<CFixedSession>(SessionOf(::geteuid())));
    using R = CFrontEndLauncher::EResult;
    // True only if the launch was made and its child has been seen to end, so that the launcher
    // has noticed the exit before the clock moves.
    auto startedAndEnded = [&] {
        if (launcher.LaunchFrontEnd() != R::Started)
            return false;
        for (int i = 0; i < 500 && launcher.RunningChild() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return launcher.RunningChild() == 0;
    };
    ASSERT_TRUE(startedAndEnded());
    // Seen ended at the next check, 5 s on: a pause of 10 s, then 20 s.
    const struct {
        int after; // seconds since the last start
        R result;
    } checks[]
        = { { 5, R::BackingOff }, { 10, R::Started }, { 5, R::BackingOff }, { 19, R::BackingOff }, { 20, R::Started } };
    // Times count from the last successful start. After the first one, 5 s is too early and 10 s
    // is enough; after the second, 5 s and 19 s are too early and 20 s is enough.
    auto lastStart = now;
    for (const auto& check : checks) {
        now = lastStart + std::chrono::seconds(check.after);
        if (check.result == R::Started) {
            ASSERT_TRUE(startedAndEnded()) << check.after;
            lastStart = now;
        } else {
            EXPECT_EQ(launcher.LaunchFrontEnd(), check.result) << check.after;
        }
    }
    // One that ran for longer than the quick-exit time clears the count.
    now = lastStart + std::chrono::seconds(60);
    // After 60 s the launch succeeds with the count cleared. The next comes 11 s later and
    // succeeds too, which it could not if the pause were still 20 s or more.
    EXPECT_TRUE(startedAndEnded());
    now += std::chrono::seconds(11);
    EXPECT_TRUE(startedAndEnded());
}

} // namespace
