#pragma once
// CStandInWebSite: a small HTTP/1.1 server on loopback that serves the files of one folder, in
// place of the maker's web site (the online links file, the version page, the support pages).
// Only GET of plain file names inside the folder is answered; anything else gets an error
// status. "http://site.invalid/" in a served file becomes the site's own address, so the links
// file can point at the site's other pages whatever port it listens on. It runs on the thread that made it, from that
// thread's event loop.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

// The path of a GET request's head ("GET /a/b.txt HTTP/1.1\r\n..."), without its query, when
// the head is complete, well formed and names a file below the root ("a/b.txt"); nullopt when it
// is not (".." parts, control characters, other methods, heads over 8 KiB).
std::optional<QString> ParseRequestTarget(const QByteArray& head);

class CStandInWebSite {
public:
    explicit CStandInWebSite(QString root);
    ~CStandInWebSite();

    // Listens on 127.0.0.1 (port 0: a free one); false when it cannot.
    bool Listen(quint16 port = 0);
    quint16 Port() const { return m_server.serverPort(); }
    QString BaseUrl() const;
    // Told each path asked for, in order.
    std::function<void(const QString& path)> onRequest;

private:
    void Serve(QTcpSocket* socket);

    QString m_root;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};
