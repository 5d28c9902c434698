#pragma once
// Finding meeting servers on the local network: a fixed UDP probe goes to the
// limited broadcast address and to the directed broadcast address of every
// subnet the user lists (section "Subnet"), port 5000; every server that
// answers "Kavro Server=<name>:<port>" is listed once per search.
//
// Answers come from anybody on the network, so they are suggestions only: a
// datagram over 256 bytes is dropped, a name or port that does not parse is
// dropped, and the port must be 1..65535.

#include "capture/meetings/MeetingSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QUdpSocket;

namespace kavro::meetings {

inline constexpr std::string_view kDiscoveryProbe = "ARE_U_KAVRO_SERVER";
inline constexpr std::string_view kDiscoveryAnswerTag = "Kavro Server=";
inline constexpr std::uint16_t kDiscoveryPort = 5000;
inline constexpr size_t kDiscoveryDatagramLimit = 256;
inline constexpr size_t kDiscoveryFieldLimit = 255;

struct SDiscoveredServer {
    std::string name;
    std::string address; // the answer's source, dotted decimal
    std::string port; // decimal, 1..65535
    bool operator==(const SDiscoveredServer&) const = default;
};

// The name and port of an answer datagram; address stays empty. nullopt for
// anything that is not a well-formed answer.
std::optional<SDiscoveredServer> ParseDiscoveryAnswer(std::span<const std::uint8_t> datagram);

// "(address AND mask) OR (NOT mask)" octet by octet, "%d.%d.%d.%d"; empty when
// either text is not four decimal octets.
std::string DirectedBroadcastAddress(std::string_view address, std::string_view mask);

// True for four decimal octets 0..255 joined by dots.
bool IsDottedQuad(std::string_view text);

// Where a search sends its probe: "255.255.255.255", then the directed
// broadcast of each listed subnet, up to the first entry with an empty
// address or mask.
std::vector<std::string> DiscoveryProbeTargets(IMeetingSettings* settings);

// CAskSocket: the datagram socket of one search: it sends the probe and keeps each answer.
class CAskSocket {
public:
    using FoundCallback = std::function<void(const SDiscoveredServer&)>;

    // port: where servers listen for the probe (kDiscoveryPort but in tests).
    explicit CAskSocket(FoundCallback found, std::uint16_t port = kDiscoveryPort);
    ~CAskSocket();
    CAskSocket(const CAskSocket&) = delete;
    CAskSocket& operator=(const CAskSocket&) = delete;

    // A datagram socket on any local port, broadcasting allowed; false when
    // it cannot be made.
    bool Open();
    // Forgets what was found and sends the probe to every target; sends that
    // fail are ignored. Answers arrive through the thread's event loop.
    void Search(const std::vector<std::string>& targets);
    const std::vector<SDiscoveredServer>& Found() const { return m_found; }

private:
    void OnReadyRead();

    FoundCallback m_callback;
    std::uint16_t m_port;
    std::unique_ptr<QUdpSocket> m_socket;
    std::vector<SDiscoveredServer> m_found;
};

} // namespace kavro::meetings
