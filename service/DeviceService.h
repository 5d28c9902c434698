#pragma once
// The running heart of the service: the main pipe where clients register, the
// clients with their pipes and threads, the port windows and the main loop
// that routes device messages and keeps the ports tidy. Registrations are
// taken on a thread of their own, never on the one that routes pen samples,
// and only so many clients are served at once, in all and for each user.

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
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
        // Clients served at once: a user's programs need a few (the front end, some copies of
        // the capture program); more only cost a thread and two pipes each.
        std::size_t maxClientsPerUser = 16;
        std::size_t maxClients = 64;
        // Told of each registration on the thread that takes it (tests watch it).
        std::function<void(uid_t peer)> onRegistration;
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
    // The registration thread: takes registrations until the service stops.
    void RegistrationLoop();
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

    std::thread m_registrar;
    int m_registrarStopFd = -1;

    std::mutex m_clientListLock;
    std::vector<std::shared_ptr<CServiceClient>> m_clients;
    std::map<std::uint32_t, uid_t> m_clientUsers; // the user each listed client serves
    std::set<std::uint32_t> m_removedEarly; // clients that ended while they were being made
    std::vector<std::shared_ptr<CServiceClient>> m_endedClients;
    std::uint32_t m_lastClientId = 0;
};

} // namespace kavro::service
