// Pen scripts come from files and from the control socket.
#include "outside/pendevice/PenScript.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto result = kavro::pendevice::CPenScript::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (result.errorLine != 0 && !result.commands.empty())
        std::abort();
    return 0;
}
