#pragma once
// One registered client of the service: its request pipe (pipe 0) and event
// pipe (pipe 1), its own thread that answers requests one at a time and writes
// queued event records, and its bounded event queue. The pen thread that queues
// records never waits for a pipe, a lock held over a write, or an allocation:
// the queue's room is taken once, records are written outside its lock (on the
// byte transport as many as have gathered, in one write), and the pen thread
// writes them itself, without waiting, only when the client's thread is not
// writing.

#include "common/protocol/ServiceEventRecord.h"
#include "platform/system/NamedPipe.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kavro::service {

class CServiceRequestHandler;

class CServiceClient {
public:
    // Records a client may have waiting; past it the oldest pen move goes
    // first (then the oldest record), so a client that stops reading cannot
    // make the service grow without end.
    static constexpr size_t kMaxQueuedEvents = 4096;
    // How long a registered client has to connect both its pipes.
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kPipesReadyTimeoutMs = 1000;

    using EndedCallback = std::function<void(std::uint32_t clientId)>;
    using ErrorReporter = std::function<void(int messageId, int errorCode)>;

    // access: where the client's pipes live and who may connect them (the
    // user that registered the client, when the service serves other users).
    CServiceClient(std::uint32_t id, bool plainTransport, CServiceRequestHandler& handler, EndedCallback ended,
        ErrorReporter report, SPipeAccess access = {});
    ~CServiceClient();
    CServiceClient(const CServiceClient&) = delete;
    CServiceClient& operator=(const CServiceClient&) = delete;

    // Starts the client's thread and waits for its pipes to exist. False when
    // they do not within kPipesReadyTimeoutMs; the thread is then told to end.
    bool Start();
    void Stop();
    void Join();
    std::uint32_t Id() const { return m_id; }

    // Queues a record for pipe 1; any thread.
    void QueueEvent(const protocol::SServiceEventRecord& record);
    std::vector<protocol::SServiceEventRecord> QueuedEvents();

private:
    void Run();
    bool AcceptPipes();
    void ServeLoop();
    // false when the pipe is gone or the client broke the framing.
    bool ReadRequests();
    bool Answer(const std::uint8_t* bytes, size_t size);
    // With m_writeLock held.
    bool WriteNextEvent();

    const std::uint32_t m_id;
    const bool m_plain;
    const SPipeAccess m_access;
    CServiceRequestHandler& m_handler;
    EndedCallback m_ended;
    ErrorReporter m_report;
    int m_stopFd;
    int m_queueFd;

    std::unique_ptr<CPipeListener> m_requestListener;
    std::unique_ptr<CPipeListener> m_eventListener;
    std::unique_ptr<CPipeConnection> m_requestPipe;
    std::unique_ptr<CPipeConnection> m_eventPipe; // set and reset under m_writeLock
    std::vector<std::uint8_t> m_inbox; // plain transport: bytes of a request not yet whole

    // Held by whoever writes to the event pipe: the client's thread, or a thread queueing a
    // record that found it free (try_lock only). Taken before m_queueLock, never after it.
    std::mutex m_writeLock;
    // Records waiting: m_queue[m_queueHead..], room for kMaxQueuedEvents taken at the start.
    std::mutex m_queueLock;
    std::vector<protocol::SServiceEventRecord> m_queue;
    size_t m_queueHead = 0;
    // Under m_writeLock: records taken from the queue, being written.
    static constexpr size_t kWriteBatch = 16;
    std::array<std::uint8_t, protocol::kEventRecordSize * kWriteBatch> m_writing {};
    size_t m_writingSize = 0;
    size_t m_writtenBytes = 0;
    bool m_writePending = false;

    std::mutex m_readyLock;
    std::condition_variable m_readyChanged;
    bool m_pipesReady = false;
    bool m_threadEnded = false;
    std::thread m_thread;
};

} // namespace kavro::service
