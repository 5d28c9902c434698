#pragma once
// Limits per client address count one IPv4 address as one client, and one IPv6 /64 network
// (what one household or host is usually given) as one.

#include <QHostAddress>

#include <string>

namespace kavro::meetingserver {

inline std::string AddressKey(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4); // also a mapped IPv4 address
    if (v4)
        return "4:" + std::to_string(ipv4);
    const Q_IPV6ADDR ipv6 = address.toIPv6Address();
    return "6:" + std::string(reinterpret_cast<const char*>(ipv6.c), 8);
}

} // namespace kavro::meetingserver
