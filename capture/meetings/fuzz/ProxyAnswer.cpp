// Any answer a proxy configuration script may give, and any proxy variable.
#include "capture/meetings/ProxyResolution.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The copy adds the terminating zero that c_str() needs below. The script parser gets every
    // byte, while a reader of the C string stops at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto found = ParseProxyScriptResult(text);
    if (found && (found->port < 1 || found->port > 65535))
        __builtin_trap();
    // Only http_proxy appears set; other names read as unset.
    auto fromEnvironment = EnvironmentProxy("meet.example",
        [&](const char* name) -> const char* { return std::string(name) == "http_proxy" ? text.c_str() : nullptr; });
    if (fromEnvironment && (fromEnvironment->port < 1 || fromEnvironment->port > 65535))
        __builtin_trap();
    return 0;
}
