/*
 * Turns meminfo text into two optional figures. ReadMemoryInfo gathers the text into one buffer
 * and hands it to ParseMemoryInfo, which splits it into lines as views and passes what follows a
 * known key's colon to Kilobytes. AvailableMemoryBytes runs this whole path on each call, since
 * nothing is kept between calls.
 */
#include "platform/system/MemoryInfo.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace kavro {

namespace {

    constexpr size_t kMostBytesRead = 64 * 1024;
    // Larger counts of kilobytes would overflow a signed 64-bit byte count.
    constexpr std::uint64_t kMostKilobytes = std::uint64_t(std::numeric_limits<std::int64_t>::max()) / 1024;

    bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    std::string_view TrimBlanks(std::string_view text)
    {
        while (!text.empty() && IsBlank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && IsBlank(text.back()))
            text.remove_suffix(1);
        return text;
    }

    // The figure of a line's value part ("   8123456 kB"), or nothing when it is not one.
    std::optional<std::uint64_t> Kilobytes(std::string_view value)
    {
        value = TrimBlanks(value);
        size_t digits = 0;
        std::uint64_t number = 0;
        while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') {
            const unsigned digit = unsigned(value[digits] - '0');
            // Tested before the multiplication, so the new number cannot pass the limit of
            // 9007199254740991: 900719925474099 may still take a 1, but not a 2.
            if (number > (kMostKilobytes - digit) / 10)
                return std::nullopt;
            number = number * 10 + digit;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        // All that follows the digits counts as the unit, so "12 34 kB" is refused.
        const std::string_view unit = TrimBlanks(value.substr(digits));
        if (!unit.empty() && unit != "kB")
            return std::nullopt;
        return number;
    }

} // namespace

SMemoryInfo ParseMemoryInfo(std::string_view text)
{
    SMemoryInfo info;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline takes the rest; npos + 1 would wrap to 0 and the loop
        // would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        std::optional<std::uint64_t>* figure = key == "MemTotal" ? &info.totalKilobytes
            : key == "MemAvailable"                              ? &info.availableKilobytes
                                                                 : nullptr;
        // A line that Kilobytes refuses leaves the figure empty, so a later line with the same key
        // can still fill it.
        if (figure && !*figure)
            *figure = Kilobytes(line.substr(colon + 1));
    }
    return info;
}

SMemoryInfo ReadMemoryInfo(const std::string& path)
{
    // The kernel's files give no size, so the text is read until the end or the limit.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text(kMostBytesRead, '\0');
    size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += size_t(got);
    }
    ::close(fd);
    // Cuts off the zero bytes no read filled. In the cut below, a text without any newline becomes
    // empty, as npos + 1 is 0.
    text.resize(filled);
    // A line cut at the limit could read as a smaller figure.
    if (filled == kMostBytesRead)
        text.resize(text.rfind('\n') + 1);
    return ParseMemoryInfo(text);
}

std::int64_t AvailableMemoryBytes()
{
    const auto available = ReadMemoryInfo().availableKilobytes;
    // The product fits because Kilobytes refuses anything above kMostKilobytes.
    return available ? std::int64_t(*available) * 1024 : 0;
}

} // namespace kavro
