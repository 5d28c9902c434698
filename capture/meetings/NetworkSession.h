#pragma once
// The capture program's meeting protocol with one meeting server: login,
// host, join, the meeting list, the participant's page start and the end of
// a session, with its owner's callback interface. The bytes travel through
// the session's transport (CMeetingTransport); what the protocol does not
// consume itself goes to the owner whole.
//
// Threads: the session belongs to the thread that creates it (its owner).
// Connecting, receiving, timers, the status display, the callbacks and every
// way of ending the connection run there. SendMessage alone may be called
// from any thread (see CMeetingTransport); other threads must stop sending
// before the session is destroyed.

#include "capture/meetings/ConnectionStatusDisplay.h"
#include "capture/meetings/MeetingSettings.h"
#include "capture/meetings/MeetingTransport.h"
#include "capture/meetings/NetworkSessionCallbackInterface.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

class CNetworkSession : private IMeetingTransportOwner {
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
    void SetDisplay(IConnectionStatusDisplay* display) { m_display = display; }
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
    // The server accepted the connection (its version reply arrived), and what it said of itself.
    bool IsServerInfoReceived() const { return m_serverInfoReceived; }
    int32_t GetServerValue() const { return m_serverValue; }
    int32_t GetDisconnectReason() const { return m_disconnectReason; }
    void DetachStatusDialog() { m_statusUp = false; }
    bool IsAccepted() const { return m_accepted; }
    bool IsMeetingClosed() const { return m_meetingClosed; }
    // The meeting runs on the server this session started on this computer.
    bool StartedLocalServer() const { return m_localServer != nullptr; }

    bool Connect(const std::u16string& server, std::u16string& error);
    void Disconnect();
    void DisconnectWithError(int stringId, const std::u16string& text);

    // The transport, and its members the owner and the tests reach.
    CMeetingTransport& Transport() { return m_transport; }
    bool IsOpen() const { return m_transport.IsOpen(); }
    bool IsTlsUp() const { return m_transport.IsTlsUp(); }
    // The SHA-256 fingerprint of the server's certificate while TLS is up, else empty.
    std::string PeerFingerprint() const { return IsTlsUp() ? m_transport.PeerFingerprint() : std::string(); }
    bool SendMessage(std::span<const uint8_t> message, bool arm, std::u16string& error, bool immediate = false)
    {
        return m_transport.SendMessage(message, arm, error, immediate);
    }
    size_t QueuedBytes() const { return m_transport.QueuedBytes(); }
    void SetServerPort(unsigned port) { m_transport.SetServerPort(port); }
    unsigned GetServerPort() const { return m_transport.GetServerPort(); }
    bool IsProxyTunnelOpen() const { return m_transport.IsProxyTunnelOpen(); }
    bool ReconnectOnPort443() { return m_transport.ReconnectOnPort443(); }
    void EnableNetworkDump(const std::optional<std::u16string>& path) { m_transport.EnableNetworkDump(path); }
    const std::string& DumpPath() const { return m_transport.DumpPath(); }
    void SetConnectRetryDelay(unsigned milliseconds) { m_transport.SetConnectRetryDelay(milliseconds); }
    void SetProxyTunnelPort(unsigned port) { m_transport.SetProxyTunnelPort(port); }
    void SetTlsPort(unsigned port) { m_transport.SetTlsPort(port); }
    void SetHandshakeTimeLimit(unsigned milliseconds) { m_transport.SetHandshakeTimeLimit(milliseconds); }
    // How long a connection may stay without the server's login answer before it is tried once
    // on port 443 (firewalls that pass only that port), then given up, in milliseconds (15000).
    void SetConnectionWatchdog(unsigned milliseconds) { m_watchdogMs = milliseconds; }
    void SetFallbackPort(unsigned port) { m_transport.SetFallbackPort(port); }
    bool IsWatchdogRunning() const { return m_watchdogTimer != 0; }
    // How often the session tells a server it is there once logged in (112), in milliseconds
    // (60000): between meetings a server closes connections that stay silent.
    void SetKeepAliveInterval(unsigned milliseconds) { m_keepAliveMs = milliseconds; }

protected:
    // Where automatic detection looks for a proxy configuration script: the one the network
    // offers by DHCP, else "wpad" in the computer's own domain; empty when neither names one.
    virtual std::string DetectedProxyScriptUrl();
    // From the stored proxy settings into the transport's; runs before every
    // connection. When the person turned on the automatic ways (a proxy
    // configuration script, the environment), the connection then waits for a
    // search away from this thread.
    virtual void LoadProxySettings();
    // Whether the next connection tries TLS (the security interface is usable).
    virtual bool IsTlsUsable() { return m_transport.Init(u"", 0, 0); }

private:
    struct SPendingPage {
        int32_t pageId = 0;
        bool requested = false;
    };
    // A handler of a message the protocol consumes; false stops the reading
    // of the current buffer.
    using Handler = bool (CNetworkSession::*)(std::span<const uint8_t> message);
    static const std::array<Handler, 256>& Handlers();

    // The transport's calls.
    bool OnTransportConnecting() override;
    void OnTransportUp() override;
    bool OnTransportMessage(std::span<const uint8_t> message) override;
    void OnTransportFailed(int stringId, const std::u16string& text) override;
    void OnTransportClosed() override;
    void OnTlsOffered() override;
    void OnCertificateRefused(const std::u16string& text, const std::string& fingerprint) override;

    // Settings name of the server and port asked for ("Trusted Certificates").
    std::u16string ServerAndPortKey() const;
    // Settings name of the server asked for in "Secure Servers": its name in lower case and its
    // port, whatever road (direct, or through a proxy's tunnel) reaches it.
    std::u16string SecureServerKey() const;
    // The name alone, as older entries hold it.
    std::u16string SecureServerName() const;
    // A server that once offered TLS, or every server when the person asked.
    bool MustStaySecure();
    // The host or join request; a password goes in clear text only after
    // the person said yes to a question that says so.
    void SendHostOrJoinRequestWhenSafe();

    bool StartMode(bool host, bool join, bool list, std::u16string& error);
    // GetServerSettings; true when the server is "This PC", the one this computer starts.
    bool ReadServerSettings(std::u16string& server, unsigned& port, bool host);
    bool JoinAt(const std::u16string& meetingName, const std::u16string& server, const std::u16string& password,
        bool ownLocalServer, std::u16string& error);
    void StartWatchdog();
    void KillWatchdog();
    void OnWatchdog();
    // The search the settings ask for, or nullopt when neither automatic way is on.
    std::optional<SProxySearchRequest> AutomaticProxySearch();
    void ShowConnecting();
    bool SendOwn(std::span<const uint8_t> message, bool immediate = false)
    {
        return m_transport.SendOwn(message, immediate);
    }

    bool OnClientVersionReply(std::span<const uint8_t> message);
    bool OnHostJoinReply(std::span<const uint8_t> message);
    bool OnMeetingData(std::span<const uint8_t> message);
    bool OnMeetingEnded(std::span<const uint8_t> message);
    bool OnMeetingConnected(std::span<const uint8_t> message);
    bool OnMeetingList(std::span<const uint8_t> message);
    bool OnEndMeeting(std::span<const uint8_t> message);
    bool OnEndedForInactivity(std::span<const uint8_t> message);
    bool OnIgnored(std::span<const uint8_t> message);
    bool OnServerPing(std::span<const uint8_t> message);
    bool OnPageList(std::span<const uint8_t> message);
    bool OnPageNotPending(std::span<const uint8_t> message);
    bool OnPageReceiving(std::span<const uint8_t> message);
    bool OnPageComplete(std::span<const uint8_t> message);
    void TakePageOffList(std::span<const uint8_t> message, bool passOn);
    bool PassToOwner(std::span<const uint8_t> message);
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
    // The server is the one this computer starts ("This PC"): no remembered server, whatever its
    // address and port.
    bool m_ownLocalServer = false;
    std::unique_ptr<CLocalServerStarter> m_localServer;
    std::vector<SPendingPage> m_pendingPages;
    bool m_masterPagePending = false;
    bool m_statusUp = false;
    int16_t m_pageCount = 0;
    int16_t m_pagesReceived = 0;
    int32_t m_serverVersion = 0;
    int32_t m_serverValue = 0;
    bool m_serverInfoReceived = false;
    unsigned m_connectionSerial = 0; // counts connections, for work posted to a later turn
    unsigned m_watchdogMs = 15000;
    unsigned m_watchdogTimer = 0;
    unsigned m_keepAliveMs = 60000;
    unsigned m_keepAliveTimer = 0;
    // A refused certificate is put to the person; the connection goes on when it is trusted.
    bool m_certificateQuestion = false;

    // Last: it goes first, while the protocol it reports to still stands.
    CMeetingTransport m_transport { *this };
};

} // namespace kavro::meetings
