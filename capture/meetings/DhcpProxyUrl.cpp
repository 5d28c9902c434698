/*
 * Looks through DHCP lease files for the address of a proxy script. FindDhcpProxyUrl reads each
 * candidate file up to a size limit and hands its text to ParseDhcpLeaseProxyUrl, which takes it
 * line by line. A line with the option goes through two stages: a decoder turns hex or a quoted
 * string into raw bytes, then LeaseScriptAddress decides whether they form an acceptable address.
 * A failure at either stage is nullopt and lets the search go on.
 */
#include "capture/meetings/DhcpProxyUrl.h"

#include "platform/base/HexDigit.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

namespace kavro::meetings {

namespace {

    // The names dhclient gives option 252, as dhclient.conf declares it or not.
    const std::set<std::string_view> kDhclientOptionNames
        = { "wpad", "wpad-url", "auto-proxy-config", "proxy-auto-config", "unknown-252" };

    // Returns a view into the caller's text, so the result must not outlive it. The casts are
    // needed because isspace is undefined for negative char values.
    std::string_view LeaseTrim(std::string_view text)
    {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.remove_suffix(1);
        return text;
    }

    // "687474703a" (networkd) or "68:74:74:70:3a" (dhclient); nullopt for anything else.
    std::optional<std::string> DecodeLeaseHex(std::string_view text, bool colons)
    {
        std::string bytes;
        while (!text.empty()) {
            size_t digits = 0;
            int value = 0;
            // "68" gives 6 * 16 + 8 = 104, the letter h. With colons a single digit is a whole
            // byte, so "a" gives 10; without them an odd digit left at the end fails.
            while (digits < text.size() && digits < 2 && HexDigitValue(text[digits]) >= 0)
                value = value * 16 + HexDigitValue(text[digits++]);
            if (digits == 0 || (!colons && digits != 2))
                return std::nullopt;
            bytes.push_back(static_cast<char>(value));
            text.remove_prefix(digits);
            if (colons && !text.empty()) {
                if (text.front() != ':')
                    return std::nullopt;
                text.remove_prefix(1);
                // A colon promises another byte, so a trailing one makes the text invalid.
                if (text.empty())
                    return std::nullopt;
            }
            if (bytes.size() > kMaxDhcpProxyUrlLength)
                return std::nullopt;
        }
        return bytes;
    }

    // A dhclient quoted string: "\"", "\\", "\n", "\t", "\r" and octal escapes.
    std::optional<std::string> DecodeLeaseQuoted(std::string_view text)
    {
        if (text.size() < 2 || text.front() != '"')
            return std::nullopt;
        text.remove_prefix(1);
        std::string bytes;
        while (!text.empty() && text.front() != '"') {
            char c = text.front();
            text.remove_prefix(1);
            if (c == '\\') {
                if (text.empty())
                    return std::nullopt;
                const char e = text.front();
                text.remove_prefix(1);
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    // At most two more digits follow the first: "\057" gives 0, 5, then 5 * 8 + 7
                    // = 47, a slash. Three digits can reach 511, so the mask keeps the low eight
                    // bits.
                    for (int i = 0; i < 2 && !text.empty() && text.front() >= '0' && text.front() <= '7'; ++i) {
                        value = value * 8 + (text.front() - '0');
                        text.remove_prefix(1);
                    }
                    c = static_cast<char>(value & 0xFF);
                } else {
                    c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                }
            }
            bytes.push_back(c);
            if (bytes.size() > kMaxDhcpProxyUrlLength)
                return std::nullopt;
        }
        // An empty rest means the closing quote never came. Only blanks may follow the quote, so a
        // list such as "a", "b" is refused as a whole.
        if (text.empty() || !LeaseTrim(text.substr(1)).empty())
            return std::nullopt;
        return bytes;
    }

    // The option's text as a script address: the terminating NUL and line end a server may send
    // are dropped; what is left must be a plain http address of printable characters.
    std::optional<std::string> LeaseScriptAddress(std::optional<std::string> bytes)
    {
        if (!bytes)
            return std::nullopt;
        std::string& url = *bytes;
        while (!url.empty() && (url.back() == '\0' || std::isspace(static_cast<unsigned char>(url.back()))))
            url.pop_back();
        if (url.empty() || url.size() > kMaxDhcpProxyUrlLength)
            return std::nullopt;
        if (!std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7F; }))
            return std::nullopt;
        std::string scheme = url.substr(0, std::min<size_t>(url.size(), 7));
        std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](char c) { return char(std::tolower(c)); });
        if (scheme != "http://" || url.size() == 7 || url[7] == '/')
            return std::nullopt;
        return url;
    }

} // namespace

std::vector<std::string> DefaultDhcpLeaseFolders()
{
    return { "/var/lib/dhcp", "/var/lib/dhclient", "/run/systemd/netif/leases", "/var/lib/NetworkManager" };
}

std::optional<std::string> ParseDhcpLeaseProxyUrl(std::string_view lease)
{
    if (lease.size() > kMaxLeaseFileSize)
        return std::nullopt;
    std::optional<std::string> current;
    while (!lease.empty()) {
        const size_t end = lease.find('\n');
        std::string_view line = LeaseTrim(lease.substr(0, end));
        // The last line may lack a line end: find then gives npos, and npos + 1 would wrap to 0
        // and remove nothing, looping forever.
        lease.remove_prefix(end == std::string_view::npos ? lease.size() : end + 1);
        if (line.starts_with("OPTION_252=")) {
            // A value that fails leaves an earlier good one in place; of several good ones the
            // last wins.
            if (auto url = LeaseScriptAddress(DecodeLeaseHex(LeaseTrim(line.substr(11)), false)))
                current = url;
            continue;
        }
        // A newer lease follows an older one: only the last one's option counts.
        if (line.starts_with("lease") && LeaseTrim(line.substr(5)) == "{") {
            current.reset();
            continue;
        }
        if (!line.starts_with("option ") || line.back() != ';')
            continue;
        // Drops the seven characters of "option " and the final semicolon. The check above
        // guarantees at least eight characters, so size() - 8 cannot wrap.
        line = LeaseTrim(line.substr(7, line.size() - 8));
        const size_t blank = line.find_first_of(" \t");
        if (blank == std::string_view::npos || !kDhclientOptionNames.count(line.substr(0, blank)))
            continue;
        const std::string_view value = LeaseTrim(line.substr(blank));
        auto url = LeaseScriptAddress(value.starts_with('"') ? DecodeLeaseQuoted(value) : DecodeLeaseHex(value, true));
        if (url)
            current = url;
    }
    return current;
}

std::optional<std::string> FindDhcpProxyUrl(const std::vector<std::string>& folders)
{
    namespace fs = std::filesystem;
    for (const std::string& folder : folders) {
        std::error_code error;
        std::vector<fs::path> files;
        // A missing or unreadable folder sets error and ends the loop without throwing; the next
        // folder follows.
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::error_code kind;
            if (!it->is_regular_file(kind))
                continue;
            const std::string name = it->path().filename().string();
            // networkd names its leases by interface number; the others end in ".lease(s)".
            const bool numbered = !name.empty() && std::all_of(name.begin(), name.end(), ::isdigit);
            if (numbered || name.ends_with(".lease") || name.ends_with(".leases"))
                files.push_back(it->path());
        }
        // Directory order is unspecified, so sorting makes the choice repeatable. It compares
        // text: 10 comes before 2.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            if (!in)
                continue;
            // Asks for one byte above the limit, so a file that is too large shows itself and is
            // skipped instead of being parsed cut off.
            std::string text(kMaxLeaseFileSize + 1, '\0');
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<size_t>(in.gcount()));
            if (text.size() > kMaxLeaseFileSize)
                continue;
            if (auto url = ParseDhcpLeaseProxyUrl(text))
                return url;
        }
    }
    return std::nullopt;
}

} // namespace kavro::meetings
