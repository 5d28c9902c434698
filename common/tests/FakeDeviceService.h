#pragma once
// A scripted device service in the test's own process, on the real pipe
// sockets: it registers clients one at a time, answers requests through a
// handler the test sets, writes event records on demand and can drop its
// client to play a service that went away.

#include "common/protocol/ProtocolBuffer.h"
#include "common/protocol/ServiceEventRecord.h"
#include "common/protocol/ServiceRequest.h"
#include "platform/system/NamedPipe.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CFakeDeviceService {
public:
    using Handler = std::function<kavro::protocol::CProtocolBuffer(const kavro::protocol::SServiceRequest&)>;

    explicit CFakeDeviceService(bool plain = false);
    ~CFakeDeviceService();

    void SetHandler(Handler handler);
    int RequestCount() const { return m_requests; }
    std::uint32_t LastClientId() const { return m_lastClientId; }
    // True once a client holds both of its pipes.
    bool WaitForClient(int timeoutMs = 5000);
    bool SendRecord(const kavro::protocol::SServiceEventRecord& record);
    bool SendRaw(const std::vector<std::uint8_t>& bytes);
    // Closes the client's pipes, as a service that exits does.
    void DropClient();

    // The reply a service gives by default: the request's usual reply with
    // status 0 and zero fields.
    static kavro::protocol::CProtocolBuffer DefaultReply(const kavro::protocol::SServiceRequest& request);

private:
    void Run();
    void Register();

    bool m_plain;
    std::unique_ptr<kavro::CPipeListener> m_main;
    std::mutex m_mutex;
    Handler m_handler;
    std::unique_ptr<kavro::CPipeConnection> m_requestPipe;
    std::unique_ptr<kavro::CPipeConnection> m_eventPipe;
    std::atomic<int> m_requests { 0 };
    std::atomic<std::uint32_t> m_lastClientId { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
