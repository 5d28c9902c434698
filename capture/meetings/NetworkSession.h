#pragma once
// The capture program's connection to one meeting server: the transport
// (direct or through an HTTP proxy tunnel, the place of the in-band TLS
// switch, framing, the send queue, reconnects, the network dump) and the
// protocol (login, host, join, list, the participant's page start, the end
// of a session) with its owner's callback interface.
//
// Threads: the session belongs to the thread that creates it (its owner).
// Connecting, receiving, timers, the status display, the callbacks and every
// way of ending the connection run there. SendMessage alone may be called
// from any thread: from another thread it only frames and queues the message
// (under the send lock, then the queue lock); the owner's thread writes it to
// the socket, and a send that finds the connection gone returns false at once
// while the failure itself (the message shown, OnConnectionLost) is handed to
// the owner's thread. Other threads must stop sending before the session is
// destroyed.

#include "capture/meetings/ConnectionStatusDisplay.h"
#include "capture/meetings/MeetingSettings.h"
#include "capture/meetings/NetworkSessionCallbackInterface.h"
#include "capture/meetings/ProxySearch.h"
#include "capture/meetings/SSLConnection.h"
#include "common/meetingrecords/NetFrame.h"
#include "platform/net/AsyncSocket.h"
#include "platform/system/ThreadCallQueue.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace kavro::meetings {

class CLocalServerStarter;

enum EDisconnectReason : int32_t {
    kReasonNone = 0,
    kReasonError = 1,
    kReasonUserEnded = 2,
    kReasonServerClosed = 3,
    kReasonMeetingEnded = 4,
    kReasonHostEnded = 5,
    kReasonInactivity = 6,
};

class CNetworkSession : public net::CAsyncSocket, public CSSLConnection {
public:
    // Neither is owned; both may be null (no settings: every value absent;
    // no display: nothing is shown).
    explicit CNetworkSession(IMeetingSettings* settings = nullptr, IConnectionStatusDisplay* display = nullptr);
    ~CNetworkSession() override;

    // Starting a session in one of its modes.
    bool HostMeeting(std::u16string& error);
    bool JoinMeeting(const std::u16string& meetingName, const std::u16string& password, std::u16string& error);
    bool JoinMeetingAt(const std::u16string& meetingName, const std::u16string& server, const std::u16string& password,
        std::u16string& error);
    bool QueryMeetingList(const std::u16string& server, unsigned port, std::u16string& error);
    bool ConnectToServer(std::u16string& error, bool host);

    void ResetState(std::u16string& error);
    void SetCallback(INetworkSessionCallbackInterface* callback) { m_callback = callback; }
    bool IsInMeeting() const { return m_joinMode || m_hostMode || m_listMode; }
    bool EndSession();
    bool SendKeepAlive();
    bool RequestNextPage();
    void UpdateUploadProgress(int position, int count);
    bool CopyMeetingList(std::vector<SMEETING_INFO>& out) const;
    void GetServerSettings(std::u16string& server, unsigned& port, bool host);
    std::u16string GetMeetingName();
    bool IsPublishMeetingName();
    std::u16string GetMeetingPassword();
    void GetLocalAddress(std::u16string& address);
    int32_t GetServerVersion() const { return m_serverVersion; }
    int32_t GetDisconnectReason() const { return m_disconnectReason; }
    void DetachStatusDialog() { m_statusUp = false; }

    // Transport.
    bool Connect(const std::u16string& server, std::u16string& error);
    // Frames one message (type byte first) and queues it; `arm` asks for the
    // queue to leave now (`immediate`) or at the next write readiness. Any
    // thread (see above); from another thread `immediate` means the next
    // write readiness too.
    bool SendMessage(std::span<const uint8_t> message, bool arm, std::u16string& error, bool immediate = false);
    void Disconnect();
    void DisconnectWithError(int stringId, const std::u16string& text);
    bool ReconnectOnPort443();
    void ReconnectWithoutTls();
    void EnableNetworkDump(const std::optional<std::u16string>& path);
    void OpenDumpFile();
    void CloseDumpFile();
    void DumpData(std::span<const uint8_t> message);
    const std::string& DumpPath() const { return m_dumpPath; }

    // The proxy request and the proxy's status line.
    static std::string BuildProxyConnectRequest(const std::u16string& server, const std::u16string& userId,
        const std::u16string& password, unsigned tunnelPort = 443);
    static bool ParseProxyReply(const std::string& reply, int& code, std::string& statusText);
    // "Dump <local time>.kvnwd" without a path; the path with ".kvnwd" when
    // it has no extension; otherwise the path as given.
    static std::string DumpFileName(const std::optional<std::u16string>& path, std::time_t now);

    // The members the transport works with, for the owner and the tests.
    void SetServerPort(unsigned port) { m_serverPort = port; }
    unsigned GetServerPort() const { return m_serverPort; }
    bool IsProxyTunnelOpen() const { return m_tunnelOpen; }
    bool IsAccepted() const { return m_accepted; }
    bool IsMeetingClosed() const { return m_meetingClosed; }
    size_t QueuedBytes() const;
    // The wait between refused connects, in milliseconds (2000).
    void SetConnectRetryDelay(unsigned milliseconds) { m_retryDelayMs = milliseconds; }
    // The port the proxy tunnel asks for: 443, whatever the server port.
    // Only a test that runs its server on a port of its own changes it.
    void SetProxyTunnelPort(unsigned port) { m_tunnelPort = port; }
    // The port a direct connection tries TLS on when the configured port is
    // 80: 443. Only a test that runs its server on a port of its own
    // changes it.
    void SetTlsPort(unsigned port) { m_tlsPort = port; }
    // How long the whole TLS handshake may take, in milliseconds (10000).
    void SetHandshakeTimeLimit(unsigned milliseconds) { m_handshakeLimitMs = milliseconds; }

protected:
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnClose(int error) override;

    // From the stored proxy settings; runs at the start of every Connect.
    // When the person turned on the automatic ways (a proxy configuration
    // script, the environment), Connect then searches for the proxy away
    // from this thread and connects when the search ends.
    virtual void LoadProxySettings();
    // Whether the next connection tries TLS (the security interface is usable).
    virtual bool IsTlsUsable() { return Init(u"", 0, 0); }

private:
    struct SPendingPage {
        int32_t pageId = 0;
        bool requested = false;
    };

    bool StartMode(bool host, bool join, bool list, std::u16string& error);
    // The search the settings ask for, or nullopt when neither automatic way is on.
    std::optional<SProxySearchRequest> AutomaticProxySearch();
    // Connect once the proxy is known; without an error slot, failures end the connection.
    bool ContinueConnect(std::u16string* error);
    bool AttemptConnect(std::u16string* error);
    void ScheduleConnectRetry();
    bool ConnectFailed(int stringId, std::u16string* error);
    void AfterTransportUp();
    bool SendProxyConnect();
    void SendTlsProbe();
    void OnTlsProbeReply(std::span<const uint8_t> message);
    void StartTls();
    void OnHandshakeBytes(std::span<const uint8_t> received);
    // Once the server offered TLS, a failure ends the connection with a
    // message: falling back to clear text would hand the meeting to whoever
    // could make the handshake fail.
    void FailTls(const std::string& why);
    void QueueRaw(std::span<const uint8_t> bytes);
    void ProcessPlaintext(std::span<const uint8_t> bytes);
    void KillHandshakeTimer();
    void KillProbeTimer();
    void KillRetryTimer();
    bool SendOwn(std::span<const uint8_t> message, bool immediate = false);
    bool IsOwnerThread() const;
    bool QueueFromOtherThread(std::span<const uint8_t> message, bool arm, std::u16string& error);
    // False when the frame may not leave: TLS was switched on and is not up.
    bool QueueFrame(std::span<const uint8_t> message);
    void PostToOwner(std::function<void()> work);
    // The socket is made and closed only through these, under the send lock,
    // so that other threads' sends read a settled state.
    bool CreateSocket();
    void CloseSocket();
    void StopReading() { m_stopReading = true; }

    // Message handling; false stops the reading of the current buffer.
    bool HandleMessage(std::span<const uint8_t> message);
    void OnClientVersionReply(std::span<const uint8_t> message);
    void OnHostJoinReply(std::span<const uint8_t> message);
    void OnMeetingData(std::span<const uint8_t> message);
    void OnPageList(std::span<const uint8_t> message);
    void OnPageReceiving(std::span<const uint8_t> message);
    void OnPageComplete(std::span<const uint8_t> message, bool passOn);
    void OnMeetingList(std::span<const uint8_t> message);
    void PassToOwner(std::span<const uint8_t> message);
    bool SendHostOrJoinRequest();
    bool SendBoardSize();
    bool SendUserInfo();
    void ShowMessage(const std::u16string& text);
    void SetStatusStep(EConnectionStep step, int first = 0, int second = 0);
    void CloseStatus();
    int ReadBoardOption(const char16_t* name, int fallback);
    std::u16string ReadBoardOptionText(const char16_t* name);

    IMeetingSettings* m_settings;
    IConnectionStatusDisplay* m_display;
    INetworkSessionCallbackInterface* m_callback = nullptr;

    // Transport
    std::u16string m_serverAddress;
    unsigned m_serverPort = 80;
    unsigned m_probeTimer = 0;
    unsigned m_retryTimer = 0;
    unsigned m_tlsStartTimer = 0;
    unsigned m_handshakeTimer = 0;
    std::vector<uint8_t> m_receiveBuffer;
    std::vector<uint8_t> m_sendQueue;
    size_t m_sendQueueFront = 0;
    bool m_tlsWanted = false;
    bool m_tlsOffered = false; // the server answered the probe with yes
    unsigned m_tlsPort = 443;
    unsigned m_handshakeLimitMs = 10000;
    bool m_useProxy = false;
    std::u16string m_proxyAddress;
    unsigned m_proxyPort = 8080;
    std::u16string m_proxyUserId;
    std::u16string m_proxyPassword;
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
    std::unique_ptr<CProxySearch> m_proxySearch; // after the call queue: it posts there
    bool m_dumpEnabled = false;
    std::optional<std::u16string> m_dumpRequest;
    std::string m_dumpPath;
    std::FILE* m_dumpFile = nullptr;
    bool m_stopReading = false;

    // Meeting
    std::u16string m_meetingName;
    bool m_joinMode = false;
    bool m_hostMode = false;
    bool m_listMode = false;
    bool m_accepted = false;
    int32_t m_disconnectReason = kReasonNone;
    bool m_meetingClosed = true;
    std::vector<SMEETING_INFO> m_meetings;
    std::u16string m_password;
    bool m_localServerStarted = false;
    std::unique_ptr<CLocalServerStarter> m_localServer;
    std::vector<SPendingPage> m_pendingPages;
    bool m_masterPagePending = false;
    bool m_statusUp = false;
    int16_t m_pageCount = 0;
    int16_t m_pagesReceived = 0;
    int32_t m_serverVersion = 0;
    int32_t m_serverValue = 0;
    bool m_serverInfoReceived = false;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavro::meetings
