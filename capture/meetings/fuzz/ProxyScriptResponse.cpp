// Whatever a server sends back when a proxy configuration script is
// fetched: only a whole 200 answer within the limits gives a script.
#include "capture/meetings/ProxyScript.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view response(reinterpret_cast<const char*>(data), size);
    auto body = ParseScriptResponse(response);
    if (body && (body->size() > kProxyScriptLimit || body->size() >= size))
        __builtin_trap();
    DetectAutoProxyUrl(response);
    return 0;
}
