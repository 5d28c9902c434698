#include "common/InterAppComm.h"
#include "common/tests/MessageInbox.h"
#include "controlpanel/ControlPanelApplet.h"
#include "controlpanel/KavroDeviceServiceCPLApp.h"
#include "platform/system/testing/SessionTestDirectory.h"
#include "platform/ui/MessageBox.h"

#include "platform/system/NamedMutex.h"

#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

class CStandInService : public IDeviceServiceControl {
public:
    CStandInService(bool installed, bool running, bool startable)
        : installed(installed)
        , running(running)
        , startable(startable)
    {
    }
    bool IsInstalled() override { return installed; }
    bool IsRunning() override { return running; }
    bool Start() override
    {
        // Counts failed attempts too; running then takes the value of startable, so a refused
        // start leaves the service stopped.
        ++starts;
        return running = startable;
    }
    std::u16string RunnableProgram() override { return program; }
    bool installed, running, startable;
    std::u16string program;
    int starts = 0;
};

// The item in this process, with the service manager stood in for and the
// texts of its message boxes kept.
class ControlPanelTest : public ::testing::Test {
protected:
    ControlPanelTest()
    {
        CMessageBox::SetResponder([this](const CString& text, UINT) {
            shown.push_back(text.ToUtf8());
            return 1;
        });
        // Without this, the case that starts the service but finds no front end would wait through
        // ten one-second pauses.
        CKavroDeviceServiceCPLApp::Instance().SetLookupPause(std::chrono::milliseconds(0));
        // InitInstance does not use the service control, so it may run before a test has called
        // UseService.
        EXPECT_EQ(CPlApplet(0, CPL_INIT, 0, 0), 1);
    }
    ~ControlPanelTest() override
    {
        CPlApplet(0, CPL_EXIT, 0, 0);
        // The responder captures this, so it must be gone before the fixture's members are
        // destroyed.
        CMessageBox::SetResponder(nullptr);
        // Leaves the item without a control, so a fixture test must call UseService before it
        // counts, inquires or opens.
        CKavroDeviceServiceCPLApp::Instance().SetServiceControl(nullptr);
    }
    CStandInService* UseService(bool installed, bool running, bool startable, std::u16string program = {})
    {
        auto service = std::make_unique<CStandInService>(installed, running, startable);
        service->program = std::move(program);
        auto* raw = service.get();
        CKavroDeviceServiceCPLApp::Instance().SetServiceControl(std::move(service));
        return raw;
    }

    CSessionTestDirectory session;
    CMessageInbox inbox;
    std::vector<std::string> shown;
};

// Runs the host with the system root given; its exit code and output.
std::pair<int, std::string> RunHost(const fs::path& root, const std::string& switches)
{
    const std::string command = "KAVRO_SYSTEM_ROOT=" + root.string()
        + " KAVRO_MESSAGEBOX_ANSWER=ok QT_QPA_PLATFORM=offscreen " + KAVRO_BIN_DIR + "/QuirelHost " + switches
        + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    std::array<char, 256> chunk {};
    // A line longer than 255 characters arrives in pieces, which are joined here. Reading to the
    // end before pclose lets the host finish writing.
    while (pipe && std::fgets(chunk.data(), chunk.size(), pipe))
        output += chunk.data();
    const int status = pipe ? ::pclose(pipe) : -1;
    // pclose gives a wait status, not an exit code. If the pipe never opened, the -1 does not
    // count as a normal exit, so the result is -1 as well.
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

TEST_F(ControlPanelTest, TheItemShowsOnlyWhileTheServiceIsInstalled)
{
    UseService(false, false, false);
    EXPECT_EQ(CPlApplet(0, CPL_GETCOUNT, 0, 0), 0);
    // Filled with non-zero values so that the check below can tell a cleared block from an
    // untouched one.
    CPLINFO old { 1, 2, 3, 4 };
    EXPECT_EQ(CPlApplet(0, CPL_INQUIRE, 0, reinterpret_cast<std::intptr_t>(&old)), 0);
    EXPECT_EQ(old.idName, 0) << "the old block is cleared";

    UseService(true, false, false);
    EXPECT_EQ(CPlApplet(0, CPL_GETCOUNT, 0, 0), 1);
    NEWCPLINFO info;
    EXPECT_EQ(CPlApplet(0, CPL_NEWINQUIRE, 0, reinterpret_cast<std::intptr_t>(&info)), 0);
    EXPECT_EQ(info.dwSize, sizeof(NEWCPLINFO));
    EXPECT_EQ(info.hIcon, 4000u);
    EXPECT_EQ(QString::fromUtf16(info.szName), "Kavro System Preferences");
    EXPECT_EQ(QString::fromUtf16(info.szInfo), "Configure Kavro system settings");
    EXPECT_EQ(CPlApplet(0, 99, 0, 0), 0);
}

TEST_F(ControlPanelTest, OpeningSaysWhatStandsInTheWay)
{
    struct Case {
        const char* what;
        bool installed, running, startable;
        const char* message;
        // How often Start must have been called: 1 where the service is installed but not running,
        // 0 where Open ends earlier or finds it running.
        int starts;
        std::u16string program = {};
    } cases[] = {
        { "not installed", false, false, false, "The service is not installed. Reinstalling the application may help.",
            0 },
        { "neither installed nor running, its program at hand", false, false, false,
            "The device service is not running. Start it for this session with:\n/opt/kavro/Zentor\nor install it as "
            "the computer's service with:\nsudo /opt/kavro/Zentor -install",
            0, u"/opt/kavro/Zentor" },
        { "cannot start", true, false, false,
            "Cannot start the service. You should start the service using Control Panel.", 1 },
        { "no front end", true, true, true,
            "The service is not starting properly. Reinstalling the application may help.", 0 },
        { "started, no front end", true, false, true,
            "The service is not starting properly. Reinstalling the application may help.", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        auto* service = UseService(c.installed, c.running, c.startable, c.program);
        EXPECT_EQ(CPlApplet(5, CPL_DBLCLK, 0, 0), 1);
        // Exactly one box, because Open returns right after a message; the ASSERT also guards the
        // read of shown[0].
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.message);
        EXPECT_EQ(service->starts, c.starts);
    }
    EXPECT_EQ(inbox.Pending(), 0u);
}

TEST_F(ControlPanelTest, ARunningFrontEndIsAskedToOpenItsSettings)
{
    UseService(true, true, true);
    const auto frontEnd = CMessageInbox::NewWindow();
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppPelsor));
    CInterAppComm::Instance().SetWindow(frontEnd);
    EXPECT_EQ(CPlApplet(77, CPL_STARTWPARMS, 0, 0), 1);
    // Done before the checks, so that a failing ASSERT does not leave the registration behind for
    // later tests.
    CInterAppComm::Instance().Unregister();
    auto message = inbox.Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->hwnd, frontEnd);
    EXPECT_EQ(message->message, GetInterAppMessage());
    EXPECT_EQ(message->wParam, 0x12120004u);
    // The window handed to CPlApplet travels on as the lParam of the posted message.
    EXPECT_EQ(message->lParam, 77);
    EXPECT_TRUE(shown.empty());
}

TEST(ControlPanelHost, TheHostListsAndOpensTheItemByTheInstalledUnit)
{
    CSessionTestDirectory session;
    const fs::path root = session.Path() / "root";
    auto [code, text] = RunHost(root, "-list");
    EXPECT_EQ(code, 0);
    EXPECT_NE(text.find("0 item(s)"), std::string::npos) << text;
    std::tie(code, text) = RunHost(root, "");
    // The service's program lies beside the host: it is there, only not started.
    EXPECT_NE(
        text.find("The device service is not running. Start it for this session with:\n" KAVRO_BIN_DIR "/Zentor\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("not installed"), std::string::npos) << text;

    fs::create_directories(root / "etc/systemd/system");
    // The file's presence alone turns the count from 0 to 1; its content is just a section header.
    std::ofstream(root / "etc/systemd/system/kavro-device-service.service") << "[Unit]\n";
    std::tie(code, text) = RunHost(root, "-list");
    EXPECT_NE(text.find("1 item(s)\nKavro System Preferences: Configure Kavro system settings"), std::string::npos)
        << text;
}

TEST(ControlPanelHost, AServiceRunAsAProgramServesTheItemWithoutAnInstalledUnit)
{
    CSessionTestDirectory session;
    const fs::path root = session.Path() / "root";
    // What a running service holds for its lifetime, "-debug" or not.
    auto running = kavro::CNamedMutex::Create("Global\\KavroDeviceService-MainAppMutex", false);
    // The mutex must live through both runs: root holds no unit file, so it is the one thing that
    // makes the item count as installed.
    ASSERT_TRUE(running);
    auto [code, text] = RunHost(root, "-list");
    EXPECT_NE(text.find("1 item(s)"), std::string::npos) << text;
    // The zero pause set by the fixture does not apply in the host's process, which may wait a
    // second between its two looks for the front end.
    std::tie(code, text) = RunHost(root, "");
    EXPECT_EQ(text.find("not installed"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cannot start"), std::string::npos) << text;
}

} // namespace
