#include "capture/meetings/MeetingTransport.h"

#include "capture/meetings/Base64Coder.h"
#include "capture/meetings/MeetingStrings.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "platform/base/CodePage.h"
#include "platform/net/ThreadTimer.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <filesystem>

namespace kavro::meetings {

namespace {

    constexpr int kMaxConnectAttempts = 6;
    constexpr unsigned kProbeTimeoutMs = 5000;
    constexpr unsigned kTlsStartDelayMs = 500;
    constexpr size_t kReceiveBufferSize = 65536;
    constexpr size_t kQueueStep = 8192;
    constexpr size_t kProxyReplyLimit = 8192;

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

CMeetingTransport::CMeetingTransport(IMeetingTransportOwner& owner)
    : m_owner(owner)
    , m_receiveBuffer(kReceiveBufferSize)
    , m_frameReader(std::make_unique<CNetFrameReader>())
    , m_ownerThread(std::this_thread::get_id())
    , m_ownerCalls(std::make_unique<kavro::CThreadCallQueue>())
{
    m_sendQueue.reserve(kQueueStep);
}

CMeetingTransport::~CMeetingTransport()
{
    *m_alive = false;
    StopOneShot(m_retryTimer);
    Disconnect();
}

const std::array<CMeetingTransport::Handler, 256>& CMeetingTransport::Handlers()
{
    static const std::array<Handler, 256> table = [] {
        std::array<Handler, 256> t {};
        t[msg::kTlsProbeReply] = &CMeetingTransport::OnTlsProbeReply;
        return t;
    }();
    return table;
}

void CMeetingTransport::Fail(int stringId, const std::u16string& text) { m_owner.OnTransportFailed(stringId, text); }

// ---------------------------------------------------------------- connecting

bool CMeetingTransport::Connect(const std::u16string& server, std::u16string& error)
{
    m_serverAddress = server; // the proxy may depend on it
    m_proxySearch.Cancel();
    if (!m_owner.OnTransportConnecting())
        return true;
    return ContinueConnect(&error);
}

void CMeetingTransport::FindProxy(SProxySearchRequest request, std::function<void()> then)
{
    m_proxySearch.Start(std::move(request), [this, then = std::move(then)](std::optional<SFoundProxy> found) {
        if (found) {
            m_proxy.use = true;
            m_proxy.address = Utf8ToUtf16(found->address);
            m_proxy.port = found->port;
            m_proxy.detected = found->detected;
        }
        then();
    });
}

bool CMeetingTransport::ContinueConnect(std::u16string* error)
{
    m_tlsOffered = false;
    AllowClearText();
    // Every connection starts reading at a frame boundary.
    m_frameReader->Reset();
    m_proxyReply.clear();
    if (m_proxy.use) {
        m_targetHost = Utf16ToUtf8(m_proxy.address);
        m_targetPort = m_proxy.port;
        m_tunnelOpen = false;
    } else {
        m_targetHost = Utf16ToUtf8(m_serverAddress);
        m_targetPort = m_serverPort;
        // TLS is asked for on every port; a server on port 80 is first tried
        // on the TLS port.
        if (m_tlsWanted && m_serverPort == 80 && !m_tlsFirstFailed)
            m_targetPort = m_tlsPort;
    }
    if (!IsOpen() && !CreateSocket())
        return ConnectFailed(IDS_SOCKET_CREATE_FAILED, error);
    m_connectAttempts = 0;
    return AttemptConnect(error);
}

bool CMeetingTransport::ConnectFailed(int stringId, std::u16string* error)
{
    if (error) {
        *error = LoadMeetingString(stringId);
        return false;
    }
    // A retry that runs from the timer has no caller left to tell.
    Fail(stringId);
    return false;
}

bool CMeetingTransport::AttemptConnect(std::u16string* error)
{
    ++m_connectAttempts;
    if (net::CAsyncSocket::Connect(m_targetHost, m_targetPort) || GetLastError() == EWOULDBLOCK
        || GetLastError() == EISCONN) {
        OpenDumpFile();
        return true;
    }
    const int unreachable = m_proxy.use ? IDS_PROXY_UNREACHABLE : IDS_SERVER_UNREACHABLE;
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

void CMeetingTransport::ScheduleConnectRetry()
{
    // The wait between refused attempts runs on a timer so the user
    // interface keeps running.
    StartOneShot(m_retryTimer, m_retryDelayMs, [this] { AttemptConnect(nullptr); });
}

void CMeetingTransport::StartOneShot(unsigned& slot, unsigned milliseconds, std::function<void()> fire)
{
    StopOneShot(slot);
    std::weak_ptr<bool> alive = m_alive;
    slot = net::SetThreadTimer(milliseconds, [alive, &slot, fire = std::move(fire)](unsigned id) {
        net::KillThreadTimer(id);
        if (alive.expired() || !*alive.lock() || id != slot)
            return;
        slot = 0;
        fire();
    });
}

void CMeetingTransport::StopOneShot(unsigned& slot)
{
    if (slot)
        net::KillThreadTimer(slot);
    slot = 0;
}

void CMeetingTransport::OnConnect(int error)
{
    {
        std::lock_guard lock(m_queueLock);
        m_sendQueue.clear();
        m_sendQueueFront = 0;
    }
    if (error) {
        if (m_proxy.use)
            Fail(IDS_PROXY_UNREACHABLE);
        else if (m_tlsWanted && m_targetPort != m_serverPort)
            ReconnectToServerPort();
        else if (error == ECONNREFUSED && m_connectAttempts < kMaxConnectAttempts) {
            ShutDown(net::ShutdownHow::Both);
            CloseSocket();
            if (!CreateSocket())
                Fail(IDS_SOCKET_CREATE_FAILED);
            else
                ScheduleConnectRetry();
        } else
            Fail(IDS_SERVER_UNREACHABLE);
        return;
    }
    if (m_proxy.use) {
        if (!SendProxyConnect())
            Fail(IDS_PROXY_NO_COMMUNICATION);
    } else if (m_tlsWanted) {
        SendTlsProbe();
    } else {
        UpWithoutTls();
    }
}

void CMeetingTransport::UpWithoutTls()
{
    // A connection held to TLS never goes on in clear, not even where TLS cannot be had here.
    if (m_tlsRequired)
        FailTls("this computer cannot make one");
    else
        m_owner.OnTransportUp();
}

// ---------------------------------------------------------------- proxy

std::string CMeetingTransport::BuildProxyConnectRequest(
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

bool CMeetingTransport::ParseProxyReply(const std::string& reply, int& code, std::string& statusText)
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

unsigned CMeetingTransport::ProxyTunnelPort() const
{
    // A server on the usual port is asked for on the TLS port, which proxies commonly let through;
    // a port of its own is the server's port on every road.
    return m_serverPort == 80 ? m_tunnelPort : m_serverPort;
}

std::u16string CMeetingTransport::ProxyRefusalText(
    const std::u16string& server, unsigned port, const std::u16string& status)
{
    std::u16string text = LoadMeetingString(IDS_PROXY_HTTP_ERROR);
    const std::string number = std::to_string(port);
    for (const auto& [mark, value] : { std::pair<std::u16string, std::u16string> { u"%1", server },
             { u"%2", std::u16string(number.begin(), number.end()) }, { u"%3", status } })
        if (const size_t at = text.find(mark); at != std::u16string::npos)
            text.replace(at, mark.size(), value);
    return text;
}

bool CMeetingTransport::SendProxyConnect()
{
    std::string request
        = BuildProxyConnectRequest(m_serverAddress, m_proxy.userId, m_proxy.password, ProxyTunnelPort());
    {
        // The request leaves unframed, through the queue so that a partial
        // send continues at the next write readiness.
        std::lock_guard lock(m_queueLock);
        m_sendQueue.insert(m_sendQueue.end(), request.begin(), request.end());
    }
    OnSend(0);
    return IsOpen();
}

void CMeetingTransport::OnProxyReply(std::span<const uint8_t> bytes)
{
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
            // What the proxy refused: the server, and the port it was asked for.
            Fail(-1, ProxyRefusalText(m_serverAddress, ProxyTunnelPort(), AnsiToUtf16(status)));
            return;
        }
        m_tunnelOpen = true;
        if (m_tlsWanted)
            SendTlsProbe();
        else
            UpWithoutTls();
        if (headerEnd == std::string::npos || headerEnd + 4 >= reply.size())
            return;
        // Whatever followed the reply belongs to the frames.
        reply.erase(0, headerEnd + 4);
    }
    std::vector<uint8_t> rest(reply.begin(), reply.end());
    ReadFrames(rest);
}

// ---------------------------------------------------------------- TLS switch

void CMeetingTransport::SendTlsProbe()
{
    SendOwn(BuildTypeOnly(msg::kTlsProbe));
    StartOneShot(m_probeTimer, kProbeTimeoutMs, [this] { GoOnWithoutTls(false); });
}

void CMeetingTransport::OnTlsProbeReply(std::span<const uint8_t> message)
{
    // Only an answer to an outstanding probe counts: a stray 179 must not
    // tear down a running connection.
    if (m_probeTimer == 0)
        return;
    StopOneShot(m_probeTimer);
    if (!TlsProbeReplySupportsTls(message)) {
        GoOnWithoutTls(true);
        return;
    }
    m_tlsOffered = true;
    m_owner.OnTlsOffered();
    SendOwn(BuildTypeOnly(msg::kStartTls));
    ForbidClearText();
    // Give the server time to switch before the handshake, without a nested
    // message loop.
    StartOneShot(m_tlsStartTimer, kTlsStartDelayMs, [this] { StartTls(); });
}

void CMeetingTransport::StartTls()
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
    // The whole handshake, however the server paces it.
    StartOneShot(m_handshakeTimer, m_handshakeLimitMs, [this] {
        if (IsHandshakeInProgress())
            FailTls("the server did not complete the handshake in time");
    });
    QueueRaw(hello);
}

void CMeetingTransport::QueueRaw(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    {
        std::lock_guard lock(m_queueLock);
        m_sendQueue.insert(m_sendQueue.end(), bytes.begin(), bytes.end());
    }
    OnSend(0);
}

void CMeetingTransport::OnHandshakeBytes(std::span<const uint8_t> received)
{
    std::vector<uint8_t> answer;
    const EHandshake state = ContinueHandshake(received, answer);
    QueueRaw(answer);
    if (!IsOpen())
        return; // sending the answer found the connection gone
    if (state == EHandshake::InProgress)
        return;
    StopOneShot(m_handshakeTimer);
    if (state == EHandshake::Failed) {
        FailTls(TlsErrorText(), true);
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_owner.OnTransportUp();
    // Records that came with the server's last handshake message wait in
    // the TLS layer; no socket notification will bring them again.
    if (!alive.expired() && IsTlsUp() && IsOpen()) {
        const size_t length = DecryptInPlace(m_receiveBuffer, 0);
        ProcessPlaintext(std::span<const uint8_t>(m_receiveBuffer.data(), length));
    }
}

void CMeetingTransport::FailTls(const std::string& why, bool handshakeRefused)
{
    StopOneShot(m_handshakeTimer);
    std::u16string text = u"A secure connection to the server could not be made";
    if (!why.empty())
        text += u": " + Utf8ToUtf16(why);
    text += u".";
    if (handshakeRefused && IsCertificateRefused() && !PeerFingerprint().empty()) {
        m_owner.OnCertificateRefused(text, PeerFingerprint());
        return;
    }
    Fail(-1, text);
}

void CMeetingTransport::GoOnWithoutTls(bool answeredNo)
{
    if (!m_proxy.use && m_targetPort != m_serverPort) {
        // The TLS port of a port-80 server: its own port is asked next.
        ReconnectToServerPort();
        return;
    }
    if (m_tlsRequired) {
        // Held to TLS: a server that once offered it, or every server when
        // the person asked for that. Going on in clear is what a man in the
        // middle would want.
        FailTls(answeredNo ? "the server does not offer it" : "the server did not answer whether it offers it");
        return;
    }
    if (answeredNo && !m_proxy.use) {
        // The server said no and keeps listening: no second connection.
        m_tlsWanted = false;
        m_owner.OnTransportUp();
        return;
    }
    ReconnectWithoutTls();
}

void CMeetingTransport::ReconnectToServerPort()
{
    m_tlsFirstFailed = true;
    ShutDown(net::ShutdownHow::Both);
    CloseSocket();
    if (!CreateSocket()) {
        Fail(IDS_SOCKET_CREATE_FAILED);
        return;
    }
    std::u16string error;
    if (!Connect(m_serverAddress, error))
        Fail(-1, error);
}

void CMeetingTransport::ReconnectWithoutTls()
{
    if (m_tlsRequired) {
        FailTls("the server did not offer it");
        return;
    }
    if (m_proxy.use) {
        m_tlsWanted = false;
        m_owner.OnTransportUp();
        return;
    }
    ShutDown(net::ShutdownHow::Both);
    if (IsTlsUp())
        ShutdownTls();
    CloseSocket();
    m_tlsWanted = false;
    if (!CreateSocket()) {
        Fail(IDS_SOCKET_CREATE_FAILED);
        return;
    }
    std::u16string error;
    if (!Connect(m_serverAddress, error))
        Fail(-1, error);
}

bool CMeetingTransport::ReconnectOnPort443()
{
    if (m_proxy.use || m_serverPort == m_fallbackPort)
        return false;
    m_serverPort = m_fallbackPort;
    ShutDown(net::ShutdownHow::Both);
    if (IsTlsUp())
        ShutdownTls();
    CloseSocket();
    if (!CreateSocket())
        return false;
    m_tlsWanted = m_tlsUsable;
    std::u16string error;
    if (!Connect(m_serverAddress, error))
        Fail(-1, error);
    return true;
}

// ---------------------------------------------------------------- sending

bool CMeetingTransport::IsOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }

bool CMeetingTransport::CreateSocket()
{
    std::lock_guard lock(m_sendLock);
    const bool created = Create(net::FD_ALL_EVENTS);
    m_socketOpen = IsOpen();
    ++m_socketGeneration;
    return created;
}

void CMeetingTransport::CloseSocket()
{
    std::lock_guard lock(m_sendLock);
    Close();
    m_socketOpen = false;
    ++m_socketGeneration;
}

void CMeetingTransport::PostToOwner(std::function<void()> work)
{
    // Queued calls die with the queue, so none runs on a transport that is gone.
    m_ownerCalls->Post(std::move(work));
}

size_t CMeetingTransport::QueuedBytes() const
{
    std::lock_guard lock(m_queueLock);
    return m_sendQueue.size() - m_sendQueueFront;
}

bool CMeetingTransport::SendMessage(std::span<const uint8_t> message, bool arm, std::u16string& error, bool immediate)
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
        Fail(-1);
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

bool CMeetingTransport::QueueFromOtherThread(std::span<const uint8_t> message, bool arm, std::u16string& error)
{
    // Only the queue, the dump and the mirrored socket state are touched
    // here, all under the send lock; the socket itself, the timers and the
    // owner stay with the owner's thread.
    std::lock_guard sendLock(m_sendLock);
    const std::uint64_t generation = m_socketGeneration;
    if (!m_socketOpen) {
        error = kLostConnectionText;
        PostToOwner([this, generation] {
            // A connection made since is not the one that was lost.
            if (generation == m_socketGeneration && !IsOpen())
                Fail(-1);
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

bool CMeetingTransport::QueueFrame(std::span<const uint8_t> message)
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

bool CMeetingTransport::SendOwn(std::span<const uint8_t> message, bool immediate)
{
    std::u16string error;
    return SendMessage(message, true, error, immediate);
}

void CMeetingTransport::OnSend(int)
{
    std::unique_lock lock(m_queueLock);
    while (m_sendQueueFront < m_sendQueue.size()) {
        const size_t pending = m_sendQueue.size() - m_sendQueueFront;
        int n = Send(m_sendQueue.data() + m_sendQueueFront, static_cast<int>(std::min<size_t>(pending, 1 << 30)));
        if (n == net::kSocketError) {
            if (GetLastError() == EWOULDBLOCK)
                return; // the rest leaves at the next write readiness
            lock.unlock();
            Fail(-1, kSendErrorText);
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

// ---------------------------------------------------------------- receiving

void CMeetingTransport::OnReceive(int)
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
            if (alive.expired() || !IsOpen())
                return;
            // A server that ends the secure connection in order closes it (after a meeting's
            // end, for one): taken as its close, not as a lost connection.
            if (WasEndedByServer())
                OnClose(0);
            else
                Fail(-1, kLostConnectionText);
            return;
        }
        std::vector<uint8_t> answer;
        TakeTlsOutput(answer);
        QueueRaw(answer);
    }
    ProcessPlaintext(std::span<const uint8_t>(m_receiveBuffer.data(), length));
}

void CMeetingTransport::ProcessPlaintext(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return;
    if (m_proxy.use && !m_tunnelOpen) {
        OnProxyReply(bytes);
        return;
    }
    ReadFrames(bytes);
}

void CMeetingTransport::ReadFrames(std::span<const uint8_t> bytes)
{
    m_stopReading = false;
    std::weak_ptr<bool> alive = m_alive;
    m_frameReader->Feed(bytes, [&](std::span<const uint8_t> m) {
        // A handler may end the connection: the rest of this buffer is then
        // not processed.
        return Dispatch(m) && !alive.expired() && !m_stopReading;
    });
}

bool CMeetingTransport::Dispatch(std::span<const uint8_t> message)
{
    if (const Handler handler = Handlers()[message[0]]) {
        (this->*handler)(message);
        return true;
    }
    return m_owner.OnTransportMessage(message);
}

// ---------------------------------------------------------------- ending

void CMeetingTransport::Disconnect()
{
    assert(IsOwnerThread());
    m_proxySearch.Cancel();
    CloseDumpFile();
    for (unsigned* timer : { &m_probeTimer, &m_retryTimer, &m_handshakeTimer, &m_tlsStartTimer })
        StopOneShot(*timer);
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
    if (IsOpen()) {
        ShutDown(net::ShutdownHow::Both);
        CloseSocket();
    }
    m_tunnelOpen = false;
    StopReading();
}

void CMeetingTransport::OnClose(int)
{
    if (IsOpen())
        AsyncSelect(0);
    StopOneShot(m_probeTimer);
    // Once TLS was up, a close is the connection's end, whatever state TLS is left in.
    if (m_tlsOffered && !IsTlsUp() && !CameUp() && IsOpen()) {
        FailTls("the server closed the connection during the handshake");
        return;
    }
    m_owner.OnTransportClosed();
}

// ---------------------------------------------------------------- dump

std::string CMeetingTransport::DumpFileName(const std::optional<std::u16string>& path, std::time_t now)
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

void CMeetingTransport::EnableNetworkDump(const std::optional<std::u16string>& path)
{
    m_dumpEnabled = true;
    m_dumpPath = DumpFileName(path, std::time(nullptr));
}

void CMeetingTransport::OpenDumpFile()
{
    std::lock_guard lock(m_sendLock); // other threads' sends write the dump
    CloseDumpFile();
    if (m_dumpEnabled)
        m_dumpFile = std::fopen(m_dumpPath.c_str(), "wb");
}

void CMeetingTransport::CloseDumpFile()
{
    std::lock_guard lock(m_sendLock);
    if (m_dumpFile)
        std::fclose(m_dumpFile);
    m_dumpFile = nullptr;
}

void CMeetingTransport::DumpData(std::span<const uint8_t> message)
{
    if (!m_dumpFile)
        return;
    WriteLE32(m_dumpFile, TickCountMs());
    WriteLE32(m_dumpFile, static_cast<uint32_t>(message.size()));
    std::fwrite(message.data(), 1, message.size(), m_dumpFile);
}

} // namespace kavro::meetings
