/*
 * Runs one client's connection on its own thread: it creates two pipes, waits for both to be
 * connected, then polls for requests, queued events and a stop signal until one side ends.
 * Requests are answered in order on that thread. Events come in through QueueEvent from other
 * threads and leave through WriteNextEvent, which whichever thread holds m_writeLock may run. Two
 * eventfds wake the poll, one for stopping and one for queued records. Start comes first; Stop and
 * then Join end the thread, and the destructor does both.
 */
#include "service/ServiceClient.h"

#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/ServiceReply.h"
#include "platform/system/ThreadPriority.h"
#include "service/ServiceRequestHandler.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kavro::service {

using namespace protocol;

namespace {

    void Signal(int fd)
    {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
    }

    // One read sets the eventfd's counter back to zero, so many signals collapse into one wake-up.
    // The descriptor is non-blocking, so a read with nothing signalled returns at once.
    void Drain(int fd)
    {
        std::uint64_t count;
        [[maybe_unused]] auto n = ::read(fd, &count, sizeof count);
    }

} // namespace

CServiceClient::CServiceClient(std::uint32_t id, bool plainTransport, CServiceRequestHandler& handler,
    EndedCallback ended, ErrorReporter report, SPipeAccess access)
    : m_id(id)
    , m_plain(plainTransport)
    , m_access(std::move(access))
    , m_handler(handler)
    , m_ended(std::move(ended))
    , m_report(std::move(report))
    , m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_queueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_queue.reserve(kMaxQueuedEvents);
}

CServiceClient::~CServiceClient()
{
    // The descriptors are closed only after the join, since the thread polls them until it ends.
    Stop();
    Join();
    ::close(m_stopFd);
    ::close(m_queueFd);
}

bool CServiceClient::Start()
{
    m_thread = std::thread([this] {
        Run();
        {
            // The flag changes under the lock so that Start cannot test it, miss the notification
            // and then sleep out its whole timeout.
            std::lock_guard lock(m_readyLock);
            m_threadEnded = true;
        }
        m_readyChanged.notify_all();
        if (m_ended)
            m_ended(m_id);
    });
    std::unique_lock lock(m_readyLock);
    // Watching m_threadEnded too lets a failure to create the pipes end the wait at once instead
    // of after the full 1000 ms.
    bool ready = m_readyChanged.wait_for(
        lock, std::chrono::milliseconds(kPipesReadyTimeoutMs), [this] { return m_pipesReady || m_threadEnded; });
    if (ready && m_pipesReady)
        return true;
    // The ending thread needs m_readyLock to set its flag. Start does not join here, so after a
    // false result the thread may still be running until Join.
    lock.unlock();
    Stop();
    return false;
}

// Nothing drains m_stopFd, so once signalled it stays readable and every later poll sees the stop,
// even one that had not begun yet.
void CServiceClient::Stop() { Signal(m_stopFd); }

void CServiceClient::Join()
{
    // A thread cannot join itself, so a call made on the client's own thread, for instance from
    // within m_ended, returns without waiting.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CServiceClient::QueueEvent(const SServiceEventRecord& record)
{
    {
        // This lock ends with the block because WriteNextEvent below takes m_queueLock itself, and
        // a std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(m_queueLock);
        // Records already taken still occupy the front of the vector. Dropping them once the
        // capacity is reached keeps push_back from reallocating: with 4096 entries and a head of
        // 10, the 4086 waiting records move to the front.
        if (m_queue.size() == m_queue.capacity() && m_queueHead > 0) {
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueHead));
            m_queueHead = 0;
        }
        if (m_queue.size() - m_queueHead >= kMaxQueuedEvents) {
            const auto first = m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueHead);
            auto move = std::find_if(
                first, m_queue.end(), [](const SServiceEventRecord& r) { return r.message == kPenMove; });
            m_queue.erase(move != m_queue.end() ? move : first);
        }
        m_queue.push_back(record);
    }
    // Written at once where the client's thread is not writing: a pen sample then reaches the
    // client without first waking that thread, one wait for a core fewer on a busy machine. The
    // write never waits; what the pipe has no room for is left to the client's thread.
    std::unique_lock write(m_writeLock, std::try_to_lock);
    // True with nothing pending means that the queue was emptied, so the client's thread need not
    // wake. If the lock was busy, the pipe is absent, full or failed, the signal below hands the
    // work over.
    if (write.owns_lock() && m_eventPipe && WriteNextEvent() && !m_writePending)
        return;
    if (write.owns_lock())
        write.unlock();
    Signal(m_queueFd);
}

// A snapshot copy; records already moved into m_writing are not in it, even if they are still
// being written.
std::vector<SServiceEventRecord> CServiceClient::QueuedEvents()
{
    std::lock_guard lock(m_queueLock);
    return { m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueHead), m_queue.end() };
}

void CServiceClient::Run()
{
    // Every pen sample of the client is written here.
    RaiseBurstThreadPriority();
    const PipeMode mode = m_plain ? PipeMode::Byte : PipeMode::Message;
    m_requestListener = CPipeListener::Create(MakeClientPipeName(m_id, 0), mode, 1, m_access);
    m_eventListener
        = m_requestListener ? CPipeListener::Create(MakeClientPipeName(m_id, 1), mode, 1, m_access) : nullptr;
    if (!m_requestListener || !m_eventListener) {
        // Saved first, since closing the listeners may change errno.
        int error = errno;
        m_requestListener.reset();
        m_eventListener.reset();
        if (m_report)
            m_report(1013, error);
        return;
    }
    {
        std::lock_guard lock(m_readyLock);
        m_pipesReady = true;
    }
    m_readyChanged.notify_all();

    if (AcceptPipes())
        ServeLoop();

    // The client's last record says its pipe thread is ending.
    QueueEvent(SServiceEventRecord::Make(0, kNoticeClientEnding, kNoticePipeEnding, nullptr, 0, false, 0, 0));
    // Other threads may be writing in QueueEvent, so the event pipe is reset only under this lock.
    // The write before it gives the last record another chance if QueueEvent found the lock taken;
    // it does not wait for room.
    std::lock_guard write(m_writeLock);
    if (m_eventPipe)
        WriteNextEvent();
    m_requestListener.reset();
    m_eventListener.reset();
    m_requestPipe.reset();
    m_eventPipe.reset();
}

bool CServiceClient::AcceptPipes()
{
    // One deadline covers both pipes: if the first connects after 2000 ms, 3000 ms remain for the
    // second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    while (!m_requestPipe || !m_eventPipe) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false; // a client that never connects must not hold its slot
        // poll skips a negative descriptor, so a pipe that is already connected drops out of the
        // wait.
        pollfd fds[3] = { { m_stopFd, POLLIN, 0 }, { m_requestPipe ? -1 : m_requestListener->Fd(), POLLIN, 0 },
            { m_eventPipe ? -1 : m_eventListener->Fd(), POLLIN, 0 } };
        int r = ::poll(fds, 3, static_cast<int>(left.count()));
        if (r < 0 && errno != EINTR)
            return false;
        if (fds[0].revents)
            return false;
        // Each client pipe has exactly one instance: once taken, nobody else can connect.
        if (fds[1].revents && (m_requestPipe = m_requestListener->Accept(0)))
            m_requestListener->Close();
        if (fds[2].revents) {
            if (auto accepted = m_eventListener->Accept(0)) {
                // QueueEvent may already be testing m_eventPipe on another thread; the request
                // pipe needs no lock, as only this thread uses it.
                std::lock_guard write(m_writeLock);
                m_eventPipe = std::move(accepted);
                m_eventListener->Close();
            }
        }
    }
    return true;
}

void CServiceClient::ServeLoop()
{
    for (;;) {
        bool pending = false;
        {
            std::lock_guard write(m_writeLock);
            pending = m_writePending;
        }
        // POLLOUT is asked for only while a write is unfinished, because a pipe with room is
        // always writable and would make the loop spin.
        pollfd fds[4] = { { m_stopFd, POLLIN, 0 }, { m_queueFd, POLLIN, 0 }, { m_requestPipe->Fd(), POLLIN, 0 },
            { m_eventPipe->Fd(), static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0 } };
        int r = ::poll(fds, 4, -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[2].revents && !ReadRequests())
            return;
        if (fds[3].revents & (POLLHUP | POLLERR))
            return;
        if (fds[3].revents & POLLIN) {
            // Nothing is expected on the event pipe; read it only to see it close.
            std::uint8_t ignored[256];
            auto n = m_eventPipe->Read(ignored, sizeof ignored, 0);
            if (n == CPipeConnection::kClosed || n == CPipeConnection::kFailed)
                return;
        }
        // Drained before the write, so a record queued meanwhile signals again and wakes the next
        // poll.
        if (fds[1].revents)
            Drain(m_queueFd);
        if (fds[1].revents || (fds[3].revents & POLLOUT)) {
            std::lock_guard write(m_writeLock);
            if (!WriteNextEvent())
                return;
        }
    }
}

bool CServiceClient::ReadRequests()
{
    std::uint8_t buffer[kMaxRequestSize];
    bool truncated = false;
    ssize_t n = m_requestPipe->Read(buffer, sizeof buffer, 0, &truncated);
    // With a timeout of 0 this only means that nothing was there to read, so the connection goes
    // on.
    if (n == CPipeConnection::kTimedOut)
        return true;
    if (n <= 0)
        return false;
    if (!m_plain) {
        if (truncated) {
            // Larger than any request: answered as a bad request of its code.
            std::uint16_t code = static_cast<std::uint16_t>(buffer[2] | (buffer[3] << 8));
            auto reply = BuildBadRequestReply(code);
            return m_requestPipe->Write(reply.Data(), reply.Size());
        }
        return Answer(buffer, static_cast<size_t>(n));
    }
    // The plain transport is a byte stream: requests are framed by their header.
    m_inbox.insert(m_inbox.end(), buffer, buffer + n);
    while (m_inbox.size() >= kHeaderSize) {
        // The size is little-endian and counts the header: bytes 0x0C 0x01 give 12 + 256 = 268. A
        // size of 0 would erase nothing below and repeat for ever, hence the lower bound.
        size_t size = m_inbox[0] | (m_inbox[1] << 8);
        if (size < kHeaderSize || size > kMaxRequestSize) {
            // No way to find the next request: answer this one and hang up.
            std::uint16_t code = static_cast<std::uint16_t>(m_inbox[2] | (m_inbox[3] << 8));
            auto reply = BuildBadRequestReply(code);
            m_requestPipe->Write(reply.Data(), reply.Size());
            return false;
        }
        // An incomplete request stays in m_inbox for the next read. If 35 bytes arrive holding
        // requests of 20 and 30, the first is answered and 15 bytes wait.
        if (m_inbox.size() < size)
            break;
        if (!Answer(m_inbox.data(), size))
            return false;
        m_inbox.erase(m_inbox.begin(), m_inbox.begin() + static_cast<std::ptrdiff_t>(size));
    }
    return true;
}

bool CServiceClient::Answer(const std::uint8_t* bytes, size_t size)
{
    auto reply = m_handler.Handle(bytes, size, m_id);
    return m_requestPipe->Write(reply.Data(), reply.Size());
}

// Writes until the queue is empty or the pipe is full, both of which return true; m_writePending
// tells them apart. False means that the pipe failed.
bool CServiceClient::WriteNextEvent()
{
    for (;;) {
        // A batch begun must be finished before another is taken, or the client would receive a
        // torn record.
        if (!m_writePending) {
            // Taken under the lock, written outside it: the pen thread queues on meanwhile.
            std::lock_guard lock(m_queueLock);
            const size_t waiting = m_queue.size() - m_queueHead;
            if (waiting == 0)
                return true;
            // A message pipe keeps one record a message; a byte pipe takes what has gathered.
            const size_t count = m_plain ? std::min(waiting, kWriteBatch) : 1;
            for (size_t i = 0; i < count; ++i) {
                const auto bytes = m_queue[m_queueHead + i].Encode();
                std::copy(
                    bytes.begin(), bytes.end(), m_writing.begin() + static_cast<std::ptrdiff_t>(i * bytes.size()));
            }
            m_queueHead += count;
            if (m_queueHead == m_queue.size()) {
                // clear keeps the vector's capacity, so the room reserved in the constructor is
                // used again.
                m_queue.clear();
                m_queueHead = 0;
            }
            m_writingSize = count * kEventRecordSize;
            m_writtenBytes = 0;
            m_writePending = true;
        }
        ssize_t n = m_eventPipe->WriteSome(m_writing.data() + m_writtenBytes, m_writingSize - m_writtenBytes);
        if (n == CPipeConnection::kWouldBlock)
            return true; // the pipe has room again when poll says so
        if (n < 0)
            return false;
        // A short write is resumed from this offset, on the next pass or by a later call.
        m_writtenBytes += static_cast<size_t>(n);
        if (m_writtenBytes == m_writingSize)
            m_writePending = false;
    }
}

} // namespace kavro::service
