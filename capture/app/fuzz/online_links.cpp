// The online links file reader: every key, with a few language forms.
#include "capture/app/OnlineLinks.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint16_t forms[] = { 1031, (1031 & 0x3FF) | 0x400, 1033 };
    COnlineLinks::Parse(std::string_view(reinterpret_cast<const char*>(data), size), forms);
    return 0;
}
