/*
 * Answers HTTP requests on loopback with files from one folder, one request to a connection. Each
 * socket's bytes gather in m_pending until the blank line that ends the head; Serve then has
 * ParseRequestTarget turn the request line into a relative path, tells onRequest, and writes a
 * file or an error status. Listen must come before BaseUrl, which needs the port.
 */
#include "outside/website/StandInWebSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

namespace {

constexpr qsizetype kMaxHead = 8192;
constexpr qint64 kMaxFile = 4 * 1024 * 1024;
// Served pages name the site by this token, which becomes the address it is reached at.
constexpr char kSiteToken[] = "http://site.invalid/";

QByteArray Reply(int status, const char* reason, const QByteArray& type, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray ContentType(const QString& path)
{
    if (path.endsWith(u".html") || path.endsWith(u".htm"))
        return "text/html; charset=windows-1252";
    return "text/plain; charset=windows-1252";
}

} // namespace

std::optional<QString> ParseRequestTarget(const QByteArray& head)
{
    const qsizetype end = head.indexOf("\r\n");
    if (end < 0 || end > kMaxHead)
        return std::nullopt;
    const QByteArray line = head.left(end);
    // Exactly three parts are wanted, so a doubled space, which adds an empty part, is refused.
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || parts[0] != "GET" || !parts[2].startsWith("HTTP/1.") || !parts[1].startsWith('/'))
        return std::nullopt;
    // The query goes before decoding, so an encoded %3F stays part of the name: "/a%20b.txt?x=1"
    // gives "a b.txt".
    QByteArray target = parts[1].mid(1);
    if (const qsizetype query = target.indexOf('?'); query >= 0)
        target.truncate(query);
    const QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(target));
    if (path.isEmpty())
        return QStringLiteral("index.html");
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c == u'\\' || c.unicode() == 0x7F)
            return std::nullopt;
    // Checked after decoding, so "%2e%2e" is caught as ".." and "%2F" counts as a separator. The
    // empty-part test also refuses "a//b" and a trailing slash.
    for (const QString& part : path.split(u'/'))
        if (part.isEmpty() || part == u"." || part == u"..")
            return std::nullopt;
    return path;
}

CStandInWebSite::CStandInWebSite(QString root)
    : m_root(std::move(root))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_pending.remove(socket);
                // Deferred, because the socket is still emitting this signal.
                socket->deleteLater();
            });
        }
    });
}

CStandInWebSite::~CStandInWebSite() = default;

bool CStandInWebSite::Listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }

QString CStandInWebSite::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(Port()); }

void CStandInWebSite::Serve(QTcpSocket* socket)
{
    QByteArray& pending = m_pending[socket];
    // Holds at most 8196 bytes: a head of 8192 and its four-byte end. Waiting goes on only up to
    // 8192, so at least 4 are asked for here.
    pending += socket->read(kMaxHead + 4 - pending.size());
    if (!pending.contains("\r\n\r\n")) {
        if (pending.size() <= kMaxHead)
            return;
        socket->write(Reply(431, "Request Header Fields Too Large", "text/plain", {}));
    } else if (const std::optional<QString> path = ParseRequestTarget(pending); !path) {
        socket->write(Reply(400, "Bad Request", "text/plain", {}));
    } else {
        if (onRequest)
            onRequest(*path);
        QFile file(QDir(m_root).filePath(*path));
        // A missing file, a folder and a file over 4 MiB all get 404. The token is replaced before
        // Reply counts the body, so Content-Length matches what is sent.
        if (QFileInfo(file).isFile() && file.size() <= kMaxFile && file.open(QIODevice::ReadOnly))
            socket->write(
                Reply(200, "OK", ContentType(*path), file.readAll().replace(kSiteToken, BaseUrl().toLatin1())));
        else
            socket->write(Reply(404, "Not Found", "text/plain", "not found"));
    }
    // The pending reference points into this entry and must not be used from here on.
    m_pending.remove(socket);
    socket->disconnectFromHost();
}
