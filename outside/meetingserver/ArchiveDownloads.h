#pragma once
// The web side of the archive: a retrieved meeting's file is fetched over
// HTTP (HTTPS when the server has a certificate) from a one-time address that
// the server hands out after it checked the retrieve password. Only GET of
// such an address is answered.
//
// Nobody's request takes away another's address before its time: addresses
// are refused, never evicted, when one client address or the whole table
// holds as many as it may. Nobody's idle connections keep others out either:
// a connection must send its request within a short time, a download that
// stops taking bytes is ended, one client address holds only a few slots,
// and when every slot is taken a new connection takes the place of the
// oldest one that has not yet asked for anything (its own address's first).

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

class QFile;
class QTcpSocket;

namespace kavro::meetingserver {

struct SDownloadLimits {
    size_t connections = 64; // at once
    size_t connectionsPerAddress = 8;
    std::chrono::milliseconds requestLimit { 10000 }; // to send the request
    std::chrono::milliseconds stallLimit { 60000 }; // a download that takes nothing this long ends
    size_t maxOffers = 4096; // live addresses
    size_t offersPerAddress = 64;
    std::chrono::milliseconds offerLife { 5 * 60 * 1000 };
};

// The path of a request head ("GET <path> HTTP/1.x" and its header lines up to
// the blank line), or nothing for any other request.
std::optional<std::string> DownloadRequestPath(std::span<const uint8_t> head);

class CArchiveDownloads {
public:
    explicit CArchiveDownloads(SDownloadLimits limits = {});
    ~CArchiveDownloads();

    // With a certificate (its chain) and key, downloads are served over TLS only.
    void SetTls(QList<QSslCertificate> chain, QSslKey key);
    bool IsTls() const { return !m_server.chain.isEmpty(); }
    bool Listen(const QHostAddress& address, uint16_t port);
    uint16_t Port() const { return m_server.serverPort(); }
    QString ErrorText() const { return m_server.errorString(); }

    // A path ("/archive/<token>") from which the file can be fetched once,
    // within a few minutes; empty when the client at `addressKey` (or the
    // server) holds as many live addresses as it may.
    std::string Offer(const std::string& filePath, const std::string& addressKey);
    size_t OpenDownloads() const { return m_downloads.size(); }
    size_t LiveOffers() const { return m_offers.size(); }

private:
    class CListener : public QTcpServer {
    public:
        QList<QSslCertificate> chain;
        QSslKey key;

    protected:
        void incomingConnection(qintptr descriptor) override;
    };
    struct SDownload {
        QTcpSocket* socket = nullptr;
        std::string address;
        std::chrono::steady_clock::time_point since;
        std::chrono::steady_clock::time_point lastProgress;
        QByteArray request;
        std::unique_ptr<QFile> file;
        bool answered = false;
    };
    struct SOffer {
        std::string filePath;
        std::string address;
        std::chrono::steady_clock::time_point until;
    };
    void OnConnection();
    bool MakeRoom(const std::string& address);
    void OnReadyRead(SDownload* download);
    void Answer(SDownload* download, const std::string& path);
    void Pump(SDownload* download);
    void Close(SDownload* download);
    void Tick();
    void DropExpiredOffers();

    SDownloadLimits m_limits;
    CListener m_server;
    QTimer m_tick;
    std::map<std::string, SOffer> m_offers; // by token
    std::map<std::string, size_t> m_offersByAddress;
    std::map<SDownload*, std::unique_ptr<SDownload>> m_downloads;
};

} // namespace kavro::meetingserver
