#include "outside/meetingserver/MeetingServer.h"

#include "common/meetingrecords/NetArchiveMessages.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "outside/meetingserver/AddressKey.h"
#include "outside/meetingserver/ArchiveDownloads.h"
#include "outside/meetingserver/ArchiveWebPage.h"
#include "platform/system/ThreadPriority.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

#include <sys/socket.h>

namespace kavro::meetingserver {

using namespace kavro::meetings;

namespace {
    // Bytes a connection's socket takes in before the server reads them.
    constexpr qint64 kReadBufferSize = 256 << 10;
    // The kind letter a participant's record carries when the server relays it without the right
    // to annotate it asked for (receivers grant the right only to 'W').
    constexpr uint8_t kViewOnlyKind = 'V';

    // Compares without telling, by how long it takes, how much of a guess was right.
    bool SameSecret(std::u16string_view a, std::u16string_view b)
    {
        unsigned difference = a.size() == b.size() ? 0 : 1;
        const size_t n = std::max(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const char16_t x = i < a.size() ? a[i] : 0;
            const char16_t y = i < b.size() ? b[i] : 0;
            difference |= static_cast<unsigned>(x ^ y);
        }
        return difference == 0;
    }

} // namespace

CMeetingServer::CMeetingServer(SServerOptions options)
    : m_options(std::move(options))
    , m_historyBudget(std::make_shared<CHistoryBudget>(m_options.historyTotalLimit))
    , m_joinGuesses(
          CJoinGuesses::SLimits { m_options.maxJoinFailures, m_options.maxAddressJoinFailures, m_options.joinLockout })
{
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] { OnNewConnection(m_server); });
    QObject::connect(&m_tlsServer, &QTcpServer::newConnection, [this] { OnNewConnection(m_tlsServer); });
}

void CMeetingServer::CListener::incomingConnection(qintptr descriptor)
{
    if (!tls) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    addPendingConnection(socket);
}

CMeetingServer::~CMeetingServer()
{
    m_server.close();
    m_tlsServer.close();
    for (auto& [key, client] : m_clients) {
        if (client->archive)
            m_archive->Forget(*client->archive);
        if (client->closing)
            continue; // its socket is already on its way out
        client->socket->disconnect();
        client->socket->abort();
        delete client->socket;
    }
}

bool CMeetingServer::Listen()
{
    // The thread that listens relays every participant's strokes to the others.
    RaiseThreadPriority();
    m_server.tls = m_tlsServer.tls = OffersTls();
    if (!m_server.listen(m_options.address, m_options.port)) {
        m_error = m_server.errorString();
        return false;
    }
    if (m_options.tlsPort && !m_tlsServer.listen(m_options.address, *m_options.tlsPort)) {
        m_error = m_tlsServer.errorString();
        m_server.close();
        return false;
    }
    if (!m_options.archiveFolder.empty()) {
        m_archiveStore = std::make_unique<CArchiveStore>(m_options.archiveFolder, m_options.archiveLimits);
        m_archiveStore->SetIndexWriteWatch(m_options.archiveIndexWriteWatch);
        m_downloads = std::make_unique<CArchiveDownloads>(m_options.downloads);
        if (OffersTls())
            m_downloads->SetTls(m_options.tlsCertificates, m_options.tlsKey);
        if (!m_archiveStore->Load()) {
            m_error
                = QStringLiteral("cannot use the archive folder ") + QString::fromStdString(m_options.archiveFolder);
            m_server.close();
            m_tlsServer.close();
            return false;
        }
        if (!m_downloads->Listen(m_options.address, m_options.downloadPort)) {
            m_error = m_downloads->ErrorText();
            m_server.close();
            m_tlsServer.close();
            return false;
        }
        m_archive = std::make_unique<CArchiveService>(*m_archiveStore, *m_downloads, m_options.archive, OffersTls());
    }
    if (m_options.pingSeconds > 0) {
        m_pingTimer = std::make_unique<QTimer>();
        QObject::connect(m_pingTimer.get(), &QTimer::timeout, [this] {
            const uint8_t ping[] = { msg::kServerPing };
            for (auto& [key, client] : m_clients)
                if (client->loggedIn)
                    Send(client.get(), ping);
        });
        m_pingTimer->start(m_options.pingSeconds * 1000);
    }
    // Looked at a few times within the limits, so a silent connection or meeting goes soon after.
    m_idleTimer = std::make_unique<QTimer>();
    QObject::connect(m_idleTimer.get(), &QTimer::timeout, [this] {
        CloseIdle();
        EndLonelyMeetings();
    });
    const auto shortest = std::min(m_options.idleLimit, m_options.lonelyMeetingLimit);
    m_idleTimer->start(std::clamp<std::chrono::milliseconds>(
        shortest / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(60000)));
    return true;
}

void CMeetingServer::EndLonelyMeetings()
{
    // The server started for one meeting has no place to give back.
    if (m_options.endWithMeeting)
        return;
    const auto now = m_options.clock();
    std::vector<std::shared_ptr<SMeeting>> lonely;
    for (const auto& [name, meeting] : m_meetings)
        if (meeting->members.size() <= 1 && now - meeting->carried >= m_options.lonelyMeetingLimit)
            lonely.push_back(meeting);
    for (const auto& meeting : lonely) {
        // Ended as when its host leaves, archived when it asked to be. The host reads nothing
        // after 105, so the archive's result comes first, and 105 says whether it was archived.
        SClient* host = meeting->host;
        const auto farewell = [this, host](bool archived) {
            SNetMsgInactivityEnd notice;
            notice.archived = archived;
            Send(host, notice.Build());
        };
        EndMeeting(meeting, SNetMsgInactivityEnd {}.Build(), host);
        if (!host || ArchiveEnded(*meeting, farewell))
            continue;
        farewell(false);
        host->socket->flush();
        host->socket->disconnectFromHost();
    }
}

void CMeetingServer::CloseIdle()
{
    // A member of a meeting is the meeting's to end; one whose bytes wait unread, or whose
    // archive request is being answered, is not silent.
    const auto now = m_options.clock();
    std::vector<SClient*> idle;
    for (auto& [key, client] : m_clients) {
        SClient* c = client.get();
        if (c->closing || !c->loggedIn || c->meeting || now - c->heard < m_options.idleLimit
            || c->socket->bytesAvailable() > 0 || (c->archive && !m_archive->MayRead(c->archive)))
            continue;
        idle.push_back(c);
    }
    for (SClient* c : idle)
        if (m_clients.count(c) && !c->closing)
            Drop(c);
}

void CMeetingServer::OnNewConnection(QTcpServer& listener)
{
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
        // Nobody holds every connection the server has, nor keeps one it never uses.
        const std::string address = AddressKey(socket->peerAddress());
        if (!MakeRoom(address)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_clientsByAddress[address];
        auto client = std::make_unique<SClient>();
        SClient* c = client.get();
        c->socket = socket;
        c->address = address;
        c->heard = m_options.clock();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // What a client sends while its reading waits stays in the network, not in the server.
        socket->setReadBufferSize(kReadBufferSize);
        m_clients.emplace(c, std::move(client));
        QObject::connect(socket, &QTcpSocket::readyRead, [this, c] { OnReadyRead(c); });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, c] { OnDisconnected(c); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, [this, c] { PumpHistory(c); });
        QTimer::singleShot(m_options.loginLimit, socket, [this, c] {
            if (m_clients.count(c) && !c->closing && !c->loggedIn)
                Drop(c);
        });
        if (!m_archive)
            continue;
        c->archive = m_archive->NewClient(socket->peerAddress());
        c->archive->send = [this, c](const std::vector<uint8_t>& message) { Send(c, message); };
        c->archive->inMeetingWithOthers = [c] { return c->meeting && c->meeting->members.size() > 1; };
        c->archive->resume = [this, c] {
            QTimer::singleShot(0, c->socket, [this, c] {
                if (m_clients.count(c) && !c->closing)
                    OnReadyRead(c);
            });
        };
        c->archive->close = [c] {
            c->socket->flush();
            c->socket->disconnectFromHost();
        };
        c->archive->drop = [this, c] {
            QTimer::singleShot(0, c->socket, [this, c] {
                if (m_clients.count(c) && !c->closing)
                    Drop(c);
            });
        };
        // Downloads are offered at the address this client reached the server on.
        const QHostAddress local = socket->localAddress();
        const QString host
            = local.protocol() == QAbstractSocket::IPv6Protocol ? "[" + local.toString() + "]" : local.toString();
        c->archive->downloadHost = host.toStdString() + ":" + std::to_string(m_downloads->Port());
        if (auto* tls = qobject_cast<QSslSocket*>(socket))
            QObject::connect(tls, &QSslSocket::encrypted, [c] { c->archive->encrypted = true; });
    }
}

bool CMeetingServer::MakeRoom(const std::string& address)
{
    size_t total = 0;
    size_t own = 0;
    // Per address: its connections outside a meeting, and the one of them silent the longest.
    std::map<std::string, std::pair<size_t, SClient*>> waiting;
    for (auto& [key, client] : m_clients) {
        SClient* c = client.get();
        if (c->closing)
            continue; // on its way out: its place is free
        ++total;
        own += c->address == address;
        if (!MayGiveWay(*c))
            continue;
        auto& [count, longest] = waiting[c->address];
        ++count;
        if (!longest || c->heard < longest->heard)
            longest = c;
    }
    const bool ownFull = own >= m_options.maxConnectionsPerAddress;
    if (!ownFull && total < m_options.maxConnections)
        return true;
    SClient* leaving = nullptr;
    if (ownFull) {
        auto it = waiting.find(address);
        leaving = it == waiting.end() ? nullptr : it->second.second;
    } else {
        size_t most = 0;
        for (const auto& [key, entry] : waiting)
            if (entry.first > most || (entry.first == most && entry.second->heard < leaving->heard)) {
                most = entry.first;
                leaving = entry.second;
            }
    }
    if (!leaving)
        return false; // everyone else is in a meeting: those go on
    Drop(leaving); // closing from here (its socket says so at once)
    return true;
}

bool CMeetingServer::MayGiveWay(const SClient& client) const
{
    // A meeting's members stay, and so does a connection whose archive request or upload is
    // under way.
    const bool busy = client.archive && (client.archive->jobs > 0 || client.archive->upload);
    return !client.closing && !client.meeting && !busy;
}

void CMeetingServer::KeepFewWaiting(const SClient& newcomer)
{
    size_t waiting = 0;
    SClient* longest = nullptr;
    for (auto& [key, client] : m_clients) {
        SClient* c = client.get();
        if (c == &newcomer || c->address != newcomer.address || !c->loggedIn || !MayGiveWay(*c))
            continue;
        ++waiting;
        if (!longest || c->heard < longest->heard)
            longest = c;
    }
    if (waiting >= m_options.maxWaitingPerAddress && longest)
        Drop(longest);
}

void CMeetingServer::OnReadyRead(SClient* client)
{
    // Bytes are looked at first and taken only as far as the reader went: after a
    // request for TLS the client's handshake may be in the same read, and it is
    // the TLS layer's; a client whose archive request is still being answered, or
    // whose upload is still on its way to the disk, has the rest read later.
    if (client->web != SClient::EWeb::kNo && !ReadWebRequest(client))
        return;
    uint8_t buffer[65536];
    auto mayRead = [&] { return !client->archive || m_archive->MayRead(client->archive); };
    while (!client->closing && client->socket->bytesAvailable() > 0 && mayRead()) {
        const qint64 n = client->socket->peek(reinterpret_cast<char*>(buffer), sizeof buffer);
        if (n <= 0)
            return;
        bool stopped = false;
        bool waits = false;
        const size_t used = client->reader.Feed(
            std::span<const uint8_t>(buffer, static_cast<size_t>(n)), [&](std::span<const uint8_t> m) {
                stopped = !OnMessage(client, m);
                waits = !stopped && !client->closing && !mayRead();
                return !stopped && !waits;
            });
        if (client->closing || client->socket->state() != QAbstractSocket::ConnectedState)
            return;
        client->socket->skip(static_cast<qint64>(used));
        if (waits)
            break;
        if (!stopped)
            continue;
        if (client->startTls) {
            client->startTls = false;
            // The request's frame ends with a line break, still outside TLS.
            char end[2];
            if (client->socket->peek(end, 2) == 2 && end[0] == '\r' && end[1] == '\n')
                client->socket->skip(2);
            StartTls(client);
        }
        return;
    }
    if (client->archive && !client->closing)
        m_archive->Flush(client->archive);
}

bool CMeetingServer::ReadWebRequest(SClient* client)
{
    // Frames never begin so; the archive's web address names this port.
    constexpr std::string_view kGet = "GET ";
    constexpr qsizetype kMaxRequest = 4096;
    QTcpSocket* socket = client->socket;
    if (client->web == SClient::EWeb::kUnknown) {
        char head[kGet.size()];
        const qint64 n = socket->peek(head, static_cast<qint64>(kGet.size()));
        if (n <= 0)
            return false;
        if (std::string_view(head, static_cast<size_t>(n)) != kGet.substr(0, static_cast<size_t>(n))) {
            client->web = SClient::EWeb::kNo;
            return true;
        }
        if (static_cast<size_t>(n) < kGet.size())
            return false; // the rest of its first word is on its way
        client->web = SClient::EWeb::kYes;
    }
    if (client->closing || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    client->webRequest += socket->read(kMaxRequest - client->webRequest.size());
    if (!client->webRequest.contains("\r\n\r\n")) {
        if (client->webRequest.size() >= kMaxRequest)
            Drop(client);
        return false;
    }
    socket->readAll(); // a body is not read
    const auto path = DownloadRequestPath(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(client->webRequest.constData()), size_t(client->webRequest.size())));
    QByteArray answer;
    if (path && IsArchivePagePath(*path) && m_archiveStore) {
        const std::string page = ArchiveWebPage(*m_archiveStore, std::time(nullptr));
        answer = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(qsizetype(page.size())) + "\r\nConnection: close\r\n\r\n"
            + QByteArray::fromStdString(page);
    } else {
        answer = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    socket->write(answer);
    socket->disconnectFromHost(); // once the answer has left
    return false;
}

void CMeetingServer::OnDisconnected(SClient* client)
{
    auto it = m_clients.find(client);
    if (it == m_clients.end() || client->closing)
        return;
    LeaveMeeting(client);
    client->closing = true;
    if (client->archive)
        m_archive->Forget(*client->archive);
    client->socket->disconnect();
    client->socket->deleteLater();
    // The client may be in the middle of its own reading: it goes later.
    QMetaObject::invokeMethod(
        &m_server, [this, client] { Remove(client); }, Qt::QueuedConnection);
}

void CMeetingServer::Remove(SClient* client)
{
    auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    auto count = m_clientsByAddress.find(client->address);
    if (count != m_clientsByAddress.end() && --count->second == 0)
        m_clientsByAddress.erase(count);
    m_clients.erase(it);
}

void CMeetingServer::Drop(SClient* client)
{
    // Leaving first: the disconnected signal may come at once.
    LeaveMeeting(client);
    client->socket->disconnectFromHost();
    if (client->socket->state() != QAbstractSocket::UnconnectedState)
        client->socket->abort();
}

void CMeetingServer::Send(SClient* client, std::span<const uint8_t> message, std::span<const uint8_t> framed)
{
    if (client->socket->state() != QAbstractSocket::ConnectedState)
        return;
    const size_t waiting = static_cast<size_t>(client->socket->bytesToWrite()) + client->held.size();
    // The sum is counted only for a client already far behind.
    if (waiting > m_options.backlogLimit
        || (waiting > m_options.backlogShare && QueuedBytes() > m_options.backlogTotalLimit)) {
        // A client that does not read cannot hold the meeting's memory.
        QTimer::singleShot(0, client->socket, [this, client] {
            if (m_clients.count(client) && !client->closing)
                Drop(client);
        });
        return;
    }
    if (client->streaming) {
        AppendNetFrame(client->held, message);
        return;
    }
    if (!framed.empty())
        Write(client, framed);
    else
        Write(client, BuildNetFrame(message));
}

void CMeetingServer::Write(SClient* client, std::span<const uint8_t> bytes)
{
    // With nothing queued before them, the bytes go to the kernel at once, in one call that
    // never waits: a relayed message then costs each participant one system call and no copy
    // into the socket's own buffer. What the kernel does not take now waits there, in order.
    // An encrypted connection's bytes go through its TLS layer.
    QTcpSocket* socket = client->socket;
    auto* tls = qobject_cast<QSslSocket*>(socket);
    if (socket->bytesToWrite() == 0 && (!tls || tls->mode() == QSslSocket::UnencryptedMode)) {
        const qintptr descriptor = socket->socketDescriptor();
        ssize_t sent = -1;
        if (descriptor >= 0)
            do
                sent = ::send(static_cast<int>(descriptor), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            while (sent < 0 && errno == EINTR);
        if (sent > 0)
            bytes = bytes.subspan(static_cast<size_t>(sent));
        // A failed connection is the socket's own to find and report.
        if (bytes.empty())
            return;
    }
    socket->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

uint16_t CMeetingServer::DownloadPort() const { return m_downloads ? m_downloads->Port() : 0; }

size_t CMeetingServer::QueuedBytes() const
{
    size_t bytes = 0;
    for (const auto& [key, client] : m_clients)
        if (!client->closing)
            bytes += static_cast<size_t>(client->socket->bytesToWrite()) + client->held.size();
    return bytes;
}

void CMeetingServer::PumpHistory(SClient* client)
{
    // A few hundred kilobytes at a time, each when the socket has taken the
    // last: the late joiner's copy never fills the server's memory, and the
    // other clients are served between the pieces.
    constexpr size_t kPiece = 64u << 10;
    constexpr size_t kLowWater = 256u << 10;
    while (client->streaming && client->meeting && !client->closing
        && static_cast<size_t>(client->socket->bytesToWrite()) < kLowWater) {
        std::vector<uint8_t> piece;
        piece.reserve(kPiece + kMaxMessageLength + 64);
        const size_t sent = client->meeting->history.AppendFrames(client->streamAt, client->streamLeft, kPiece, piece);
        client->streamLeft -= std::min(sent, client->streamLeft);
        if (client->streamLeft == 0 || sent == 0) {
            const uint8_t ends[] = { msg::kMeetingConnected };
            AppendNetFrame(piece, ends);
            piece.insert(piece.end(), client->held.begin(), client->held.end());
            client->held = {};
            client->streaming = false;
        }
        Write(client, piece);
    }
}

void CMeetingServer::SendReply(SClient* client, uint8_t type, std::initializer_list<long> numbers)
{
    std::vector<long> n(numbers);
    Send(client, BuildNumberText(type, n));
}

bool CMeetingServer::IsHostOnlyType(uint8_t type)
{
    // Rights, dismissals, the presenter's page, the page list and page sizes are the host's to
    // change. A relayed message does not say who sent it, so only the server can keep a
    // participant from handing itself a right, taking the others' pages away or resizing them.
    switch (type) {
    case msg::kAnnotationRight:
    case msg::kDropParticipants:
    case msg::kAnnotationLock:
    case msg::kSyncPage:
    case msg::kPageAdded:
    case msg::kPageDeleted:
    case msg::kPageCleared:
    case msg::kPageMoved:
    case msg::kPageSize:
        return true;
    default:
        return false;
    }
}

bool CMeetingServer::IsServerType(uint8_t type)
{
    // What only a server says: that a meeting ended, who left, a member's id, the board, the
    // history's bounds, the lists and the replies. A client's copy is a forgery the others would
    // obey (a relayed 13 would end the meeting for them), so none is passed on.
    switch (type) {
    case msg::kParticipantLeft:
    case msg::kMeetingData:
    case msg::kMeetingEnded:
    case msg::kInitialDownload:
    case msg::kMeetingConnected:
    case msg::kHostJoinReply:
    case msg::kMeetingList:
    case msg::kClientVersionReply:
    case msg::kEndedForInactivity:
    case msg::kServerIgnored:
    case msg::kServerPing:
    case msg::kPageList:
    case msg::kPageNotPending:
    case msg::kPageReceiving:
    case msg::kPageComplete:
    case msg::kServerIgnored2:
    case msg::kTlsProbeReply:
        return true;
    default:
        return false;
    }
}

bool CMeetingServer::OnMessage(SClient* client, std::span<const uint8_t> message)
{
    const uint8_t type = message[0];
    client->heard = m_options.clock();
    if (type == msg::kClientVersion) {
        if (!client->loggedIn)
            KeepFewWaiting(*client);
        client->loggedIn = true;
        // The fourth number's bit 0 tells a capture program that this is the local edition,
        // which keeps no archive.
        SendReply(client, msg::kClientVersionReply, { 1, 0, m_options.version, m_options.localEdition ? 1 : 0 });
        return true;
    }
    if (type == msg::kTlsProbe) {
        const uint8_t answer[] = { msg::kTlsProbeReply, uint8_t(OffersTls() ? 1 : 0) };
        Send(client, answer);
        return true;
    }
    if (type == msg::kStartTls) {
        auto* socket = qobject_cast<QSslSocket*>(client->socket);
        if (!OffersTls() || !socket || socket->mode() != QSslSocket::UnencryptedMode)
            return true; // nothing to start, or TLS already runs
        client->startTls = true;
        return false; // what follows is the client's handshake
    }
    if (!client->loggedIn)
        return true; // nothing before the client version
    switch (type) {
    case msg::kHostMeeting:
        OnHost(client, message);
        return true;
    case msg::kJoinMeeting:
        OnJoin(client, message);
        return !client->closing; // one that kept guessing is gone
    case msg::kListMeetings: {
        SNetMsgMeetingList list;
        for (const auto& [name, meeting] : m_meetings)
            if (meeting->published)
                list.meetings.push_back({ name, static_cast<uint8_t>(meeting->password.empty() ? 0 : 1), 1 });
        Send(client, list.Build());
        return true;
    }
    case msg::kLocalOwner:
        OnOwnerSecret(client, message);
        return true;
    case msg::kKeepAlive:
    case msg::kPingReply:
    case msg::kParticipantNotice:
        return true;
    default:
        break;
    }
    if (type >= msg::kArchiveFirst && type <= msg::kArchiveLast) {
        OnArchiveMessage(client, message);
        return !client->closing;
    }
    // A participant record names the owner of what the client archives, in a meeting or not.
    if (type == msg::kUserInfo && client->archive)
        if (auto info = SNetMsgUserInfo::Parse(message))
            client->archive->owner = info->name.substr(0, archive::kMaxNameLength);
    if (!client->meeting)
        return true; // meeting traffic from outside a meeting is dropped
    client->meeting->carried = client->heard;
    switch (type) {
    case msg::kBoardSize:
    case msg::kParticipantBoardAck:
        OnBoard(client, message);
        return true;
    case msg::kUserInfo:
        OnUserInfo(client, message);
        return true;
    case msg::kParticipantReady:
        OnParticipantReady(client);
        return true;
    case msg::kEndMeeting:
        if (client->host) {
            OnEndMeeting(client);
            return false;
        }
        return true;
    case msg::kPageRequest:
        return true; // pages come with the history (see README)
    case msg::kChat:
        OnChat(client, message);
        return true;
    default:
        if (IsServerType(type) || (IsHostOnlyType(type) && !client->host))
            return true;
        OnDocumentMessage(client, message);
        return true;
    }
}

void CMeetingServer::OnDocumentMessage(SClient* client, std::span<const uint8_t> message)
{
    CDrawingGuard& drawing = client->meeting->drawing;
    if (!drawing.Admit(client->userId, client->host, message)) {
        ++m_forgedMessages;
        return;
    }
    // The host's rights, as every receiver takes them.
    if (client->host && message[0] == msg::kAnnotationRight) {
        if (const auto right = SNetMsgByteShort::Parse(message))
            drawing.OnRight(right->shortValue, right->byteValue != 0);
    } else if (client->host && message[0] == msg::kAnnotationLock) {
        if (const auto lock = SNetMsgByte::Parse(message))
            drawing.OnRightToAll(lock->value != 0);
    }
    Relay(client, message, true);
}

void CMeetingServer::StartTls(SClient* client)
{
    auto* socket = qobject_cast<QSslSocket*>(client->socket);
    if (!socket || socket->mode() != QSslSocket::UnencryptedMode)
        return;
    QSslConfiguration config = socket->sslConfiguration();
    config.setLocalCertificateChain(m_options.tlsCertificates);
    config.setPrivateKey(m_options.tlsKey);
    if (m_options.tlsClientAuthorities.isEmpty()) {
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
    } else {
        // Only a client with a certificate one of these signed gets in.
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setCaCertificates(m_options.tlsClientAuthorities);
    }
    config.setProtocol(QSsl::TlsV1_2OrLater);
    socket->setSslConfiguration(config);
    QObject::connect(
        socket, &QAbstractSocket::errorOccurred, socket, [this, client, socket](QAbstractSocket::SocketError error) {
            if (!socket->isEncrypted())
                std::fprintf(
                    stderr, "Rellium: TLS handshake failed: %s\n", socket->errorString().toLocal8Bit().constData());
            if (error == QAbstractSocket::RemoteHostClosedError)
                return;
            // A record that does not decrypt (forged or torn) ends the connection: it
            // cannot be trusted to go on.
            QTimer::singleShot(0, socket, [this, client] {
                if (m_clients.count(client) && !client->closing)
                    Drop(client);
            });
        });
    // Frames start afresh inside TLS.
    client->reader.Reset();
    socket->startServerEncryption();
}

void CMeetingServer::OnOwnerSecret(SClient* client, std::span<const uint8_t> message)
{
    const auto owner = SNetMsgLocalOwner::Parse(message);
    const std::vector<uint8_t>& secret = m_options.ownerSecret;
    if (!owner || secret.size() != SNetMsgLocalOwner::kSecretSize)
        return;
    // Compared without telling, by how long it takes, how much of it was right.
    unsigned difference = 0;
    for (size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned>(owner->secret[i] ^ secret[i]);
    client->owner = difference == 0;
}

bool CMeetingServer::MayHost(const SClient* client) const
{
    // The server a capture program started for its own meeting takes that one meeting alone.
    if (m_options.endWithMeeting && (m_hosted || (!m_options.ownerSecret.empty() && !client->owner)))
        return false;
    const auto fromAddress = std::count_if(m_meetings.begin(), m_meetings.end(),
        [&](const auto& entry) { return entry.second->host && entry.second->host->address == client->address; });
    return static_cast<int>(m_meetings.size()) < m_options.maxMeetings && fromAddress < m_options.maxMeetingsPerAddress;
}

void CMeetingServer::OnHost(SClient* client, std::span<const uint8_t> message)
{
    auto host = SNetMsgHost::Parse(message);
    if (!host || client->meeting)
        return;
    if (host->meetingName.empty() || m_meetings.count(host->meetingName)) {
        SendReply(client, msg::kHostJoinReply, { 0, 3 });
        return;
    }
    if (!MayHost(client)) {
        SendReply(client, msg::kHostJoinReply, { 0, 5 });
        return;
    }
    m_hosted = true;
    auto meeting = std::make_shared<SMeeting>(m_options.historyLimit, m_historyBudget);
    meeting->name = host->meetingName;
    meeting->password = host->password;
    meeting->published = host->publish != 0;
    meeting->host = client;
    meeting->start = std::time(nullptr);
    meeting->carried = client->heard;
    meeting->members.push_back(client);
    client->meeting = meeting;
    client->host = true;
    client->userId = meeting->nextUserId++;
    m_meetings.emplace(meeting->name, meeting);
    if (client->archive)
        client->archive->hosting = true;
    SendReply(client, msg::kHostJoinReply, { 1, client->userId });
}

void CMeetingServer::OnJoin(SClient* client, std::span<const uint8_t> message)
{
    auto join = SNetMsgJoin::Parse(message);
    if (!join || client->meeting)
        return;
    // A password is not to be found by trying: a connection that keeps guessing goes, and an
    // address that guesses more than a class types takes no guesses for a while. A name that
    // runs no meeting counts as a guess too, so the names of unlisted meetings cannot be swept
    // either; the person is still told which of the two was wrong, as clients show it. A
    // locked-out name gets the same answer whether it runs or not.
    auto it = m_meetings.find(join->meetingName);
    const bool runs = it != m_meetings.end();
    const bool right = SameSecret(runs ? it->second->password : join->password, join->password) && runs;
    const bool locked = !m_joinGuesses.MayGuess(client->address, join->meetingName);
    if (locked || !right) {
        SendReply(client, msg::kHostJoinReply, { 0, !runs && !locked ? 3 : 2 });
        CountWrongJoin(client, join->meetingName);
        return;
    }
    auto meeting = it->second;
    if (static_cast<int>(meeting->members.size()) >= m_options.maxParticipants || meeting->nextUserId == 0xFFFF) {
        SendReply(client, msg::kHostJoinReply, { 0, 4 });
        return;
    }
    meeting->members.push_back(client);
    meeting->carried = client->heard;
    client->meeting = meeting;
    client->userId = meeting->nextUserId++;
    SendReply(client, msg::kHostJoinReply, { 1, client->userId });
}

void CMeetingServer::CountWrongJoin(SClient* client, const std::u16string& meeting)
{
    m_joinGuesses.CountWrong(client->address, meeting);
    if (++client->joinFailures >= m_options.maxClientJoinFailures) {
        client->socket->flush();
        Drop(client);
    }
}

void CMeetingServer::OnBoard(SClient* client, std::span<const uint8_t> message)
{
    SMeeting& meeting = *client->meeting;
    if (client->host && message[0] == msg::kBoardSize) {
        std::vector<long> size = ParseNumberText(message, 2);
        size.resize(2, 0);
        meeting.boardWidth = size[0];
        meeting.boardHeight = size[1];
    }
    std::tm start {};
    localtime_r(&meeting.start, &start);
    SendReply(client, msg::kMeetingData,
        { meeting.boardWidth, meeting.boardHeight, start.tm_year + 1900L, start.tm_mon + 1L, start.tm_mday,
            start.tm_hour, start.tm_min, start.tm_sec });
}

void CMeetingServer::OnUserInfo(SClient* client, std::span<const uint8_t> message)
{
    if (message.size() < SNetMsgUserInfo::kMinSize)
        return;
    // The sender's id is the one this server gave it, whatever it wrote.
    client->userInfo.assign(message.begin(), message.end());
    client->userInfo[1] = static_cast<uint8_t>(client->userId >> 8);
    client->userInfo[2] = static_cast<uint8_t>(client->userId);
    // So is the host's mark (after the name, a zero and the address): others give the one that
    // carries it the host's say.
    std::vector<uint8_t>& info = client->userInfo;
    size_t at = 5;
    const auto skipText = [&] {
        while (at < info.size() && info[at] != 0)
            ++at;
        ++at;
    };
    skipText();
    ++at;
    skipText();
    if (at < info.size())
        info[at] = client->host ? '+' : ' ';
    // Its right to annotate is asked for in its record and granted as the host decided; the
    // others take it from the record, so one the host took away is not asked back by sending the
    // record again. The host's own record says what it likes: the host always has its say.
    if (auto record = SNetMsgUserInfo::Parse(info);
        record && record->marker == SNetMsgUserInfo::kMarker && !client->host) {
        const bool asks = record->kind == SNetMsgUserInfo::kAnnotates;
        if (!client->meeting->drawing.OnUserInfo(client->userId, asks) && asks)
            info[4] = kViewOnlyKind;
    }
    const bool first = !client->announced;
    client->announced = true;
    Relay(client, client->userInfo, false);
    if (first)
        for (SClient* other : client->meeting->members)
            if (other != client && other->announced)
                Send(client, other->userInfo);
}

void CMeetingServer::OnParticipantReady(SClient* client)
{
    if (client->streaming)
        return; // a second 128 does not restart the history
    // No page list: the meeting's history follows instead (see README).
    SNetMsgPageList none;
    Send(client, none.Build());
    // The history is announced with its length (so the newcomer can show its progress) and
    // closed with 44.
    const std::string count = std::to_string(client->meeting->history.Count());
    std::vector<uint8_t> begins { msg::kInitialDownload };
    begins.insert(begins.end(), count.begin(), count.end());
    begins.push_back(0);
    Send(client, begins);
    client->streaming = true;
    client->streamAt = {};
    client->streamLeft = client->meeting->history.Count();
    PumpHistory(client);
}

void CMeetingServer::OnChat(SClient* client, std::span<const uint8_t> message)
{
    using Chat = SNetMsg88;
    const auto chat = Chat::Parse(message);
    if (!chat)
        return;
    SMeeting& meeting = *client->meeting;
    // Turning the chat off or on for everyone is the host's; while it is off, nobody else writes.
    const uint8_t control = chat->flags & (Chat::kChatDisabled | Chat::kChatEnabled);
    if (!client->host && (control != 0 || meeting.chatOff))
        return;
    if (control != 0)
        meeting.chatOff = (control & Chat::kChatDisabled) != 0;
    // A line is shown under its sender's name: the sender is the one this server gave it.
    std::vector<uint8_t> line(message.begin(), message.end());
    line[3] = static_cast<uint8_t>(client->userId >> 8);
    line[4] = static_cast<uint8_t>(client->userId);
    if (chat->addressee == Chat::kToAll) {
        Relay(client, line, true);
        return;
    }
    // A line to one person goes to that person alone, and is kept for nobody who comes later.
    for (SClient* other : meeting.members)
        if (other != client && other->announced && other->userId == chat->addressee)
            Send(other, line);
}

void CMeetingServer::Relay(SClient* from, std::span<const uint8_t> message, bool keep)
{
    auto meeting = from->meeting;
    if (keep)
        meeting->history.Append(message);
    // The frame and the list of sockets are kept between messages (a relay within a relay,
    // from a socket that fails below, takes fresh ones).
    std::vector<uint8_t> frame = std::move(m_relayFrame);
    std::vector<QTcpSocket*> written = std::move(m_relayWritten);
    frame.clear();
    written.clear();
    AppendNetFrame(frame, message);
    for (SClient* other : meeting->members)
        if (other != from && other->announced) {
            Send(other, message, frame);
            written.push_back(other->socket);
        }
    // Out now rather than on the event loop's next turn: the first participants have the
    // message while the server still writes to the last. A socket that fails here leaves the
    // meeting at once, so the members are not walked meanwhile.
    for (QTcpSocket* socket : written)
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0)
            socket->flush();
    m_relayFrame = std::move(frame);
    m_relayWritten = std::move(written);
}

void CMeetingServer::OnEndMeeting(SClient* client)
{
    auto meeting = client->meeting;
    const uint8_t ended[] = { msg::kEndMeeting };
    EndMeeting(meeting, ended, client);
    // A host that asked for the archive hears its result before its connection closes.
    if (!ArchiveEnded(*meeting))
        Drop(client);
}

void CMeetingServer::OnArchiveMessage(SClient* client, std::span<const uint8_t> message)
{
    if (!m_archive) {
        RefuseArchiveMessage(client, message);
        return;
    }
    m_archive->OnMessage(client->archive, message);
}

void CMeetingServer::RefuseArchiveMessage(SClient* client, std::span<const uint8_t> message)
{
    switch (message[0]) {
    case msg::kArchiveRequest:
    case msg::kArchiveChange: {
        SNetMsg162 refused;
        refused.status = archive::kFailed;
        Send(client, refused.Build());
        return;
    }
    case msg::kArchiveRetrieve: {
        SNetMsg164 refused;
        refused.status = archive::kFailed;
        Send(client, refused.Build());
        return;
    }
    case msg::kArchiveQuery:
        Send(client, SNetMsg166 {}.Build()); // nothing found
        return;
    default:
        return;
    }
}

bool CMeetingServer::ArchiveEnded(SMeeting& meeting, std::function<void(bool)> farewell)
{
    SClient* host = meeting.host;
    if (!m_archive || !host || !host->archive)
        return false;
    host->archive->hosting = false;
    // Nobody reads or adds to an ended meeting's history: it goes to the archive as it is.
    auto history = std::make_shared<CMeetingHistory>(std::move(meeting.history));
    meeting.history = CMeetingHistory(0);
    return m_archive->OnMeetingEnded(host->archive, std::move(history), std::move(farewell));
}

void CMeetingServer::EndMeeting(
    const std::shared_ptr<SMeeting>& meeting, std::span<const uint8_t> notice, SClient* except)
{
    m_meetings.erase(meeting->name);
    // A later meeting of the same name starts with no guesses counted.
    m_joinGuesses.ForgetName(meeting->name);
    std::vector<SClient*> members = meeting->members;
    meeting->members.clear();
    for (SClient* member : members) {
        member->meeting.reset();
        member->streaming = false;
        member->held = {};
        if (member == except)
            continue;
        Send(member, notice);
        member->socket->flush();
        member->socket->disconnectFromHost();
    }
    // Only the one meeting it took ever ends here.
    if (m_options.endWithMeeting && !std::exchange(m_ended, true) && m_options.ended)
        QTimer::singleShot(0, &m_server, m_options.ended);
}

void CMeetingServer::LeaveMeeting(SClient* client)
{
    auto meeting = client->meeting;
    if (!meeting)
        return;
    client->meeting.reset();
    client->streaming = false;
    client->held = {};
    auto& members = meeting->members;
    members.erase(std::remove(members.begin(), members.end(), client), members.end());
    meeting->carried = m_options.clock();
    meeting->drawing.OnLeft(client->userId);
    if (client->host) {
        // The host went away without ending the meeting: it ends now, and is
        // archived when it asked to be.
        const uint8_t ended[] = { msg::kMeetingEnded };
        EndMeeting(meeting, ended, nullptr);
        ArchiveEnded(*meeting);
        return;
    }
    if (!client->announced)
        return;
    SNetMsgShort left;
    left.type = msg::kParticipantLeft;
    left.value = client->userId;
    for (SClient* other : members)
        if (other->announced)
            Send(other, left.Build());
}

} // namespace kavro::meetingserver
