#pragma once
// The simulated receivers behind the WB functions of GorlApi.h. One instance
// per process, set up on first use from the environment:
//   KAVRO_PENDEVICE_RECEIVERS  ports with a receiver, "0,3,240" (default "0")
//   KAVRO_PENDEVICE_FEATURES   hardware feature bits the receivers report (default 0x3)
//   KAVRO_PENDEVICE_SCRIPT     a pen script file (PenScript.h), played on a
//                              library thread each time a port opens
//   KAVRO_PENDEVICE_CONTROL    a socket path; each line sent there is played
//                              at once and answered "ok" or "error" (a line
//                              without waits, with nothing else playing, on
//                              the socket's own thread)
//   KAVRO_PENDEVICE_FEATURES   hardware feature bits the receivers report
//                              (default 0x3; bit 0: the receiver calibrates itself)
//   KAVRO_PENDEVICE_STAMP      "1": pen data carries its post time (monotonic
//                              nanoseconds) in its two opaque words, so that
//                              benchmarks can measure what lies downstream
// A receiver that calibrates itself works as such a device does: in
// calibration mode it keeps where each pen was lifted, computes a table for
// the screen size it was given from those taps and its own targets, keeps its
// tables while the program runs, and once a table is selected by its screen
// size it reports pen positions in that screen's pixels.
// Messages go to a port's window only while the port is open, never after
// WBClosePort has returned.

#include "outside/pendevice/GorlApi.h"
#include "outside/pendevice/PenScript.h"
#include "outside/pendevice/ReceiverTable.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kavro::pendevice {

class CPenDeviceSimulator {
public:
    static CPenDeviceSimulator& Instance();
    ~CPenDeviceSimulator();

    // Replaces the receivers (tests); open ports stay open.
    void SetReceivers(const std::set<int>& ports);
    // Queues commands for the player thread; events without a "port" command
    // go to defaultPort.
    void Play(std::vector<SPenScriptCommand> commands, int defaultPort);
    // Waits until everything queued has been played.
    void WaitIdle();

    WBRESULT Open(WB_PORTe port, IWBPortWindow* window);
    WBRESULT Close(WB_PORTe port);
    bool IsOpen(WB_PORTe port);
    bool HasReceiver(WB_PORTe port);
    WBRESULT SetCalibration(WB_PORTe port, std::uint32_t length, const std::uint8_t* bytes);
    WBRESULT GetCalibration(WB_PORTe port, std::uint32_t* length, std::uint8_t* buffer);

    std::uint32_t FeatureBits() const { return m_features; }
    bool CalibratesItself() const { return (m_features & 1u) != 0; }
    // The receiver's own calibration targets, relative to the screen.
    static std::uint32_t CalibrationPointCount();
    static CReceiverTable::SPoint CalibrationPoint(std::uint32_t index);
    WBRESULT SetCalibrationMode(WB_PORTe port, std::uint32_t mode);
    WBRESULT SetCalibrationParams(WB_PORTe port, std::uint32_t kind, std::uint32_t key);
    WBRESULT ComputeCalibration(WB_PORTe port);
    WBRESULT EnumCalibTable(WB_PORTe port, std::uint32_t index, std::uint32_t* key, std::uint32_t* count);
    WBRESULT SetResolution(WB_PORTe port, std::uint32_t key);

private:
    CPenDeviceSimulator();
    void PlayerLoop();
    void ControlLoop(std::string path);
    void Post(int port, const SPenScriptCommand& command);
    // Posts commands on the calling thread when they hold no wait and nothing is queued or
    // playing; false (nothing posted) otherwise.
    bool PlayAtOnce(const std::vector<SPenScriptCommand>& commands, int port);

    struct Port {
        bool open = false;
        IWBPortWindow* window = nullptr;
        std::vector<std::uint8_t> calibration;
        // Calibration kept in the receiver.
        bool calibrating = false;
        std::uint32_t calibrationKey = 0; // the screen size being calibrated
        std::vector<CReceiverTable::SPoint> taps;
        std::map<std::uint32_t, CReceiverTable> tables; // by screen-size key
        std::uint32_t selectedKey = 0;
    };

    std::mutex m_lock; // guards everything below and every post to a window
    std::set<int> m_receivers;
    std::map<int, Port> m_ports;
    std::string m_scriptText;
    bool m_stamp = false;
    std::uint32_t m_features = 0x3;

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<std::pair<std::vector<SPenScriptCommand>, int>> m_queue;
    bool m_playing = false;
    bool m_stopping = false;
    std::thread m_player;
    std::thread m_control;
    int m_controlFd = -1;
};

} // namespace kavro::pendevice
