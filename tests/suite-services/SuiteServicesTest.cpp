// Two real suite programs: this test plays the capture program (application
// 3) and suite_peer the device front end (application 4).
#include "common/InterAppComm.h"
#include "common/SystemLog.h"
#include "common/tests/MessageInbox.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/Process.h"
#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using namespace kavro;

namespace {

constexpr std::uint32_t kCopyData = 0x004A;

// A child program that is ended and waited for whatever the test's outcome.
class CPeer {
public:
    explicit CPeer(std::vector<std::string> args)
        : m_process(CProcess::Start(KAVRO_SUITE_PEER, std::move(args)))
    {
    }
    ~CPeer()
    {
        if (m_process && m_process->IsRunning()) {
            m_process->Terminate(9);
            m_process->Wait(-1);
        }
    }
    std::optional<int> Wait(int timeoutMs = 20000) { return m_process ? m_process->Wait(timeoutMs) : std::nullopt; }
    explicit operator bool() const { return m_process != nullptr; }

private:
    std::unique_ptr<CProcess> m_process;
};

HWND WaitForPublication(std::int32_t appId)
{
    for (int i = 0; i < 2000; ++i) {
        if (HWND window = FindAppWindow(appId))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

std::string DumpText()
{
    std::ifstream in(CSystemLog::DumpFolder() / "KavroSystemLog.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(SuiteServices, TwoProgramsFindEachOtherAndExchangeCommands)
{
    CSessionTestDirectory session;
    auto logEnabled = CNamedMutex::Create("KavroSystemLogEnable", false);
    CMessageInbox inbox;
    const HWND mainWindow = CMessageInbox::NewWindow();
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppTavrin));
    CInterAppComm::Instance().SetWindow(mainWindow);

    CPeer frontEnd({ "frontend" });
    ASSERT_TRUE(frontEnd);
    const HWND frontWindow = WaitForPublication(kAppPelsor);
    ASSERT_NE(frontWindow, 0u);
    EXPECT_NE(frontWindow, mainWindow);

    // A second copy of the front end finds the publication and stops.
    CPeer second({ "frontend" });
    EXPECT_EQ(second.Wait(), 3);
    EXPECT_EQ(FindAppWindow(kAppPelsor), frontWindow) << "the second copy left the first's block alone";

    // Device hand-over: ask for the device; the front end answers that it
    // connected application 3's slot (sub-command 1; 3 would report a failure).
    ASSERT_TRUE(CInterAppComm::Instance().PostToApp(kAppPelsor, MakeInterAppWParam(kCmdDeviceHandOver, 1), kAppTavrin));
    auto answer = inbox.Next(10000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->hwnd, mainWindow);
    EXPECT_EQ(answer->message, GetInterAppMessage());
    EXPECT_EQ(answer->wParam, 0x12130001u);
    EXPECT_EQ(answer->lParam, kAppTavrin);

    // WM_COPYDATA from here to there: the front end answers with the byte sum.
    SWindowMessage copy;
    copy.hwnd = frontWindow;
    copy.message = kCopyData;
    copy.wParam = mainWindow;
    copy.hasData = true;
    copy.data = { 10, 20, 30, 200 };
    EXPECT_EQ(SendRemoteMessage(copy), std::optional<std::int64_t>(260));

    // And from there to here: the settings request names this window in lParam.
    ASSERT_TRUE(CInterAppComm::Instance().PostToApp(
        kAppPelsor, MakeInterAppWParam(kCmdOpenDeviceSettings, 3), static_cast<std::int32_t>(mainWindow)));
    auto settings = inbox.Next(10000);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->message, kCopyData);
    EXPECT_EQ(settings->wParam, frontWindow);
    EXPECT_TRUE(settings->hasData);
    EXPECT_EQ(settings->dataTag, kCmdOpenDeviceSettings);
    EXPECT_EQ(std::string(settings->data.begin(), settings->data.end()), "settings page 3");

    // Closing: the front end withdraws its publication and ends.
    ASSERT_TRUE(CInterAppComm::Instance().PostToApp(kAppPelsor, MakeInterAppWParam(kCmdCloseOlderCompanion, 0), 0));
    EXPECT_EQ(frontEnd.Wait(), 0);
    EXPECT_EQ(FindAppWindow(kAppPelsor), 0u);
    EXPECT_FALSE(CInterAppComm::Instance().PostToApp(kAppPelsor, 0x120B0000, 0));

    CInterAppComm::Instance().Unregister();
    CSystemLog::Close();
    // Both programs recorded their start and exit in the shared timing log.
    std::string log = DumpText();
    for (const char* event : { ",Tavrin,Started", ",Pelsor,Started", ",Pelsor,Exited", ",Tavrin,Exited" })
        EXPECT_NE(log.find(event), std::string::npos) << event << "\n" << log;
}

TEST(SuiteServices, TimingLogWrittenByTwoProcessesAndDumped)
{
    CSessionTestDirectory session;
    {
        CPeer off({ "log", "Off", "3" });
        EXPECT_EQ(off.Wait(), 6) << "without the enabling mutex the log is off";
    }
    EXPECT_EQ(DumpText(), "");

    auto enabled = CNamedMutex::Create("KavroSystemLogEnable", false);
    constexpr int kEntries = 200;
    CPeer a({ "log", "Alpha", std::to_string(kEntries) });
    CPeer b({ "log", "Beta", std::to_string(kEntries) });
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);

    std::map<std::string, std::vector<int>> values;
    for (const auto& line : Lines(DumpText())) {
        // "<time>,<tag>,Event=<n>": whole lines, never two writers mixed.
        auto event = line.rfind(",Event=");
        ASSERT_NE(event, std::string::npos) << line;
        auto tagStart = line.rfind(',', event - 1);
        ASSERT_NE(tagStart, std::string::npos) << line;
        values[line.substr(tagStart + 1, event - tagStart - 1)].push_back(std::stoi(line.substr(event + 7)));
    }
    ASSERT_EQ(values.size(), 2u);
    for (const char* tag : { "Alpha", "Beta" }) {
        const auto& v = values[tag];
        ASSERT_EQ(v.size(), static_cast<size_t>(kEntries)) << tag;
        for (int i = 0; i < kEntries; ++i)
            EXPECT_EQ(v[i], i) << tag << " entries in order, each once";
    }
}
