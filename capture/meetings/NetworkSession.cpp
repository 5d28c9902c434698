#include "capture/meetings/NetworkSession.h"

#include "capture/meetings/DhcpProxyUrl.h"
#include "capture/meetings/LocalServerStarter.h"
#include "capture/meetings/MeetingStrings.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "platform/base/CodePage.h"
#include "platform/net/ThreadTimer.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <QCoreApplication>
#include <QHostInfo>

#include <algorithm>
#include <ctime>

namespace kavro::meetings {

namespace {

    constexpr char16_t kSessionBoardOptions[] = u"Board Options";
    constexpr char16_t kLocalAddress[] = u"127.0.0.1";
    // Servers that offered TLS once, by name (earlier by "address:port"), held to it since.
    constexpr char16_t kSecureServers[] = u"Secure Servers";
    // Server certificates the person trusted, their fingerprint by "address:port".
    constexpr char16_t kTrustedCertificates[] = u"Trusted Certificates";
    constexpr int32_t kMasterPageId = -32;

    std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }

} // namespace

CNetworkSession::CNetworkSession(IMeetingSettings* settings, IConnectionStatusDisplay* display)
    : m_settings(settings)
    , m_display(display)
{
}

CNetworkSession::~CNetworkSession()
{
    m_callback = nullptr;
    m_display = nullptr;
    Disconnect();
}

const std::array<CNetworkSession::Handler, 256>& CNetworkSession::Handlers()
{
    static const std::array<Handler, 256> table = [] {
        std::array<Handler, 256> t {};
        t.fill(&CNetworkSession::PassToOwner);
        t[msg::kClientVersionReply] = &CNetworkSession::OnClientVersionReply;
        t[msg::kHostJoinReply] = &CNetworkSession::OnHostJoinReply;
        t[msg::kMeetingData] = &CNetworkSession::OnMeetingData;
        t[msg::kMeetingEnded] = &CNetworkSession::OnMeetingEnded;
        t[msg::kMeetingConnected] = &CNetworkSession::OnMeetingConnected;
        t[msg::kMeetingList] = &CNetworkSession::OnMeetingList;
        t[msg::kEndMeeting] = &CNetworkSession::OnEndMeeting;
        t[msg::kEndedForInactivity] = &CNetworkSession::OnEndedForInactivity;
        t[msg::kServerIgnored] = &CNetworkSession::OnIgnored;
        t[msg::kServerIgnored2] = &CNetworkSession::OnIgnored;
        t[msg::kServerPing] = &CNetworkSession::OnServerPing;
        t[msg::kPageList] = &CNetworkSession::OnPageList;
        t[msg::kPageNotPending] = &CNetworkSession::OnPageNotPending;
        t[msg::kPageReceiving] = &CNetworkSession::OnPageReceiving;
        t[msg::kPageComplete] = &CNetworkSession::OnPageComplete;
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------- settings

int CNetworkSession::ReadBoardOption(const char16_t* name, int fallback)
{
    if (m_settings)
        m_settings->ReadInt(kSessionBoardOptions, name, fallback);
    return fallback;
}

std::u16string CNetworkSession::ReadBoardOptionText(const char16_t* name)
{
    std::u16string value;
    if (m_settings)
        m_settings->ReadString(kSessionBoardOptions, name, value);
    return value;
}

void CNetworkSession::GetServerSettings(std::u16string& server, unsigned& port, bool host)
{
    ReadServerSettings(server, port, host);
}

bool CNetworkSession::ReadServerSettings(std::u16string& server, unsigned& port, bool host)
{
    int portValue = static_cast<int>(port);
    bool thisPc = false;
    if (host) {
        server = ReadBoardOptionText(u"HostServer");
        // The server started here listens on its own port; a server typed as
        // 127.0.0.1:port keeps the port typed.
        thisPc = server == kLocalAddress && ReadBoardOptionText(u"HostServerDesc") == LoadMeetingString(IDS_THIS_PC);
        portValue = ReadBoardOption(thisPc ? u"LocalServerPort" : u"HostServerPort", portValue);
    } else {
        // The archive of this PC is kept by the server started here, on its own port.
        server = ReadBoardOptionText(u"JoinServer");
        thisPc = server == kLocalAddress && ReadBoardOptionText(u"JoinServerDesc") == LoadMeetingString(IDS_THIS_PC);
        portValue = ReadBoardOption(thisPc ? u"LocalServerPort" : u"JoinServerPort", portValue);
    }
    if (portValue > 0 && portValue <= 65535)
        port = static_cast<unsigned>(portValue);
    return thisPc;
}

std::u16string CNetworkSession::GetMeetingName() { return ReadBoardOptionText(u"Name"); }

bool CNetworkSession::IsPublishMeetingName() { return ReadBoardOption(u"PublishMtgName", 0) != 0; }

std::u16string CNetworkSession::GetMeetingPassword()
{
    if (!m_settings || ReadBoardOption(u"UsePassword", 0) == 0)
        return {};
    return m_settings->ReadProtectedString(kSessionBoardOptions, u"Password");
}

void CNetworkSession::LoadProxySettings()
{
    SProxySettings& proxy = m_transport.Proxy();
    proxy.use = ReadBoardOption(u"UseProxyServer", 0) != 0;
    proxy.address = ReadBoardOptionText(u"ProxyServerAddr");
    int port = ReadBoardOption(u"ProxyServerPort", static_cast<int>(proxy.port));
    if (port > 0 && port <= 65535)
        proxy.port = static_cast<unsigned>(port);
    proxy.detected = false;
    proxy.userId = ReadBoardOptionText(u"ProxyServerAuthenticationId");
    proxy.password = m_settings
        ? m_settings->ReadProtectedString(kSessionBoardOptions, u"ProxyServerAuthenticationPswd")
        : std::u16string();
}

std::string CNetworkSession::DetectedProxyScriptUrl()
{
    // The script the network offers by DHCP (a few small local files), else the one at the
    // computer's own domain, never a parent of it.
    if (auto offered = FindDhcpProxyUrl(DefaultDhcpLeaseFolders()))
        return *offered;
    return DetectAutoProxyUrl(QHostInfo::localDomainName().toStdString()).value_or(std::string());
}

std::optional<SProxySearchRequest> CNetworkSession::AutomaticProxySearch()
{
    // The automatic ways, each only when the person turned it on.
    SProxySearchRequest request;
    request.detect = ReadBoardOption(u"AutoDetectProxyServer", 0) != 0;
    if (request.detect)
        request.detectedScriptUrl = DetectedProxyScriptUrl();
    if (ReadBoardOption(u"UseAutoConfigURL", 0) != 0)
        request.scriptUrl = Narrow(ReadBoardOptionText(u"AutoConfigURL"));
    if (!request.detect && request.scriptUrl.empty())
        return std::nullopt;
    request.run.evaluator = Narrow(ReadBoardOptionText(u"ProxyScriptProgram"));
    if (request.run.evaluator.empty())
        request.run.evaluator = QCoreApplication::applicationDirPath().toStdString() + "/KavroProxyScript";
    request.run.trustedCaFile = Narrow(ReadBoardOptionText(u"TlsCaFile"));
    request.serverHost = Narrow(m_transport.ServerAddress());
    return request;
}

void CNetworkSession::GetLocalAddress(std::u16string& address)
{
    std::string own;
    unsigned port = 0;
    if (m_transport.GetSockName(own, port) && own != "0.0.0.0" && own != "127.0.0.1") {
        address = Utf8ToUtf16(own);
        return;
    }
    char hostName[256] = {};
    if (::gethostname(hostName, sizeof hostName - 1) != 0)
        return;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(hostName, nullptr, &hints, &found) != 0 || !found)
        return;
    std::string chosen;
    for (addrinfo* a = found; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
        if (chosen.empty() || std::string(text) != "127.0.0.1")
            chosen = text;
    }
    ::freeaddrinfo(found);
    if (!chosen.empty())
        address = Utf8ToUtf16(chosen);
}

// ---------------------------------------------------------------- display

void CNetworkSession::ShowMessage(const std::u16string& text)
{
    if (m_display && !text.empty())
        m_display->ShowMessage(text);
}

void CNetworkSession::SetStatusStep(EConnectionStep step, int first, int second)
{
    if (m_statusUp && m_display)
        m_display->SetStatusStep(step, first, second);
}

void CNetworkSession::CloseStatus()
{
    if (m_statusUp && m_display)
        m_display->CloseStatus();
    m_statusUp = false;
}

// ---------------------------------------------------------------- starting

void CNetworkSession::ResetState(std::u16string& error)
{
    m_joinMode = m_hostMode = m_listMode = false;
    m_localServerStarted = false;
    m_ownLocalServer = false;
    m_accepted = false;
    m_meetingClosed = true;
    error.clear();
    m_transport.SetTlsWanted(IsTlsUsable());
}

bool CNetworkSession::StartMode(bool host, bool join, bool list, std::u16string& error)
{
    if (!m_transport.CreateSocket()) {
        error = LoadMeetingString(IDS_SOCKET_CREATE_FAILED);
        return false;
    }
    ResetState(error);
    m_hostMode = host;
    m_joinMode = join;
    m_listMode = list;
    return true;
}

bool CNetworkSession::HostMeeting(std::u16string& error)
{
    if (!StartMode(true, false, false, error))
        return false;
    std::u16string server;
    unsigned port = m_transport.GetServerPort();
    m_ownLocalServer = ReadServerSettings(server, port, true);
    m_transport.SetServerPort(port);
    m_meetingName = GetMeetingName();
    m_password = GetMeetingPassword();
    // Hosting on "This PC" starts the meeting server here first; any other
    // host on the local address expects its server to run already.
    m_localServerStarted = server == kLocalAddress;
    if (m_localServerStarted && ReadBoardOptionText(u"HostServerDesc") == LoadMeetingString(IDS_THIS_PC)) {
        m_localServer = std::make_unique<CLocalServerStarter>(m_settings);
        // The person sees the server start, and may cancel it, where the session shows itself.
        if (m_display)
            m_localServer->SetWaiter(
                [display = m_display, alone = m_localServer->GetWaiter()](const std::function<bool()>& ready) {
                    const std::optional<bool> shown = display->WaitForLocalServer(ready);
                    return shown ? *shown : alone(ready);
                });
        if (!m_localServer->Start(error)) {
            DisconnectWithError(-1, u"");
            return false;
        }
    }
    std::u16string message;
    if (!Connect(server, message)) {
        DisconnectWithError(-1, u"");
        error = message;
        return false;
    }
    return true;
}

bool CNetworkSession::JoinMeeting(
    const std::u16string& meetingName, const std::u16string& password, std::u16string& error)
{
    std::u16string server;
    unsigned port = m_transport.GetServerPort();
    const bool thisPc = ReadServerSettings(server, port, false);
    m_transport.SetServerPort(port);
    return JoinAt(meetingName, server, password, thisPc, error);
}

bool CNetworkSession::JoinMeetingAt(const std::u16string& meetingName, const std::u16string& server,
    const std::u16string& password, std::u16string& error)
{
    return JoinAt(meetingName, server, password, false, error);
}

bool CNetworkSession::JoinAt(const std::u16string& meetingName, const std::u16string& server,
    const std::u16string& password, bool ownLocalServer, std::u16string& error)
{
    if (!StartMode(false, true, false, error))
        return false;
    m_ownLocalServer = ownLocalServer;
    std::u16string message;
    bool ok = Connect(server, message);
    m_meetingName = meetingName;
    m_password = password;
    if (!ok) {
        DisconnectWithError(-1, u"");
        error = message;
    }
    return ok;
}

bool CNetworkSession::QueryMeetingList(const std::u16string& server, unsigned port, std::u16string& error)
{
    if (!StartMode(false, false, true, error))
        return false;
    m_transport.SetServerPort(port);
    std::u16string message;
    if (!Connect(server, message)) {
        DisconnectWithError(-1, u"");
        error = message;
        return false;
    }
    return true;
}

bool CNetworkSession::ConnectToServer(std::u16string& error, bool host)
{
    if (!StartMode(false, false, false, error))
        return false;
    std::u16string server;
    unsigned port = m_transport.GetServerPort();
    m_ownLocalServer = ReadServerSettings(server, port, host);
    m_transport.SetServerPort(port);
    std::u16string message;
    if (!Connect(server, message)) {
        DisconnectWithError(-1, u"");
        error = message;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the transport's calls

bool CNetworkSession::Connect(const std::u16string& server, std::u16string& error)
{
    return m_transport.Connect(server, error);
}

bool CNetworkSession::OnTransportConnecting()
{
    // Every connection, reconnects too, starts with the settings as they are now.
    m_disconnectReason = kReasonNone;
    ++m_connectionSerial;
    LoadProxySettings();
    m_transport.SetTlsRequired(MustStaySecure());
    if (auto search = AutomaticProxySearch()) {
        // A proxy found the automatic ways replaces the fixed one. The search takes seconds; the
        // connection goes on when it ends, and ending the connection ends it.
        if (!m_listMode) {
            if (!m_statusUp && m_display)
                m_display->ShowStatus(m_transport.ServerAddress());
            m_statusUp = true;
            SetStatusStep(EConnectionStep::FindingProxy);
        }
        m_transport.FindProxy(std::move(*search), [this] {
            // A proxy that anyone on the local network could have named takes the connection
            // only when it is secure end to end.
            if (m_transport.Proxy().detected)
                m_transport.SetTlsRequired(true);
            ShowConnecting();
            m_transport.ContinueConnect(nullptr);
        });
        return false;
    }
    ShowConnecting();
    return true;
}

void CNetworkSession::ShowConnecting()
{
    // What the person chose to trust, and to prove, for this connection.
    m_transport.SetPrivateCaFile(Narrow(ReadBoardOptionText(u"TlsCaFile")));
    m_transport.SetRevocationListFile(Narrow(ReadBoardOptionText(u"TlsCrlFile")));
    m_transport.Init(ReadBoardOptionText(u"TlsClientCertificate"), 0, 0);
    std::u16string trusted;
    if (m_settings && !m_transport.UsesProxy())
        m_settings->ReadString(kTrustedCertificates, ServerAndPortKey(), trusted);
    std::vector<std::string> fingerprints;
    if (!trusted.empty())
        fingerprints.push_back(Narrow(trusted));
    m_transport.SetTrustedFingerprints(std::move(fingerprints));
    if (!m_listMode) {
        if (!m_statusUp && m_display)
            m_display->ShowStatus(m_transport.ServerAddress());
        m_statusUp = true;
        SetStatusStep(EConnectionStep::Connecting);
    }
}

std::u16string CNetworkSession::ServerAndPortKey() const
{
    return m_transport.ServerAddress() + u":" + Utf8ToUtf16(std::to_string(m_transport.GetServerPort()));
}

std::u16string CNetworkSession::SecureServerName() const
{
    std::u16string name = m_transport.ServerAddress();
    std::transform(name.begin(), name.end(), name.begin(),
        [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; });
    return name;
}

std::u16string CNetworkSession::SecureServerKey() const
{
    return SecureServerName() + u":" + Utf8ToUtf16(std::to_string(m_transport.GetServerPort()));
}

bool CNetworkSession::MustStaySecure()
{
    // Whatever the road: a proxy's tunnel reaches the same server, and a proxy that could
    // answer for it must not be the way to talk it down to clear text. The server started here
    // is none of the servers remembered, whatever its address and port.
    int remembered = 0;
    if (m_settings && !m_ownLocalServer) {
        m_settings->ReadInt(kSecureServers, SecureServerKey(), remembered);
        // Older entries: the address and port as typed, or the name alone, which was written for
        // a server on any port and still holds it on the usual ones.
        if (remembered == 0)
            m_settings->ReadInt(kSecureServers, ServerAndPortKey(), remembered);
        const unsigned port = m_transport.GetServerPort();
        if (remembered == 0 && (port == 80 || port == 443))
            m_settings->ReadInt(kSecureServers, SecureServerName(), remembered);
    }
    return remembered != 0 || ReadBoardOption(u"RequireSecureConnection", 0) != 0;
}

void CNetworkSession::OnTlsOffered()
{
    // Remembered so that a later connection, on any road, cannot be talked down to clear text:
    // the server at this address and port, whose other ports may well be other servers.
    if (m_settings && !m_ownLocalServer)
        m_settings->WriteInt(kSecureServers, SecureServerKey(), 1);
}

void CNetworkSession::OnCertificateRefused(const std::u16string& text, const std::string& fingerprint)
{
    SCertificateQuestion question;
    question.server = ServerAndPortKey();
    question.fingerprint = Utf8ToUtf16(fingerprint);
    // One line: the meeting list shows it in one row.
    question.reason = text + u" The certificate's SHA-256 fingerprint is " + question.fingerprint + u".";
    if (m_listMode || !m_display || m_transport.UsesProxy()) {
        // The meeting list says why it stays empty.
        DisconnectWithError(-1, question.reason);
        return;
    }
    // The refused connection closes while the person decides, without a word to the owner:
    // once the certificate is trusted the same host, join or archive command connects again
    // by itself, so nobody has to press Share or Join a second time.
    KillWatchdog();
    m_transport.Disconnect();
    m_certificateQuestion = true;
    // The question waits for the next turn: its dialog must not run inside
    // the reading of the server's bytes.
    m_transport.PostToOwner([this, question] {
        if (!m_certificateQuestion)
            return;
        std::u16string file;
        ECertificateChoice choice
            = m_display ? m_display->AskAboutCertificate(question, file) : ECertificateChoice::Refuse;
        // Ended meanwhile (the person cancelled the connection): nothing more to do.
        if (!std::exchange(m_certificateQuestion, false))
            return;
        if (choice == ECertificateChoice::TrustAuthorityFile && file.empty())
            choice = ECertificateChoice::Refuse;
        if (choice == ECertificateChoice::Refuse || !m_settings) {
            DisconnectWithError(-1, u"");
            return;
        }
        if (choice == ECertificateChoice::TrustThisCertificate)
            m_settings->WriteString(kTrustedCertificates, question.server, question.fingerprint);
        else
            m_settings->WriteString(kSessionBoardOptions, u"TlsCaFile", file);
        m_transport.SetTlsWanted(IsTlsUsable());
        std::u16string error;
        if (!Connect(m_transport.ServerAddress(), error))
            DisconnectWithError(-1, error);
    });
}

void CNetworkSession::OnTransportUp()
{
    if (m_statusUp && m_display)
        m_display->ShowSecurity(m_transport.IsTlsUp());
    if (!SendOwn(BuildClientVersion()))
        return;
    if (m_listMode)
        return;
    StartWatchdog();
    if (m_callback)
        m_callback->OnConnected();
}

// ---------------------------------------------------------------- the connection watchdog

void CNetworkSession::StartWatchdog()
{
    KillWatchdog();
    m_watchdogTimer = net::SetThreadTimer(m_watchdogMs, [this](unsigned id) {
        net::KillThreadTimer(id);
        if (id == m_watchdogTimer) {
            m_watchdogTimer = 0;
            OnWatchdog();
        }
    });
}

void CNetworkSession::KillWatchdog()
{
    if (m_watchdogTimer)
        net::KillThreadTimer(m_watchdogTimer);
    m_watchdogTimer = 0;
}

void CNetworkSession::OnWatchdog()
{
    // A server that takes the connection and never answers the login: a firewall may let only
    // port 443 through whole. The second silence ends the attempt.
    if (m_transport.ReconnectOnPort443())
        return;
    DisconnectWithError(IDS_SERVER_UNREACHABLE, u"");
}

bool CNetworkSession::OnTransportMessage(std::span<const uint8_t> message)
{
    return (this->*Handlers()[message[0]])(message);
}

void CNetworkSession::OnTransportFailed(int stringId, const std::u16string& text)
{
    DisconnectWithError(stringId, text);
}

void CNetworkSession::OnTransportClosed()
{
    // A server that closes after telling of the meeting's end (a participant still receiving
    // it, for one) was reached: the person has been told why it ends.
    const bool ended = m_disconnectReason == kReasonHostEnded || m_disconnectReason == kReasonInactivity;
    if (m_statusUp) {
        CloseStatus();
        if (!ended)
            ShowMessage(LoadMeetingString(m_transport.UsesProxy() ? IDS_PROXY_UNREACHABLE : IDS_SERVER_UNREACHABLE));
    }
    m_joinMode = m_hostMode = m_listMode = false;
    if (m_disconnectReason == kReasonNone || m_disconnectReason == kReasonError)
        m_disconnectReason = kReasonServerClosed;
    DisconnectWithError(-1, u"");
}

// ---------------------------------------------------------------- ending

void CNetworkSession::Disconnect()
{
    m_certificateQuestion = false;
    KillWatchdog();
    if (m_keepAliveTimer)
        net::KillThreadTimer(m_keepAliveTimer);
    m_keepAliveTimer = 0;
    m_transport.Disconnect();
    m_joinMode = m_hostMode = m_listMode = false;
    m_meetings.clear();
    m_pendingPages.clear();
    m_masterPagePending = false;
    // The server this program started for its meeting goes with the meeting: once
    // it held one, it ends by itself as this end of it closes.
    if (m_localServer)
        m_localServer->Stop(m_accepted ? 2000 : 0);
    m_localServer.reset();
}

void CNetworkSession::DisconnectWithError(int stringId, const std::u16string& text)
{
    m_transport.CloseDumpFile();
    CloseStatus();
    Disconnect();
    if (m_disconnectReason == kReasonNone)
        m_disconnectReason = kReasonError;
    m_transport.SetServerPort(80);
    std::u16string message = stringId >= 0 ? LoadMeetingString(stringId) : text;
    ShowMessage(message);
    if (m_callback)
        m_callback->OnConnectionLost();
}

bool CNetworkSession::EndSession()
{
    // Set first: a server that closes while the owner waits in OnSessionClosing (for the
    // archive's result) ends a session the user ended, not a lost one.
    m_disconnectReason = kReasonUserEnded;
    if (m_hostMode && m_accepted) {
        SendOwn(BuildTypeOnly(msg::kEndMeeting), true);
        if (m_callback)
            m_callback->OnSessionClosing();
    }
    DisconnectWithError(-1, u"");
    if (m_callback)
        m_callback->OnMeetingEnded(0, false);
    return true;
}

bool CNetworkSession::SendKeepAlive() { return SendOwn(BuildTypeOnly(msg::kKeepAlive)); }

// ---------------------------------------------------------------- messages

bool CNetworkSession::PassToOwner(std::span<const uint8_t> message)
{
    if (m_callback)
        m_callback->OnMessage(message);
    return true;
}

bool CNetworkSession::OnMeetingEnded(std::span<const uint8_t>)
{
    const bool participant = m_joinMode;
    // The reason is set before the owner hears of the lost connection, so it
    // can tell the participant that the meeting ended.
    if (participant && (m_disconnectReason == kReasonNone || m_disconnectReason == kReasonError))
        m_disconnectReason = kReasonMeetingEnded;
    DisconnectWithError(-1, u"");
    if (participant) {
        m_joinMode = false;
        if (m_callback)
            m_callback->OnMeetingEnded(0, false);
    }
    return false;
}

bool CNetworkSession::OnMeetingConnected(std::span<const uint8_t> message)
{
    SetStatusStep(EConnectionStep::InMeeting);
    return PassToOwner(message);
}

bool CNetworkSession::OnEndMeeting(std::span<const uint8_t>)
{
    if (m_meetingClosed)
        return true;
    m_meetingClosed = true;
    if (m_disconnectReason == kReasonNone || m_disconnectReason == kReasonError)
        m_disconnectReason = kReasonHostEnded;
    if (m_callback)
        m_callback->OnMeetingEnded(0, false);
    return false;
}

bool CNetworkSession::OnEndedForInactivity(std::span<const uint8_t> message)
{
    m_meetingClosed = true;
    if (m_disconnectReason == kReasonNone || m_disconnectReason == kReasonError)
        m_disconnectReason = kReasonInactivity;
    if (m_callback)
        m_callback->OnMeetingEnded(0, SNetMsgInactivityEnd::Parse(message).archived);
    return false;
}

bool CNetworkSession::OnIgnored(std::span<const uint8_t>) { return true; }

bool CNetworkSession::OnServerPing(std::span<const uint8_t>)
{
    SendOwn(BuildTypeOnly(msg::kPingReply));
    return true;
}

bool CNetworkSession::OnClientVersionReply(std::span<const uint8_t> message)
{
    KillWatchdog();
    if (m_statusUp) {
        SetStatusStep(EConnectionStep::Established);
        if (m_callback)
            m_callback->OnLoggedIn(m_transport.IsTlsUp());
        m_accepted = true;
    }
    std::vector<long> n = ParseNumberText(message, 4);
    n.resize(4, 0);
    const bool accepted = n[0] != 0;
    const long reason = n[1];
    const long version = n[2];
    if (!accepted) {
        int id = -1;
        if (reason == 6)
            id = version != 0 ? IDS_OLD_VERSION : IDS_CLIENT_NOT_SUPPORTED;
        DisconnectWithError(id, u"");
        m_transport.StopReading();
        return true;
    }
    m_serverVersion = static_cast<int32_t>(version);
    m_serverValue = static_cast<int32_t>(n[3]);
    m_serverInfoReceived = true;
    // A connection may wait long between its requests for the person (a password in clear, the
    // archive's dialogs); the server closes one that stays silent outside a meeting. In a meeting
    // the document's "ServerPing" keeps it.
    if (!m_keepAliveTimer && m_keepAliveMs > 0)
        m_keepAliveTimer = net::SetThreadTimer(m_keepAliveMs, [this](unsigned) {
            if (IsOpen() && m_meetingClosed)
                SendKeepAlive();
        });
    if (m_hostMode && version < 30100)
        ShowMessage(LoadMeetingString(IDS_OLD_SERVER_WARNING));
    const bool plain = !m_hostMode && !m_joinMode && !m_listMode;
    if (plain)
        CloseStatus();
    if (m_hostMode || m_joinMode)
        SendHostOrJoinRequestWhenSafe();
    else if (m_listMode)
        SendOwn(std::vector<uint8_t> { msg::kListMeetings, 0 });
    else
        SendUserInfo();
    return true;
}

void CNetworkSession::SendHostOrJoinRequestWhenSafe()
{
    if (m_password.empty() || m_transport.IsTlsUp()) {
        SendHostOrJoinRequest();
        return;
    }
    // The question waits for the next turn of the event loop: its dialog
    // must not run inside the reading of the server's bytes.
    const unsigned serial = m_connectionSerial;
    m_transport.PostToOwner([this, serial] {
        if (serial != m_connectionSerial || !IsOpen() || !(m_hostMode || m_joinMode))
            return;
        const bool send = m_display && m_display->AskYesNo(LoadMeetingString(IDS_PASSWORD_IN_CLEAR));
        if (serial != m_connectionSerial || !IsOpen() || !(m_hostMode || m_joinMode))
            return; // the connection ended while the person thought
        if (send) {
            SendHostOrJoinRequest();
            return;
        }
        m_disconnectReason = kReasonUserEnded;
        DisconnectWithError(-1, u"");
    });
}

bool CNetworkSession::SendHostOrJoinRequest()
{
    if (m_hostMode) {
        // The server started here for this meeting takes it only from the holder of its secret.
        if (m_localServer && m_localServer->OwnerSecret().size() == SNetMsgLocalOwner::kSecretSize) {
            SNetMsgLocalOwner owner;
            std::copy(m_localServer->OwnerSecret().begin(), m_localServer->OwnerSecret().end(), owner.secret);
            if (!SendOwn(owner.Build()))
                return false;
        }
        SNetMsgHost host;
        host.meetingName = m_meetingName;
        host.password = m_password;
        host.publish = IsPublishMeetingName() ? 1 : 0;
        host.requestLatestVersion = ReadBoardOption(u"RequestLatestVersion", 1) != 0;
        return SendOwn(host.Build());
    }
    SNetMsgJoin join;
    join.meetingName = m_meetingName;
    join.password = m_password;
    return SendOwn(join.Build());
}

bool CNetworkSession::OnHostJoinReply(std::span<const uint8_t> message)
{
    std::vector<long> n = ParseNumberText(message, 2);
    n.resize(2, 0);
    if (n[0] != 0) {
        // In the meeting from here: the host may end it before its data (12) comes, and its end
        // (104) must not then be taken for a lost connection when the server closes.
        m_meetingClosed = false;
        if (m_callback)
            m_callback->OnUserIdAssigned(static_cast<int32_t>(n[1]));
        SendBoardSize();
        return true;
    }
    int id = -1;
    switch (n[1]) {
    case 2:
        id = IDS_WRONG_PASSWORD;
        break;
    case 3:
        id = m_hostMode ? IDS_MEETING_NAME_IN_USE : IDS_NO_SUCH_MEETING;
        break;
    case 4:
        id = IDS_MEETING_FULL;
        break;
    case 5:
        id = IDS_TOO_MANY_MEETINGS;
        break;
    case 6:
        id = IDS_OLD_VERSION;
        break;
    default:
        break;
    }
    DisconnectWithError(id, u"");
    m_transport.StopReading();
    return true;
}

bool CNetworkSession::SendBoardSize()
{
    if (m_hostMode) {
        SSessionRect rect;
        if (m_callback)
            m_callback->GetBoardRect(rect);
        const long size[] = { rect.right, rect.bottom };
        return SendOwn(BuildNumberText(msg::kBoardSize, size));
    }
    return SendOwn(BuildTypeOnly(msg::kParticipantBoardAck));
}

bool CNetworkSession::SendUserInfo()
{
    SNetMsgUserInfo info;
    info.userId = m_callback ? m_callback->GetUserId() : 0;
    info.name = ReadBoardOptionText(u"MyName");
    if (info.name.empty()) {
        char hostName[256] = {};
        ::gethostname(hostName, sizeof hostName - 1);
        info.name = Utf8ToUtf16(hostName);
    }
    GetLocalAddress(info.address);
    info.host = m_hostMode;
    info.comments = ReadBoardOptionText(u"Comments");
    info.sentTime = static_cast<int64_t>(std::time(nullptr));
    return SendOwn(info.Build());
}

bool CNetworkSession::OnMeetingData(std::span<const uint8_t> message)
{
    if (m_joinMode) {
        std::vector<long> n = ParseNumberText(message, 8);
        n.resize(8, 0);
        if (m_callback) {
            SSessionRect rect { 0, 0, static_cast<int32_t>(n[0]), static_cast<int32_t>(n[1]) };
            m_callback->SetSessionBoardRect(rect);
            std::tm start {};
            start.tm_year = static_cast<int>(n[2]) - 1900;
            start.tm_mon = static_cast<int>(n[3]) - 1;
            start.tm_mday = static_cast<int>(n[4]);
            start.tm_hour = static_cast<int>(n[5]);
            start.tm_min = static_cast<int>(n[6]);
            start.tm_sec = static_cast<int>(n[7]);
            start.tm_isdst = -1;
            std::time_t t = std::mktime(&start);
            if (t == static_cast<std::time_t>(-1))
                t = 0;
            const uint64_t v = static_cast<uint64_t>(t);
            m_callback->SetSessionTimes(static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32));
        }
    }
    if (!SendUserInfo())
        return true;
    m_meetingClosed = false;
    if (m_hostMode) {
        SetStatusStep(EConnectionStep::Sending, 0, 0);
        if (!m_callback || m_callback->UploadInitialData()) {
            SetStatusStep(EConnectionStep::InMeeting);
            if (m_callback)
                m_callback->OnMeetingReady();
        } else {
            DisconnectWithError(-1, u"");
            m_transport.StopReading();
        }
    } else if (m_joinMode) {
        if (SendOwn(BuildTypeOnly(msg::kParticipantNotice)))
            SendOwn(BuildTypeOnly(msg::kParticipantReady));
    }
    return true;
}

bool CNetworkSession::OnPageList(std::span<const uint8_t> message)
{
    auto list = SNetMsgPageList::Parse(message);
    m_pendingPages.clear();
    m_masterPagePending = false;
    if (list) {
        for (int32_t id : list->pageIds) {
            m_pendingPages.push_back({ id, false });
            if (id == kMasterPageId)
                m_masterPagePending = true;
        }
    }
    m_pageCount = static_cast<int16_t>(m_pendingPages.size());
    if (m_callback)
        for (const auto& page : m_pendingPages)
            m_callback->OnPageRequested(page.pageId, 0, 0, 0, 0);
    m_pagesReceived = 0;
    if (m_callback)
        m_callback->OnPageListDone();
    return true;
}

bool CNetworkSession::RequestNextPage()
{
    for (const auto& page : m_pendingPages)
        if (page.requested)
            return true;
    const size_t pending = m_pendingPages.size();
    if (pending) {
        auto it = m_masterPagePending ? std::find_if(m_pendingPages.begin(), m_pendingPages.end(),
                      [](const SPendingPage& p) { return p.pageId == kMasterPageId; })
                                      : m_pendingPages.end() - 1;
        if (it == m_pendingPages.end())
            it = m_pendingPages.end() - 1;
        it->requested = true;
        SNetMsgLong request;
        request.type = msg::kPageRequest;
        request.values[0] = static_cast<uint32_t>(it->pageId);
        SendOwn(request.Build());
    }
    const bool more = pending > 1;
    if (!more)
        SetStatusStep(EConnectionStep::InMeeting);
    return more;
}

bool CNetworkSession::OnPageReceiving(std::span<const uint8_t> message)
{
    auto page = SNetMsgLong::Parse(message);
    if (!page)
        return true;
    ++m_pagesReceived;
    const int32_t id = static_cast<int32_t>(page->values[0]);
    int shown;
    int of = m_pageCount;
    if (m_masterPagePending) {
        shown = id == kMasterPageId ? 1 : m_pagesReceived - 1;
        of = m_pageCount - 1;
    } else {
        shown = m_pagesReceived;
    }
    SetStatusStep(EConnectionStep::Receiving, shown, of);
    return true;
}

void CNetworkSession::TakePageOffList(std::span<const uint8_t> message, bool passOn)
{
    auto page = SNetMsgLong::Parse(message);
    if (page) {
        const int32_t id = static_cast<int32_t>(page->values[0]);
        auto it = std::find_if(
            m_pendingPages.begin(), m_pendingPages.end(), [id](const SPendingPage& p) { return p.pageId == id; });
        if (it != m_pendingPages.end()) {
            m_pendingPages.erase(it);
            if (id == kMasterPageId)
                m_masterPagePending = false;
            // 131 only takes the page off the list; 133 also moves the status on.
            if (passOn && m_pendingPages.empty())
                SetStatusStep(EConnectionStep::InMeeting);
        }
    }
    if (passOn)
        PassToOwner(message);
}

bool CNetworkSession::OnPageNotPending(std::span<const uint8_t> message)
{
    TakePageOffList(message, false);
    return true;
}

bool CNetworkSession::OnPageComplete(std::span<const uint8_t> message)
{
    TakePageOffList(message, true);
    return true;
}

bool CNetworkSession::OnMeetingList(std::span<const uint8_t> message)
{
    DisconnectWithError(-1, u"");
    m_meetings.clear();
    if (auto list = SNetMsgMeetingList::Parse(message))
        for (const auto& m : list->meetings)
            m_meetings.push_back({ m.name, m.listed, m.marked });
    if (m_callback)
        m_callback->OnMeetingListReceived();
    return false;
}

bool CNetworkSession::CopyMeetingList(std::vector<SMEETING_INFO>& out) const
{
    out = m_meetings;
    return true;
}

void CNetworkSession::UpdateUploadProgress(int position, int count)
{
    SetStatusStep(EConnectionStep::Sending, std::max(position, 1), count);
}

} // namespace kavro::meetings
