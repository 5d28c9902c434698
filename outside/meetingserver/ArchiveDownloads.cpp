/*
 * Hands out one-time paths for files and serves them over HTTP, driven by Qt signals on one event
 * loop. Offer stores a random token; a connection then runs from OnConnection through OnReadyRead
 * and Answer to Pump, which is called again as the socket reports bytes written. Tick ends what is
 * late, and Close takes a connection out of m_downloads, which owns its state. m_offers and
 * m_offersByAddress must change together, since the second counts the first. SetTls has to come
 * before the connections it should cover, because the listener looks at the chain for each new
 * one.
 */
#include "outside/meetingserver/ArchiveDownloads.h"

#include "outside/meetingserver/AddressKey.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <openssl/rand.h>

#include <algorithm>

namespace kavro::meetingserver {

namespace {

    // Bounds both the collected request and the socket's own read buffer, so a client cannot make
    // the server hold more of a head than this.
    constexpr qsizetype kMaxRequestHead = 4096;
    constexpr qint64 kPiece = 256 << 10;

    qint64 Waiting(QTcpSocket* socket)
    {
        // A TLS socket moves plain bytes into a second, encrypted buffer; without counting that
        // one too, Pump would see an empty queue and keep reading the file into memory.
        auto* tls = qobject_cast<QSslSocket*>(socket);
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }

} // namespace

std::optional<std::string> DownloadRequestPath(std::span<const uint8_t> head)
{
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    const size_t lineEnd = text.find("\r\n");
    if (lineEnd == std::string_view::npos || text.find("\r\n\r\n") == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = text.substr(0, lineEnd);
    // For "GET /archive/ab HTTP/1.0" the spaces are at 3 and 15, so the path is the 11 characters
    // from 4.
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are accepted: a missing version or a path with a blank in it is refused.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos)
        return std::nullopt;
    if (line.substr(0, first) != "GET" || line.substr(second + 1).substr(0, 7) != "HTTP/1.")
        return std::nullopt;
    const std::string_view path = line.substr(first + 1, second - first - 1);
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    return std::string(path);
}

void CArchiveDownloads::CListener::incomingConnection(qintptr descriptor)
{
    if (chain.isEmpty()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QSslConfiguration config = socket->sslConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    socket->setSslConfiguration(config);
    socket->startServerEncryption();
    // Queued before the handshake has finished, so the time a client takes over it counts against
    // requestLimit as well.
    addPendingConnection(socket);
}

CArchiveDownloads::CArchiveDownloads(SDownloadLimits limits)
    : m_limits(limits)
{
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] { OnConnection(); });
    QObject::connect(&m_tick, &QTimer::timeout, [this] { Tick(); });
    // Four looks within the shorter limit, but between 10 ms and 1 s apart: with the default 10 s
    // and 60 s, a quarter is 2500 ms and the timer runs every 1000 ms.
    const auto shortest = std::min(m_limits.requestLimit, m_limits.stallLimit);
    m_tick.start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(shortest.count() / 4, 10, 1000)));
}

CArchiveDownloads::~CArchiveDownloads()
{
    // Signals are cut before the abort, since its disconnected signal would call Close and erase
    // from the map this loop walks.
    for (auto& [key, download] : m_downloads) {
        download->socket->disconnect();
        download->socket->abort();
        delete download->socket;
    }
}

void CArchiveDownloads::SetTls(QList<QSslCertificate> chain, QSslKey key)
{
    m_server.chain = std::move(chain);
    m_server.key = std::move(key);
}

bool CArchiveDownloads::Listen(const QHostAddress& address, uint16_t port) { return m_server.listen(address, port); }

void CArchiveDownloads::DropExpiredOffers()
{
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_offers, [&](const auto& entry) {
        if (entry.second.until >= now)
            return false;
        // A count that reaches zero is erased, so the map does not grow with addresses whose
        // offers are gone.
        if (--m_offersByAddress[entry.second.address] == 0)
            m_offersByAddress.erase(entry.second.address);
        return true;
    });
}

std::string CArchiveDownloads::Offer(const std::string& filePath, const std::string& addressKey)
{
    // Expired offers go first, so they do not count against the limits tested next.
    DropExpiredOffers();
    // Refused rather than taking an address somebody else was given.
    if (m_offers.size() >= m_limits.maxOffers || m_offersByAddress[addressKey] >= m_limits.offersPerAddress)
        return {};
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : random) {
        // High half first: the byte 0x3f becomes "3f", and 16 bytes make a token of 32 digits.
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    m_offers[token] = { filePath, addressKey, std::chrono::steady_clock::now() + m_limits.offerLife };
    ++m_offersByAddress[addressKey];
    return "/archive/" + token;
}

// Returns true when a slot is free, if need be after closing a connection that has not asked yet.
// False means the newcomer must be turned away, as the candidates are all being answered.
bool CArchiveDownloads::MakeRoom(const std::string& address)
{
    size_t fromAddress = 0;
    SDownload* oldestOwn = nullptr;
    SDownload* oldest = nullptr;
    for (auto& [key, d] : m_downloads) {
        const bool own = d->address == address;
        fromAddress += own;
        if (d->answered)
            continue; // busy with a file, or answered and closing
        if (!oldest || d->since < oldest->since)
            oldest = d.get();
        if (own && (!oldestOwn || d->since < oldestOwn->since))
            oldestOwn = d.get();
    }
    // The address's own limit comes first, and there only its own waiting connection may give way.
    // With a limit of 8, a ninth connection replaces the oldest of the eight that has not sent its
    // request, or is refused when all eight have.
    if (fromAddress >= m_limits.connectionsPerAddress) {
        if (!oldestOwn)
            return false;
        Close(oldestOwn);
        return true;
    }
    if (m_downloads.size() < m_limits.connections)
        return true;
    SDownload* give = oldestOwn ? oldestOwn : oldest;
    if (!give)
        return false;
    Close(give);
    return true;
}

void CArchiveDownloads::OnConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const std::string address = AddressKey(socket->peerAddress());
        if (!MakeRoom(address)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto download = std::make_unique<SDownload>();
        SDownload* d = download.get();
        d->socket = socket;
        d->address = address;
        d->since = d->lastProgress = std::chrono::steady_clock::now();
        // Keyed by its own pointer, so Close can tell whether a pointer it is given still stands
        // for an open download.
        m_downloads.emplace(d, std::move(download));
        socket->setReadBufferSize(kMaxRequestHead);
        QObject::connect(socket, &QTcpSocket::readyRead, [this, d] { OnReadyRead(d); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, [this, d] {
            d->lastProgress = std::chrono::steady_clock::now();
            Pump(d);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, d] { Close(d); });
        if (auto* tls = qobject_cast<QSslSocket*>(socket))
            QObject::connect(tls, &QSslSocket::sslErrors, [this, d] { Close(d); });
    }
}

void CArchiveDownloads::Tick()
{
    DropExpiredOffers();
    const auto now = std::chrono::steady_clock::now();
    // Collected first, because Close erases from the map being walked.
    std::vector<SDownload*> late;
    for (auto& [key, d] : m_downloads) {
        if (!d->answered && now - d->since > m_limits.requestLimit)
            late.push_back(d.get()); // never asked
        else if (d->answered && now - d->lastProgress > m_limits.stallLimit)
            late.push_back(d.get()); // stopped taking the file
    }
    for (SDownload* d : late)
        Close(d);
}

void CArchiveDownloads::OnReadyRead(SDownload* download)
{
    // Anything sent after the request is read and thrown away, so it does not pile up in the
    // socket.
    if (download->answered) {
        download->socket->readAll();
        return;
    }
    // The head may come in several pieces; each read takes no more than what is left of
    // kMaxRequestHead.
    download->request += download->socket->read(kMaxRequestHead - download->request.size());
    if (download->request.indexOf("\r\n\r\n") < 0) {
        if (download->request.size() >= kMaxRequestHead)
            Close(download);
        return;
    }
    // From here stallLimit applies instead of requestLimit, and MakeRoom no longer picks this
    // connection to give way.
    download->answered = true;
    download->lastProgress = std::chrono::steady_clock::now();
    const auto path
        = DownloadRequestPath(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(download->request.constData()),
            static_cast<size_t>(download->request.size())));
    if (!path) {
        download->socket->write("HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        download->socket->disconnectFromHost();
        return;
    }
    Answer(download, *path);
}

void CArchiveDownloads::Answer(SDownload* download, const std::string& path)
{
    const std::string prefix = "/archive/";
    auto offer = path.rfind(prefix, 0) == 0 ? m_offers.find(path.substr(prefix.size())) : m_offers.end();
    if (offer != m_offers.end() && offer->second.until >= std::chrono::steady_clock::now()) {
        auto file = std::make_unique<QFile>(QString::fromStdString(offer->second.filePath));
        // The offer is spent before the file is opened, so a failed open uses it up too.
        if (--m_offersByAddress[offer->second.address] == 0)
            m_offersByAddress.erase(offer->second.address);
        m_offers.erase(offer); // one fetch per offer
        if (file->open(QIODevice::ReadOnly)) {
            download->socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + QByteArray::number(file->size()) + "\r\nConnection: close\r\n\r\n");
            download->file = std::move(file);
            Pump(download);
            return;
        }
    }
    // An unknown, expired or used token and a file that does not open all get the same answer.
    download->socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    download->socket->disconnectFromHost();
}

void CArchiveDownloads::Pump(SDownload* download)
{
    // bytesWritten also fires for the 400 and 404 answers, which have no file.
    if (!download->file)
        return;
    // A piece at a time, each once the socket took the last: a large meeting
    // never sits whole in the server's memory.
    while (Waiting(download->socket) < kPiece) {
        const QByteArray piece = download->file->read(kPiece);
        // An empty piece means the end of the file or a failed read. disconnectFromHost still
        // sends what is queued before it closes.
        if (piece.isEmpty()) {
            download->file.reset();
            download->socket->disconnectFromHost();
            return;
        }
        download->socket->write(piece);
    }
}

void CArchiveDownloads::Close(SDownload* download)
{
    // A second call for the same download finds nothing and returns, so callers need not check
    // first.
    auto it = m_downloads.find(download);
    if (it == m_downloads.end())
        return;
    QTcpSocket* socket = download->socket;
    // Cut before the abort, whose disconnected signal would otherwise come back into Close.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    // Signals of this socket may still be on their way up the stack; the slot is free at once.
    std::unique_ptr<SDownload> gone = std::move(it->second);
    m_downloads.erase(it);
    QTimer::singleShot(0, &m_server, [gone = std::shared_ptr<SDownload>(std::move(gone))] {});
}

} // namespace kavro::meetingserver
