#include "common/KavroServiceConnection.h"
#include "platform/system/SystemPaths.h"
#include "platform/system/testing/ReachableTempDirectory.h"
#include "platform/system/testing/SessionTestDirectory.h"
#include "service/DeviceService.h"
#include "service/PeerAdmission.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kavro;
using namespace kavro::service;

namespace {

constexpr uid_t kServiceUser = 990;

// The machine as a test describes it; the service asks from its own thread.
class CFakePeerFacts : public IPeerFacts {
public:
    bool IsGuest(uid_t uid) override { return Has(guests, uid); }
    bool IsInRemoteSession(pid_t pid) override { return Has(remotePids, static_cast<uid_t>(pid)); }
    bool HasActiveLocalSession(uid_t uid) override { return Has(atTheMachine, uid); }
    bool IsInSuiteGroup(uid_t uid) override { return Has(suiteGroup, uid); }

    void SetRemote(pid_t pid) { Add(remotePids, static_cast<uid_t>(pid)); }
    void SetAtTheMachine(uid_t uid) { Add(atTheMachine, uid); }
    void SetInGroup(uid_t uid) { Add(suiteGroup, uid); }
    void Reset()
    {
        std::lock_guard lock(m_lock);
        guests.clear();
        atTheMachine.clear();
        suiteGroup.clear();
        remotePids.clear();
    }

    std::set<uid_t> guests, atTheMachine, suiteGroup, remotePids;

private:
    bool Has(const std::set<uid_t>& set, uid_t id)
    {
        std::lock_guard lock(m_lock);
        return set.count(id) != 0;
    }
    void Add(std::set<uid_t>& set, uid_t id)
    {
        std::lock_guard lock(m_lock);
        set.insert(id);
    }
    std::mutex m_lock;
};

TEST(PeerAdmission, ServesRootItselfLocalUsersAndTheGroupButNeverGuestsOrRemotePeers)
{
    auto facts = std::make_shared<CFakePeerFacts>();
    facts->atTheMachine = { 1000, 1003, 1005 };
    facts->suiteGroup = { 1001, 1003, 1004 };
    facts->guests = { 1005, 1004 };
    facts->SetRemote(666);
    const CPeerAdmission admission(kServiceUser, facts);
    struct SCase {
        const char* who;
        SPeerCredentials peer;
        bool admitted;
    } cases[] = {
        { "root", { 10, 0, 0 }, true },
        { "root, even from a remote session", { 666, 0, 0 }, true },
        { "the service's own user", { 11, kServiceUser, 0 }, true },
        { "a user at the machine", { 12, 1000, 100 }, true },
        { "a member of the suite's group", { 13, 1001, 100 }, true },
        { "a user elsewhere, not in the group", { 14, 1002, 100 }, false },
        { "a local user's program in a remote session", { 666, 1000, 100 }, false },
        { "a group member in a remote session", { 666, 1003, 100 }, false },
        { "a guest at the machine", { 15, 1005, 100 }, false },
        { "a guest in the group", { 16, 1004, 100 }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(admission.Admits(c.peer), c.admitted) << c.who;
    EXPECT_FALSE(CPeerAdmission(kServiceUser, nullptr).Admits({ 1, 1000, 100 })) << "no facts, no stranger";
}

// A service serving the whole machine, in a temporary folder. The client is
// an ordinary user: run by root, the test drops a child to "nobody"; run by a
// user, that user plays one of the machine's, whose standing the fake decides.
class SystemModeService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::chmod(dir.Path().c_str(), 0755); // the client may look into the system pipe folder
        client = ::geteuid() == 0 ? 65534 : ::geteuid();
        CDeviceService::SOptions options;
        options.debug = true; // no front end to launch
        options.systemMode = true;
        options.peerFacts = facts;
        options.serviceUser = kServiceUser;
        service = std::make_unique<CDeviceService>(options, nullptr);
        ASSERT_TRUE(service->CreateServicePipe());
        loop = std::thread([this] { service->ServiceMainPipeLoop(); });
    }
    void TearDown() override
    {
        if (loop.joinable()) {
            service->RequestStop();
            loop.join();
        }
        service.reset();
    }

    // Whether the client user's program gets a connection; remote: its
    // process is in a remote session.
    bool ClientConnects(bool remote)
    {
        if (::geteuid() != 0) {
            if (remote)
                facts->SetRemote(::getpid());
            CKavroServiceConnection connection;
            return connection.Connect() && connection.IsServiceVersionSupported();
        }
        // The child's own session folders must be its own.
        const auto own = dir.Path() / "client";
        std::filesystem::create_directories(own);
        if (::chown(own.c_str(), client, client) != 0)
            return false;
        // The service's threads may hold allocator or library locks at the fork, so the child
        // runs nothing but system calls until it starts this binary afresh, which then plays the
        // client (SystemModeClient.Connect below).
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> words { exe, "--gtest_filter=SystemModeClient.Connect" };
        std::vector<std::string> settings { "KAVRO_SYSTEM_MODE_CLIENT=" + std::to_string(client),
            "KAVRO_PIPE_DIR=" + (own / "pipes").string(), "KAVRO_OBJECT_DIR=" + (own / "objects").string(),
            "KAVRO_REGISTRY_DIR=" + (own / "registry").string() };
        for (char** e = environ; *e; ++e) {
            const std::string_view setting(*e);
            const auto name = setting.substr(0, setting.find('='));
            if (name != "KAVRO_SYSTEM_MODE_CLIENT" && name != "KAVRO_PIPE_DIR" && name != "KAVRO_OBJECT_DIR"
                && name != "KAVRO_REGISTRY_DIR")
                settings.emplace_back(setting);
        }
        std::vector<char*> argv, envp;
        for (auto& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        for (auto& s : settings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        int go[2];
        if (::pipe(go) != 0)
            return false;
        pid_t child = ::fork();
        if (child == 0) {
            char byte;
            if (::read(go[0], &byte, 1) == 1)
                ::execve(argv[0], argv.data(), envp.data());
            ::_exit(2);
        }
        if (remote)
            facts->SetRemote(child);
        [[maybe_unused]] auto n = ::write(go[1], "g", 1);
        ::close(go[0]);
        ::close(go[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    CSessionTestDirectory dir { kavro::tests::TempBaseOthersCanReach() };
    uid_t client = 0;
    std::shared_ptr<CFakePeerFacts> facts = std::make_shared<CFakePeerFacts>();
    std::unique_ptr<CDeviceService> service;
    std::thread loop;
};

TEST_F(SystemModeService, OpensItsPipesToAllInItsOwnFolder)
{
    const auto folder = SystemServicePipeDirectory();
    ASSERT_NE(folder, PipeDirectory());
    struct stat st { };
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((folder / "KavroDeviceService-MainPipe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_FALSE(std::filesystem::exists(PipeDirectory() / "KavroDeviceService-MainPipe"));
}

TEST_F(SystemModeService, UsersTheRuleAdmitsConnectAndOthersDoNot)
{
    struct SCase {
        const char* who;
        bool atTheMachine, inGroup, remote, connects;
    } cases[] = {
        { "a user elsewhere, not in the group", false, false, false, false },
        { "a user at the machine", true, false, false, true },
        { "a member of the suite's group", false, true, false, true },
        { "a user at the machine, from a remote session", true, false, true, false },
    };
    for (const auto& c : cases) {
        facts->Reset();
        if (c.atTheMachine)
            facts->SetAtTheMachine(client);
        if (c.inGroup)
            facts->SetInGroup(client);
        EXPECT_EQ(ClientConnects(c.remote), c.connects) << c.who;
    }
}

// The client's side of a root run: started afresh by ClientConnects in the child it forked,
// it becomes the client user and asks for a connection; its exit status is the answer.
TEST(SystemModeClient, Connect)
{
    const char* user = std::getenv("KAVRO_SYSTEM_MODE_CLIENT");
    if (!user)
        GTEST_SKIP() << "only runs as the client of the system-mode tests";
    const auto client = static_cast<uid_t>(std::strtoul(user, nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(client) != 0 || ::setuid(client) != 0)
        ::_exit(2);
    CKavroServiceConnection connection;
    // No return through the test runner: a process that changed its user may not read its own
    // memory maps, which the leak check at a normal exit needs.
    ::_exit(connection.Connect() && connection.IsServiceVersionSupported() ? 0 : 1);
}

} // namespace
