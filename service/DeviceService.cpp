#include "service/DeviceService.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ServiceReply.h"
#include "platform/system/SystemPaths.h"
#include "platform/system/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kavro::service {

using namespace protocol;

namespace {

    std::uint64_t NowMs()
    {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

} // namespace

CDeviceService::CDeviceService(SOptions options, ErrorReporter report)
    : m_options(std::move(options))
    , m_report(std::move(report))
{
    if (m_options.systemMode) {
        const uid_t self = m_options.serviceUser == static_cast<uid_t>(-1) ? ::geteuid() : m_options.serviceUser;
        m_admission
            = std::make_shared<CPeerAdmission>(self, m_options.peerFacts ? m_options.peerFacts : MakeSystemPeerFacts());
    }
}

SPipeAccess CDeviceService::PipeAccess(std::optional<uid_t> peerUser) const
{
    if (!m_admission)
        return {};
    SPipeAccess access { SystemServicePipeDirectory(), true, {} };
    if (peerUser) {
        // A client's pipes are its user's alone: no other admitted user may
        // take them over by guessing the client's number.
        const uid_t owner = *peerUser;
        access.admit = [owner](const SPeerCredentials& peer) { return peer.uid == owner; };
    } else {
        access.admit = [admission = m_admission](const SPeerCredentials& peer) { return admission->Admits(peer); };
    }
    return access;
}

CDeviceService::~CDeviceService() { CloseServicePipe(); }

bool CDeviceService::CreateServicePipe()
{
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The named stop event lets "-stop" end a copy that runs as an application.
    m_stopEvent = CNamedEvent::Create(kStopEventName, false, false);
    if (m_stopFd < 0 || !m_stopEvent) {
        if (m_report)
            m_report(1008, errno);
        return false;
    }
    m_stopWatcher = std::thread([this] {
        while (!m_closing) {
            if (m_stopEvent->Wait(-1) && !m_closing)
                RequestStop();
        }
    });

    m_mainPipe = CPipeListener::Create(kMainPipeName, PipeMode::Message, 16, PipeAccess(std::nullopt));
    if (!m_mainPipe) {
        if (m_report)
            m_report(1009, errno);
        return false;
    }
    std::vector<IWBPortWindow*> windows;
    for (int i = 0; i < kPortWindowCount; ++i) {
        m_windows.push_back(std::make_unique<CPortWindow>(i, m_messages));
        windows.push_back(m_windows.back().get());
    }
    m_hid = std::make_unique<CVobrixCnx>(m_messages, *this);
    m_ports = std::make_unique<CServicePorts>(*this, std::move(windows), CServicePorts::Clock(), &m_settings);
    m_ports->SetHidReceiverLink(m_hid.get());
    // A pen sample is routed on the library's thread that posts it when nothing waits before it,
    // rather than after a wake-up of the main loop.
    m_messages.SetDirectRoute([ports = m_ports.get()](const SPortMessage& m) {
        return ports->TryRoutePenSample(m.window, m.message, m.wParam, m.lParam, m.pen);
    });
    m_handler = std::make_unique<CServiceRequestHandler>(*m_ports, m_settings);
    if (!m_options.debug) {
        auto sessions = MakeSessionSource();
        m_sessionChangeFd = sessions->ChangeFd();
        CFrontEndLauncher::SOptions launch { {}, m_options.asService, m_options.plainTransport, {}, {} };
        for (const char* run : { "/usr/bin/systemd-run", "/bin/systemd-run" })
            if (m_options.asService && launch.systemdRun.empty() && std::filesystem::exists(run))
                launch.systemdRun = run;
        m_launcher = std::make_unique<CFrontEndLauncher>(std::move(launch), std::move(sessions));
    }
    return true;
}

void CDeviceService::RequestStop()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_stopFd, &one, sizeof one);
}

void CDeviceService::ServiceMainPipeLoop()
{
    // Clients register on a thread of their own: making a client's pipes and thread, and
    // waiting for them, never holds up a pen sample.
    m_registrarStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_registrarStopFd >= 0)
        m_registrar = std::thread([this] { RegistrationLoop(); });
    struct SRegistrarEnd {
        CDeviceService& service;
        ~SRegistrarEnd()
        {
            if (service.m_registrar.joinable()) {
                std::uint64_t one = 1;
                [[maybe_unused]] auto n = ::write(service.m_registrarStopFd, &one, sizeof one);
                service.m_registrar.join();
            }
            if (service.m_registrarStopFd >= 0)
                ::close(service.m_registrarStopFd);
            service.m_registrarStopFd = -1;
        }
    } registrarEnd { *this };
    if (m_registrarStopFd < 0) {
        if (m_report)
            m_report(1012, errno);
        return;
    }
    // This thread routes every pen sample.
    RaiseBurstThreadPriority();
    std::vector<SPortMessage> messages;
    LaunchFrontEnd();
    std::uint64_t lastLaunch = NowMs();
    for (;;) {
        pollfd fds[3]
            = { { m_stopFd, POLLIN, 0 }, { m_messages.WakeFd(), POLLIN, 0 }, { m_sessionChangeFd, POLLIN, 0 } };
        int r = ::poll(fds, m_sessionChangeFd >= 0 ? 3 : 2, 1000);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            if (m_report)
                m_report(1012, errno);
            return;
        }
        if (fds[0].revents)
            return;
        if (r == 0) {
            // Only a full second without any traffic runs the idle work.
            m_ports->ServiceHousekeeping();
            if (NowMs() - lastLaunch > 5000) {
                LaunchFrontEnd();
                lastLaunch = NowMs();
            }
            continue;
        }
        if (fds[1].revents) {
            m_messages.TakeAll(messages);
            for (const auto& m : messages) {
                if (m.window == CVobrixCnx::kReportWindow)
                    m_hid->HandleReport(m.report.data());
                else
                    m_ports->OnPortWindowMessage(m.window, m.message, m.wParam, m.lParam, m.pen);
            }
            m_messages.RoutingDone();
        }
        if (m_sessionChangeFd >= 0 && fds[2].revents) {
            // A log-in, an unlock or another user at the console.
            m_launcher->Sessions().AcknowledgeChange();
            LaunchFrontEnd();
            lastLaunch = NowMs();
        }
    }
}

void CDeviceService::RegistrationLoop()
{
    for (;;) {
        ReapEndedClients();
        pollfd fds[3] = { { m_registrarStopFd, POLLIN, 0 }, { m_stopFd, POLLIN, 0 }, { m_mainPipe->Fd(), POLLIN, 0 } };
        // Ended clients are joined at least once a second.
        const int r = ::poll(fds, 3, 1000);
        if (r < 0 && errno != EINTR)
            return;
        if (r > 0 && (fds[0].revents || fds[1].revents))
            return;
        if (r > 0 && fds[2].revents)
            AcceptRegistrations();
    }
}

void CDeviceService::AcceptRegistrations()
{
    // Clients register one at a time: the reply tells each its id and pipes.
    auto connection = m_mainPipe->Accept(0);
    if (!connection)
        return;
    auto peer = PeerCredentials(connection->Fd());
    if (!peer)
        return;
    if (m_options.onRegistration)
        m_options.onRegistration(peer->uid);
    auto client = CreateServiceClient(peer->uid);
    if (!client)
        return; // the connection closes without a reply
    auto reply = BuildRegistrationReply(client->Id());
    // A client that dropped before its reply will never connect its pipes:
    // end it now rather than after the connect time-out.
    if (!connection->Write(reply.Data(), reply.Size()))
        client->Stop();
    // Closing our end keeps the reply readable for the client.
}

std::shared_ptr<CServiceClient> CDeviceService::CreateServiceClient(uid_t peerUser)
{
    std::uint32_t id = 0;
    {
        std::lock_guard lock(m_clientListLock);
        // Past the caps the connection closes without a reply, as for a client that cannot be
        // made. Registrations come one at a time, so the count holds until the client is listed.
        const auto ofThisUser = static_cast<std::size_t>(std::count_if(m_clientUsers.begin(), m_clientUsers.end(),
            [peerUser](const auto& client) { return client.second == peerUser; }));
        if (m_clients.size() >= m_options.maxClients || ofThisUser >= m_options.maxClientsPerUser)
            return nullptr;
        id = ++m_lastClientId;
    }
    auto client = std::make_shared<CServiceClient>(
        id, m_options.plainTransport, *m_handler, [this](std::uint32_t ended) { RemoveServiceClient(ended); }, m_report,
        PipeAccess(peerUser));
    // Outside the list's lock: the pen thread routes events through the list meanwhile.
    const bool started = client->Start();
    std::lock_guard lock(m_clientListLock);
    if (!started || m_removedEarly.erase(id) != 0) {
        m_endedClients.push_back(client); // its thread is ending; joined later
        return nullptr;
    }
    m_clients.push_back(client);
    m_clientUsers[id] = peerUser;
    return client;
}

void CDeviceService::RemoveServiceClient(std::uint32_t clientId)
{
    m_ports->CloseAllPortsForClient(clientId);
    std::lock_guard lock(m_clientListLock);
    m_clientUsers.erase(clientId);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if ((*it)->Id() == clientId) {
            m_endedClients.push_back(*it);
            m_clients.erase(it);
            return;
        }
    }
    // Ended before it was listed (unless it never started): it is not listed then.
    if (std::none_of(m_endedClients.begin(), m_endedClients.end(),
            [clientId](const auto& client) { return client->Id() == clientId; }))
        m_removedEarly.insert(clientId);
}

void CDeviceService::ReapEndedClients()
{
    std::vector<std::shared_ptr<CServiceClient>> ended;
    {
        std::lock_guard lock(m_clientListLock);
        ended.swap(m_endedClients);
    }
    for (auto& client : ended)
        client->Join();
}

void CDeviceService::SendEventToClient(std::uint32_t clientId, const SServiceEventRecord& record)
{
    std::lock_guard lock(m_clientListLock);
    for (auto& client : m_clients) {
        if (client->Id() == clientId) {
            client->QueueEvent(record);
            return;
        }
    }
}

void CDeviceService::SendEventToOtherClient(const SServiceEventRecord& record, std::uint32_t excludedId)
{
    std::lock_guard lock(m_clientListLock);
    for (auto& client : m_clients)
        if (client->Id() != excludedId)
            client->QueueEvent(record);
}

void CDeviceService::LaunchFrontEnd()
{
    // Failures are silent: the next check, at most 5 seconds away, tries again.
    if (m_launcher)
        m_launcher->LaunchFrontEnd();
}

void CDeviceService::CloseServicePipe()
{
    if (m_closing.exchange(true))
        return;
    // Clients end their threads (each sends its last notice) before the ports go.
    std::vector<std::shared_ptr<CServiceClient>> clients;
    {
        std::lock_guard lock(m_clientListLock);
        clients = m_clients;
    }
    for (auto& client : clients)
        client->Stop();
    for (auto& client : clients)
        client->Join();
    ReapEndedClients();
    m_mainPipe.reset();
    if (m_stopEvent) {
        m_stopEvent->Set(); // wakes the watcher, which sees the service closing
        if (m_stopWatcher.joinable())
            m_stopWatcher.join();
        m_stopEvent.reset();
    }
    if (m_ports) {
        std::lock_guard device(m_ports->DeviceLock());
        for (int port = 0; port <= static_cast<int>(CServicePorts::kMaxPort); ++port)
            WBClosePort(port); // no message may reach a window that is going away
    }
    m_messages.SetDirectRoute(nullptr);
    m_handler.reset();
    m_ports.reset();
    m_hid.reset();
    m_windows.clear();
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
        m_stopFd = -1;
    }
}

} // namespace kavro::service
