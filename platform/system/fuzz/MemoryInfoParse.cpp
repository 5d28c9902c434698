// The kernel's meminfo text, read as any other file: a test root or a changed kernel may give
// anything.
#include "platform/system/MemoryInfo.h"

#include <cstdlib>
#include <limits>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kavro::SMemoryInfo info = kavro::ParseMemoryInfo(text);
    // Every figure read must convert to bytes without overflow.
    constexpr std::uint64_t kMost = std::uint64_t(std::numeric_limits<std::int64_t>::max()) / 1024;
    if ((info.totalKilobytes && *info.totalKilobytes > kMost)
        || (info.availableKilobytes && *info.availableKilobytes > kMost))
        std::abort();
    return 0;
}
