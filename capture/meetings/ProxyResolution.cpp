/*
 * Turns two kinds of text, a proxy script's answer and the environment's proxy variables, into a
 * host and a port. Both parsers cut string views down step by step and copy into an SFoundProxy
 * only at the end, so the text behind a view has to outlive the parsing. They share Trim, Lower
 * and Port, and report whatever they cannot use as nullopt instead of guessing.
 */
#include "capture/meetings/ProxyResolution.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kavro::meetings {

namespace {

    std::string Lower(std::string_view text)
    {
        std::string out(text);
        // The lambda takes an unsigned char because std::tolower is undefined for negative values
        // other than EOF.
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
        return out;
    }

    std::string_view Trim(std::string_view text)
    {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        return text;
    }

    // At most five digits are accepted, so the value cannot pass 99999 and the sum never
    // overflows; the range check then drops 0 and 65536 upwards.
    std::optional<unsigned> Port(std::string_view digits)
    {
        if (digits.empty() || digits.size() > 5)
            return std::nullopt;
        unsigned value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value < 1 || value > 65535)
            return std::nullopt;
        return value;
    }

    // no_proxy: names separated by commas or blanks; "*" for all; a leading
    // "." or a plain name also covers the name's subdomains.
    bool Bypassed(std::string_view host, std::string_view list)
    {
        const std::string name = Lower(host);
        const std::string entries = Lower(list);
        size_t at = 0;
        while (at < entries.size()) {
            size_t end = entries.find_first_of(", ", at);
            if (end == std::string::npos)
                end = entries.size();
            std::string_view entry = Trim(std::string_view(entries).substr(at, end - at));
            at = end + 1;
            if (entry.empty())
                continue;
            if (entry == "*")
                return true;
            if (entry.front() == '.')
                entry.remove_prefix(1);
            // The character before the matched ending must be a dot: the entry "lab.test" covers
            // "pc.lab.test" but not "mylab.test". The size comparison comes first, so the index
            // cannot wrap below zero.
            if (name == entry
                || (name.size() > entry.size() && name.ends_with(entry) && name[name.size() - entry.size() - 1] == '.'))
                return true;
        }
        return false;
    }

} // namespace

std::optional<SFoundProxy> ParseProxyScriptResult(std::string_view answer)
{
    // "PROXY Cache.Lab:8080; DIRECT" is lowered, cut at the semicolon to "proxy cache.lab:8080",
    // then after the blank to "cache.lab:8080", and gives "cache.lab" with port 8080.
    const std::string text = Lower(answer);
    const size_t proxy = text.find("proxy");
    if (proxy == std::string::npos)
        return std::nullopt;
    std::string_view entry = std::string_view(text).substr(proxy);
    entry = entry.substr(0, entry.find(';'));
    const size_t blank = entry.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    entry = Trim(entry.substr(blank + 1));
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    auto port = Port(Trim(entry.substr(colon + 1)));
    if (!port)
        return std::nullopt;
    return SFoundProxy { std::string(entry.substr(0, colon)), *port };
}

std::optional<SFoundProxy> EnvironmentProxy(
    std::string_view host, const std::function<const char*(const char*)>& lookup)
{
    auto read = [&](const char* name) -> std::string_view {
        const char* value = lookup ? lookup(name) : std::getenv(name);
        return value ? std::string_view(value) : std::string_view();
    };
    std::string_view bypass = read("no_proxy");
    if (bypass.empty())
        bypass = read("NO_PROXY");
    if (Bypassed(host, bypass))
        return std::nullopt;
    std::string_view value;
    // The first variable that is not blank wins, even if its value is refused further down; later
    // ones are not tried then. The view points into what lookup returned, so that string must stay
    // valid until this function returns.
    for (const char* name : { "https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY" }) {
        value = Trim(read(name));
        if (!value.empty())
            break;
    }
    if (value.empty())
        return std::nullopt;
    // The meeting connection tunnels through an http proxy only.
    const std::string lower = Lower(value);
    // Only the lowered copy is tested, so the host keeps its own case. A value without a scheme
    // passes as an http proxy.
    if (lower.starts_with("http://"))
        value.remove_prefix(7);
    else if (lower.find("://") != std::string::npos)
        return std::nullopt;
    // "me@cache:3128/" loses its path first, then everything up to the last "@", which leaves
    // "cache:3128".
    value = value.substr(0, value.find('/'));
    if (const size_t at = value.rfind('@'); at != std::string_view::npos)
        value.remove_prefix(at + 1); // credentials come from the settings, not from here
    const size_t colon = value.rfind(':');
    if (value.empty() || colon == 0)
        return std::nullopt;
    if (colon == std::string_view::npos)
        return SFoundProxy { std::string(value), 80 };
    auto port = Port(value.substr(colon + 1));
    if (!port)
        return std::nullopt;
    return SFoundProxy { std::string(value.substr(0, colon)), *port };
}

} // namespace kavro::meetings
