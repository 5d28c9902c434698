/*
 * Answers UDP probes from clients looking for a server with this server's name and meeting port.
 * Each arriving datagram is compared with the exact probe text, then checked against a ration for
 * its sender and one for all senders together, and only then answered. The rations limit how many
 * replies go out, whatever arrives.
 */
#include "outside/meetingserver/DiscoveryResponder.h"

#include "outside/meetingserver/AddressKey.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>

namespace kavro::meetingserver {

namespace {
    constexpr char kProbe[] = "ARE_U_KAVRO_SERVER";
    // Leaves out the terminating zero, which is not part of the probe on the wire.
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

// Refills by the time passed, up to the burst, then spends one token if there is one. With a burst
// of 5 and a rate of 1, 0.5 tokens become 2.5 after two seconds and 1.5 remain. On a ration never
// used before, the refill is skipped.
bool CDiscoveryResponder::SRation::Take(Clock::time_point now, double burst, double rate)
{
    if (at != Clock::time_point {})
        tokens = std::min(burst, tokens + std::chrono::duration<double>(now - at).count() * rate);
    at = now;
    if (tokens < 1)
        return false;
    tokens -= 1;
    return true;
}

bool CDiscoveryResponder::MayAnswer(const QHostAddress& sender)
{
    const Clock::time_point now = m_now();
    const std::string key = AddressKey(sender);
    auto it = m_byAddress.find(key);
    if (it == m_byAddress.end()) {
        // Only addresses whose ration would be full again are forgotten; a new entry starts full,
        // so they gain nothing by it.
        if (m_byAddress.size() >= kMaxAddresses)
            std::erase_if(m_byAddress, [&](const auto& entry) {
                const SRation& r = entry.second;
                return r.tokens + std::chrono::duration<double>(now - r.at).count() * kPerAddressPerSecond
                    >= kBurstPerAddress;
            });
        // With the table still full, new addresses get no answer while known ones go on.
        if (m_byAddress.size() >= kMaxAddresses)
            return false;
        it = m_byAddress.emplace(key, SRation { kBurstPerAddress, now }).first;
    }
    // The address's own ration first: one address's flood does not spend the others' answers.
    return it->second.Take(now, kBurstPerAddress, kPerAddressPerSecond)
        && m_inAll.Take(now, kBurstInAll, kInAllPerSecond);
}

void CDiscoveryResponder::OnReadyRead()
{
    // One signal may stand for several datagrams, so the socket is drained.
    while (m_socket->hasPendingDatagrams()) {
        // One byte more than the probe is read, so a longer datagram fails the comparison instead
        // of being cut to a match.
        QNetworkDatagram probe = m_socket->receiveDatagram(kProbeSize + 1);
        if (probe.data() != QByteArray(kProbe, kProbeSize) || probe.senderPort() <= 0
            || !MayAnswer(probe.senderAddress()))
            continue;
        // The name is cut so the answer stays within what clients read.
        const QByteArray answer = "Kavro Server=" + m_name.left(200).toUtf8() + ":" + QByteArray::number(m_meetingPort);
        m_socket->writeDatagram(answer, probe.senderAddress(), static_cast<quint16>(probe.senderPort()));
    }
}

} // namespace kavro::meetingserver
