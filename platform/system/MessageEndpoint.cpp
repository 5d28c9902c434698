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
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kavro {

namespace {

    using Clock = std::chrono::steady_clock;

    // How long a peer may take to write its frame once connected.
    constexpr int kFrameReadTimeoutMs = 1000;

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

    // Connects to the endpoint of the process that owns hwnd; -1 when it has none
    // or it is another user's.
    int ConnectToOwner(std::uint32_t hwnd, Clock::time_point deadline)
    {
        pid_t owner = CSessionHandles::OwnerOf(hwnd);
        if (owner <= 0)
            return -1;
        sockaddr_un addr;
        if (!MakeUnixSocketAddress(CMessageEndpoint::EndpointPathOf(owner), addr))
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

    std::shared_ptr<const MessageDeliverer> Deliverer()
    {
        std::lock_guard lock(mutex);
        return deliverer;
    }

    void Serve(int fd)
    {
        if (PeerUserId(fd) != static_cast<long>(::geteuid())) {
            ::close(fd);
            return;
        }
        auto deadline = Clock::now() + std::chrono::milliseconds(kFrameReadTimeoutMs);
        std::vector<std::uint8_t> bytes(kMessageFrameHeaderSize);
        if (!ReadAll(fd, bytes.data(), bytes.size(), deadline)) {
            ::close(fd);
            return;
        }
        auto length = FrameDataLength(bytes.data(), bytes.size());
        if (!length) {
            ::close(fd); // not one of ours: drop the peer
            return;
        }
        bytes.resize(kMessageFrameHeaderSize + *length);
        std::optional<SMessageFrame> frame;
        if (ReadAll(fd, bytes.data() + kMessageFrameHeaderSize, *length, deadline))
            frame = ParseMessageFrame(bytes.data(), bytes.size());
        if (!frame) {
            ::close(fd);
            return;
        }
        auto deliver = Deliverer();
        bool local = CSessionHandles::IsLocal(frame->message.hwnd);
        if (!frame->isSent) {
            ::close(fd);
            if (local && deliver && *deliver)
                (*deliver)(std::move(frame->message), {});
            return;
        }
        MessageReply reply = ReplyOn(fd);
        if (!local || !deliver || !*deliver || !(*deliver)(std::move(frame->message), reply))
            reply(0);
    }

    void Run()
    {
        // Other programs' window messages arrive here, the pen's among them.
        RaiseBurstThreadPriority();
        for (;;) {
            pollfd fds[2] = { { listenFd, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
            int r = ::poll(fds, 2, -1);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || (fds[1].revents & (POLLIN | POLLHUP)))
                return;
            if (fds[0].revents & POLLIN) {
                int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    Serve(fd);
            }
        }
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
    state->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    auto deadline = Clock::now() + std::chrono::milliseconds(kFrameReadTimeoutMs);
    int fd = ConnectToOwner(message.hwnd, deadline);
    if (fd < 0)
        return false;
    auto frame = EncodeMessageFrame(message, false);
    bool ok = WriteAll(fd, frame.data(), frame.size(), deadline);
    ::close(fd);
    return ok;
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
