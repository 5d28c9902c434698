#pragma once
// The system's memory figures from the kernel's meminfo text, lines such as
// "MemAvailable:   8123456 kB". One reader for every user, so a damaged or surprising file is
// judged alike everywhere.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro {

struct SMemoryInfo {
    std::optional<std::uint64_t> totalKilobytes; // "MemTotal"
    std::optional<std::uint64_t> availableKilobytes; // "MemAvailable"
};

// Reads the figures from meminfo text. A figure counts only on a line "<key>: <digits>" with an
// optional "kB" after it, whose byte count fits a signed 64-bit number; the first such line of
// a key counts. Anything else leaves the figure out.
SMemoryInfo ParseMemoryInfo(std::string_view text);

// Reads the file (at most its first 64 KiB, a hundred times what the kernel writes); no figures
// when it cannot be read.
SMemoryInfo ReadMemoryInfo(const std::string& path = "/proc/meminfo");

// The memory available to new work in bytes; 0 when the system does not say.
std::int64_t AvailableMemoryBytes();

} // namespace kavro
