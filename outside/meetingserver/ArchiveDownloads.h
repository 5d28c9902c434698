#pragma once
// The web side of the archive: a retrieved meeting's file is fetched over
// HTTP from a one-time address that the server hands out after it checked
// the retrieve password. Only GET of such an address is answered.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QFile;
class QTcpSocket;

namespace kavro::meetingserver {

class CArchiveDownloads {
public:
    CArchiveDownloads();
    ~CArchiveDownloads();

    bool Listen(const QHostAddress& address, uint16_t port);
    uint16_t Port() const { return m_server.serverPort(); }
    QString ErrorText() const { return m_server.errorString(); }

    // A path ("/archive/<token>") from which the file can be fetched once,
    // within a few minutes.
    std::string Offer(const std::string& filePath);
    size_t OpenDownloads() const { return m_downloads.size(); }

private:
    struct SDownload {
        QTcpSocket* socket = nullptr;
        QByteArray request;
        std::unique_ptr<QFile> file;
        bool answered = false;
    };
    struct SOffer {
        std::string filePath;
        std::chrono::steady_clock::time_point until;
    };
    void OnConnection();
    void OnReadyRead(SDownload* download);
    void Answer(SDownload* download, const QByteArray& path);
    void Pump(SDownload* download);
    void Close(SDownload* download);

    QTcpServer m_server;
    std::map<std::string, SOffer> m_offers; // by token
    std::map<SDownload*, std::unique_ptr<SDownload>> m_downloads;
};

} // namespace kavro::meetingserver
