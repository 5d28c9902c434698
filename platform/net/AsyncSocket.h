#pragma once
// A TCP socket whose readiness arrives as notifications (connect, receive,
// send, close) on the thread that created it, through that thread's Qt event
// loop. Calls never block except for host-name resolution in Connect. Errors
// are errno values, read with GetLastError after a call returned failure.

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

class QSocketNotifier;

namespace kavro::net {

constexpr int kSocketError = -1;

// Notification interests for AsyncSelect.
enum : unsigned {
    FD_READ = 0x01,
    FD_WRITE = 0x02,
    FD_OOB = 0x04,
    FD_ACCEPT = 0x08,
    FD_CONNECT = 0x10,
    FD_CLOSE = 0x20,
    FD_ALL_EVENTS = 0x3F,
};

enum class ShutdownHow { Receives = 0, Sends = 1, Both = 2 };

class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // A new IPv4 TCP socket, non-blocking, with the given interests.
    bool Create(unsigned events = FD_ALL_EVENTS);
    // Host name or dotted address. Returns true when connected at once;
    // false with GetLastError() == EWOULDBLOCK while the connect runs on
    // (OnConnect tells the outcome), or another error.
    bool Connect(const std::string& host, unsigned port);
    // Bytes taken or read, or kSocketError (EWOULDBLOCK when nothing can
    // move now). Receive returns 0 when the peer closed.
    int Send(const void* data, int length);
    int Receive(void* buffer, int length);
    bool AsyncSelect(unsigned events);
    bool ShutDown(ShutdownHow how = ShutdownHow::Sends);
    void Close();
    bool GetSockName(std::string& address, unsigned& port) const;
    bool IsOpen() const { return m_fd >= 0; }
    bool IsConnected() const { return m_state == State::Connected; }
    int GetLastError() const { return m_lastError; }

protected:
    virtual void OnConnect(int error) { }
    virtual void OnReceive(int error) { }
    virtual void OnSend(int error) { }
    virtual void OnClose(int error) { }

private:
    enum class State { Closed, Created, Connecting, Connected, PeerClosed };

    void UpdateNotifiers();
    void OnReadable();
    void OnWritable();
    bool Fail(int error);

    int m_fd = -1;
    State m_state = State::Closed;
    // Written by sends that may run on another thread than the owner's.
    std::atomic<unsigned> m_events = 0;
    std::atomic<bool> m_writeWanted = false;
    int m_lastError = 0;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    // Cleared when the socket object dies inside one of its own notifications.
    std::shared_ptr<bool> m_alive;
};

} // namespace kavro::net
