/*
 * Carries pipes over Unix domain sockets, with a path derived from the pipe name shared by both
 * ends. A listener prepares the folder, clears a stale socket file, binds and listens, and Accept
 * then hands out connections for peers that pass its rule. A client goes through ConnectTo, which
 * retries until its deadline and checks who is listening before it returns a connection. Time
 * limits become one fixed deadline, so that retries, refused peers and partial reads all draw on
 * the same allowance. Each connection owns its descriptor and closes it when destroyed.
 */
#include "platform/system/NamedPipe.h"

#include "platform/system/SystemPaths.h"
#include "platform/system/UnixSocketAddress.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kavro {

namespace {

    using Clock = std::chrono::steady_clock;

    int SocketType(PipeMode mode) { return mode == PipeMode::Message ? SOCK_SEQPACKET : SOCK_STREAM; }

    // Milliseconds left until deadline for poll(): -1 for no deadline.
    int Remaining(const std::optional<Clock::time_point>& deadline)
    {
        if (!deadline)
            return -1;
        // The cast drops fractions, so less than one millisecond left counts as 0, which callers
        // take as expired. A passed deadline gives 0 too, never a negative number, since poll()
        // would read that as no limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        return left < 0 ? 0 : static_cast<int>(left);
    }

    std::optional<Clock::time_point> DeadlineAfter(int timeoutMs)
    {
        if (timeoutMs < 0)
            return std::nullopt;
        return Clock::now() + std::chrono::milliseconds(timeoutMs);
    }

    // 1 readable (or hung up), 0 timed out, -1 failed.
    int WaitFor(int fd, short events, int timeoutMs)
    {
        pollfd p { fd, events, 0 };
        for (;;) {
            int r = ::poll(&p, 1, timeoutMs);
            if (r < 0 && errno == EINTR)
                continue;
            return r < 0 ? -1 : (r == 0 ? 0 : 1);
        }
    }

    // A failed lookup gives -1, which matches no real user id, so an unknown peer is refused.
    bool SameUser(int fd) { return PeerUserId(fd) == static_cast<long>(::geteuid()); }

    bool RootOrSelf(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

    // A service's socket and its folder: owned by root or us, and the folder
    // writable by nobody else, so nobody else can have put the socket there.
    // ENOENT while the socket does not exist yet.
    int CheckServiceSocket(const std::filesystem::path& socket)
    {
        struct stat folder {
        }, st {};
        // The results are errno values because ConnectTo decides from them: ENOENT, for a missing
        // folder or socket, is retried, while EACCES ends the attempt. The folder must have
        // neither group nor other write permission: 0755 passes, 0775 gives EACCES.
        if (::stat(socket.parent_path().c_str(), &folder) != 0)
            return errno;
        if (!S_ISDIR(folder.st_mode) || !RootOrSelf(folder.st_uid) || (folder.st_mode & (S_IWGRP | S_IWOTH)))
            return EACCES;
        // lstat does not follow links, so a symbolic link in the socket's place fails the S_ISSOCK
        // test even when it points to a real socket.
        if (::lstat(socket.c_str(), &st) != 0)
            return errno;
        if (!S_ISSOCK(st.st_mode) || !RootOrSelf(st.st_uid))
            return EACCES;
        return 0;
    }

    std::unique_ptr<CPipeConnection> ConnectTo(
        const std::filesystem::path& path, PipeMode mode, int timeoutMs, bool service)
    {
        sockaddr_un addr;
        if (!MakeUnixSocketAddress(path, addr))
            return nullptr;
        auto deadline = DeadlineAfter(timeoutMs);
        for (;;) {
            // The file checks are repeated on each round, because the service may create or
            // replace its socket while we wait.
            int error = service ? CheckServiceSocket(path) : 0;
            if (error == 0) {
                int fd = ::socket(AF_UNIX, SocketType(mode) | SOCK_CLOEXEC, 0);
                if (fd < 0)
                    return nullptr;
                if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                    // The file checks say who owns the path; this says who is listening behind it.
                    // A peer whose credentials cannot be read is refused, and a refusal is final
                    // rather than retried.
                    auto peer = PeerCredentials(fd);
                    bool trusted = peer && (service ? RootOrSelf(peer->uid) : peer->uid == ::geteuid());
                    if (!trusted) {
                        ::close(fd);
                        return nullptr;
                    }
                    return std::make_unique<CPipeConnection>(fd, mode);
                }
                // Saved before close(), which may overwrite errno.
                error = errno;
                ::close(fd);
            }
            // Missing or busy pipes may appear or free up; anything else will not.
            bool worthRetry = error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR;
            // The time test follows the attempt, so a timeout of 0 still tries once. Without a
            // deadline Remaining gives -1, which never equals 0, so retrying goes on until a
            // connection or a lasting error.
            if (!worthRetry || Remaining(deadline) == 0)
                return nullptr;
            // Sleeps between 1 and 5 ms: with 100 ms left it is 5, with 3 left it is 3, and with
            // no deadline max(1, -1) makes it 1.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, std::max(1, Remaining(deadline)))));
        }
    }

} // namespace

std::optional<SPeerCredentials> PeerCredentials(int fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    // The length is compared as well, so a partly filled structure is never taken as an identity.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return SPeerCredentials { cred.pid, cred.uid, cred.gid };
}

long PeerUserId(int fd)
{
    auto peer = PeerCredentials(fd);
    return peer ? static_cast<long>(peer->uid) : -1;
}

std::filesystem::path PipeSocketPath(std::string_view pipeName) { return PipeDirectory() / ObjectFileName(pipeName); }

CPipeConnection::~CPipeConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<CPipeConnection> CPipeConnection::Connect(std::string_view pipeName, PipeMode mode, int timeoutMs)
{
    return ConnectTo(PipeSocketPath(pipeName), mode, timeoutMs, false);
}

std::unique_ptr<CPipeConnection> CPipeConnection::ConnectToService(
    const std::filesystem::path& folder, std::string_view pipeName, PipeMode mode, int timeoutMs)
{
    return ConnectTo(folder / ObjectFileName(pipeName), mode, timeoutMs, true);
}

bool CPipeConnection::Write(const std::uint8_t* bytes, size_t size)
{
    size_t done = 0;
    do {
        // MSG_NOSIGNAL makes a vanished peer show up as an error here instead of a SIGPIPE that
        // could end the process. A byte pipe may take only part: if 6 of 10 bytes go, the next
        // round sends 4 from offset 6. A message pipe leaves the loop after its one send, as a
        // second would start another message.
        ssize_t n = ::send(m_fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<size_t>(n);
    } while (done < size && m_mode == PipeMode::Byte);
    return done == size;
}

ssize_t CPipeConnection::WriteSome(const std::uint8_t* bytes, size_t size)
{
    for (;;) {
        ssize_t n = ::send(m_fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? kWouldBlock : kFailed;
    }
}

ssize_t CPipeConnection::Read(std::uint8_t* buffer, size_t capacity, int timeoutMs, bool* truncated)
{
    if (truncated)
        *truncated = false;
    int ready = WaitFor(m_fd, POLLIN, timeoutMs);
    // The poll result is translated, since its 0 for a time-out would otherwise read as kClosed.
    if (ready <= 0)
        return ready == 0 ? kTimedOut : kFailed;
    for (;;) {
        ssize_t n;
        // Message pipes need recvmsg because its msg_flags tell whether the message was longer
        // than the buffer; the part that did not fit is lost. The 0 returned at end of stream is
        // kClosed as it stands.
        if (m_mode == PipeMode::Message) {
            iovec iov { buffer, capacity };
            msghdr msg {};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            n = ::recvmsg(m_fd, &msg, MSG_DONTWAIT);
            if (n >= 0 && truncated)
                *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
        } else {
            n = ::recv(m_fd, buffer, capacity, MSG_DONTWAIT);
        }
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // Another reader of the same socket may have taken the data after poll reported it.
        // MSG_DONTWAIT keeps that from blocking past the limit, and the call reports a time-out,
        // possibly early.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kTimedOut;
        return (errno == ECONNRESET || errno == EPIPE) ? kClosed : kFailed;
    }
}

bool CPipeConnection::ReadExact(std::uint8_t* buffer, size_t size, int timeoutMs)
{
    // One deadline covers the whole block: with 100 ms allowed, a first piece that took 60 leaves
    // 40 for the rest. On false, bytes already read are gone from the pipe, so the caller cannot
    // simply start again. A size of 0 succeeds without touching the socket.
    auto deadline = DeadlineAfter(timeoutMs);
    size_t done = 0;
    while (done < size) {
        ssize_t n = Read(buffer + done, size - done, Remaining(deadline));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

CPipeListener::~CPipeListener() { Close(); }

std::unique_ptr<CPipeListener> CPipeListener::Create(
    std::string_view pipeName, PipeMode mode, int backlog, SPipeAccess access)
{
    const std::filesystem::path folder = access.folder.empty() ? PipeDirectory() : access.folder;
    if (!(access.shared ? EnsureSharedDirectory(folder) : EnsurePrivateDirectory(folder)))
        return nullptr;
    auto path = folder / ObjectFileName(pipeName);
    sockaddr_un addr;
    if (!MakeUnixSocketAddress(path, addr))
        return nullptr;
    struct stat st { };
    // Anything other than a socket at this path is left untouched and makes creation fail.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return nullptr;
        // A socket that still answers belongs to a live listener: first instance only.
        int probe = ::socket(AF_UNIX, SocketType(mode) | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // Kept before close() can change errno; it also holds the reason when the probe socket
        // itself could not be made, in which case the existing file stays.
        int error = errno;
        if (probe >= 0)
            ::close(probe);
        if (live || (error != ECONNREFUSED && error != ENOENT && error != EPROTOTYPE))
            return nullptr;
        ::unlink(path.c_str());
    }
    int fd = ::socket(AF_UNIX, SocketType(mode) | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // A private folder already keeps others out; the socket's own mode says
    // the same. A shared socket is open to all: the admission rule decides.
    const mode_t socketMode = access.shared ? 0666 : 0600;
    // The socket is the user's alone from its first moment: its file takes its mode from the
    // socket (less the umask), which is set here without touching the process's umask, shared
    // by every thread.
    if (!SetSocketFileMode(fd, 0600) || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(fd, backlog) != 0 || ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fchmodat(AT_FDCWD, path.c_str(), socketMode, AT_SYMLINK_NOFOLLOW);
    // The device and inode just read identify this socket file, so Close can later tell it from
    // one a successor made at the same path.
    return std::unique_ptr<CPipeListener>(
        new CPipeListener(fd, mode, path, st.st_dev, st.st_ino, std::move(access.admit)));
}

bool CPipeListener::Admits(int fd) const
{
    if (!m_admit)
        return SameUser(fd);
    auto peer = PeerCredentials(fd);
    return peer && m_admit(*peer);
}

std::unique_ptr<CPipeConnection> CPipeListener::Accept(int timeoutMs)
{
    // Refused peers and aborted connections loop back against the same deadline, so a stream of
    // them cannot extend the wait.
    auto deadline = DeadlineAfter(timeoutMs);
    while (m_fd >= 0) {
        int ready = WaitFor(m_fd, POLLIN, Remaining(deadline));
        if (ready <= 0)
            return nullptr;
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
                continue;
            return nullptr;
        }
        if (Admits(fd))
            return std::make_unique<CPipeConnection>(fd, m_mode);
        ::close(fd); // a process the rule does not admit: not served
    }
    return nullptr;
}

void CPipeListener::Close()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // The -1 makes a second Close, such as the destructor's after an explicit one, return at once,
    // and stops Accept from entering its loop.
    m_fd = -1;
    // Remove the socket only when it is still ours, not a successor's.
    struct stat st { };
    if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino)
        ::unlink(m_path.c_str());
}

} // namespace kavro
