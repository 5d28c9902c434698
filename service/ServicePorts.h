#pragma once
// The service's ports: one object per port a client asked for, opened in the
// pen-device library when a client opens it, and the routing of every device
// message to the clients whose event masks ask for it.
//
// Locks, always taken in this order: port-list lock, device lock (every call
// into the library and every use of a port's calibration manager), a port's
// own lock, then the client side's locks (taken inside IServiceClientSink).
//
// Each open port keeps a calibration manager, loaded from the stored
// calibration string, so that pen samples go out in screen coordinates.

#include "calibration/CalibrationManager.h"
#include "common/protocol/ServiceEventRecord.h"
#include "outside/pendevice/GorlApi.h"
#include "service/DeviceSettingsStore.h"
#include "service/HidReceiverLink.h"
#include "service/PortCalibrationConnector.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::service {

struct SPortRegistration {
    std::uint32_t clientId = 0;
    std::uint32_t mask = 0;
};

struct SServicePort {
    std::uint32_t port = 0;
    int window = 0; // index of the borrowed port window
    int references = 0; // handlers using the object (port-list lock)
    std::mutex lock; // guards the fields below
    // Changed only with the device lock held as well, so the calibration
    // connector, which runs under the device lock alone, may read it.
    bool open = false;
    std::uint64_t lastUse = 0;
    std::uint64_t lastFailure = 0;
    std::uint32_t lastFailureResult = 0;
    std::vector<SPortRegistration> registrations;
    // Under the device lock. The connector is made at the first successful
    // open and lives as long as the object; the manager, which uses it, is
    // replaced at every open in the library (declared after it, so it goes first).
    std::unique_ptr<CPortCalibrationConnector> connector;
    std::unique_ptr<CCalibrationManager> manager;
};

// Where routed events and notices go: the service's clients.
class IServiceClientSink {
public:
    virtual ~IServiceClientSink() = default;
    virtual void SendEventToClient(std::uint32_t clientId, const protocol::SServiceEventRecord& record) = 0;
    // To every client but excludedId (0 excludes nobody).
    virtual void SendEventToOtherClient(const protocol::SServiceEventRecord& record, std::uint32_t excludedId) = 0;
};

class CServicePorts {
public:
    static constexpr std::uint32_t kMaxPort = 255;
    static constexpr std::uint64_t kFailureCacheMs = 2000;
    static constexpr std::uint64_t kIdleCloseMs = 5000;

    using Clock = std::function<std::uint64_t()>; // milliseconds, monotonic
    // Makes a port's calibration manager over its connector.
    using ManagerFactory = std::function<std::unique_ptr<CCalibrationManager>(IKavroServiceConnection*, WB_PORTe)>;

    // Longest stored calibration string read at open, in characters.
    static constexpr size_t kMaxStoredCalibrationLength = 2000;
    // "PortSettings\CalibrationPort.<port>".
    static std::u16string CalibrationSettingName(std::uint32_t port);

    // windows: the port windows, one per port object at most. settings, when
    // given, supplies the stitched system's calibration block to port 255.
    CServicePorts(IServiceClientSink& clients, std::vector<IWBPortWindow*> windows, Clock clock = {},
        CDeviceSettingsStore* settings = nullptr);

    // A port object with one more reference; with create, a new object when the
    // port has none and a window is free. Null otherwise (also for ports > 255).
    std::shared_ptr<SServicePort> AcquirePort(std::uint32_t port, bool create);
    void ReleasePort(const std::shared_ptr<SServicePort>& port);

    std::uint32_t OpenPortForClient(SServicePort& port, std::uint32_t clientId, std::uint32_t mask);
    std::uint32_t ClosePortForClient(SServicePort& port, std::uint32_t clientId);
    // Every port registration of a client that has gone.
    void CloseAllPortsForClient(std::uint32_t clientId);
    bool ClosePortIfIdle(SServicePort& port);
    void ServiceHousekeeping();

    // A device message posted to a port window; dropped when no port uses it.
    void OnPortWindowMessage(int window, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
        const protocol::SDevicePenData& pen);
    // The same for a pen sample, on the library's thread that posts it, which holds the library's
    // own lock meanwhile: the threads that call into the library take that lock under these, so
    // only locks free at once are taken. False, with nothing sent, when one is not (the caller
    // then queues the sample for the main loop); true when routed or dropped.
    bool TryRoutePenSample(int window, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
        const protocol::SDevicePenData& pen);

    // Replaces how managers are made (default: over the connector, embedded
    // units recognised); for receivers the library cannot describe.
    void SetManagerFactory(ManagerFactory factory);
    // The HID receiver a port falls back to when the library cannot open it.
    void SetHidReceiverLink(IHidReceiverLink* link) { m_hid = link; }
    bool IsHidReceiverOpen() const { return m_hid && m_hid->IsOpen(); }

    // The port's calibration, each under the device lock.
    bool IsPortCalibrated(SServicePort& port);
    // An empty rectangle unless the port is calibrated; true when it is not empty.
    bool GetCalibratedRect(SServicePort& port, CalibrationRect& rect);
    // The size of the screen the pen draws on: embedded units select their
    // table again; non-zero sizes also become the display size the
    // calibration falls back to, since the service has no display to ask.
    void SetScreenSize(SServicePort& port, std::uint32_t width, std::uint32_t height);
    // Loads a calibration string into the port's manager, when it has one.
    bool LoadCalibrationString(SServicePort& port, std::u16string_view text);

    // Runs call under the device lock when the port is open; 7 without a
    // library call when it is not.
    std::uint32_t CallIfOpen(SServicePort& port, const std::function<std::uint32_t()>& call);
    bool IsOpen(SServicePort& port);
    std::recursive_mutex& DeviceLock() { return m_deviceLock; }

    size_t PortCount();

private:
    // waitForLocks false: false, with nothing sent, when the device lock or the port's is taken.
    bool RoutePortEvent(SServicePort& port, std::uint32_t message, std::uint32_t wParam, std::int32_t lParam,
        const protocol::SDevicePenData& pen, bool waitForLocks = true);
    std::uint64_t Now() const { return m_clock(); }
    // With the device lock held, the port just opened in the library.
    void CreateCalibrationManager(SServicePort& port);

    IServiceClientSink& m_clients;
    CDeviceSettingsStore* m_settings;
    std::vector<IWBPortWindow*> m_windows;
    Clock m_clock;
    ManagerFactory m_managerFactory;
    std::mutex m_portListLock;
    std::recursive_mutex m_deviceLock; // the calibration code may call back in while it is held
    std::vector<std::shared_ptr<SServicePort>> m_ports;
    IHidReceiverLink* m_hid = nullptr;
};

} // namespace kavro::service
