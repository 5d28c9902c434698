#include "outside/meetingserver/ArchiveDownloads.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include <openssl/rand.h>

namespace kavro::meetingserver {

namespace {

    constexpr qsizetype kMaxRequestHead = 4096;
    constexpr size_t kMaxOffers = 1000;
    constexpr size_t kMaxDownloads = 64;
    constexpr auto kOfferLife = std::chrono::minutes(5);
    constexpr qint64 kPiece = 256 << 10;

} // namespace

CArchiveDownloads::CArchiveDownloads()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] { OnConnection(); });
}

CArchiveDownloads::~CArchiveDownloads()
{
    for (auto& [key, download] : m_downloads) {
        download->socket->disconnect();
        download->socket->abort();
        delete download->socket;
    }
}

bool CArchiveDownloads::Listen(const QHostAddress& address, uint16_t port) { return m_server.listen(address, port); }

std::string CArchiveDownloads::Offer(const std::string& filePath)
{
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_offers, [&](const auto& entry) { return entry.second.until < now; });
    if (m_offers.size() >= kMaxOffers)
        m_offers.erase(m_offers.begin());
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1)
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : random) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    m_offers[token] = { filePath, now + kOfferLife };
    return "/archive/" + token;
}

void CArchiveDownloads::OnConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_downloads.size() >= kMaxDownloads) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto download = std::make_unique<SDownload>();
        SDownload* d = download.get();
        d->socket = socket;
        m_downloads.emplace(d, std::move(download));
        QObject::connect(socket, &QTcpSocket::readyRead, [this, d] { OnReadyRead(d); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, [this, d] { Pump(d); });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, d] { Close(d); });
        // A client that never finishes its request does not keep the connection.
        QTimer::singleShot(30000, socket, [this, d] {
            if (m_downloads.count(d) && !d->answered)
                Close(d);
        });
    }
}

void CArchiveDownloads::OnReadyRead(SDownload* download)
{
    if (download->answered) {
        download->socket->readAll();
        return;
    }
    download->request += download->socket->read(kMaxRequestHead - download->request.size());
    const qsizetype end = download->request.indexOf("\r\n\r\n");
    if (end < 0) {
        if (download->request.size() >= kMaxRequestHead)
            Close(download);
        return;
    }
    const QList<QByteArray> words = download->request.left(download->request.indexOf("\r\n")).split(' ');
    download->answered = true;
    if (words.size() != 3 || words[0] != "GET" || !words[2].startsWith("HTTP/1.")) {
        download->socket->write("HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        download->socket->disconnectFromHost();
        return;
    }
    Answer(download, words[1]);
}

void CArchiveDownloads::Answer(SDownload* download, const QByteArray& path)
{
    const QByteArray prefix = "/archive/";
    auto offer = path.startsWith(prefix) ? m_offers.find(path.mid(prefix.size()).toStdString()) : m_offers.end();
    if (offer != m_offers.end() && offer->second.until >= std::chrono::steady_clock::now()) {
        auto file = std::make_unique<QFile>(QString::fromStdString(offer->second.filePath));
        m_offers.erase(offer); // one fetch per offer
        if (file->open(QIODevice::ReadOnly)) {
            download->socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                + QByteArray::number(file->size()) + "\r\nConnection: close\r\n\r\n");
            download->file = std::move(file);
            Pump(download);
            return;
        }
    }
    download->socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    download->socket->disconnectFromHost();
}

void CArchiveDownloads::Pump(SDownload* download)
{
    if (!download->file)
        return;
    // A piece at a time, each once the socket took the last: a large meeting
    // never sits whole in the server's memory.
    while (download->socket->bytesToWrite() < kPiece) {
        const QByteArray piece = download->file->read(kPiece);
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
    auto it = m_downloads.find(download);
    if (it == m_downloads.end())
        return;
    QTcpSocket* socket = download->socket;
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    // Signals of this socket may still be on their way up the stack.
    QTimer::singleShot(0, &m_server, [this, download] { m_downloads.erase(download); });
}

} // namespace kavro::meetingserver
