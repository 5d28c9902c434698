#include "outside/meetingserver/DiscoveryResponder.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

namespace kavro::meetingserver {

namespace {
    constexpr char kProbe[] = "ARE_U_KAVRO_SERVER";
    constexpr qint64 kProbeSize = sizeof kProbe - 1;
} // namespace

CDiscoveryResponder::CDiscoveryResponder(QString name, std::uint16_t meetingPort)
    : m_name(std::move(name))
    , m_meetingPort(meetingPort)
    , m_socket(std::make_unique<QUdpSocket>())
{
    QObject::connect(m_socket.get(), &QUdpSocket::readyRead, [this] { OnReadyRead(); });
}

CDiscoveryResponder::~CDiscoveryResponder() = default;

bool CDiscoveryResponder::Listen(const QHostAddress& address, std::uint16_t port)
{
    return m_socket->bind(address, port);
}

std::uint16_t CDiscoveryResponder::Port() const { return m_socket->localPort(); }

QString CDiscoveryResponder::ErrorText() const { return m_socket->errorString(); }

void CDiscoveryResponder::OnReadyRead()
{
    while (m_socket->hasPendingDatagrams()) {
        QNetworkDatagram probe = m_socket->receiveDatagram(kProbeSize + 1);
        if (probe.data() != QByteArray(kProbe, kProbeSize) || probe.senderPort() <= 0)
            continue;
        // The name is cut so the answer stays within what clients read.
        const QByteArray answer = "Kavro Server=" + m_name.left(200).toUtf8() + ":" + QByteArray::number(m_meetingPort);
        m_socket->writeDatagram(answer, probe.senderAddress(), static_cast<quint16>(probe.senderPort()));
    }
}

} // namespace kavro::meetingserver
