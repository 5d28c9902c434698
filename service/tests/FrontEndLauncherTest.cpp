#include "service/FrontEndLauncher.h"
#include "common/InterAppComm.h"
#include "platform/system/SessionHandles.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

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
        : m_dir([] {
            char pattern[] = "/tmp/kavro-frontend-XXXXXX";
            return fs::path(::mkdtemp(pattern));
        }())
    {
        ::chmod(m_dir.c_str(), 0755);
        fs::create_directory(m_dir / "out");
        ::chmod((m_dir / "out").c_str(), 0777); // the dropped-rights front end writes here too
        // A name of its own: tests running side by side must not see each other's front end.
        const std::string suffix = m_dir.filename().string().substr(m_dir.filename().string().size() - 6);
        m_program = m_dir / ("fe-" + suffix);
        std::ofstream(m_program) << "#!/bin/sh\n"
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

    static SUserSession SessionOf(uid_t uid)
    {
        SUserSession session;
        session.id = "7";
        EXPECT_TRUE(FillAccount(session, uid));
        return session;
    }

    CFrontEndLauncher Launcher(std::optional<SUserSession> session, bool asService = true, bool plain = false)
    {
        return CFrontEndLauncher({ m_program, asService, plain }, std::make_unique<CFixedSession>(std::move(session)));
    }

    // The report's words once the front end has written it.
    std::vector<std::string> WaitForReport()
    {
        for (int i = 0; i < 500 && !fs::exists(Report()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(Report());
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        fs::remove(Report());
        return words;
    }

    static void End(pid_t child) { ::kill(-child, SIGKILL); }

    fs::path m_dir;
    fs::path m_program;
};

} // namespace

TEST_F(LauncherTest, StartsTheFrontEndOnceAndAgainWhenItDies)
{
    auto launcher = Launcher(SessionOf(::geteuid()));
    ASSERT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::Started);
    auto first = WaitForReport();
    ASSERT_EQ(first.size(), 5u) << "no arguments as a service";
    EXPECT_EQ(first[3], SessionOf(::geteuid()).home);
    EXPECT_EQ(first[4], "none") << "the service's environment must not reach the front end";
    const pid_t child = launcher.RunningChild();
    EXPECT_EQ(std::to_string(child), first[0]);

    EXPECT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::AlreadyRunning);

    End(child);
    for (int i = 0; i < 500 && launcher.RunningChild() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(launcher.RunningChild(), 0);
    ASSERT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::Started);
    auto second = WaitForReport();
    ASSERT_EQ(second.size(), 5u);
    EXPECT_NE(second[0], first[0]);
    End(launcher.RunningChild());
}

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
    auto launcher = Launcher(SessionOf(::geteuid()), false, true);
    ASSERT_EQ(launcher.LaunchFrontEnd(), CFrontEndLauncher::EResult::Started);
    auto words = WaitForReport();
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[4], "service-secret") << "a user's own program keeps the user's environment";
    EXPECT_EQ(words[5], "-linux");
    End(launcher.RunningChild());

    // A front end started some other way and published is not started twice.
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppPelsor));
    CInterAppComm::Instance().SetWindow(kavro::CSessionHandles::Allocate());
    EXPECT_EQ(
        Launcher(SessionOf(::geteuid()), false, true).LaunchFrontEnd(), CFrontEndLauncher::EResult::AlreadyRunning);
    CInterAppComm::Instance().Unregister();
}

TEST_F(LauncherTest, NothingStartsWithoutASessionOrFromAProgramOthersCouldChange)
{
    EXPECT_EQ(Launcher(std::nullopt).LaunchFrontEnd(), CFrontEndLauncher::EResult::NoSession);
    if (::geteuid() == 0) {
        ::chmod(m_program.c_str(), 0777);
        EXPECT_EQ(Launcher(SessionOf(0)).LaunchFrontEnd(), CFrontEndLauncher::EResult::UntrustedProgram);
    } else {
        EXPECT_EQ(Launcher(SessionOf(0)).LaunchFrontEnd(), CFrontEndLauncher::EResult::NotOwnSession);
    }
    EXPECT_FALSE(fs::exists(Report()));
}
