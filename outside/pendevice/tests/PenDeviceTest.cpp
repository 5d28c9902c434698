/*
 * Checks the script parser on its own and then the simulated receivers through the WB functions.
 * The device tests share the one simulator of the process: each sets the receivers it needs, opens
 * a port with a RecordingWindow, plays parsed commands, waits until they are played and looks at
 * what the window was sent. The last test also calibrates a receiver and compares the pixels it
 * reports with known screen positions.
 */
#include "outside/pendevice/GorlApi.h"
#include "outside/pendevice/PenDeviceSimulator.h"
#include "outside/pendevice/PenScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>

using namespace kavro::pendevice;

namespace {

// One message as the window got it; pen stays zeroed unless it is a pen message.
struct Posted {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    WBPenData pen;
};

// Messages can arrive on the simulator's player thread while the test thread calls Take, hence the
// lock.
class RecordingWindow : public IWBPortWindow {
public:
    void PostDeviceMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        Posted p { message, wParam, lParam, {} };
        // For these three messages wParam is the address of the pen data, so the data is copied
        // during the call instead of keeping the pointer. For others it is a plain number, such as
        // 252, and must not be followed.
        if (message >= 0x8001 && message <= 0x8003)
            p.pen = *reinterpret_cast<const WBPenData*>(wParam);
        std::lock_guard lock(m_lock);
        m_posted.push_back(p);
    }
    std::vector<Posted> Take()
    {
        std::lock_guard lock(m_lock);
        // The move leaves the member empty, so the next Take returns only what was posted since.
        return std::move(m_posted);
    }

private:
    std::mutex m_lock;
    std::vector<Posted> m_posted;
};

} // namespace

TEST(PenScript, ParsesEveryCommand)
{
    auto result = CPenScript::Parse("# a stroke\n"
                                    "port 3\n"
                                    "stroke 2 0 0 30 60 4\n"
                                    "down 5 1.5 2.5   # eraser\n"
                                    "button 0x8009 252 0\n"
                                    "battery 1 2\n"
                                    "lost\n"
                                    "message 0x8015 7 -1\n"
                                    "wait 10\n");
    ASSERT_EQ(result.errorLine, 0);
    auto& c = result.commands;
    // Eight command lines give eleven commands because the stroke becomes four. The comment line
    // and the empty piece after the last newline give none.
    ASSERT_EQ(c.size(), 11u);
    EXPECT_EQ(c[0].kind, SPenScriptCommand::Kind::Port);
    EXPECT_EQ(c[0].port, 3);
    std::uint32_t messages[] = { 0x8001, 0x8002, 0x8002, 0x8003 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[1 + i].message, messages[i]);
        EXPECT_EQ(c[1 + i].toolId, 2u);
        EXPECT_DOUBLE_EQ(c[1 + i].x, 10.0 * i);
        EXPECT_DOUBLE_EQ(c[1 + i].y, 20.0 * i);
    }
    EXPECT_EQ(c[5].toolId, 5u);
    EXPECT_EQ(c[6].message, 0x8009u);
    EXPECT_EQ(c[6].wParam, 252u);
    EXPECT_EQ(c[7].message, 0x8004u);
    EXPECT_EQ(c[8].message, 0x8007u);
    EXPECT_EQ(c[9].lParam, -1);
    EXPECT_EQ(c[10].kind, SPenScriptCommand::Kind::Wait);
}

TEST(PenScript, RejectsBadLinesByNumber)
{
    // Between them these cover an unknown verb, wrong word counts, words that are not numbers, and
    // values just past a limit. 99999999999 fits the 64-bit parse and is refused by the 32-bit
    // limit.
    const char* bad[] = {
        "jump 1",
        "down 1 2",
        "down x 1 2",
        "port 256",
        "stroke 1 0 0 1 1 1",
        "stroke 1 0 0 1 1 100001",
        "wait 60001",
        "button 0x8001 0 0",
        "message 0x8002 0 0",
        "down 1 nan 0",
        "down 1 inf 0",
        "down 99999999999 0 0",
        "lost now",
    };
    for (const char* line : bad) {
        // The good first line shows that the number counts from 1 and that commands already parsed
        // are dropped as well.
        auto result = CPenScript::Parse(std::string("down 1 1 1\n") + line);
        EXPECT_EQ(result.errorLine, 2) << line;
        EXPECT_TRUE(result.commands.empty()) << line;
    }
    // A shorter run of blanks would give an empty list, so only the length limit can refuse this
    // one.
    EXPECT_FALSE(CPenScript::ParseLine(std::string(2000, ' ')));
}

TEST(PenDevice, PlaysToAnOpenPortAndStopsAtClose)
{
    auto& sim = CPenDeviceSimulator::Instance();
    sim.SetReceivers({ 0, 3 });
    RecordingWindow window;
    EXPECT_EQ(WBOpenPort(9, &window), static_cast<WBRESULT>(WB_ERROR_NO_RECEIVER));
    ASSERT_EQ(WBOpenPort(3, &window), WB_OK);

    sim.Play(CPenScript::Parse("stroke 7 100 200 300 400 3\nbutton 0x8008 0 24\nlost\n").commands, 3);
    // Play only queues the commands for the player thread; without the wait, Take could run before
    // they are posted.
    sim.WaitIdle();
    auto posted = window.Take();
    ASSERT_EQ(posted.size(), 5u);
    EXPECT_EQ(posted[0].message, 0x8001u);
    EXPECT_EQ(posted[0].pen.toolId, 7u);
    // The middle of three points has t = 1/2: 100 + 200 / 2 = 200 and 200 + 200 / 2 = 300. Both
    // are exact in a double, so plain equality will do.
    EXPECT_EQ(posted[1].pen.x, 200.0);
    EXPECT_EQ(posted[1].pen.y, 300.0);
    EXPECT_EQ(posted[1].pen.aux, 0xFFFFFFFFu);
    EXPECT_EQ(posted[2].message, 0x8003u);
    EXPECT_EQ(posted[3].message, 0x8008u);
    EXPECT_EQ(posted[3].lParam, 24);
    EXPECT_EQ(posted[4].message, 0x8007u);
    // The parser leaves lParam at 0 for "lost", so the 3 can only have been filled in when the
    // message was posted.
    EXPECT_EQ(posted[4].lParam, 3) << "the front end forgets and reopens the port a loss names";

    ASSERT_EQ(WBClosePort(3), WB_OK);
    sim.Play(CPenScript::Parse("down 1 1 1\n").commands, 3);
    // Commands for a closed port are still taken off the queue, so this returns although nothing
    // is delivered.
    sim.WaitIdle();
    EXPECT_TRUE(window.Take().empty()) << "a closed port still got messages";
    EXPECT_EQ(WBClosePort(3), WB_OK) << "closing a closed port";
}

TEST(PenDevice, LibraryCallsAnswerForOpenPortsOnly)
{
    CPenDeviceSimulator::Instance().SetReceivers({ 0 });
    RecordingWindow window;
    double a = 0, b = 0;
    // Port 0 has a receiver by now but is not open, which is a different error from the missing
    // receiver on port 9 above.
    EXPECT_EQ(WBGetBoardDimension(0, &a, &b), static_cast<WBRESULT>(WB_ERROR_NOT_OPEN));
    EXPECT_EQ(WBGetNumCalibrationPoints(0), 0u);
    ASSERT_EQ(WBOpenPort(0, &window), WB_OK);
    EXPECT_EQ(WBGetBoardDimension(0, &a, &b), WB_OK);
    EXPECT_GT(a, 0.0);
    EXPECT_EQ(WBGetNumCalibrationPoints(0), 9u);

    std::uint8_t block[2048] = { 1, 2, 3 };
    ASSERT_EQ(WBSetCalibration(0, 100, block), WB_OK);
    // Goes in as the size of the buffer and comes back as the number of bytes stored, here 100.
    std::uint32_t length = sizeof block;
    std::uint8_t out[2048] = {};
    ASSERT_EQ(WBGetCalibration(0, &length, out), WB_OK);
    EXPECT_EQ(length, 100u);
    EXPECT_EQ(out[2], 3);
    // One byte more than block holds, so the call has to refuse the length before it reads the
    // data.
    EXPECT_NE(WBSetCalibration(0, 2049, block), WB_OK);

    std::uint8_t info[68];
    ASSERT_EQ(WBGetIndexedHardwareInfo(0, 0, info), WB_OK);
    EXPECT_EQ(info[12], 33);
    // This call answers non-zero on an open port and 0 on a closed one, so it is not compared with
    // WB_OK.
    EXPECT_NE(WBSetLEDColorMode(0, true, false, false, false, 0), 0u);
    WBClosePort(0);
    EXPECT_EQ(WBSetLEDColorMode(0, true, false, false, false, 0), 0u);
}

// Opens the two ports in turn and compares the hardware blocks they return, which must differ in
// the bytes that name the system.
TEST(PenDevice, ReceiversOnTwoPortsAreTwoSystems)
{
    CPenDeviceSimulator::Instance().SetReceivers({ 240, 241 });
    RecordingWindow window;
    std::array<std::array<std::uint8_t, 68>, 2> info {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(WBOpenPort(240 + i, &window), WB_OK);
        ASSERT_EQ(WBGetIndexedHardwareInfo(240 + i, 0, info[size_t(i)].data()), WB_OK);
        WBClosePort(240 + i);
        EXPECT_NE(info[size_t(i)][8], 0) << "a system version follows";
    }
    // Bytes 20..46 name the system: the front end finds a fixed USB port's receiver by them.
    EXPECT_FALSE(std::equal(info[0].begin() + 20, info[0].begin() + 47, info[1].begin() + 20));
}

// Follows the order a calibration needs: mode on, screen size given, every target tapped, table
// computed, mode off, table selected. Only after the selection are pen positions expected in
// pixels.
TEST(PenDevice, ReceiverThatCalibratesItselfReportsPixelsOfTheSelectedTable)
{
    auto& sim = CPenDeviceSimulator::Instance();
    ASSERT_TRUE(sim.CalibratesItself()) << "the default receiver keeps its own tables";
    sim.SetReceivers({ 0 });
    RecordingWindow window;
    ASSERT_EQ(WBOpenPort(0, &window), WB_OK);
    // The screen size packed into one word, width from bit 20 and height from bit 8: 1024 by 768
    // gives 0x40030000.
    const std::uint32_t key = 1024u << 20 | 768u << 8;
    // count starts at a wrong value, so a call that leaves it untouched is noticed.
    std::uint32_t count = 99, found = 0;
    EXPECT_NE(WBSetResolution(0, key), WB_OK) << "no table for that screen yet";

    // The board: pen units from relative screen positions, bent a little.
    auto pen = [](double rx, double ry) {
        // The centre of the screen, (0.5, 0.5), lies at pen position (2575, 1625). The products
        // bend the board, so a table that only shifts and scales would not match it.
        return std::pair { 500 + 4000 * rx + 300 * rx * ry, 400 + 2500 * ry - 100 * rx * rx };
    };
    ASSERT_EQ(WBSetCalibrationMode(0, 1), WB_OK);
    ASSERT_EQ(WBSetCalibrationParams(0, 1, key), WB_OK);
    std::string taps;
    const std::uint32_t targets = WBGetNumCalibrationPoints(0);
    for (std::uint32_t i = 0; i < targets; ++i) {
        std::uint8_t block[32] = {};
        ASSERT_EQ(WBGetCalibrationPointGUIPosition(0, i, block), WB_OK);
        double rx, ry;
        // The block carries the target's relative x and y as doubles at bytes 8 and 16. Copying
        // them out avoids reading a double through a byte pointer.
        std::memcpy(&rx, block + 8, 8);
        std::memcpy(&ry, block + 16, 8);
        auto [px, py] = pen(rx, ry);
        // The receiver keeps the place where the pen is lifted, so each target needs its "up";
        // taps must also follow the order of the targets, since Fit pairs them by index.
        taps += "down 6 " + std::to_string(px) + " " + std::to_string(py) + "\nup 6 " + std::to_string(px) + " "
            + std::to_string(py) + "\n";
    }
    sim.Play(CPenScript::Parse(taps).commands, 0);
    // The taps are played on another thread and must all have arrived before the table is
    // computed.
    sim.WaitIdle();
    ASSERT_EQ(WBComputeCalibration(0, 0), WB_OK);
    ASSERT_EQ(WBSetCalibrationMode(0, 0), WB_OK);
    ASSERT_EQ(WBEnumCalibTable(0, 0, &found, nullptr, &count), WB_OK);
    EXPECT_EQ(found, key);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(WBSetResolution(0, key), WB_OK);
    // Throws away what was posted during the taps, so that each probe below finds exactly one
    // message.
    window.Take();

    // Points between the targets as well as the centre, so the fit is tested where it has to
    // interpolate.
    const struct {
        double rx, ry;
    } probes[] = { { 0.1, 0.1 }, { 0.9, 0.1 }, { 0.1, 0.9 }, { 0.5, 0.5 }, { 0.3, 0.7 } };
    for (const auto& probe : probes) {
        auto [px, py] = pen(probe.rx, probe.ry);
        sim.Play(CPenScript::Parse("down 6 " + std::to_string(px) + " " + std::to_string(py) + "\n").commands, 0);
        sim.WaitIdle();
        auto posted = window.Take();
        ASSERT_EQ(posted.size(), 1u);
        // The table approximates the way back from pen units to the screen, which for this bent
        // board is not itself a polynomial; hence a tolerance of 2 pixels.
        EXPECT_NEAR(posted[0].pen.x, probe.rx * 1024, 2.0) << probe.rx << ", " << probe.ry;
        EXPECT_NEAR(posted[0].pen.y, probe.ry * 768, 2.0) << probe.rx << ", " << probe.ry;
    }
    // The window is local to the test, so the port has to be closed before it goes out of scope.
    WBClosePort(0);
}
