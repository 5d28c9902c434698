/*
 * Finds servers on the local network by sending a UDP probe to broadcast addresses and collecting
 * the answers. DiscoveryProbeTargets builds the address list from the settings, Search sends the
 * probe to it, and OnReadyRead passes what arrives through ParseDiscoveryAnswer and hands new
 * servers to the callback. Open has to succeed before Search sends anything, and answers arrive
 * only while a Qt event loop runs. m_found holds what the current search has reported, which keeps
 * repeats from the callback.
 */
#include "capture/meetings/ServerDiscovery.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <array>
#include <cstdio>

namespace kavro::meetings {

namespace {

    std::optional<std::array<unsigned, 4>> ParseDotted(std::string_view text)
    {
        std::array<unsigned, 4> octets {};
        size_t at = 0;
        for (int i = 0; i < 4; ++i) {
            if (i > 0) {
                if (at >= text.size() || text[at] != '.')
                    return std::nullopt;
                ++at;
            }
            size_t digits = 0;
            unsigned value = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
                value = value * 10 + static_cast<unsigned>(text[at] - '0');
                ++at;
                ++digits;
            }
            if (digits == 0 || value > 255)
                return std::nullopt;
            octets[static_cast<size_t>(i)] = value;
        }
        if (at != text.size())
            return std::nullopt;
        return octets;
    }

    std::string Utf8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

} // namespace

bool IsDottedQuad(std::string_view text) { return ParseDotted(text).has_value(); }

std::optional<SDiscoveredServer> ParseDiscoveryAnswer(std::span<const std::uint8_t> datagram)
{
    if (datagram.size() > kDiscoveryDatagramLimit)
        return std::nullopt;
    // Read as text: it ends at the first zero byte.
    std::string_view text(reinterpret_cast<const char*>(datagram.data()), datagram.size());
    text = text.substr(0, text.find('\0'));
    // The tag may stand anywhere in the text; only its presence counts.
    const size_t tag = text.find(kDiscoveryAnswerTag);
    if (tag == std::string_view::npos)
        return std::nullopt;
    // The name runs from the first "=" to the first ":"; the port follows it.
    const size_t equals = text.find('=');
    // Without an "=" the search starts at npos and finds nothing, so the one check below covers
    // both missing characters.
    const size_t colon = text.find(':', equals);
    if (colon == std::string_view::npos)
        return std::nullopt;
    SDiscoveredServer server;
    server.name = std::string(text.substr(equals + 1, colon - equals - 1)).substr(0, kDiscoveryFieldLimit);
    // With "=Room:5000\r\n" the name is "Room" and the port "5000" once the line end is trimmed.
    std::string_view port = text.substr(colon + 1);
    while (!port.empty() && (port.back() == '\r' || port.back() == '\n' || port.back() == ' '))
        port.remove_suffix(1);
    unsigned value = 0;
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow before the range
    // check.
    if (port.empty() || port.size() > 5)
        return std::nullopt;
    for (char c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535 || server.name.empty())
        return std::nullopt;
    // Written back from the number, so "05000" becomes "5000".
    server.port = std::to_string(value);
    return server;
}

std::string DirectedBroadcastAddress(std::string_view address, std::string_view mask)
{
    auto a = ParseDotted(address);
    auto m = ParseDotted(mask);
    if (!a || !m)
        return {};
    char text[16];
    unsigned out[4];
    for (size_t i = 0; i < 4; ++i)
        out[i] = ((*a)[i] & (*m)[i]) | (~(*m)[i] & 0xFFu);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", out[0], out[1], out[2], out[3]);
    return text;
}

std::vector<std::string> DiscoveryProbeTargets(IMeetingSettings* settings)
{
    std::vector<std::string> targets { "255.255.255.255" };
    if (!settings)
        return targets;
    // Pairs are numbered from 0 without gaps: the first one with an empty half ends the list,
    // while a pair that is filled in but malformed is only skipped.
    for (int n = 0;; ++n) {
        std::u16string address, mask;
        const auto number = std::to_string(n);
        settings->ReadString(u"Subnet", u"HostServer" + std::u16string(number.begin(), number.end()), address);
        settings->ReadString(u"Subnet", u"Subnet" + std::u16string(number.begin(), number.end()), mask);
        if (address.empty() || mask.empty())
            break;
        auto target = DirectedBroadcastAddress(Utf8(address), Utf8(mask));
        if (!target.empty())
            targets.push_back(target);
    }
    return targets;
}

CAskSocket::CAskSocket(FoundCallback found, std::uint16_t port)
    : m_callback(std::move(found))
    , m_port(port)
{
}

CAskSocket::~CAskSocket() = default;

bool CAskSocket::Open()
{
    m_socket = std::make_unique<QUdpSocket>();
    // Port 0 lets the system pick a free local port; m_port is the port the probes go to.
    if (!m_socket->bind(QHostAddress::AnyIPv4, 0)) {
        m_socket.reset();
        return false;
    }
    // The lambda holds a bare this, which is sound because the object owns the socket and the
    // connection ends with it.
    QObject::connect(m_socket.get(), &QUdpSocket::readyRead, [this] { OnReadyRead(); });
    return true;
}

void CAskSocket::Search(const std::vector<std::string>& targets)
{
    // Cleared even when the socket is not open, so a new search reports servers again that an
    // earlier one found.
    m_found.clear();
    if (!m_socket)
        return;
    const QByteArray probe(kDiscoveryProbe.data(), static_cast<qsizetype>(kDiscoveryProbe.size()));
    for (const auto& target : targets)
        m_socket->writeDatagram(probe, QHostAddress(QString::fromStdString(target)), m_port);
}

void CAskSocket::OnReadyRead()
{
    // Reads until nothing is pending, since Qt does not signal readyRead again for datagrams left
    // unread.
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // One more byte than allowed shows a datagram that does not fit.
        QNetworkDatagram datagram = m_socket->receiveDatagram(kDiscoveryDatagramLimit + 1);
        const QByteArray data = datagram.data();
        auto server = ParseDiscoveryAnswer(
            { reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<size_t>(data.size()) });
        if (!server)
            continue;
        QHostAddress sender = datagram.senderAddress();
        bool isV4 = false;
        // The address comes from the datagram's sender, not from its text. Going through the IPv4
        // number gives plain dotted form.
        const quint32 v4 = sender.toIPv4Address(&isV4);
        if (!isV4)
            continue;
        server->address = QHostAddress(v4).toString().toStdString();
        bool known = false;
        // A server reached by both the general and a subnet broadcast may answer twice; the
        // second, equal entry is dropped.
        for (const auto& found : m_found)
            known = known || found == *server;
        if (known)
            continue;
        m_found.push_back(*server);
        // The callback gets the local copy after the walk over m_found is over, so it may start a
        // new Search, which clears that list.
        if (m_callback)
            m_callback(*server);
    }
}

} // namespace kavro::meetings
