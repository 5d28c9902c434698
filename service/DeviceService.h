#pragma once
// The running heart of the service: the main pipe where clients register, the
// clients with their pipes and threads, the port windows and the main loop
// that routes device messages and keeps the ports tidy.

#include "platform/system/NamedEvent.h"
#include "platform/system/NamedPipe.h"
#include "service/DeviceSettingsStore.h"
#include "service/FrontEndLauncher.h"
#include "service/PeerAdmission.h"
#include "service/PortWindow.h"
#include "service/ServiceClient.h"
#include "service/ServiceMessageQueue.h"
#include "service/ServicePorts.h"
#include "service/ServiceRequestHandler.h"
#include "service/VobrixCnx.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kavro::service {

inline constexpr const char* kStopEventName = "Global\\KavroDeviceService-StopEvent";

class CDeviceService : public IServiceClientSink {
public:
    struct SOptions {
        bool plainTransport = false; // "-linux": client pipes carry a byte stream
        bool debug = false; // "-debug": the front end is not launched
        bool asService = false; // started by systemd
        // Serving the whole machine: the pipes are shared, in
        // SystemServicePipeDirectory(), and CPeerAdmission decides who is served.
        bool systemMode = false;
        std::shared_ptr<IPeerFacts> peerFacts; // null: the machine's own
        uid_t serviceUser = static_cast<uid_t>(-1); // -1: the running user
    };
    using ErrorReporter = std::function<void(int messageId, int errorCode)>;

    CDeviceService(SOptions options, ErrorReporter report);
    ~CDeviceService() override;

    bool CreateServicePipe();
    void ServiceMainPipeLoop();
    void CloseServicePipe();
    // Ends the main loop; safe from a signal handler.
    void RequestStop();

    void SendEventToClient(std::uint32_t clientId, const protocol::SServiceEventRecord& record) override;
    void SendEventToOtherClient(const protocol::SServiceEventRecord& record, std::uint32_t excludedId) override;

private:
    std::shared_ptr<CServiceClient> CreateServiceClient(uid_t peerUser);
    // Where a pipe lives and who may connect it; peerUser: the one user a
    // client's pipes serve.
    SPipeAccess PipeAccess(std::optional<uid_t> peerUser) const;
    void RemoveServiceClient(std::uint32_t clientId);
    void ReapEndedClients();
    void AcceptRegistrations();
    void LaunchFrontEnd();

    SOptions m_options;
    std::shared_ptr<CPeerAdmission> m_admission; // system mode only
    ErrorReporter m_report;
    int m_stopFd = -1;
    std::unique_ptr<CNamedEvent> m_stopEvent;
    std::thread m_stopWatcher;
    std::atomic<bool> m_closing { false };

    CServiceMessageQueue m_messages;
    std::vector<std::unique_ptr<CPortWindow>> m_windows;
    CDeviceSettingsStore m_settings;
    std::unique_ptr<CVobrixCnx> m_hid;
    std::unique_ptr<CServicePorts> m_ports;
    std::unique_ptr<CServiceRequestHandler> m_handler;
    std::unique_ptr<CPipeListener> m_mainPipe;
    std::unique_ptr<CFrontEndLauncher> m_launcher; // none in debug mode
    int m_sessionChangeFd = -1;

    std::mutex m_clientListLock;
    std::vector<std::shared_ptr<CServiceClient>> m_clients;
    std::vector<std::shared_ptr<CServiceClient>> m_endedClients;
    std::uint32_t m_lastClientId = 0;
};

} // namespace kavro::service
