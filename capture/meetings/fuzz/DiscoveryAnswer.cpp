// Any datagram a host on the network may send in answer to a server search,
// and any subnet texts a settings file may hold.
#include "capture/meetings/ServerDiscovery.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto found = ParseDiscoveryAnswer({ data, size });
    if (found && (found->name.size() > kDiscoveryFieldLimit || found->port.empty() || found->port.size() > 5))
        __builtin_trap();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t half = text.find('/');
    if (half != std::string_view::npos
        && DirectedBroadcastAddress(text.substr(0, half), text.substr(half + 1)).size() > 15)
        __builtin_trap();
    return 0;
}
