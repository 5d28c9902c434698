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

#include <functional>
#include <vector>

namespace kavro::meetingserver::test {

using Bytes = std::vector<uint8_t>;

using kavro::tests::WaitUntil;

class CTestClient {
public:
    explicit CTestClient(uint16_t port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { Read(); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.waitForConnected(10000);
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
                    return true;
                });
        }
    }
    size_t m_readLimit = SIZE_MAX;
};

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
