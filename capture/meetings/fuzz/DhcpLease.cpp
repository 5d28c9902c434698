// Whatever a DHCP client's lease file holds: at most a plain http address of bounded length
// comes out.
#include "capture/meetings/DhcpProxyUrl.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view lease(reinterpret_cast<const char*>(data), size);
    const auto url = ParseDhcpLeaseProxyUrl(lease);
    if (!url)
        return 0;
    std::string scheme = url->substr(0, 7);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (url->size() > kMaxDhcpProxyUrlLength || scheme != "http://")
        __builtin_trap();
    return 0;
}
