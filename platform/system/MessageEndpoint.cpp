#include "platform/system/MessageEndpoint.h"

#include "platform/base/LittleEndian.h"
#include "platform/system/NamedPipe.h"
#include "platform/system/SessionHandles.h"
#include "platform/system/SystemPaths.h"
#include "platform/system/ThreadPriority.h"
#include "platform/system/UnixSocketAddress.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kavro {

namespace {

    using Clock = std::chrono::steady_clock;

    // How long a peer may take to write a frame it began, and to take a reply.
    constexpr int kFrameReadTimeoutMs = 1000;
    // Connections an endpoint serves at once: each sending process keeps one, a sent message
    // has its own until it is answered.
    constexpr size_t kMaxIncoming = 128;

    int RemainingMs(Clock::time_point deadline)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left < 0 ? 0 : static_cast<int>(left);
    }

    // Reads exactly size bytes before the deadline.
    bool ReadAll(int fd, std::uint8_t* buffer, size_t size, Clock::time_point deadline)
    {
        size_t done = 0;
        while (done < size) {
            pollfd p { fd, POLLIN, 0 };
            int r = ::poll(&p, 1, RemainingMs(deadline));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            ssize_t n = ::recv(fd, buffer + done, size - done, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    bool WriteAll(int fd, const std::uint8_t* bytes, size_t size, Clock::time_point deadline)
    {
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                return false;
            pollfd p { fd, POLLOUT, 0 };
            int r = ::poll(&p, 1, RemainingMs(deadline));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
        }
        return true;
    }

    // Connects to an endpoint; -1 when there is none or it is another user's.
    int ConnectTo(const std::filesystem::path& path, Clock::time_point deadline)
    {
        sockaddr_un addr;
        if (!MakeUnixSocketAddress(path, addr))
            return -1;
        for (;;) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return -1;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                if (PeerUserId(fd) != static_cast<long>(::geteuid())) {
                    ::close(fd);
                    return -1;
                }
                return fd;
            }
            int error = errno;
            ::close(fd);
            // A full backlog frees up; a missing socket does not come back.
            if (error != EAGAIN || RemainingMs(deadline) == 0)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Connects to the endpoint of the process that owns hwnd; -1 when it has none.
    int ConnectToOwner(std::uint32_t hwnd, Clock::time_point deadline)
    {
        pid_t owner = CSessionHandles::OwnerOf(hwnd);
        if (owner <= 0)
            return -1;
        return ConnectTo(CMessageEndpoint::EndpointPathOf(owner), deadline);
    }

    // The connections this process keeps open to other endpoints for its posts, one each, shared
    // by its threads. A post is written at once when nothing of an earlier one waits, else it
    // joins its connection's backlog, which a thread of its own writes out as the receiver
    // reads: a sender never waits on a busy receiver, and no post overtakes an earlier one.
    class COutgoingConnections {
    public:
        static COutgoingConnections& Instance()
        {
            // Never destroyed: its writer runs until the process ends.
            static auto* connections = new COutgoingConnections;
            return *connections;
        }

        bool Post(const std::string& path, const std::vector<std::uint8_t>& frame)
        {
            for (;;) {
                std::shared_ptr<SConnection> connection = Find(path);
                std::lock_guard lock(connection->mutex);
                if (connection->forgotten)
                    continue; // let go meanwhile: the table has a new one
                return Post(*connection, frame);
            }
        }

    private:
        struct SConnection {
            explicit SConnection(std::string p)
                : path(std::move(p))
            {
            }
            ~SConnection()
            {
                if (fd >= 0)
                    ::close(fd);
            }
            std::mutex mutex; // guards the rest
            const std::string path;
            int fd = -1;
            std::vector<std::uint8_t> backlog; // bytes the receiver has not taken yet, in order
            size_t written = 0; // of the backlog
            bool forgotten = false; // no longer in the table
        };

        COutgoingConnections()
            : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        {
        }

        std::shared_ptr<SConnection> Find(const std::string& path)
        {
            std::lock_guard lock(m_mutex);
            auto found = m_connections.find(path);
            if (found != m_connections.end())
                return found->second;
            if (m_connections.size() >= kMaxOutgoing)
                ForgetIdle();
            return m_connections.emplace(path, std::make_shared<SConnection>(path)).first->second;
        }

        // Lets go of the connections with nothing waiting (those of ended processes among them);
        // a later post connects afresh. Under m_mutex.
        void ForgetIdle()
        {
            std::erase_if(m_connections, [](auto& entry) {
                SConnection& connection = *entry.second;
                std::unique_lock lock(connection.mutex, std::try_to_lock);
                // Not one whose receiver has not read all yet: a post on a new connection could
                // arrive before the end of what waits there.
                if (!lock.owns_lock() || connection.written < connection.backlog.size() || Unread(connection.fd))
                    return false;
                connection.forgotten = true;
                return true;
            });
        }

        // Under the connection's lock.
        bool Post(SConnection& connection, const std::vector<std::uint8_t>& frame)
        {
            const bool waiting = connection.written < connection.backlog.size();
            if (waiting) {
                if (connection.backlog.size() - connection.written + frame.size() > kMaxBacklog)
                    return false; // the receiver takes nothing: its queue is full
                connection.backlog.insert(connection.backlog.end(), frame.begin(), frame.end());
                return true;
            }
            // A connection the receiver closed (it stopped, or its process ended and another has
            // its id) is found on writing; one new connection is tried.
            for (int attempt = 0; attempt < 2; ++attempt) {
                if (connection.fd < 0) {
                    connection.fd
                        = ConnectTo(connection.path, Clock::now() + std::chrono::milliseconds(kFrameReadTimeoutMs));
                    if (connection.fd < 0)
                        return false;
                }
                ssize_t sent;
                do
                    sent = ::send(connection.fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                while (sent < 0 && errno == EINTR);
                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    Close(connection);
                    continue;
                }
                const size_t done = sent > 0 ? static_cast<size_t>(sent) : 0;
                if (done == frame.size())
                    return true;
                if (m_wake < 0) {
                    Close(connection); // no writer can be woken for the rest
                    return false;
                }
                connection.backlog.assign(frame.begin() + static_cast<std::ptrdiff_t>(done), frame.end());
                connection.written = 0;
                StartWriter();
                const std::uint64_t one = 1;
                [[maybe_unused]] ssize_t woken = ::write(m_wake, &one, sizeof one);
                return true;
            }
            return false;
        }

        // Whether bytes written on a connection wait unread in its receiver's socket.
        static bool Unread(int fd)
        {
            int unread = 0;
            return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &unread) == 0 && unread > 0;
        }

        static void Close(SConnection& connection)
        {
            ::close(connection.fd);
            connection.fd = -1;
            connection.backlog.clear();
            connection.written = 0;
        }

        void StartWriter()
        {
            std::call_once(m_writerStarted, [this] { std::thread([this] { WriteBacklogs(); }).detach(); });
        }

        // The writer: waits until a connection with a backlog takes bytes, and writes them.
        void WriteBacklogs()
        {
            std::vector<std::shared_ptr<SConnection>> waiting;
            std::vector<pollfd> fds;
            for (;;) {
                waiting.clear();
                fds.assign({ { m_wake, POLLIN, 0 } });
                {
                    std::lock_guard lock(m_mutex);
                    for (auto& [path, connection] : m_connections) {
                        std::lock_guard connectionLock(connection->mutex);
                        if (connection->fd >= 0 && connection->written < connection->backlog.size()) {
                            waiting.push_back(connection);
                            fds.push_back({ connection->fd, POLLOUT, 0 });
                        }
                    }
                }
                if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                    return;
                if (fds[0].revents & POLLIN) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] ssize_t read = ::read(m_wake, &count, sizeof count);
                }
                for (size_t i = 0; i < waiting.size(); ++i)
                    if (fds[i + 1].revents != 0)
                        WriteSome(*waiting[i], fds[i + 1].fd);
            }
        }

        static void WriteSome(SConnection& connection, int polled)
        {
            std::lock_guard lock(connection.mutex);
            if (connection.fd != polled)
                return; // closed and made anew meanwhile
            while (connection.written < connection.backlog.size()) {
                const ssize_t sent = ::send(connection.fd, connection.backlog.data() + connection.written,
                    connection.backlog.size() - connection.written, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0) {
                    connection.written += static_cast<size_t>(sent);
                    continue;
                }
                if (sent < 0 && errno == EINTR)
                    continue;
                if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                Close(connection); // the receiver is gone, and what waited for it with it
                return;
            }
            if (connection.written == connection.backlog.size()) {
                connection.backlog = {};
                connection.written = 0;
            } else if (connection.written >= kCompactAfter) {
                connection.backlog.erase(connection.backlog.begin(),
                    connection.backlog.begin() + static_cast<std::ptrdiff_t>(connection.written));
                connection.written = 0;
            }
        }

        // Endpoints this process keeps connections to at once.
        static constexpr size_t kMaxOutgoing = 64;
        // Bytes a connection holds for a receiver that does not read: beyond them a post fails, as
        // a full message queue refuses one.
        static constexpr size_t kMaxBacklog = 2 * kMaxFrameData;
        static constexpr size_t kCompactAfter = 1u << 20;

        std::mutex m_mutex; // guards m_connections; taken before a connection's own
        std::map<std::string, std::shared_ptr<SConnection>> m_connections;
        const int m_wake;
        std::once_flag m_writerStarted;
    };

    // Closes the connection of a sent message when the last copy of its reply goes.
    struct SReplyChannel {
        explicit SReplyChannel(int f)
            : fd(f)
        {
        }
        ~SReplyChannel()
        {
            // A reply that was dropped unanswered still releases the sender.
            if (!answered.exchange(true))
                Answer(0);
            ::close(fd);
        }
        void Answer(std::int64_t result)
        {
            std::vector<std::uint8_t> out(kReplyFrameSize, 0);
            StoreLE32(out.data(), kReplyFrameMagic);
            StoreLE64(out.data() + 8, static_cast<std::uint64_t>(result));
            WriteAll(fd, out.data(), out.size(), Clock::now() + std::chrono::milliseconds(kFrameReadTimeoutMs));
        }
        int fd;
        std::atomic<bool> answered { false };
    };

    // The reply of a sent message: answered once, by the first call or when the last copy goes.
    // Made here, so that the closure's type, which holds the channel, stays inside this file.
    MessageReply ReplyOn(int fd)
    {
        auto channel = std::make_shared<SReplyChannel>(fd);
        return [channel](std::int64_t result) {
            if (!channel->answered.exchange(true))
                channel->Answer(result);
        };
    }

} // namespace

SWindowMessage MakeWindowMessage(std::uint32_t hwnd, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    SWindowMessage m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    return m;
}

SWindowMessage MakeCopyDataMessage(
    std::uint32_t hwnd, std::uint32_t from, std::uint64_t dataTag, const void* bytes, size_t size)
{
    SWindowMessage m = MakeWindowMessage(hwnd, 0x004A, from, 0);
    m.hasData = true;
    m.dataTag = dataTag;
    if (bytes && size)
        m.data.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
    return m;
}

std::vector<std::uint8_t> EncodeMessageFrame(const SWindowMessage& message, bool isSent)
{
    size_t dataSize = message.hasData ? message.data.size() : 0;
    std::vector<std::uint8_t> out(kMessageFrameHeaderSize + dataSize, 0);
    StoreLE32(out.data(), kMessageFrameMagic);
    StoreLE16(out.data() + 4, isSent ? 2 : 1);
    StoreLE16(out.data() + 6, message.hasData ? 1 : 0);
    StoreLE32(out.data() + 8, message.hwnd);
    StoreLE32(out.data() + 12, message.message);
    StoreLE64(out.data() + 16, message.wParam);
    StoreLE64(out.data() + 24, static_cast<std::uint64_t>(message.lParam));
    StoreLE64(out.data() + 32, message.hasData ? message.dataTag : 0);
    StoreLE32(out.data() + 40, static_cast<std::uint32_t>(dataSize));
    if (dataSize)
        std::memcpy(out.data() + kMessageFrameHeaderSize, message.data.data(), dataSize);
    return out;
}

std::optional<size_t> FrameDataLength(const std::uint8_t* header, size_t size)
{
    if (size < kMessageFrameHeaderSize || LoadLE32(header) != kMessageFrameMagic)
        return std::nullopt;
    std::uint16_t kind = LoadLE16(header + 4);
    std::uint16_t flags = LoadLE16(header + 6);
    std::uint32_t length = LoadLE32(header + 40);
    if ((kind != 1 && kind != 2) || (flags & ~1u) != 0 || length > kMaxFrameData)
        return std::nullopt;
    if (!(flags & 1) && (length != 0 || LoadLE64(header + 32) != 0))
        return std::nullopt;
    return length;
}

std::optional<SMessageFrame> ParseMessageFrame(const std::uint8_t* bytes, size_t size)
{
    auto length = FrameDataLength(bytes, size);
    if (!length || size - kMessageFrameHeaderSize != *length)
        return std::nullopt;
    SMessageFrame frame;
    frame.isSent = LoadLE16(bytes + 4) == 2;
    auto& m = frame.message;
    m.hasData = (LoadLE16(bytes + 6) & 1) != 0;
    m.hwnd = LoadLE32(bytes + 8);
    m.message = LoadLE32(bytes + 12);
    m.wParam = LoadLE64(bytes + 16);
    m.lParam = static_cast<std::int64_t>(LoadLE64(bytes + 24));
    m.dataTag = LoadLE64(bytes + 32);
    m.data.assign(bytes + kMessageFrameHeaderSize, bytes + size);
    return frame;
}

struct CMessageEndpoint::SState {
    std::mutex mutex;
    // Shared so that each message takes a reference, not a copy of the function.
    std::shared_ptr<const MessageDeliverer> deliverer;
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::filesystem::path path;
    std::thread thread;

    // A sender's connection, kept open for its posts; only the endpoint's thread touches these.
    struct SIncoming {
        int fd = -1;
        std::vector<std::uint8_t> bytes; // what came of a frame not yet whole
        Clock::time_point frameDeadline {}; // by when a begun frame must be whole
    };
    std::vector<SIncoming> incoming;

    std::shared_ptr<const MessageDeliverer> Deliverer()
    {
        std::lock_guard lock(mutex);
        return deliverer;
    }

    // A whole frame arrived; fd answers it when it was sent (the connection then is the reply's).
    void Deliver(SMessageFrame&& frame, int fd)
    {
        auto deliver = Deliverer();
        bool local = CSessionHandles::IsLocal(frame.message.hwnd);
        if (!frame.isSent) {
            if (local && deliver && *deliver)
                (*deliver)(std::move(frame.message), {});
            return;
        }
        MessageReply reply = ReplyOn(fd);
        if (!local || !deliver || !*deliver || !(*deliver)(std::move(frame.message), reply))
            reply(0);
    }

    // Reads what a connection has and delivers its whole frames, in order. False when the
    // connection is done: closed, malformed, too slow, or handed to a sent message's reply.
    bool Read(SIncoming& connection)
    {
        // One read a turn, so a sender that writes without pause does not keep the others waiting.
        std::uint8_t buffer[64 * 1024];
        ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (n <= 0) {
            ::close(connection.fd);
            return false;
        }
        std::vector<std::uint8_t>& bytes = connection.bytes;
        const bool begun = !bytes.empty();
        bytes.insert(bytes.end(), buffer, buffer + n);
        size_t at = 0;
        while (bytes.size() - at >= kMessageFrameHeaderSize) {
            auto length = FrameDataLength(bytes.data() + at, kMessageFrameHeaderSize);
            if (!length) {
                ::close(connection.fd); // not one of ours: drop the peer
                return false;
            }
            const size_t size = kMessageFrameHeaderSize + *length;
            if (bytes.size() - at < size)
                break;
            std::optional<SMessageFrame> frame = ParseMessageFrame(bytes.data() + at, size);
            at += size;
            if (!frame) {
                ::close(connection.fd);
                return false;
            }
            if (frame->isSent) {
                // A sender that waits for a reply wrote this one frame on a connection of its own.
                Deliver(std::move(*frame), connection.fd);
                return false;
            }
            Deliver(std::move(*frame), -1);
        }
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        if (bytes.empty())
            bytes.shrink_to_fit(); // a large frame's buffer is not kept
        else if (!begun || at > 0)
            connection.frameDeadline = Clock::now() + std::chrono::milliseconds(kFrameReadTimeoutMs);
        return true;
    }

    void Accept()
    {
        for (;;) {
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            if (PeerUserId(fd) != static_cast<long>(::geteuid()) || incoming.size() >= kMaxIncoming) {
                ::close(fd);
                continue;
            }
            incoming.push_back({ fd, {}, {} });
        }
    }

    // Until the earliest begun frame must be whole; -1: none begun.
    int PollTimeoutMs() const
    {
        int timeout = -1;
        for (const SIncoming& connection : incoming)
            if (!connection.bytes.empty()) {
                const int left = RemainingMs(connection.frameDeadline);
                timeout = timeout < 0 ? left : std::min(timeout, left);
            }
        return timeout;
    }

    void Run()
    {
        // Other programs' window messages arrive here, the pen's among them.
        RaiseBurstThreadPriority();
        std::vector<pollfd> fds;
        for (;;) {
            fds.assign({ { listenFd, POLLIN, 0 }, { wakeRead, POLLIN, 0 } });
            for (const SIncoming& connection : incoming)
                fds.push_back({ connection.fd, POLLIN, 0 });
            int r = ::poll(fds.data(), fds.size(), PollTimeoutMs());
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || (fds[1].revents & (POLLIN | POLLHUP)))
                break;
            // Connections in the order they came, each frame of one in the order it was written.
            size_t kept = 0;
            for (size_t i = 0; i < incoming.size(); ++i) {
                SIncoming& connection = incoming[i];
                const bool ready = (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
                if (ready && !Read(connection))
                    continue;
                if (!connection.bytes.empty() && RemainingMs(connection.frameDeadline) == 0) {
                    ::close(connection.fd); // a frame begun and never finished
                    continue;
                }
                if (kept != i)
                    incoming[kept] = std::move(connection);
                ++kept;
            }
            incoming.resize(kept);
            if (fds[0].revents & POLLIN)
                Accept();
        }
        for (const SIncoming& connection : incoming)
            ::close(connection.fd);
        incoming.clear();
    }
};

CMessageEndpoint& CMessageEndpoint::Instance()
{
    static CMessageEndpoint endpoint;
    return endpoint;
}

CMessageEndpoint::~CMessageEndpoint() { Stop(); }

std::filesystem::path CMessageEndpoint::EndpointDirectory()
{
    const char* dir = std::getenv("KAVRO_ENDPOINT_DIR");
    if (dir && *dir)
        return dir;
    return ObjectDirectory() / "endpoints";
}

std::filesystem::path CMessageEndpoint::EndpointPathOf(pid_t pid) { return EndpointDirectory() / std::to_string(pid); }

std::shared_ptr<CMessageEndpoint::SState> CMessageEndpoint::State() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

bool CMessageEndpoint::IsRunning() const { return State() != nullptr; }

bool CMessageEndpoint::Start(MessageDeliverer deliverer)
{
    std::lock_guard startLock(m_mutex);
    if (m_state) {
        std::lock_guard lock(m_state->mutex);
        m_state->deliverer = std::make_shared<const MessageDeliverer>(std::move(deliverer));
        return true;
    }
    auto dir = EndpointDirectory();
    if (!EnsurePrivateDirectory(dir))
        return false;
    auto state = std::make_shared<SState>();
    state->deliverer = std::make_shared<const MessageDeliverer>(std::move(deliverer));
    state->path = EndpointPathOf(::getpid());
    sockaddr_un addr;
    if (!MakeUnixSocketAddress(state->path, addr))
        return false;
    // A socket left by a dead process with the same id is ours to replace.
    ::unlink(state->path.c_str());
    state->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (state->listenFd < 0)
        return false;
    const int bound = SetSocketFileMode(state->listenFd, 0600)
        ? ::bind(state->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr)
        : -1;
    int wake[2];
    if (bound != 0 || ::listen(state->listenFd, 64) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        ::close(state->listenFd);
        ::unlink(state->path.c_str());
        return false;
    }
    ::fchmodat(AT_FDCWD, state->path.c_str(), 0600, AT_SYMLINK_NOFOLLOW);
    state->wakeRead = wake[0];
    state->wakeWrite = wake[1];
    state->thread = std::thread([s = state.get()] { s->Run(); });
    m_state = std::move(state);
    return true;
}

void CMessageEndpoint::Stop()
{
    std::shared_ptr<SState> state;
    {
        std::lock_guard lock(m_mutex);
        state = std::move(m_state);
        m_state.reset();
    }
    if (!state)
        return;
    ::close(state->wakeWrite);
    if (state->thread.joinable())
        state->thread.join();
    ::close(state->wakeRead);
    ::close(state->listenFd);
    ::unlink(state->path.c_str());
}

bool CMessageEndpoint::DeliverLocal(SWindowMessage&& message)
{
    auto state = State();
    if (!state)
        return false;
    auto deliver = state->Deliverer();
    return deliver && *deliver && (*deliver)(std::move(message), {});
}

bool PostRemoteMessage(const SWindowMessage& message)
{
    pid_t owner = CSessionHandles::OwnerOf(message.hwnd);
    if (owner <= 0)
        return false;
    return COutgoingConnections::Instance().Post(
        CMessageEndpoint::EndpointPathOf(owner).string(), EncodeMessageFrame(message, false));
}

std::optional<std::int64_t> SendRemoteMessage(const SWindowMessage& message, int timeoutMs)
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int fd = ConnectToOwner(message.hwnd, deadline);
    if (fd < 0)
        return std::nullopt;
    auto frame = EncodeMessageFrame(message, true);
    std::uint8_t reply[kReplyFrameSize];
    bool ok = WriteAll(fd, frame.data(), frame.size(), deadline) && ReadAll(fd, reply, sizeof reply, deadline);
    ::close(fd);
    if (!ok || LoadLE32(reply) != kReplyFrameMagic)
        return std::nullopt;
    return static_cast<std::int64_t>(LoadLE64(reply + 8));
}

bool PostWindowMessage(std::uint32_t hwnd, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam)
{
    if (hwnd == 0)
        return false;
    SWindowMessage m = MakeWindowMessage(hwnd, message, wParam, lParam);
    if (CSessionHandles::IsLocal(hwnd))
        return CMessageEndpoint::Instance().DeliverLocal(std::move(m));
    return PostRemoteMessage(m);
}

} // namespace kavro
