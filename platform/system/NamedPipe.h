#pragma once
// Named pipes between the processes of one user, as Unix domain sockets named
// after the pipe in PipeDirectory() (KAVRO_PIPE_DIR): "\\.\pipe\Name" is the
// socket "<pipe dir>/Name". Message pipes are SOCK_SEQPACKET (one write is one
// message, one read returns one message); byte pipes are SOCK_STREAM.
//
// Both ends check the other's user id (SO_PEERCRED) and drop a peer of any
// other user; the pipe folder and the sockets are the user's only (0700/0600),
// so no other user can reach a pipe or put a false one in its place.
//
// A service that serves other users (the device service run by systemd) makes
// its pipes shared instead: its folder is 0755 and its sockets 0666, and its
// admission rule, applied to each peer's SO_PEERCRED, is the gate. Its
// clients reach it with ConnectToService, which trusts only a socket and a
// listener of root or of their own user.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace kavro {

enum class PipeMode {
    Message, // SOCK_SEQPACKET
    Byte, // SOCK_STREAM
};

// The socket path of a pipe name ("\\.\pipe\" prefix optional).
std::filesystem::path PipeSocketPath(std::string_view pipeName);

// The process at the other end of a connected socket, as the kernel saw it
// when it connected (or, for a listener, when it began to listen).
struct SPeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
std::optional<SPeerCredentials> PeerCredentials(int fd);

// Where a listener lives and whom it serves.
struct SPipeAccess {
    std::filesystem::path folder; // empty: PipeDirectory()
    // Folder 0755 and sockets 0666, for a service other users reach; the
    // folder must still be this user's own and nobody else may write to it.
    bool shared = false;
    // Whether a peer is served; empty: this process's user only.
    std::function<bool(const SPeerCredentials&)> admit;
};

class CPipeConnection {
public:
    CPipeConnection(int fd, PipeMode mode)
        : m_fd(fd)
        , m_mode(mode)
    {
    }
    ~CPipeConnection();
    CPipeConnection(const CPipeConnection&) = delete;
    CPipeConnection& operator=(const CPipeConnection&) = delete;

    // Connects to a listening pipe, retrying while it does not exist yet or its
    // backlog is full, for at most timeoutMs. Null on failure, or when the
    // listener belongs to another user.
    static std::unique_ptr<CPipeConnection> Connect(std::string_view pipeName, PipeMode mode, int timeoutMs);
    // Connects to a pipe in folder of a service that may run as root. Talks
    // only to a socket file owned by root or this user, in a folder nobody
    // else may write to, whose listener is root's or this user's: no other
    // user can put a false service in its place. Retries as Connect does.
    static std::unique_ptr<CPipeConnection> ConnectToService(
        const std::filesystem::path& folder, std::string_view pipeName, PipeMode mode, int timeoutMs);

    int Fd() const { return m_fd; }
    PipeMode Mode() const { return m_mode; }

    enum : ssize_t {
        kClosed = 0,
        kFailed = -1,
        kTimedOut = -2,
        kWouldBlock = -3,
    };

    // Writes everything (a message pipe: as one message), blocking as needed.
    bool Write(const std::uint8_t* bytes, size_t size);
    // Writes without blocking: the number of bytes taken (a message pipe takes a
    // whole message or nothing), kWouldBlock or kFailed.
    ssize_t WriteSome(const std::uint8_t* bytes, size_t size);
    // Waits at most timeoutMs (negative: without limit) for data, then reads:
    // a message pipe returns one message (truncated to capacity, with
    // *truncated set); a byte pipe returns what has arrived, up to capacity.
    // kClosed when the peer has gone.
    ssize_t Read(std::uint8_t* buffer, size_t capacity, int timeoutMs, bool* truncated = nullptr);
    // Byte pipes: reads exactly size bytes within timeoutMs overall.
    bool ReadExact(std::uint8_t* buffer, size_t size, int timeoutMs);

private:
    int m_fd;
    PipeMode m_mode;
};

class CPipeListener {
public:
    ~CPipeListener();
    CPipeListener(const CPipeListener&) = delete;
    CPipeListener& operator=(const CPipeListener&) = delete;

    // Creates the pipe, first instance only: null when a live listener already
    // has the name. A socket file left by a dead listener is replaced.
    static std::unique_ptr<CPipeListener> Create(
        std::string_view pipeName, PipeMode mode, int backlog = 16, SPipeAccess access = {});

    int Fd() const { return m_fd; }
    const std::filesystem::path& SocketPath() const { return m_path; }
    // Waits at most timeoutMs (negative: without limit) for a client the
    // access rule admits (by default: of this user); others are closed and not
    // returned. Null on time-out or failure.
    std::unique_ptr<CPipeConnection> Accept(int timeoutMs);
    // Stops listening and removes the socket file, so no further client can
    // connect (a pipe with exactly one instance, once that one is taken).
    void Close();

private:
    CPipeListener(int fd, PipeMode mode, std::filesystem::path path, dev_t dev, ino_t ino,
        std::function<bool(const SPeerCredentials&)> admit)
        : m_fd(fd)
        , m_mode(mode)
        , m_path(std::move(path))
        , m_dev(dev)
        , m_ino(ino)
        , m_admit(std::move(admit))
    {
    }
    bool Admits(int fd) const;

    int m_fd;
    PipeMode m_mode;
    std::filesystem::path m_path;
    dev_t m_dev;
    ino_t m_ino;
    std::function<bool(const SPeerCredentials&)> m_admit;
};

// The user id of the process at the other end of a connected socket, or -1.
long PeerUserId(int fd);

} // namespace kavro
