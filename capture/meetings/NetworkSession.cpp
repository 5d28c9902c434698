#include "capture/meetings/NetworkSession.h"

#include "capture/meetings/Base64Coder.h"
#include "capture/meetings/LocalServerStarter.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/ProxySearch.h"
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
#include <QObject>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace kavro::meetings {

namespace {

    constexpr char16_t kSessionBoardOptions[] = u"Board Options";
    constexpr char16_t kLocalAddress[] = u"127.0.0.1";
    constexpr int kMaxConnectAttempts = 6;
    constexpr unsigned kProbeTimeoutMs = 5000;
    constexpr unsigned kTlsStartDelayMs = 500;
    constexpr size_t kReceiveBufferSize = 65536;
    constexpr size_t kQueueStep = 8192;
    constexpr size_t kProxyReplyLimit = 8192;
    constexpr int32_t kMasterPageId = -32;

    std::string Narrow(const std::u16string& s) { return Utf16ToUtf8(s); }

    uint32_t TickCountMs()
    {
        timespec ts {};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint32_t>(
            static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000);
    }

    void WriteLE32(std::FILE* f, uint32_t v)
    {
        uint8_t b[4] = { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24) };
        std::fwrite(b, 1, 4, f);
    }

} // namespace

CNetworkSession::CNetworkSession(IMeetingSettings* settings, IConnectionStatusDisplay* display)
    : m_settings(settings)
    , m_display(display)
    , m_receiveBuffer(kReceiveBufferSize)
    , m_frameReader(std::make_unique<CNetFrameReader>())
    , m_ownerThread(std::this_thread::get_id())
    , m_ownerCalls(std::make_unique<kavro::CThreadCallQueue>())
    , m_proxySearch(
          std::make_unique<CProxySearch>([this](std::function<void()> work) { PostToOwner(std::move(work)); }))
{
    m_sendQueue.reserve(kQueueStep);
}

CNetworkSession::~CNetworkSession()
{
    m_proxySearch->Cancel();
    *m_alive = false;
    KillRetryTimer();
    m_callback = nullptr;
    m_display = nullptr;
    Disconnect();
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
    int portValue = static_cast<int>(port);
    if (host) {
        server = ReadBoardOptionText(u"HostServer");
        portValue = ReadBoardOption(server == kLocalAddress ? u"LocalServerPort" : u"HostServerPort", portValue);
    } else {
        server = ReadBoardOptionText(u"JoinServer");
        portValue = ReadBoardOption(u"JoinServerPort", portValue);
    }
    if (portValue > 0 && portValue <= 65535)
        port = static_cast<unsigned>(portValue);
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
    m_useProxy = ReadBoardOption(u"UseProxyServer", 0) != 0;
    m_proxyAddress = ReadBoardOptionText(u"ProxyServerAddr");
    int port = ReadBoardOption(u"ProxyServerPort", static_cast<int>(m_proxyPort));
    if (port > 0 && port <= 65535)
        m_proxyPort = static_cast<unsigned>(port);
    m_proxyUserId = ReadBoardOptionText(u"ProxyServerAuthenticationId");
    m_proxyPassword = m_settings
        ? m_settings->ReadProtectedString(kSessionBoardOptions, u"ProxyServerAuthenticationPswd")
        : std::u16string();
}

std::optional<SProxySearchRequest> CNetworkSession::AutomaticProxySearch()
{
    // The automatic ways, each only when the person turned it on.
    SProxySearchRequest request;
    request.detect = ReadBoardOption(u"AutoDetectProxyServer", 0) != 0;
    if (ReadBoardOption(u"UseAutoConfigURL", 0) != 0)
        request.scriptUrl = Narrow(ReadBoardOptionText(u"AutoConfigURL"));
    if (!request.detect && request.scriptUrl.empty())
        return std::nullopt;
    request.run.evaluator = Narrow(ReadBoardOptionText(u"ProxyScriptProgram"));
    if (request.run.evaluator.empty())
        request.run.evaluator = QCoreApplication::applicationDirPath().toStdString() + "/KavroProxyScript";
    request.serverHost = Narrow(m_serverAddress);
    return request;
}

void CNetworkSession::GetLocalAddress(std::u16string& address)
{
    std::string own;
    unsigned port = 0;
    if (GetSockName(own, port) && own != "0.0.0.0" && own != "127.0.0.1") {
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
    m_accepted = false;
    error.clear();
    m_tlsWanted = IsTlsUsable();
}

bool CNetworkSession::StartMode(bool host, bool join, bool list, std::u16string& error)
{
    if (!CreateSocket()) {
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
    GetServerSettings(server, m_serverPort, true);
    m_meetingName = GetMeetingName();
    m_password = GetMeetingPassword();
    // Hosting on "This PC" starts the meeting server here first; any other
    // host on the local address expects its server to run already.
    m_localServerStarted = server == kLocalAddress;
    if (m_localServerStarted && ReadBoardOptionText(u"HostServerDesc") == LoadMeetingString(IDS_THIS_PC)) {
        m_localServer = std::make_unique<CLocalServerStarter>(m_settings);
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
    unsigned port = m_serverPort;
    GetServerSettings(server, port, false);
    m_serverPort = port;
    return JoinMeetingAt(meetingName, server, password, error);
}

bool CNetworkSession::JoinMeetingAt(const std::u16string& meetingName, const std::u16string& server,
    const std::u16string& password, std::u16string& error)
{
    if (!StartMode(false, true, false, error))
        return false;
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
    m_serverPort = port;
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
    GetServerSettings(server, m_serverPort, host);
    std::u16string message;
    if (!Connect(server, message)) {
        DisconnectWithError(-1, u"");
        error = message;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- connecting

bool CNetworkSession::Connect(const std::u16string& server, std::u16string& error)
{
    m_disconnectReason = kReasonNone;
    m_serverAddress = server; // the proxy may depend on it
    LoadProxySettings();
    m_proxySearch->Cancel();
    if (auto search = AutomaticProxySearch()) {
        // A proxy found the automatic ways replaces the fixed one. The search takes seconds; the
        // connection goes on when it ends, and ending the connection ends it.
        if (!m_listMode) {
            if (!m_statusUp && m_display)
                m_display->ShowStatus(server);
            m_statusUp = true;
            SetStatusStep(EConnectionStep::FindingProxy);
        }
        m_proxySearch->Start(std::move(*search), [this](std::optional<SFoundProxy> found) {
            if (found) {
                m_useProxy = true;
                m_proxyAddress = Utf8ToUtf16(found->address);
                m_proxyPort = found->port;
            }
            ContinueConnect(nullptr);
        });
        return true;
    }
    return ContinueConnect(&error);
}

bool CNetworkSession::ContinueConnect(std::u16string* error)
{
    m_tlsOffered = false;
    AllowClearText();
    SetPrivateCaFile(Narrow(ReadBoardOptionText(u"TlsCaFile")));
    // Every connection starts reading at a frame boundary.
    m_frameReader->Reset();
    m_proxyReply.clear();
    if (m_useProxy) {
        m_targetHost = Narrow(m_proxyAddress);
        m_targetPort = m_proxyPort;
        m_tunnelOpen = false;
    } else {
        m_targetHost = Narrow(m_serverAddress);
        m_targetPort = m_serverPort;
        if (m_tlsWanted) {
            if (m_serverPort == 80)
                m_targetPort = m_tlsPort;
            else
                m_tlsWanted = false;
        }
    }
    if (!m_listMode) {
        if (!m_statusUp && m_display)
            m_display->ShowStatus(m_serverAddress);
        m_statusUp = true;
        SetStatusStep(EConnectionStep::Connecting);
    }
    if (!IsOpen() && !CreateSocket())
        return ConnectFailed(IDS_SOCKET_CREATE_FAILED, error);
    m_connectAttempts = 0;
    return AttemptConnect(error);
}

bool CNetworkSession::ConnectFailed(int stringId, std::u16string* error)
{
    if (error) {
        *error = LoadMeetingString(stringId);
        return false;
    }
    // A retry that runs from the timer has no caller left to tell.
    DisconnectWithError(stringId, u"");
    return false;
}

bool CNetworkSession::AttemptConnect(std::u16string* error)
{
    ++m_connectAttempts;
    if (net::CAsyncSocket::Connect(m_targetHost, m_targetPort) || GetLastError() == EWOULDBLOCK
        || GetLastError() == EISCONN) {
        OpenDumpFile();
        return true;
    }
    const int unreachable = m_useProxy ? IDS_PROXY_UNREACHABLE : IDS_SERVER_UNREACHABLE;
    switch (GetLastError()) {
    case EINTR:
        return ConnectFailed(IDS_CONNECT_CANCELED, error);
    case EINVAL:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
        return ConnectFailed(unreachable, error);
    case ECONNREFUSED:
        if (m_connectAttempts >= kMaxConnectAttempts)
            return ConnectFailed(unreachable, error);
        ShutDown(net::ShutdownHow::Both);
        CloseSocket();
        if (!CreateSocket())
            return ConnectFailed(IDS_SOCKET_CREATE_FAILED, error);
        ScheduleConnectRetry();
        return true;
    default:
        return ConnectFailed(IDS_NETWORK_CONNECTION_FAILED, error);
    }
}

void CNetworkSession::ScheduleConnectRetry()
{
    // The wait between refused attempts runs on a timer so the user
    // interface keeps running.
    KillRetryTimer();
    std::weak_ptr<bool> alive = m_alive;
    m_retryTimer = net::SetThreadTimer(m_retryDelayMs, [this, alive](unsigned id) {
        net::KillThreadTimer(id);
        if (alive.expired() || !*alive.lock())
            return;
        m_retryTimer = 0;
        AttemptConnect(nullptr);
    });
}

void CNetworkSession::KillRetryTimer()
{
    if (m_retryTimer)
        net::KillThreadTimer(m_retryTimer);
    m_retryTimer = 0;
}

void CNetworkSession::OnConnect(int error)
{
    {
        std::lock_guard lock(m_queueLock);
        m_sendQueue.clear();
        m_sendQueueFront = 0;
    }
    if (error) {
        if (m_useProxy)
            DisconnectWithError(IDS_PROXY_UNREACHABLE, u"");
        else if (m_tlsWanted)
            ReconnectWithoutTls();
        else if (error == ECONNREFUSED && m_connectAttempts < kMaxConnectAttempts) {
            ShutDown(net::ShutdownHow::Both);
            CloseSocket();
            if (!CreateSocket())
                DisconnectWithError(IDS_SOCKET_CREATE_FAILED, u"");
            else
                ScheduleConnectRetry();
        } else
            DisconnectWithError(IDS_SERVER_UNREACHABLE, u"");
        return;
    }
    if (m_useProxy) {
        if (!SendProxyConnect())
            DisconnectWithError(IDS_PROXY_NO_COMMUNICATION, u"");
    } else if (m_tlsWanted) {
        SendTlsProbe();
    } else {
        AfterTransportUp();
    }
}

void CNetworkSession::AfterTransportUp()
{
    if (!SendOwn(BuildClientVersion()))
        return;
    if (!m_listMode && m_callback)
        m_callback->OnConnected();
}

// ---------------------------------------------------------------- proxy

std::string CNetworkSession::BuildProxyConnectRequest(
    const std::u16string& server, const std::u16string& userId, const std::u16string& password, unsigned tunnelPort)
{
    const std::string port = std::to_string(tunnelPort);
    std::u16string text = u"CONNECT " + server + u":" + std::u16string(port.begin(), port.end())
        + u" HTTP/1.0\r\nUser-Agent: Kavro\r\n";
    text += u"Host: " + server + u"\r\n";
    text += u"Content-Length: 0\r\nPragma: no-cache\r\nProxy-Connection: Keep-Alive\r\n";
    std::string request = Utf16ToAnsi(text);
    if (!userId.empty() || !password.empty()) {
        Base64Coder coder;
        coder.Encode(Utf16ToAnsi(userId + u":" + password));
        request += "Proxy-Authorization: Basic " + coder.GetEncoded() + "\r\n";
    }
    request += "\r\n";
    return request;
}

bool CNetworkSession::ParseProxyReply(const std::string& reply, int& code, std::string& statusText)
{
    size_t pos = reply.find("HTTP/");
    if (pos == std::string::npos)
        return false;
    pos = reply.find(' ', pos);
    if (pos == std::string::npos)
        return false;
    while (pos < reply.size() && (reply[pos] == ' ' || reply[pos] == '\t'))
        ++pos;
    size_t digits = pos;
    long value = 0;
    while (digits < reply.size() && reply[digits] >= '0' && reply[digits] <= '9' && digits - pos < 9)
        value = value * 10 + (reply[digits++] - '0');
    if (digits == pos)
        return false;
    code = static_cast<int>(value);
    size_t end = reply.find('\r', pos);
    statusText = reply.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    return true;
}

bool CNetworkSession::SendProxyConnect()
{
    std::string request = BuildProxyConnectRequest(m_serverAddress, m_proxyUserId, m_proxyPassword, m_tunnelPort);
    {
        // The request leaves unframed, through the queue so that a partial
        // send continues at the next write readiness.
        std::lock_guard lock(m_queueLock);
        m_sendQueue.insert(m_sendQueue.end(), request.begin(), request.end());
    }
    OnSend(0);
    return IsOpen();
}

// ---------------------------------------------------------------- TLS switch

void CNetworkSession::SendTlsProbe()
{
    SendOwn(BuildTypeOnly(msg::kTlsProbe));
    KillProbeTimer();
    std::weak_ptr<bool> alive = m_alive;
    m_probeTimer = net::SetThreadTimer(kProbeTimeoutMs, [this, alive](unsigned id) {
        net::KillThreadTimer(id);
        if (alive.expired() || !*alive.lock() || id != m_probeTimer)
            return;
        m_probeTimer = 0;
        ReconnectWithoutTls();
    });
}

void CNetworkSession::KillProbeTimer()
{
    if (m_probeTimer)
        net::KillThreadTimer(m_probeTimer);
    m_probeTimer = 0;
}

void CNetworkSession::OnTlsProbeReply(std::span<const uint8_t> message)
{
    // Only an answer to an outstanding probe counts: a stray 179 must not
    // tear down a running connection.
    if (m_probeTimer == 0)
        return;
    KillProbeTimer();
    if (!TlsProbeReplySupportsTls(message)) {
        ReconnectWithoutTls();
        return;
    }
    m_tlsOffered = true;
    SendOwn(BuildTypeOnly(msg::kStartTls));
    ForbidClearText();
    // Give the server time to switch before the handshake, without a nested
    // message loop.
    std::weak_ptr<bool> alive = m_alive;
    m_tlsStartTimer = net::SetThreadTimer(kTlsStartDelayMs, [this, alive](unsigned id) {
        net::KillThreadTimer(id);
        if (alive.expired() || !*alive.lock())
            return;
        m_tlsStartTimer = 0;
        StartTls();
    });
}

void CNetworkSession::StartTls()
{
    if (!IsOpen() || !m_tlsOffered)
        return;
    std::vector<uint8_t> hello;
    if (!BeginHandshake(m_serverAddress, hello)) {
        FailTls(TlsErrorText());
        return;
    }
    // The handshake goes on in OnReceive as the server's bytes come; the
    // user interface keeps running meanwhile.
    KillHandshakeTimer();
    std::weak_ptr<bool> alive = m_alive;
    // The whole handshake, however the server paces it.
    m_handshakeTimer = net::SetThreadTimer(m_handshakeLimitMs, [this, alive](unsigned id) {
        net::KillThreadTimer(id);
        if (alive.expired() || !*alive.lock() || id != m_handshakeTimer)
            return;
        m_handshakeTimer = 0;
        if (IsHandshakeInProgress())
            FailTls("the server did not complete the handshake in time");
    });
    QueueRaw(hello);
}

void CNetworkSession::QueueRaw(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    {
        std::lock_guard lock(m_queueLock);
        m_sendQueue.insert(m_sendQueue.end(), bytes.begin(), bytes.end());
    }
    OnSend(0);
}

void CNetworkSession::OnHandshakeBytes(std::span<const uint8_t> received)
{
    std::vector<uint8_t> answer;
    const EHandshake state = ContinueHandshake(received, answer);
    QueueRaw(answer);
    if (!IsOpen())
        return; // sending the answer found the connection gone
    if (state == EHandshake::InProgress)
        return;
    KillHandshakeTimer();
    if (state == EHandshake::Failed) {
        FailTls(TlsErrorText());
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    AfterTransportUp();
    // Records that came with the server's last handshake message wait in
    // the TLS layer; no socket notification will bring them again.
    if (!alive.expired() && IsTlsUp() && IsOpen()) {
        const size_t length = DecryptInPlace(m_receiveBuffer, 0);
        ProcessPlaintext(std::span<const uint8_t>(m_receiveBuffer.data(), length));
    }
}

void CNetworkSession::FailTls(const std::string& why)
{
    KillHandshakeTimer();
    std::u16string text = u"A secure connection to the server could not be made";
    if (!why.empty())
        text += u": " + Utf8ToUtf16(why);
    text += u".";
    DisconnectWithError(-1, text);
}

void CNetworkSession::KillHandshakeTimer()
{
    if (m_handshakeTimer)
        net::KillThreadTimer(m_handshakeTimer);
    m_handshakeTimer = 0;
}

void CNetworkSession::ReconnectWithoutTls()
{
    if (m_useProxy) {
        m_tlsWanted = false;
        AfterTransportUp();
        return;
    }
    ShutDown(net::ShutdownHow::Both);
    if (IsTlsUp())
        ShutdownTls();
    CloseSocket();
    m_tlsWanted = false;
    if (!CreateSocket()) {
        DisconnectWithError(IDS_SOCKET_CREATE_FAILED, u"");
        return;
    }
    std::u16string error;
    if (!Connect(m_serverAddress, error))
        DisconnectWithError(-1, error);
}

bool CNetworkSession::ReconnectOnPort443()
{
    if (m_useProxy || m_serverPort == 443)
        return false;
    m_serverPort = 443;
    ShutDown(net::ShutdownHow::Both);
    if (IsTlsUp())
        ShutdownTls();
    CloseSocket();
    if (!CreateSocket())
        return false;
    m_tlsWanted = false;
    std::u16string error;
    if (!Connect(m_serverAddress, error))
        DisconnectWithError(-1, error);
    return true;
}

// ---------------------------------------------------------------- sending

bool CNetworkSession::IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }

bool CNetworkSession::CreateSocket()
{
    std::lock_guard lock(m_sendLock);
    const bool created = Create(net::FD_ALL_EVENTS);
    m_socketOpen = IsOpen();
    ++m_socketGeneration;
    return created;
}

void CNetworkSession::CloseSocket()
{
    std::lock_guard lock(m_sendLock);
    Close();
    m_socketOpen = false;
    ++m_socketGeneration;
}

void CNetworkSession::PostToOwner(std::function<void()> work)
{
    // Queued calls die with the queue, so none runs on a session that is gone.
    m_ownerCalls->Post(std::move(work));
}

size_t CNetworkSession::QueuedBytes() const
{
    std::lock_guard lock(m_queueLock);
    return m_sendQueue.size() - m_sendQueueFront;
}

bool CNetworkSession::SendMessage(std::span<const uint8_t> message, bool arm, std::u16string& error, bool immediate)
{
    if (message.empty() || message.size() > kMaxMessageLength) {
        // No receiver would keep it; refuse it instead of sending it into
        // the void. The connection stays.
        error = kSendErrorText;
        return false;
    }
    if (!IsOwnerThread())
        return QueueFromOtherThread(message, arm, error);
    std::lock_guard sendLock(m_sendLock);
    if (!IsOpen()) {
        DisconnectWithError(-1, u"");
        error = kLostConnectionText;
        return false;
    }
    if (!QueueFrame(message)) {
        error = kLostConnectionText;
        return false;
    }
    if (arm) {
        if (immediate)
            OnSend(0);
        else
            AsyncSelect(net::FD_READ | net::FD_WRITE | net::FD_CLOSE);
    }
    return true;
}

bool CNetworkSession::QueueFromOtherThread(std::span<const uint8_t> message, bool arm, std::u16string& error)
{
    // Only the queue, the dump and the mirrored socket state are touched
    // here, all under the send lock; the socket itself, the timers, the
    // display and the callbacks stay with the owner's thread.
    std::lock_guard sendLock(m_sendLock);
    const std::uint64_t generation = m_socketGeneration;
    if (!m_socketOpen) {
        error = kLostConnectionText;
        PostToOwner([this, generation] {
            // A connection made since is not the one that was lost.
            if (generation == m_socketGeneration && !IsOpen())
                DisconnectWithError(-1, u"");
        });
        return false;
    }
    if (!QueueFrame(message)) {
        error = kLostConnectionText;
        return false;
    }
    if (arm) {
        PostToOwner([this, generation] {
            if (generation == m_socketGeneration && IsOpen())
                AsyncSelect(net::FD_READ | net::FD_WRITE | net::FD_CLOSE);
        });
    }
    return true;
}

bool CNetworkSession::QueueFrame(std::span<const uint8_t> message)
{
    std::vector<uint8_t> frame = BuildNetFrame(message);
    std::lock_guard queueLock(m_queueLock);
    if (IsTlsUp()) {
        if (!EncryptToQueue(frame, m_sendQueue))
            return false;
    } else if (IsClearTextAllowed()) {
        // Growth is geometric: a burst of messages to a slow peer must
        // not copy the whole queue once per message.
        m_sendQueue.insert(m_sendQueue.end(), frame.begin(), frame.end());
    } else {
        return false; // the TLS switch is under way or failed
    }
    DumpData(message);
    return true;
}

bool CNetworkSession::SendOwn(std::span<const uint8_t> message, bool immediate)
{
    std::u16string error;
    return SendMessage(message, true, error, immediate);
}

void CNetworkSession::OnSend(int)
{
    std::unique_lock lock(m_queueLock);
    while (m_sendQueueFront < m_sendQueue.size()) {
        const size_t pending = m_sendQueue.size() - m_sendQueueFront;
        int n = Send(m_sendQueue.data() + m_sendQueueFront, static_cast<int>(std::min<size_t>(pending, 1 << 30)));
        if (n == net::kSocketError) {
            if (GetLastError() == EWOULDBLOCK)
                return; // the rest leaves at the next write readiness
            lock.unlock();
            DisconnectWithError(-1, kSendErrorText);
            return;
        }
        m_sendQueueFront += static_cast<size_t>(n);
    }
    m_sendQueue.clear();
    m_sendQueueFront = 0;
    if (m_sendQueue.capacity() > kQueueStep) {
        m_sendQueue = {};
        m_sendQueue.reserve(kQueueStep);
    }
}

// ---------------------------------------------------------------- ending

void CNetworkSession::Disconnect()
{
    assert(IsOwnerThread());
    m_proxySearch->Cancel();
    CloseDumpFile();
    KillProbeTimer();
    KillRetryTimer();
    KillHandshakeTimer();
    if (m_tlsStartTimer)
        net::KillThreadTimer(m_tlsStartTimer);
    m_tlsStartTimer = 0;
    if (IsOpen())
        AsyncSelect(0);
    {
        // The close notification goes out as it is, if the socket takes it.
        std::vector<uint8_t> closeNotify = ShutdownTls();
        if (!closeNotify.empty() && IsOpen())
            Send(closeNotify.data(), static_cast<int>(closeNotify.size()));
    }
    m_tlsWanted = false;
    m_tlsOffered = false;
    {
        std::lock_guard lock(m_queueLock);
        m_sendQueue.clear();
        m_sendQueueFront = 0;
    }
    m_joinMode = m_hostMode = m_listMode = false;
    if (IsOpen()) {
        ShutDown(net::ShutdownHow::Both);
        CloseSocket();
    }
    m_meetings.clear();
    m_pendingPages.clear();
    m_masterPagePending = false;
    m_tunnelOpen = false;
    StopReading();
    // The server this program started for its meeting goes with the meeting: once
    // it held one, it ends by itself as this end of it closes.
    if (m_localServer)
        m_localServer->Stop(m_accepted ? 2000 : 0);
    m_localServer.reset();
}

void CNetworkSession::DisconnectWithError(int stringId, const std::u16string& text)
{
    assert(IsOwnerThread());
    CloseDumpFile();
    CloseStatus();
    Disconnect();
    if (m_disconnectReason == kReasonNone)
        m_disconnectReason = kReasonError;
    m_serverPort = 80;
    std::u16string message = stringId >= 0 ? LoadMeetingString(stringId) : text;
    ShowMessage(message);
    if (m_callback)
        m_callback->OnConnectionLost();
}

void CNetworkSession::OnClose(int)
{
    if (IsOpen())
        AsyncSelect(0);
    KillProbeTimer();
    if (m_tlsOffered && !IsTlsUp() && IsOpen()) {
        FailTls("the server closed the connection during the handshake");
        return;
    }
    if (m_statusUp) {
        CloseStatus();
        ShowMessage(LoadMeetingString(m_useProxy ? IDS_PROXY_UNREACHABLE : IDS_SERVER_UNREACHABLE));
    }
    m_joinMode = m_hostMode = m_listMode = false;
    if (m_disconnectReason == kReasonNone || m_disconnectReason == kReasonError)
        m_disconnectReason = kReasonServerClosed;
    DisconnectWithError(-1, u"");
}

bool CNetworkSession::EndSession()
{
    if (m_hostMode && m_accepted) {
        SendOwn(BuildTypeOnly(msg::kEndMeeting), true);
        if (m_callback)
            m_callback->OnSessionClosing();
    }
    m_disconnectReason = kReasonUserEnded;
    DisconnectWithError(-1, u"");
    if (m_callback)
        m_callback->OnMeetingEnded(0, false);
    return true;
}

bool CNetworkSession::SendKeepAlive() { return SendOwn(BuildTypeOnly(msg::kKeepAlive)); }

// ---------------------------------------------------------------- dump

std::string CNetworkSession::DumpFileName(const std::optional<std::u16string>& path, std::time_t now)
{
    if (path && !path->empty()) {
        std::filesystem::path p(Utf16ToUtf8(*path));
        if (p.has_extension())
            return p.string();
        return p.string() + ".kvnwd";
    }
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[64] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    return std::string("Dump ") + stamp + ".kvnwd";
}

void CNetworkSession::EnableNetworkDump(const std::optional<std::u16string>& path)
{
    m_dumpEnabled = true;
    m_dumpPath = DumpFileName(path, std::time(nullptr));
}

void CNetworkSession::OpenDumpFile()
{
    std::lock_guard lock(m_sendLock); // other threads' sends write the dump
    CloseDumpFile();
    if (m_dumpEnabled)
        m_dumpFile = std::fopen(m_dumpPath.c_str(), "wb");
}

void CNetworkSession::CloseDumpFile()
{
    std::lock_guard lock(m_sendLock);
    if (m_dumpFile)
        std::fclose(m_dumpFile);
    m_dumpFile = nullptr;
}

void CNetworkSession::DumpData(std::span<const uint8_t> message)
{
    if (!m_dumpFile)
        return;
    WriteLE32(m_dumpFile, TickCountMs());
    WriteLE32(m_dumpFile, static_cast<uint32_t>(message.size()));
    std::fwrite(message.data(), 1, message.size(), m_dumpFile);
}

// ---------------------------------------------------------------- receiving

void CNetworkSession::OnReceive(int)
{
    int n = Receive(m_receiveBuffer.data(), static_cast<int>(kReceiveBufferSize));
    if (n <= 0)
        return;
    size_t length = static_cast<size_t>(n);
    if (IsHandshakeInProgress()) {
        OnHandshakeBytes(std::span<const uint8_t>(m_receiveBuffer.data(), length));
        return;
    }
    if (m_tlsOffered && !IsTlsUp())
        return; // the switch failed and the connection is on its way out
    if (IsTlsUp()) {
        length = DecryptInPlace(m_receiveBuffer, length);
        if (HasTlsFailed()) {
            // What decrypted before the fault is still the server's.
            std::weak_ptr<bool> alive = m_alive;
            ProcessPlaintext(std::span<const uint8_t>(m_receiveBuffer.data(), length));
            if (!alive.expired() && IsOpen())
                DisconnectWithError(-1, kLostConnectionText);
            return;
        }
        std::vector<uint8_t> answer;
        TakeTlsOutput(answer);
        QueueRaw(answer);
    }
    ProcessPlaintext(std::span<const uint8_t>(m_receiveBuffer.data(), length));
}

void CNetworkSession::ProcessPlaintext(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;

    if (m_useProxy && !m_tunnelOpen) {
        // Gather the proxy's reply up to the end of its header; a reply may
        // arrive in pieces.
        m_proxyReply.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        size_t headerEnd = m_proxyReply.find("\r\n\r\n");
        if (headerEnd == std::string::npos && m_proxyReply.size() < kProxyReplyLimit)
            return;
        int code = 0;
        std::string status;
        std::string reply = std::move(m_proxyReply);
        m_proxyReply.clear();
        if (ParseProxyReply(reply.substr(0, headerEnd), code, status)) {
            if (code != 200) {
                std::u16string text = LoadMeetingString(IDS_PROXY_HTTP_ERROR);
                size_t at = text.find(u"%s");
                text.replace(at, 2, AnsiToUtf16(status));
                DisconnectWithError(-1, text);
                return;
            }
            m_tunnelOpen = true;
            if (m_tlsWanted)
                SendTlsProbe();
            else
                AfterTransportUp();
            if (headerEnd == std::string::npos || headerEnd + 4 >= reply.size())
                return;
            // Whatever followed the reply belongs to the frames.
            reply.erase(0, headerEnd + 4);
        }
        std::vector<uint8_t> rest(reply.begin(), reply.end());
        m_stopReading = false;
        std::weak_ptr<bool> alive = m_alive;
        m_frameReader->Feed(
            rest, [&](std::span<const uint8_t> m) { return HandleMessage(m) && !alive.expired() && !m_stopReading; });
        return;
    }

    m_stopReading = false;
    std::weak_ptr<bool> alive = m_alive;
    m_frameReader->Feed(bytes, [&](std::span<const uint8_t> m) {
        // A handler may end the session: the rest of this buffer is then
        // not processed.
        return HandleMessage(m) && !alive.expired() && !m_stopReading;
    });
}

void CNetworkSession::PassToOwner(std::span<const uint8_t> message)
{
    if (!m_callback)
        return;
    const uint16_t length = static_cast<uint16_t>(message.size());
    m_callback->OnSessionMessage(message[0], static_cast<int32_t>(message.size()) - 1, message.data() + 1, &length);
}

bool CNetworkSession::HandleMessage(std::span<const uint8_t> message)
{
    switch (message[0]) {
    case msg::kClientVersionReply:
        OnClientVersionReply(message);
        return true;
    case msg::kHostJoinReply:
        OnHostJoinReply(message);
        return true;
    case msg::kMeetingData:
        OnMeetingData(message);
        return true;
    case msg::kMeetingEnded: {
        const bool participant = m_joinMode;
        // The reason is set before the owner hears of the lost connection,
        // so it can tell the participant that the meeting ended.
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
    case msg::kMeetingConnected:
        SetStatusStep(EConnectionStep::InMeeting);
        PassToOwner(message);
        return true;
    case msg::kMeetingList:
        OnMeetingList(message);
        return false;
    case msg::kEndMeeting:
        if (m_meetingClosed)
            return true;
        m_meetingClosed = true;
        if (m_disconnectReason == kReasonNone || m_disconnectReason == kReasonError)
            m_disconnectReason = kReasonHostEnded;
        if (m_callback)
            m_callback->OnMeetingEnded(0, false);
        return false;
    case msg::kEndedForInactivity: {
        m_meetingClosed = true;
        if (m_disconnectReason == kReasonNone || m_disconnectReason == kReasonError)
            m_disconnectReason = kReasonInactivity;
        if (m_callback)
            m_callback->OnMeetingEnded(0, SNetMsgInactivityEnd::Parse(message).archived);
        return false;
    }
    case msg::kServerIgnored:
    case msg::kServerIgnored2:
        return true;
    case msg::kServerPing:
        SendOwn(BuildTypeOnly(msg::kPingReply));
        return true;
    case msg::kPageList:
        OnPageList(message);
        return true;
    case msg::kPageNotPending:
        OnPageComplete(message, false);
        return true;
    case msg::kPageReceiving:
        OnPageReceiving(message);
        return true;
    case msg::kPageComplete:
        OnPageComplete(message, true);
        return true;
    case msg::kTlsProbeReply:
        OnTlsProbeReply(message);
        return true;
    default:
        PassToOwner(message);
        return true;
    }
}

void CNetworkSession::OnClientVersionReply(std::span<const uint8_t> message)
{
    if (m_statusUp) {
        SetStatusStep(EConnectionStep::Established);
        if (m_callback)
            m_callback->OnLoggedIn(IsTlsUp());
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
        StopReading();
        return;
    }
    m_serverVersion = static_cast<int32_t>(version);
    m_serverValue = static_cast<int32_t>(n[3]);
    m_serverInfoReceived = true;
    if (m_hostMode && version < 30100)
        ShowMessage(LoadMeetingString(IDS_OLD_SERVER_WARNING));
    const bool plain = !m_hostMode && !m_joinMode && !m_listMode;
    if (plain)
        CloseStatus();
    if (m_hostMode || m_joinMode)
        SendHostOrJoinRequest();
    else if (m_listMode)
        SendOwn(std::vector<uint8_t> { msg::kListMeetings, 0 });
    else
        SendUserInfo();
}

bool CNetworkSession::SendHostOrJoinRequest()
{
    if (m_hostMode) {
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

void CNetworkSession::OnHostJoinReply(std::span<const uint8_t> message)
{
    std::vector<long> n = ParseNumberText(message, 2);
    n.resize(2, 0);
    if (n[0] != 0) {
        if (m_callback)
            m_callback->OnUserIdAssigned(static_cast<int32_t>(n[1]));
        SendBoardSize();
        return;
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
    StopReading();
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

void CNetworkSession::OnMeetingData(std::span<const uint8_t> message)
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
        return;
    m_meetingClosed = false;
    if (m_hostMode) {
        SetStatusStep(EConnectionStep::Sending, 0, 0);
        if (!m_callback || m_callback->UploadInitialData()) {
            SetStatusStep(EConnectionStep::InMeeting);
            if (m_callback)
                m_callback->OnMeetingReady();
        } else {
            DisconnectWithError(-1, u"");
            StopReading();
        }
    } else if (m_joinMode) {
        if (SendOwn(BuildTypeOnly(msg::kParticipantNotice)))
            SendOwn(BuildTypeOnly(msg::kParticipantReady));
    }
}

void CNetworkSession::OnPageList(std::span<const uint8_t> message)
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

void CNetworkSession::OnPageReceiving(std::span<const uint8_t> message)
{
    auto page = SNetMsgLong::Parse(message);
    if (!page)
        return;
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
}

void CNetworkSession::OnPageComplete(std::span<const uint8_t> message, bool passOn)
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

void CNetworkSession::OnMeetingList(std::span<const uint8_t> message)
{
    DisconnectWithError(-1, u"");
    m_meetings.clear();
    if (auto list = SNetMsgMeetingList::Parse(message))
        for (const auto& m : list->meetings)
            m_meetings.push_back({ m.name, m.listed, m.marked });
    if (m_callback)
        m_callback->OnMeetingListReceived();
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
