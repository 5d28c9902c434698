#pragma once
// The proxy configuration script a network offers by DHCP (option 252, "wpad"), read where the
// computer's DHCP client keeps its leases: ISC dhclient's lease files, systemd-networkd's leases
// and NetworkManager's (its own client's and dhclient's). A client keeps the option only when it
// asked for it: NetworkManager does by default, dhclient and networkd when configured to
// ("option wpad code 252 = text;" and "request ... wpad;"; "RequestOptions=252"). The files are
// outside bytes: every read is bounded and only a plain http address of a script is taken.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::meetings {

inline constexpr size_t kMaxLeaseFileSize = 1u << 20;
inline constexpr size_t kMaxDhcpProxyUrlLength = 1024;

// Where Debian's DHCP clients keep their leases.
std::vector<std::string> DefaultDhcpLeaseFolders();

// The script address a lease file offers: in a dhclient file the last lease's, in a key=value
// lease its OPTION_252; nullopt when there is none, or it is no http address.
std::optional<std::string> ParseDhcpLeaseProxyUrl(std::string_view lease);

// The first address a lease file in the folders offers (files in name order; unreadable and
// oversized files are passed over).
std::optional<std::string> FindDhcpProxyUrl(const std::vector<std::string>& folders);

} // namespace kavro::meetings
