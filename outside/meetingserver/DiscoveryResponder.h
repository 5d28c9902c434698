#pragma once
// The server's answer to the clients' search for meeting servers: a datagram
// of exactly "ARE_U_KAVRO_SERVER" on the discovery port gets
// "Kavro Server=<name>:<meeting port>" back to its sender. Anything else is
// ignored. The sender's address of a datagram can be forged, and the answer is
// many times the probe, so answers are rationed: a few at once and then two a
// second to one address, a hundred a second in all; a search sends one probe
// to each place it asks.

#include <QHostAddress>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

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

    using Clock = std::chrono::steady_clock;
    static constexpr double kBurstPerAddress = 8;
    static constexpr double kPerAddressPerSecond = 2;
    static constexpr double kBurstInAll = 100;
    static constexpr double kInAllPerSecond = 100;
    // Addresses whose answers are counted at once; past it, those whose ration is whole again
    // are forgotten, and a new address is not answered while none is.
    static constexpr size_t kMaxAddresses = 4096;
    // Tests move time themselves.
    void SetClock(std::function<Clock::time_point()> now) { m_now = std::move(now); }

private:
    // Answers one may still send: `tokens`, refilled at `rate` a second up to `burst`.
    struct SRation {
        double tokens = 0;
        Clock::time_point at {};
        bool Take(Clock::time_point now, double burst, double rate);
    };
    void OnReadyRead();
    bool MayAnswer(const QHostAddress& sender);

    std::function<Clock::time_point()> m_now = [] { return Clock::now(); };
    SRation m_inAll { kBurstInAll, {} };
    std::map<std::string, SRation> m_byAddress;
    QString m_name;
    std::uint16_t m_meetingPort;
    std::unique_ptr<QUdpSocket> m_socket;
};

} // namespace kavro::meetingserver
