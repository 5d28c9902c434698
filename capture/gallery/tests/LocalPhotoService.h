#pragma once
// A small HTTP server on loopback that answers like the photo service: a table of paths (with
// their queries) and replies, and a list of what was asked. It runs on the test's thread; the
// client's blocking fetch turns that thread's event loop while it waits.

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

class CLocalPhotoService {
public:
    // answer: request target -> (status, body); unknown targets get 404.
    explicit CLocalPhotoService(std::function<std::pair<int, QByteArray>(const QString&)> answer)
        : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    const QStringList& Requests() const { return m_requests; }

private:
    void Serve(QTcpSocket* socket)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        m_pending.remove(socket);
        m_requests << target;
        const auto [status, body] = m_answer(target);
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::function<std::pair<int, QByteArray>(const QString&)> m_answer;
    QMap<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requests;
};
