/*
 * Wraps a non-blocking IPv4 TCP socket and turns Qt's socket notifiers into calls of OnConnect,
 * OnReceive, OnSend and OnClose. Create opens the descriptor, Connect starts the connection and
 * OnWritable completes it. The state, the selected events and m_writeWanted decide which notifier
 * is on, so UpdateNotifiers has to follow a change to them on an open socket. Failed operations
 * leave an errno value in m_lastError, where EWOULDBLOCK means that a notification will tell when
 * to go on.
 */
#include "platform/net/AsyncSocket.h"

#include <QSocketNotifier>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kavro::net {

// The shared flag can outlive the socket, so code that still runs after a callback or from the
// event queue can tell that the object is gone.
CAsyncSocket::CAsyncSocket()
    : m_alive(std::make_shared<bool>(true))
{
}

// Clears the flag first, for an OnWritable further up the stack that holds its own copy.
CAsyncSocket::~CAsyncSocket()
{
    *m_alive = false;
    Close();
}

bool CAsyncSocket::Fail(int error)
{
    m_lastError = error;
    return false;
}

bool CAsyncSocket::Create(unsigned events)
{
    Close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Fail(errno);
    // Meeting messages are small and interactive: no Nagle delay.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_fd = fd;
    m_state = State::Created;
    m_events = events;
    m_writeWanted = false;
    // The notifiers belong to the thread that calls Create, and its event loop has to run for
    // notifications to arrive.
    m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] { OnWritable(); });
    // Qt creates notifiers enabled; this turns both off until Connect.
    UpdateNotifiers();
    return true;
}

// True means connected at once. The usual answer is false with EWOULDBLOCK, and OnConnect then
// brings the result if FD_CONNECT is selected.
bool CAsyncSocket::Connect(const std::string& host, unsigned port)
{
    if (m_fd < 0)
        return Fail(EBADF);
    if (m_state == State::Connected)
        return Fail(EISCONN);
    if (port == 0 || port > 65535 || host.empty())
        return Fail(EINVAL);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A dotted address is used as it is. Any other name is looked up with getaddrinfo, which
    // blocks the calling thread, and the first IPv4 result is taken.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        addrinfo hints {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
            return Fail(EINVAL);
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        m_state = State::Connected;
        UpdateNotifiers();
        return true;
    }
    int error = errno;
    if (error == EINPROGRESS || error == EAGAIN) {
        m_state = State::Connecting;
        UpdateNotifiers();
        return Fail(EWOULDBLOCK);
    }
    return Fail(error);
}

// May take fewer bytes than given; the caller has to send the rest.
int CAsyncSocket::Send(const void* data, int length)
{
    if (m_fd < 0 || m_state != State::Connected) {
        m_lastError = m_fd < 0 ? EBADF : ENOTCONN;
        return kSocketError;
    }
    if (length <= 0)
        return 0;
    // MSG_NOSIGNAL makes a connection closed by the peer an EPIPE error instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::send(m_fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0) {
        m_lastError = errno == EAGAIN ? EWOULDBLOCK : errno;
        if (m_lastError == EWOULDBLOCK) {
            // Report writability once the kernel takes bytes again.
            m_writeWanted = true;
            UpdateNotifiers();
        }
        return kSocketError;
    }
    return static_cast<int>(n);
}

// Returns 0 when the peer has closed, but also when length is not positive.
int CAsyncSocket::Receive(void* buffer, int length)
{
    if (m_fd < 0) {
        m_lastError = EBADF;
        return kSocketError;
    }
    if (length <= 0)
        return 0;
    ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(length), 0);
    if (n < 0) {
        m_lastError = errno == EAGAIN ? EWOULDBLOCK : errno;
        return kSocketError;
    }
    return static_cast<int>(n);
}

bool CAsyncSocket::AsyncSelect(unsigned events)
{
    if (m_fd < 0)
        return Fail(EBADF);
    // Replaces the earlier selection; events left out are no longer reported.
    m_events = events;
    // As with window-message sockets, selecting write readiness reports it
    // once when the socket is writable now.
    m_writeWanted = (events & FD_WRITE) != 0;
    UpdateNotifiers();
    return true;
}

bool CAsyncSocket::ShutDown(ShutdownHow how)
{
    if (m_fd < 0)
        return Fail(EBADF);
    int mode = how == ShutdownHow::Receives ? SHUT_RD : how == ShutdownHow::Sends ? SHUT_WR : SHUT_RDWR;
    if (::shutdown(m_fd, mode) != 0)
        return Fail(errno);
    return true;
}

void CAsyncSocket::Close()
{
    // The owner may close from inside a notification of this very notifier:
    // let the event loop delete it afterwards.
    for (auto* notifier : { &m_readNotifier, &m_writeNotifier }) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->disconnect();
            (*notifier).release()->deleteLater();
        }
    }
    // The notifiers are off by now, so the event loop does not watch a number the system may give
    // to another file.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_state = State::Closed;
    m_writeWanted = false;
}

// On failure address and port keep their old values.
bool CAsyncSocket::GetSockName(std::string& address, unsigned& port) const
{
    sockaddr_in addr {};
    socklen_t len = sizeof addr;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    address = text;
    port = ntohs(addr.sin_port);
    return true;
}

void CAsyncSocket::UpdateNotifiers()
{
    if (!m_readNotifier)
        return;
    if (QThread::currentThread() != m_readNotifier->thread()) {
        // Notifiers belong to the owner's thread; a send from another thread
        // asks that thread to update them.
        std::weak_ptr<bool> alive = m_alive;
        QMetaObject::invokeMethod(
            m_readNotifier.get(),
            [this, alive] {
                // The socket may have been destroyed while this call was queued.
                if (auto a = alive.lock(); a && *a)
                    UpdateNotifiers();
            },
            Qt::QueuedConnection);
        return;
    }
    // A close by the peer also shows as readable, so FD_CLOSE alone needs this notifier.
    bool readable = m_state == State::Connected && (m_events & (FD_READ | FD_CLOSE));
    // A finished connect shows as writable, whatever events are selected.
    bool writable = m_state == State::Connecting || (m_state == State::Connected && m_writeWanted);
    m_readNotifier->setEnabled(readable);
    m_writeNotifier->setEnabled(writable);
}

void CAsyncSocket::OnReadable()
{
    // A zero-byte peek tells an orderly close apart from data, so the owner
    // gets OnClose once the data before it has been read.
    char probe;
    ssize_t n = ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        if (m_events & FD_READ)
            OnReceive(0);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    int error = n == 0 ? 0 : errno;
    // The end of the stream stays readable, so the notifier must go off or the close would be
    // reported again and again. OnClose comes last because the owner may destroy the socket in it.
    m_state = State::PeerClosed;
    UpdateNotifiers();
    if (m_events & FD_CLOSE)
        OnClose(error);
}

void CAsyncSocket::OnWritable()
{
    if (m_state == State::Connecting) {
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len);
        // After a failed attempt the state goes back to Created, and Connect accepts another try.
        m_state = error ? State::Created : State::Connected;
        m_writeWanted = error == 0 && (m_events & FD_WRITE);
        UpdateNotifiers();
        auto alive = m_alive;
        if (m_events & FD_CONNECT)
            OnConnect(error);
        // OnConnect may have destroyed, closed or reselected the socket, so the flag is tested
        // before any member is read. With FD_CONNECT and FD_WRITE selected, success gives
        // OnConnect(0) and then OnSend(0).
        if (*alive && error == 0 && m_writeWanted && m_state == State::Connected) {
            m_writeWanted = false;
            UpdateNotifiers();
            OnSend(0);
        }
        return;
    }
    // Cleared before OnSend, so that a Send in there that would block can set it again.
    m_writeWanted = false;
    UpdateNotifiers();
    if (m_state == State::Connected && (m_events & FD_WRITE))
        OnSend(0);
}

} // namespace kavro::net
