#pragma once
// The server's answer to the clients' search for meeting servers: a datagram
// of exactly "ARE_U_KAVRO_SERVER" on the discovery port gets
// "Kavro Server=<name>:<meeting port>" back to its sender. Anything else is
// ignored.

#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <memory>

class QUdpSocket;

namespace kavro::meetingserver {

class CDiscoveryResponder {
public:
    CDiscoveryResponder(QString name, std::uint16_t meetingPort);
    ~CDiscoveryResponder();

    // Binds the discovery port (0: any free one) on address; false when taken.
    bool Listen(const QHostAddress& address, std::uint16_t port);
    std::uint16_t Port() const;
    QString ErrorText() const;

private:
    void OnReadyRead();

    QString m_name;
    std::uint16_t m_meetingPort;
    std::unique_ptr<QUdpSocket> m_socket;
};

} // namespace kavro::meetingserver
