#pragma once
// A bare meeting client for the server's tests: it sends messages, keeps
// what comes back, and may stop reading to play a slow participant.

#include "common/meetingrecords/NetFrame.h"
#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "platform/system/testing/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavro::meetingserver::test {

using Bytes = std::vector<uint8_t>;

using kavro::tests::WaitUntil;

class CTestClient {
public:
    // from: the client's own address (another loopback address plays another computer);
    // login: it sends its client version at once.
    explicit CTestClient(uint16_t port, const QHostAddress& from = QHostAddress(), bool login = true)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { Read(); });
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.waitForConnected(10000);
        if (login)
            Send(kavro::meetings::BuildClientVersion());
    }

    void Send(const Bytes& message)
    {
        Bytes frame = kavro::meetings::BuildNetFrame(message);
        socket.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    }
    // Stops taking bytes from the socket once this many messages came.
    void ReadAtMost(size_t count) { m_readLimit = count; }
    size_t Count(uint8_t type) const
    {
        size_t n = 0;
        for (const Bytes& m : received)
            n += m[0] == type;
        return n;
    }
    bool Got(uint8_t type) const { return Count(type) > 0; }

    QSslSocket socket;
    kavro::meetings::CNetFrameReader reader;
    std::vector<Bytes> received;
    // Hears each message as it is read.
    std::function<void(const Bytes&)> onMessage;

private:
    void Read()
    {
        // A client that stops reading takes small bites, so it stops near its limit.
        static char buffer[65536];
        while (received.size() < m_readLimit && socket.bytesAvailable() > 0) {
            const size_t bite = m_readLimit == SIZE_MAX ? sizeof buffer : 256;
            const qint64 n = socket.read(buffer, static_cast<qint64>(bite));
            if (n <= 0)
                return;
            reader.Feed(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n)),
                [this](std::span<const uint8_t> m) {
                    received.emplace_back(m.begin(), m.end());
                    if (onMessage)
                        onMessage(received.back());
                    return true;
                });
        }
    }
    size_t m_readLimit = SIZE_MAX;
};

// The last message of a type the client got.
template <class Record> std::optional<Record> Last(const CTestClient& client, uint8_t type)
{
    for (auto it = client.received.rbegin(); it != client.received.rend(); ++it)
        if ((*it)[0] == type)
            return Record::Parse(*it);
    return std::nullopt;
}

// Sends a request and waits for the next reply of a type.
template <class Record> std::optional<Record> Ask(CTestClient& client, const Bytes& request, uint8_t replyType)
{
    const size_t before = client.Count(replyType);
    client.Send(request);
    if (!WaitUntil([&] { return client.Count(replyType) > before; }))
        return std::nullopt;
    return Last<Record>(client, replyType);
}

// Fetches a download location ("host:port/path") the way a browser would, from the client
// address `from` when given: the status (0: no answer) and the body.
inline std::pair<int, Bytes> Fetch(const std::u16string& location, const QHostAddress& from = QHostAddress())
{
    const QString where = QString::fromStdU16String(location);
    const QString hostPort = where.section(u'/', 0, 0);
    QTcpSocket socket;
    if (!from.isNull())
        socket.bind(from);
    socket.connectToHost(hostPort.section(u':', 0, 0), hostPort.section(u':', 1).toUShort());
    if (!socket.waitForConnected(10000))
        return { 0, {} };
    socket.write("GET /" + where.section(u'/', 1).toLatin1() + " HTTP/1.0\r\nHost: x\r\n\r\n");
    QByteArray all;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { all += socket.readAll(); });
    WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    all += socket.readAll();
    const qsizetype head = all.indexOf("\r\n\r\n");
    const QByteArray body = head < 0 ? QByteArray() : all.mid(head + 4);
    return { all.mid(9, 3).toInt(), Bytes(body.begin(), body.end()) };
}

inline Bytes HostMessage(const std::u16string& name)
{
    kavro::meetings::SNetMsgHost host;
    host.meetingName = name;
    return host.Build();
}

inline Bytes JoinMessage(const std::u16string& name, const std::u16string& password = {})
{
    kavro::meetings::SNetMsgJoin join;
    join.meetingName = name;
    join.password = password;
    return join.Build();
}

inline Bytes UserInfoMessage(const std::u16string& name)
{
    kavro::meetings::SNetMsgUserInfo info;
    info.name = name;
    return info.Build();
}

} // namespace kavro::meetingserver::test
