#pragma once
// Finding the proxy for a meeting connection beyond the fixed settings: the
// answer of a proxy configuration script ("PROXY host:port; DIRECT") and the
// environment's proxy variables (https_proxy, http_proxy, all_proxy, each
// also in capitals; no_proxy lists the hosts reached directly).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavro::meetings {

struct SFoundProxy {
    std::string address;
    unsigned port = 0; // 1..65535
    // Named by a script that automatic detection fetched from the local network, which anyone
    // there can answer for: a connection through it must be secure.
    bool detected = false;
    bool operator==(const SFoundProxy&) const = default;
};

// The first "PROXY host:port" of a script's answer; nullopt for "DIRECT",
// anything malformed, or a port outside 1..65535.
std::optional<SFoundProxy> ParseProxyScriptResult(std::string_view answer);

// The proxy the environment names for a connection to host; nullopt when none
// is set, host is listed in no_proxy, or the value is not an http proxy.
// lookup reads a variable (std::getenv unless a test gives its own).
std::optional<SFoundProxy> EnvironmentProxy(
    std::string_view host, const std::function<const char*(const char*)>& lookup = {});

} // namespace kavro::meetings
