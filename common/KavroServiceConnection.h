#pragma once
// The device-service client over named pipes: registers on the service's main
// pipe, sends requests and reads replies on its own request pipe, and runs one
// event thread that reads 72-byte event records from its event pipe and posts
// them as window messages to the windows that opened the ports (pen samples
// through a ring of 5000 `SPenSample`, passed by pointer in wParam; readers
// take them with CPenSampleRing::Read, which refuses a slot rewritten since).
//
// All requests come from one thread at a time (the owner's). The event thread
// only posts messages, writes the ring and offers samples to an armed route;
// it is always stopped and joined before the connection goes.

#include "common/DeviceServiceConnection.h"
#include "common/PenSampleRing.h"
#include "common/PenSampleRoute.h"
#include "common/WtsApiBinding.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavro {
class CPipeConnection;
namespace protocol {
    class CProtocolBuffer;
}
} // namespace kavro

struct SOpenPortEntry {
    std::int32_t port = 0;
    std::uint32_t eventMask = 0;
    HWND window = 0;
    // The ticket of the last pen message posted to the window; 0 when none,
    // or when another message was posted after it.
    std::uint32_t lastPostedTicket = 0;
};

class CKavroServiceConnection : public IKavroServiceConnection {
public:
    static constexpr int kRingSize = CPenSampleRing::kSize;
    static constexpr std::uint32_t kSupportedVersion = 256;

    // wtsLibrary: the login manager's library the session test binds.
    explicit CKavroServiceConnection(std::string wtsLibrary = "libsystemd.so.0");
    ~CKavroServiceConnection() override;
    CKavroServiceConnection(const CKavroServiceConnection&) = delete;
    CKavroServiceConnection& operator=(const CKavroServiceConnection&) = delete;

    // Registers with the service and starts the event thread; true when connected.
    bool Connect(std::uint32_t* version = nullptr, bool plainTransport = false);
    bool IsConnected() const { return m_connected; }
    bool IsServiceVersionSupported() const { return m_serviceVersion == kSupportedVersion; }
    std::uint32_t ServiceVersion() const { return m_serviceVersion; }
    // Closes the pipes and empties the open-port list; the event thread must
    // have ended (Connect and the destructor see to it).
    void Disconnect();

    HWND SetPortWindow(std::int32_t port, HWND window) override;
    std::uint32_t OpenPort(std::int32_t port, HWND window, std::uint32_t eventMask) override;
    std::uint32_t ClosePort(std::int32_t port) override;
    std::uint32_t GetHardwareInfo(std::int32_t port, std::int32_t index, SDeviceHardwareInfo* info) override;
    std::uint32_t IsFlashUpgradePossible(std::int32_t port, std::int32_t argument) override;
    void GetCountsPerMeter(std::int32_t port, double* x, double* y) override;
    std::uint32_t DiagnoseHardware(std::int32_t port, std::int32_t argument, std::uint32_t out[3]) override;
    std::uint32_t BeginFlashUpgrade(std::int32_t port, std::int32_t argument) override;
    std::uint32_t CheckFlashUpgradeStatus(
        std::int32_t port, std::int32_t argument, double* a, double* b, std::int32_t* c, std::int32_t* d) override;
    std::uint32_t SetPodLocation(std::int32_t port, std::int32_t location) override;
    std::uint32_t SetCalibration(std::int32_t port, std::uint32_t length, const std::uint8_t* data) override;
    std::uint32_t GetCalibration(std::int32_t port, std::uint32_t* length, std::uint8_t* data) override;
    std::uint32_t SetMouseMode(std::int32_t port, std::int32_t mode) override;
    std::uint32_t EnumCalibTable(
        std::int32_t port, std::int32_t index, std::int32_t* a, std::int32_t* b, std::int32_t* c) override;
    std::uint32_t SetResolution(std::int32_t port, std::int32_t value) override;
    std::uint32_t SetCalibrationMode(std::int32_t port, std::int32_t mode) override;
    std::uint32_t SetCalibrationParams(std::int32_t port, std::int32_t a, std::int32_t b) override;
    std::uint32_t GetNumCalibrationPoints(std::int32_t port) override;
    std::uint32_t GetCalibrationPointGUIPosition(std::int32_t port, std::int32_t index, std::uint8_t out[32]) override;
    std::uint32_t ComputeCalibration(std::int32_t port, std::int32_t argument) override;
    std::uint32_t GetHardwareFeatures(std::int32_t port, std::int32_t index, std::uint32_t* features) override;
    std::uint32_t GetBoardDimension(std::int32_t port, double* width, double* height) override;
    std::uint32_t SetLEDColorMode(std::int32_t port, bool a, bool b, bool c, bool d, std::int32_t value) override;
    std::uint32_t SetLEDMode(std::int32_t port, bool flag) override;
    bool SetStringSetting(std::u16string_view name, std::u16string_view text) override;
    bool SetDwordSetting(std::u16string_view name, std::uint32_t value) override;
    bool SetBinarySetting(std::u16string_view name, const std::uint8_t* data, std::int32_t length) override;
    bool GetDwordSetting(std::u16string_view name, std::uint32_t* value) override;
    bool GetBinarySetting(std::u16string_view name, std::uint8_t* buffer, std::int32_t length) override;
    bool DeleteSettingKey(std::u16string_view name) override;
    bool DeleteSettingValue(std::u16string_view name) override;
    bool IsPortCalibrated(std::int32_t port) override;
    bool SetPortCalibrationString(std::int32_t port, std::u16string_view text) override;
    void SetScreenSize(std::int32_t port, std::int32_t width, std::int32_t height) override;
    HWND SetNotifyWindow(HWND window) override;

    virtual bool GetStringSetting(std::u16string_view name, char16_t* buffer, std::int32_t capacity);
    virtual bool GetCalibratedRect(std::int32_t port, RECT* out);
    virtual bool IsPortOpen(std::int32_t port);

    // Arms route for the pen samples of an open port (null disarms): the event
    // thread offers it each of them before posting. Opening or closing any
    // port, or changing a port's window, disarms it. Once this returns, a
    // route replaced or disarmed is no longer called.
    void SetPenSampleRoute(std::int32_t port, IPenSampleRoute* route);

    // The ring entry a pen message's wParam points at (for tests and callers
    // that keep an index rather than a pointer).
    const SPenSample* RingEntry(int index) const;
    // The process-wide transport choice: set by the first Connect that asks
    // for plain transport, then kept.
    static bool PlainTransport();

private:
    std::optional<SOpenPortEntry> FindPort(std::int32_t port);
    // One request and its reply (at most replyCapacity bytes); nullopt when the
    // transaction fails or the reply is malformed.
    std::optional<kavro::protocol::CProtocolBuffer> Transact(
        const kavro::protocol::CProtocolBuffer& request, size_t replyCapacity);
    // Port request with a status at +4; nullopt-free wrapper for the status group.
    std::uint32_t PortStatusRequest(std::uint16_t code, std::int32_t port, std::vector<std::uint32_t> args,
        size_t replyCapacity, kavro::protocol::CProtocolBuffer* reply = nullptr);
    bool FlagRequest(const kavro::protocol::CProtocolBuffer& request);

    void EventThread(std::filesystem::path folder, std::string pipeName, bool plain);
    void Dispatch(const std::uint8_t* record);
    void StopEventThread();

    std::unique_ptr<CWtsApiBinding> m_wts;
    std::atomic<bool> m_connected { false };
    std::atomic<bool> m_threadEnded { false };
    std::uint32_t m_serviceVersion = 0;
    std::unique_ptr<kavro::CPipeConnection> m_requests;
    int m_stopRead = -1;
    int m_stopWrite = -1;
    std::thread m_thread;
    std::mutex m_startedMutex;
    std::condition_variable m_startedSignal;
    bool m_started = false;
    std::atomic<HWND> m_notifyWindow { 0 };
    std::string m_eventPipeName;
    std::filesystem::path m_pipeFolder; // where the service answered
    std::vector<SOpenPortEntry> m_ports;
    std::int32_t m_routePort = 0;
    IPenSampleRoute* m_route = nullptr;
    std::mutex m_lock; // m_ports and the route
    CPenSampleRing m_ring;
    bool m_plain = false;
};
