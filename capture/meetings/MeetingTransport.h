#pragma once
// The byte road to one meeting server: the socket, direct or through an HTTP
// proxy tunnel, the in-band switch to TLS, the framing of whole messages, the
// send queue, the reconnects (refused connects, TLS refused, port 443) and
// the network dump. It knows no meeting: each whole message it reads goes to
// its owner, the meeting protocol, except the few that steer the transport
// itself (one table of them).
//
// The proxy found the automatic ways (a configuration script, the
// environment) is looked for here too, away from the owner's thread.
//
// Threads: the transport belongs to the thread that creates it (its owner's).
// Connecting, receiving, timers and every way of ending the connection run
// there, as do all calls to the owner. SendMessage alone may be called from
// any thread: from another thread it only frames and queues the message
// (under the send lock, then the queue lock); the owner's thread writes it to
// the socket, and a send that finds the connection gone returns false at once
// while the failure itself is handed to the owner's thread.

#include "capture/meetings/ProxySearch.h"
#include "capture/meetings/SSLConnection.h"
#include "common/meetingrecords/NetFrame.h"
#include "platform/net/AsyncSocket.h"
#include "platform/system/ThreadCallQueue.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace kavro::meetings {

// What the transport tells the protocol above it; every call arrives on the
// owner's thread.
class IMeetingTransportOwner {
public:
    virtual ~IMeetingTransportOwner() = default;
    // A connection is about to be tried (the first or a reconnect): the owner
    // sets the proxy and the trusted certificates for it. False holds the
    // connection back (the proxy is still being looked for): the owner then
    // calls ContinueConnect when it is known.
    virtual bool OnTransportConnecting() = 0;
    // Messages can flow: directly, through the tunnel or over TLS.
    virtual void OnTransportUp() = 0;
    // One whole message, type byte first, valid during the call; false stops
    // the reading of the rest of the received bytes.
    virtual bool OnTransportMessage(std::span<const uint8_t> message) = 0;
    // The connection cannot go on: a message by string id when `stringId` is
    // not negative, else `text` (maybe empty). The owner ends the connection.
    virtual void OnTransportFailed(int stringId, const std::u16string& text) = 0;
    // The server (or the proxy) closed the connection.
    virtual void OnTransportClosed() = 0;
    // The server answered that it offers TLS; the switch follows.
    virtual void OnTlsOffered() { }
    // The TLS switch failed on the server's certificate, which the person
    // may choose to trust: the connection cannot go on.
    virtual void OnCertificateRefused(const std::u16string& text, const std::string& fingerprint)
    {
        (void)fingerprint;
        OnTransportFailed(-1, text);
    }
};

struct SProxySettings {
    bool use = false;
    std::u16string address;
    unsigned port = 8080;
    bool detected = false; // found by automatic detection (SFoundProxy::detected)
    std::u16string userId;
    std::u16string password;
};

class CMeetingTransport : public net::CAsyncSocket, public CSSLConnection {
public:
    explicit CMeetingTransport(IMeetingTransportOwner& owner);
    ~CMeetingTransport() override;

    // Connects to `server` at ServerPort(), through the proxy when the owner
    // set one. False with `error` when the attempt cannot start; a later
    // failure reaches the owner.
    bool Connect(const std::u16string& server, std::u16string& error);
    // Goes on with a connection the owner held back; without an error slot,
    // failures reach the owner.
    bool ContinueConnect(std::u16string* error);
    // Looks for the proxy the automatic ways, away from the owner's thread
    // (cancelling a search under way); the proxy found replaces the set one
    // and `then` runs on the owner's thread, unless Disconnect or the
    // transport's end came first.
    void FindProxy(SProxySearchRequest request, std::function<void()> then);
    // Frames one message (type byte first) and queues it; `arm` asks for the
    // queue to leave now (`immediate`) or at the next write readiness. Any
    // thread (see above); from another thread `immediate` means the next
    // write readiness too.
    bool SendMessage(std::span<const uint8_t> message, bool arm, std::u16string& error, bool immediate = false);
    // SendMessage for the owner's thread, whose failures the owner hears of.
    bool SendOwn(std::span<const uint8_t> message, bool immediate = false);
    void Disconnect();
    bool ReconnectOnPort443();
    void ReconnectWithoutTls();
    // Stops the reading of the bytes received so far, after the current message.
    void StopReading() { m_stopReading = true; }
    bool CreateSocket();

    const std::u16string& ServerAddress() const { return m_serverAddress; }
    void SetServerPort(unsigned port) { m_serverPort = port; }
    unsigned GetServerPort() const { return m_serverPort; }
    SProxySettings& Proxy() { return m_proxy; }
    bool UsesProxy() const { return m_proxy.use; }
    bool IsProxyTunnelOpen() const { return m_tunnelOpen; }
    // Whether the connections of a new session try the TLS switch.
    void SetTlsWanted(bool wanted)
    {
        m_tlsWanted = m_tlsUsable = wanted;
        m_tlsFirstFailed = false;
    }
    // A connection that must be secure ends with a message where it would
    // otherwise go on in clear text. Set before each connection.
    void SetTlsRequired(bool required) { m_tlsRequired = required; }
    size_t QueuedBytes() const;
    bool IsOwnerThread() const;
    // Runs `work` on the owner's thread; dropped when the transport goes.
    void PostToOwner(std::function<void()> work);

    // The wait between refused connects, in milliseconds (2000).
    void SetConnectRetryDelay(unsigned milliseconds) { m_retryDelayMs = milliseconds; }
    // The port the proxy tunnel asks for a server on port 80 (443); a server on any other port is
    // asked for on its own port.
    void SetProxyTunnelPort(unsigned port) { m_tunnelPort = port; }
    unsigned ProxyTunnelPort() const;
    // The port a direct connection tries TLS on when the server port is 80 (443).
    void SetTlsPort(unsigned port) { m_tlsPort = port; }
    // The port ReconnectOnPort443 tries (443).
    void SetFallbackPort(unsigned port) { m_fallbackPort = port; }
    // How long the whole TLS handshake may take, in milliseconds (10000).
    void SetHandshakeTimeLimit(unsigned milliseconds) { m_handshakeLimitMs = milliseconds; }

    void EnableNetworkDump(const std::optional<std::u16string>& path);
    void OpenDumpFile();
    void CloseDumpFile();
    const std::string& DumpPath() const { return m_dumpPath; }

    // The proxy request and the proxy's status line.
    static std::string BuildProxyConnectRequest(const std::u16string& server, const std::u16string& userId,
        const std::u16string& password, unsigned tunnelPort = 443);
    static bool ParseProxyReply(const std::string& reply, int& code, std::string& statusText);
    // The message for a proxy that refused the tunnel to server at port with its status line.
    static std::u16string ProxyRefusalText(const std::u16string& server, unsigned port, const std::u16string& status);
    // "Dump <local time>.kvnwd" without a path; the path with ".kvnwd" when
    // it has no extension; otherwise the path as given.
    static std::string DumpFileName(const std::optional<std::u16string>& path, std::time_t now);

protected:
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;

private:
    // The messages that steer the transport; all others go to the owner.
    using Handler = void (CMeetingTransport::*)(std::span<const uint8_t> message);
    static const std::array<Handler, 256>& Handlers();

    bool AttemptConnect(std::u16string* error);
    void ScheduleConnectRetry();
    bool ConnectFailed(int stringId, std::u16string* error);
    void Fail(int stringId, const std::u16string& text = {});
    bool SendProxyConnect();
    void OnProxyReply(std::span<const uint8_t> bytes);
    void SendTlsProbe();
    void OnTlsProbeReply(std::span<const uint8_t> message);
    void StartTls();
    void OnHandshakeBytes(std::span<const uint8_t> received);
    // Once the server offered TLS, a failure ends the connection with a
    // message: falling back to clear text would hand the meeting to whoever
    // could make the handshake fail.
    // `handshakeRefused`: the handshake of this connection itself failed.
    void FailTls(const std::string& why, bool handshakeRefused = false);
    // The connection is up without the TLS switch (it was not asked for).
    void UpWithoutTls();
    // The server has no TLS (it said so, or did not answer the probe).
    void GoOnWithoutTls(bool answeredNo);
    // Connects again to the server's own port, still asking for TLS.
    void ReconnectToServerPort();
    void QueueRaw(std::span<const uint8_t> bytes);
    void ProcessPlaintext(std::span<const uint8_t> bytes);
    void ReadFrames(std::span<const uint8_t> bytes);
    bool Dispatch(std::span<const uint8_t> message);
    // One-shot timers of the owner thread: a timer that fires after the transport went, or after
    // it was stopped or started again, does nothing.
    void StartOneShot(unsigned& slot, unsigned milliseconds, std::function<void()> fire);
    static void StopOneShot(unsigned& slot);
    bool QueueFromOtherThread(std::span<const uint8_t> message, bool arm, std::u16string& error);
    // False when the frame may not leave: TLS was switched on and is not up.
    bool QueueFrame(std::span<const uint8_t> message);
    void DumpData(std::span<const uint8_t> message);
    // The socket is closed only through this, under the send lock, so that
    // other threads' sends read a settled state.
    void CloseSocket();

    IMeetingTransportOwner& m_owner;
    std::u16string m_serverAddress;
    unsigned m_serverPort = 80;
    SProxySettings m_proxy;
    unsigned m_probeTimer = 0;
    unsigned m_retryTimer = 0;
    unsigned m_tlsStartTimer = 0;
    unsigned m_handshakeTimer = 0;
    std::vector<uint8_t> m_receiveBuffer;
    std::vector<uint8_t> m_sendQueue;
    size_t m_sendQueueFront = 0;
    bool m_tlsWanted = false;
    bool m_tlsUsable = false; // what the session asked for at its start
    bool m_tlsRequired = false;
    bool m_tlsFirstFailed = false; // the TLS port of a port-80 server did not answer
    bool m_tlsOffered = false; // the server answered the probe with yes
    unsigned m_tlsPort = 443;
    unsigned m_fallbackPort = 443;
    unsigned m_handshakeLimitMs = 10000;
    bool m_tunnelOpen = false;
    unsigned m_tunnelPort = 443;
    std::string m_proxyReply;
    std::string m_targetHost;
    unsigned m_targetPort = 0;
    int m_connectAttempts = 0;
    unsigned m_retryDelayMs = 2000;
    std::unique_ptr<CNetFrameReader> m_frameReader;
    mutable std::mutex m_queueLock;
    // Order: the send lock, then the queue lock.
    std::recursive_mutex m_sendLock;
    bool m_socketOpen = false; // under m_sendLock
    std::uint64_t m_socketGeneration = 0; // under m_sendLock; counts creates and closes
    std::thread::id m_ownerThread;
    std::unique_ptr<kavro::CThreadCallQueue> m_ownerCalls; // work handed over to the owner's thread
    // After the call queue it posts to, so it is cancelled and waited for first.
    CProxySearch m_proxySearch { [this](std::function<void()> work) { PostToOwner(std::move(work)); } };
    bool m_dumpEnabled = false;
    std::string m_dumpPath;
    std::FILE* m_dumpFile = nullptr;
    bool m_stopReading = false;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavro::meetings
