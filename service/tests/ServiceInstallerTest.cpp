/*
 * Installs, inspects and removes the service below a temporary root folder, so the paths under
 * test stay out of the machine's own system folders. Two routes lead there: direct calls on a
 * CServiceInstaller built over that root, and runs of the built program with the same root in its
 * environment. Either way the outcome is read back from disk through an installer over the same
 * root. The ownership test stands apart, with a folder of its own, because it has to run as root.
 */
#include "service/ServiceInstaller.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavro::service;
namespace fs = std::filesystem;

namespace {

class InstallerTest : public ::testing::Test {
protected:
    InstallerTest()
        : m_root([] {
            // mkdtemp writes the final name over the XXXXXX, so the pattern has to be a writable
            // array and not a string literal.
            char pattern[] = "/tmp/kavro-install-XXXXXX";
            return fs::path(::mkdtemp(pattern));
        }())
    {
    }
    // gtest builds a new fixture for each test, so this also runs after a failed ASSERT and no
    // test sees another's files.
    ~InstallerTest() override { fs::remove_all(m_root); }

    // A file that cannot be opened reads as empty text, which then fails the searches made in it.
    static std::string Read(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static unsigned Mode(const fs::path& path)
    {
        // Zeroed first, so a path that stat cannot reach gives mode 0, which matches none of the
        // expected modes.
        struct stat info { };
        ::stat(path.c_str(), &info);
        // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644
        // becomes 0644.
        return info.st_mode & 07777;
    }

    // Runs the service program with KAVRO_SYSTEM_ROOT set to the temporary root;
    // its exit code and everything it printed.
    std::pair<int, std::string> RunZentor(const std::string& switches)
    {
        // The assignments in front of the program hold for that one command, and 2>&1 puts its
        // error output into the same pipe.
        const std::string command = "KAVRO_SYSTEM_ROOT=" + m_root.string() + " KAVRO_REGISTRY_DIR=" + m_root.string()
            + "/registry " + KAVRO_BIN_DIR + "/Zentor " + switches + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        std::array<char, 256> chunk {};
        // fgets takes at most 255 characters a round, so a longer line is joined from several
        // chunks.
        while (pipe && std::fgets(chunk.data(), chunk.size(), pipe))
            output += chunk.data();
        // pclose waits for the command and returns a wait status, which must be decoded to get the
        // exit code. Anything but a normal exit, a failed popen included, comes out as -1.
        int status = pipe ? ::pclose(pipe) : -1;
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
    }

    fs::path m_root;
};

TEST_F(InstallerTest, InstallWritesAnEnabledRootOnlyUnitAndUninstallRemovesIt)
{
    CServiceInstaller installer(m_root);
    const fs::path program = "/opt/kavro/bin/Zentor";
    // With false the control panel entry is written too, as the check of its Exec line shows.
    auto result = installer.Install(program, false);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(installer.IsInstalled());

    const std::string unit = Read(installer.UnitFile());
    // The newline at the end of each text pins the whole value: "RestartSec=10\n" is not found in
    // "RestartSec=100\n".
    for (const char* line : { "Description=Kavro Device Service\n", "ExecStart=/opt/kavro/bin/Zentor\n",
             "Restart=on-failure\n", "RestartSec=10\n", "RuntimeDirectory=kavro\n", "WantedBy=multi-user.target\n",
             // Hardened: the front ends run in units of their own, so the sandbox is the service's alone.
             "KillMode=process\n", "NoNewPrivileges=yes\n", "ProtectSystem=strict\n",
             "ReadWritePaths=/var/lib/kavro /run/kavro\n", "PrivateTmp=yes\n", "ProtectHome=yes\n",
             "CapabilityBoundingSet=CAP_SETUID CAP_SETGID CAP_KILL\n" })
        EXPECT_NE(unit.find(line), std::string::npos) << line;
    // A service that lives in a home folder can still be started.
    EXPECT_NE(
        CServiceInstaller::UnitText("/home/ann/kavro/bin/Zentor").find("ProtectHome=read-only\n"), std::string::npos);
    // read_symlink gives the link's own text. It is relative, so it leads to the unit below the
    // temporary root just as it would below the real one.
    EXPECT_EQ(fs::read_symlink(installer.EnabledLink()), fs::path("..") / kServiceUnitName);
    // The front end is looked for in the folder of the installed program, here /opt/kavro/bin.
    EXPECT_NE(Read(installer.ControlPanelEntry()).find("Exec=/opt/kavro/bin/QuirelHost\n"), std::string::npos);
    // Nothing written may be changed by anybody but its owner.
    EXPECT_EQ(Mode(installer.UnitFile()), 0644u);
    // The folder counts as well, since whoever may write to it could replace the files in it.
    EXPECT_EQ(Mode(installer.UnitFolder()), 0755u);
    EXPECT_EQ(Mode(installer.ControlPanelEntry()), 0644u);

    ASSERT_TRUE(installer.Uninstall().ok);
    EXPECT_FALSE(installer.IsInstalled());
    // symlink_status looks at the link itself. A plain exists would follow it and report false for
    // a link left behind after its unit was gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(installer.EnabledLink())));
    EXPECT_FALSE(fs::exists(installer.ControlPanelEntry()));
}

TEST_F(InstallerTest, TheProgramInstallsWithoutTheControlPanelEntryAndRemovesItself)
{
    auto [installed, text] = RunZentor("-INSTALL -nocpl");
    EXPECT_EQ(installed, 0) << text;
    // This object did not do the installing, so its answers come from what the other process left
    // on disk.
    CServiceInstaller installer(m_root);
    EXPECT_TRUE(installer.IsInstalled());
    EXPECT_FALSE(fs::exists(installer.ControlPanelEntry()));
    EXPECT_EQ(RunZentor("-uninstall").first, 0);
    EXPECT_FALSE(installer.IsInstalled());
}

TEST_F(InstallerTest, StartingAndStoppingWithoutSystemdFailAndSayWhy)
{
    // With systemd running, the message expected below would not appear and the switches could act
    // on the real machine.
    if (CServiceInstaller::IsSystemdRunning())
        GTEST_SKIP() << "this machine runs systemd";
    for (const char* command : { "-startservice", "-stopservice" }) {
        auto [code, text] = RunZentor(command);
        EXPECT_EQ(code, 1) << command;
        EXPECT_NE(text.find("systemd is not running on this machine"), std::string::npos) << text;
    }
}

TEST(ServiceInstaller, OnlyPathsNobodyButRootCanChangeAreTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of other owners";
    char pattern[] = "/tmp/kavro-trust-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    ::chmod(dir.c_str(), 0755);
    struct Case {
        const char* name;
        unsigned mode;
        uid_t owner;
        bool trusted;
    } cases[] = {
        { "plain", 0755, 0, true },
        { "group-writable", 0775, 0, false },
        { "world-writable", 0757, 0, false },
        { "someone-elses", 0755, 65534, false },
    };
    for (const auto& c : cases) {
        const fs::path file = dir / c.name;
        // The mode is set by chmod after the file exists, because the umask would strip write bits
        // at creation.
        std::ofstream(file) << "#!/bin/sh\n";
        ::chmod(file.c_str(), c.mode);
        ASSERT_EQ(::chown(file.c_str(), c.owner, 0), 0);
        EXPECT_EQ(CServiceInstaller::IsRootOwnedPath(file), c.trusted) << c.name;
    }
    // A folder anybody may write to makes everything below it untrusted.
    ::chmod(dir.c_str(), 0777);
    // The same file passed in the loop above; nothing but its folder's mode has changed since.
    EXPECT_FALSE(CServiceInstaller::IsRootOwnedPath(dir / "plain"));
    fs::remove_all(dir);
}

} // namespace
