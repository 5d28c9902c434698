/*
 * Plays the device service on one background thread, which polls the main pipe for new clients and
 * the current client's request pipe for requests. A registration creates two pipes for the client,
 * one for requests and replies and one for events; requests then go to the test's handler or get
 * the default reply. Test threads send events, swap the handler or drop the client meanwhile, so
 * m_mutex guards both pipes and the handler.
 */
#include "FakeDeviceService.h"

#include "common/protocol/ServiceReply.h"

#include <chrono>
#include <poll.h>

using namespace kavro;
using namespace kavro::protocol;

CFakeDeviceService::CFakeDeviceService(bool plain)
    : m_plain(plain)
{
    // Created before the thread, which uses it at once. The main pipe keeps message mode even when
    // plain is set; plain affects only the client's pipes.
    m_main = CPipeListener::Create(kMainPipeName, PipeMode::Message);
    m_thread = std::thread([this] { Run(); });
}

CFakeDeviceService::~CFakeDeviceService()
{
    // The thread sees the flag after its current pass, normally within the 20 ms poll, but a
    // registration in progress may first wait up to 2 seconds for each pipe.
    m_stop = true;
    m_thread.join();
}

void CFakeDeviceService::SetHandler(Handler handler)
{
    // The handler runs with this mutex held, so it must not call SetHandler, SendRecord, SendRaw,
    // DropClient or WaitForClient, which lock it again.
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

CProtocolBuffer CFakeDeviceService::DefaultReply(const SServiceRequest& request)
{
    if (!request.layout)
        return BuildStatusReply(0);
    return MakeReply(request.layout->replyCode, request.layout->replySize);
}

bool CFakeDeviceService::WaitForClient(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(m_mutex);
            if (m_requestPipe && m_eventPipe)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool CFakeDeviceService::SendRecord(const SServiceEventRecord& record)
{
    auto bytes = record.Encode();
    return SendRaw(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool CFakeDeviceService::SendRaw(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    // Written under the lock so that DropClient cannot destroy the pipe during the write. False
    // when no client holds an event pipe.
    return m_eventPipe && m_eventPipe->Write(bytes.data(), bytes.size());
}

void CFakeDeviceService::DropClient()
{
    std::lock_guard lock(m_mutex);
    m_requestPipe.reset();
    m_eventPipe.reset();
}

void CFakeDeviceService::Register()
{
    auto caller = m_main->Accept(0);
    if (!caller)
        return;
    std::uint32_t id = ++m_lastClientId;
    PipeMode mode = m_plain ? PipeMode::Byte : PipeMode::Message;
    // Both listeners must exist before the reply is written, since the client can open the pipes
    // as soon as it knows its id.
    auto requests = CPipeListener::Create(MakeClientPipeName(id, 0), mode);
    auto events = CPipeListener::Create(MakeClientPipeName(id, 1), mode);
    auto reply = BuildRegistrationReply(id);
    caller->Write(reply.Data(), reply.Size());
    auto requestPipe = requests->Accept(2000);
    auto eventPipe = events->Accept(2000);
    // Locked only for the exchange, after the waits. A pipe the client did not open in time is
    // null, and WaitForClient then keeps waiting.
    std::lock_guard lock(m_mutex);
    m_requestPipe = std::move(requestPipe);
    m_eventPipe = std::move(eventPipe);
}

void CFakeDeviceService::Run()
{
    std::vector<std::uint8_t> buffer(kMaxRequestSize);
    while (!m_stop) {
        // The descriptor is copied under the lock and polled without it, so tests can send or drop
        // during the wait.
        int requestFd = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_requestPipe)
                requestFd = m_requestPipe->Fd();
        }
        pollfd fds[2] = { { m_main->Fd(), POLLIN, 0 }, { requestFd, POLLIN, 0 } };
        if (::poll(fds, requestFd >= 0 ? 2 : 1, 20) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            Register();
            // Registration may have replaced the request pipe, so requestFd is stale and must be
            // taken again.
            continue;
        }
        std::lock_guard lock(m_mutex);
        // The client may have been dropped while the poll ran without the lock.
        if (!m_requestPipe || m_requestPipe->Fd() != requestFd)
            continue;
        ssize_t n;
        if (m_plain) {
            // Requests of the tests arrive whole: read the header, then the rest.
            if (!m_requestPipe->ReadExact(buffer.data(), 4, 1000)) {
                m_requestPipe.reset();
                continue;
            }
            // The size is little-endian and includes the 4 header bytes: 0C 00 means 12, leaving 8
            // to read. Below 4 the subtraction would wrap, and above the buffer's size the read
            // would overrun it.
            size_t size = buffer[0] | (buffer[1] << 8);
            if (size < 4 || size > buffer.size() || !m_requestPipe->ReadExact(buffer.data() + 4, size - 4, 1000)) {
                m_requestPipe.reset();
                continue;
            }
            n = static_cast<ssize_t>(size);
        } else {
            n = m_requestPipe->Read(buffer.data(), buffer.size(), 0);
        }
        if (n <= 0) {
            if (n == CPipeConnection::kClosed)
                m_requestPipe.reset();
            continue;
        }
        ++m_requests;
        auto request = DecodeServiceRequest(buffer.data(), static_cast<size_t>(n));
        auto reply = m_handler ? m_handler(request) : DefaultReply(request);
        // A handler can return an empty buffer to leave a request unanswered.
        if (reply.Size() > 0)
            m_requestPipe->Write(reply.Data(), reply.Size());
    }
}
