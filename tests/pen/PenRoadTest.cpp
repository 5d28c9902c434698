// The pen road between running programs: the device service with its
// simulated receiver, the front end Pelsor, and a capture program (this test,
// or a stand-in the front end starts by itself).

#include "../../common/tests/MessageInbox.h"
#include "../service/ServiceTestClient.h"
#include "common/InterAppComm.h"
#include "common/PenMessageDecoder.h"
#include "platform/system/Process.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/SessionAtoms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace kavro;
using namespace kavro::servicetest;

namespace {

// The service and the front end start in turn before the slot connects: on a loaded machine
// that has taken more than ten seconds.
constexpr int kSlotWaitMs = 60000;

// The stroke script spells the same port out as "port 3", so a change here must be made there too
// or the strokes go to a port no slot is set to.
constexpr int kPort = 3;

std::filesystem::path Program(const char* name) { return std::filesystem::path(KAVRO_BIN_DIR) / name; }

// Polls the condition every 20 ms, so it runs many times and must bear being repeated. The steady
// clock keeps the deadline right when the system time is changed.
template <typename Condition> bool WaitFor(Condition condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline: a condition that came true during the final sleep still
    // counts, and a timeout of 0 still tests it once.
    return condition();
}

// Both slots on port 3 of the simulated receiver, without searching.
void ConfigureSlots(std::optional<std::uint32_t> autolaunch)
{
    // Each test calls this before it starts the programs, so the service and the front end find
    // the values in place.
    CRegistryStore machine(RegistryRoot::LocalMachine);
    const std::u16string key = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
    // Writes App3_Autodetect = 0 and App3_PortNumber = 3, then the same pair for App4.
    for (const char16_t* app : { u"App3", u"App4" }) {
        machine.SetDword(key, std::u16string(app) + u"_Autodetect", 0);
        machine.SetDword(key, std::u16string(app) + u"_PortNumber", kPort);
    }
    // An empty optional writes nothing and leaves the programs' default in force, which is not the
    // same as passing 0. Only App3 has this value set.
    if (autolaunch)
        machine.SetDword(key, u"App3_Autolaunch", *autolaunch);
}

class PenRoad : public ::testing::Test {
protected:
    void StartServiceAndFrontEnd(std::vector<std::pair<std::string, std::string>> extraEnvironment = {})
    {
        // The order matters: the front end is started only once the service reports ready, and the
        // function returns normally only when Pelsor's window can be found.
        m_service = std::make_unique<CServiceProcess>(m_sandbox, std::vector<std::string> { "-debug" });
        ASSERT_TRUE(m_service->WaitReady());
        auto environment = m_sandbox.Environment();
        // Qt's offscreen platform lets the front end run on a machine without a display.
        environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        m_frontEnd = CProcess::Start(Program("Pelsor"), {}, environment);
        ASSERT_TRUE(m_frontEnd);
        ASSERT_TRUE(WaitFor([] { return FindAppWindow(kAppPelsor) != 0; })) << "Pelsor published no window";
    }
    // Runs after a failed assertion too, so either process may never have been made; hence the
    // null checks. The front end is ended before the service it talks to.
    void TearDown() override
    {
        if (m_frontEnd)
            m_frontEnd->Terminate();
        if (m_frontEnd)
            m_frontEnd->Wait(5000);
        if (m_service)
            m_service->StopAndWait();
    }

    // Declared first so that it is destroyed last: the service is built on the sandbox, and both
    // processes get their environment from it.
    CServiceSandbox m_sandbox;
    std::unique_ptr<CServiceProcess> m_service;
    std::unique_ptr<CProcess> m_frontEnd;
};

// A stroke of count points from (x0, y0) to (x1, y1), as the receiver script plays it.
std::string StrokeScript(int count) { return "port 3\nstroke 2 100 100 900 500 " + std::to_string(count) + "\n"; }

// Needs a count of at least 2, since the position along the stroke is divided by count - 1. The
// size is asserted first because the loop indexes messages up to count.
void ExpectStroke(const std::vector<std::pair<std::uint64_t, std::int64_t>>& messages, int count)
{
    ASSERT_EQ(messages.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto decoded = CPenMessageDecoder::DecodeCapture(
            messages[i].first, static_cast<std::uint64_t>(messages[i].second), false);
        ASSERT_TRUE(decoded) << i;
        // With count 50, sample 0 is Down, 1 to 48 are Move and 49 is Up, so a lost, doubled or
        // swapped end sample shows here.
        const EPenPhase phase = i == 0 ? EPenPhase::Down : i == count - 1 ? EPenPhase::Up : EPenPhase::Move;
        EXPECT_EQ(decoded->phase, phase) << i;
        EXPECT_EQ(decoded->sample.toolId, 2u);
        // The points lie in equal steps with both ends included. For count 20, sample 1 has t =
        // 1/19 and is expected near (142.11, 121.05); the tolerance is an eighth of a unit.
        const double t = double(i) / (count - 1);
        EXPECT_NEAR(decoded->sample.x, 100 + 800 * t, 0.125) << i;
        EXPECT_NEAR(decoded->sample.y, 100 + 400 * t, 0.125) << i;
    }
}

// The front end tells the suite programs that the capture slot is connected
// (other messages that arrive meanwhile are set aside).
bool WaitForCaptureSlot(CMessageInbox& inbox)
{
    // The timeout holds for each message, not for the whole wait: any other message starts it
    // afresh. Messages passed over are consumed, so the tests play their stroke only after this
    // returns.
    while (auto m = inbox.Next(kSlotWaitMs))
        if (m->message == GetInterAppMessage() && m->wParam == MakeInterAppWParam(kCmdDeviceHandOver, 1)
            && m->lParam == kAppTavrin)
            return true;
    return false;
}

TEST_F(PenRoad, PlayedStrokeReachesTheRunningCaptureProgramInOrder)
{
    ConfigureSlots(0);
    CMessageInbox inbox;
    // The test takes the capture program's own place, and does so with its window set before the
    // front end starts, so that the pen messages have somewhere to go.
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppTavrin));
    const HWND window = CMessageInbox::NewWindow();
    CInterAppComm::Instance().SetWindow(window);
    const std::uint32_t penMessage = CSessionAtoms::Add(u"KavroMouseMessage23c_8x");

    StartServiceAndFrontEnd();
    ASSERT_TRUE(WaitForCaptureSlot(inbox));

    const int count = 50;
    ASSERT_TRUE(m_service->Pen(StrokeScript(count)));
    std::vector<std::pair<std::uint64_t, std::int64_t>> pen;
    while (pen.size() < static_cast<size_t>(count)) {
        // A gap of 5 seconds without a message ends the loop instead of hanging the test;
        // ExpectStroke then reports the shortfall by its size check.
        auto m = inbox.Next(5000);
        if (!m)
            break;
        if (m->message == penMessage) {
            EXPECT_EQ(m->hwnd, window);
            pen.emplace_back(m->wParam, m->lParam);
        }
    }
    ExpectStroke(pen, count);
    // The instance is shared by the whole process, and the next test asserts on its own
    // registration, so the place is given up here.
    CInterAppComm::Instance().Unregister();
}

TEST_F(PenRoad, FrontEndStartsTheCaptureProgramAndDeliversTheQueuedStrokeWhenItIsReady)
{
    ConfigureSlots(std::nullopt); // automatic launch on by default
    // The capture program's install folder holds the stand-in under its name.
    const std::filesystem::path folder = m_sandbox.Root() / "install";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(Program("pen_capture_standin"), folder / "Tavrin");
    CRegistryStore(RegistryRoot::LocalMachine)
        .SetString(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrin_is1", u"InstallLocation",
            folder.u16string());
    const std::filesystem::path log = m_sandbox.Root() / "standin.log";
    // The test listens as another suite program for the capture slot's connection.
    CMessageInbox inbox;
    // Registering as kAppTavrin would take the place of the very program the front end is meant to
    // start.
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppHollin));
    CInterAppComm::Instance().SetWindow(CMessageInbox::NewWindow());

    StartServiceAndFrontEnd({ { "KAVRO_STANDIN_LOG", log.string() }, { "KAVRO_STANDIN_READY_MS", "1500" },
        { "KAVRO_STANDIN_LIFETIME_MS", "20000" } });
    ASSERT_TRUE(WaitForCaptureSlot(inbox)) << "the front end did not connect its capture slot";
    const int count = 30;
    ASSERT_TRUE(m_service->Pen(StrokeScript(count)));

    std::vector<std::string> lines;
    auto readLog = [&] {
        // Each poll reads the log again from the start, so the old lines are dropped first. A log
        // that does not exist yet gives no lines and the wait goes on.
        lines.clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Two leading lines, "args" and "ready", come before the samples: 32 lines for a stroke of
        // 30.
        return lines.size() >= static_cast<size_t>(count) + 2;
    };
    ASSERT_TRUE(WaitFor(readLog, 20000)) << "the stand-in logged " << lines.size() << " lines";
    EXPECT_EQ(lines[0], "args") << "started with an empty argument vector";
    EXPECT_EQ(lines[1], "ready") << "nothing arrives before the ready event";
    std::vector<std::pair<std::uint64_t, std::int64_t>> pen;
    // Each remaining line holds one message as two decimal numbers, the unsigned wParam and then
    // the signed lParam.
    for (size_t i = 2; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::uint64_t w = 0;
        std::int64_t l = 0;
        in >> w >> l;
        pen.emplace_back(w, l);
    }
    ExpectStroke(pen, count);
    CInterAppComm::Instance().Unregister();
    for (pid_t pid : FindProcessesByName("Tavrin"))
        if (std::filesystem::equivalent(
                std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe"), folder / "Tavrin"))
            ::kill(pid, SIGTERM);
}

TEST_F(PenRoad, SecondFrontEndEndsSilentlyAndTheFirstBringsThePenBackWhenTheServiceRestarts)
{
    ConfigureSlots(0);
    CMessageInbox inbox;
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppTavrin));
    const HWND window = CMessageInbox::NewWindow();
    CInterAppComm::Instance().SetWindow(window);
    const std::uint32_t penMessage = CSessionAtoms::Add(u"KavroMouseMessage23c_8x");
    StartServiceAndFrontEnd();
    ASSERT_TRUE(WaitForCaptureSlot(inbox));
    // Remembered so that the later checks can tell the first front end's window from one published
    // by another instance.
    const HWND published = FindAppWindow(kAppPelsor);
    auto environment = m_sandbox.Environment();
    environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
    auto second = CProcess::Start(Program("Pelsor"), {}, environment);
    ASSERT_TRUE(second);
    // The second instance must end by itself with exit code 0, leaving the published window
    // untouched.
    EXPECT_EQ(second->Wait(10000), 0);
    EXPECT_EQ(FindAppWindow(kAppPelsor), published);

    // The service ends and runs again: the same front end connects its slots
    // again, and the pen draws as before.
    EXPECT_EQ(m_service->StopAndWait(), 0);
    // The old service has already been stopped and waited for, so the two never run side by side.
    m_service = std::make_unique<CServiceProcess>(m_sandbox, std::vector<std::string> { "-debug" });
    ASSERT_TRUE(m_service->WaitReady());
    // The first connection's message was taken from the inbox earlier, so this needs a new one,
    // sent on reconnecting.
    ASSERT_TRUE(WaitForCaptureSlot(inbox)) << "the front end did not come back to the service";
    // Still running and still with the same window: the reconnection came from the original
    // process, not from a replacement.
    EXPECT_TRUE(m_frontEnd->IsRunning());
    EXPECT_EQ(FindAppWindow(kAppPelsor), published);
    const int count = 20;
    ASSERT_TRUE(m_service->Pen(StrokeScript(count)));
    std::vector<std::pair<std::uint64_t, std::int64_t>> pen;
    while (pen.size() < static_cast<size_t>(count)) {
        auto m = inbox.Next(5000);
        if (!m)
            break;
        if (m->message == penMessage)
            pen.emplace_back(m->wParam, m->lParam);
    }
    ExpectStroke(pen, count);
    CInterAppComm::Instance().Unregister();
}

} // namespace
