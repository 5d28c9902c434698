// Kernel device notices read for HID receivers that arrive or go.
#include "frontend/HidUevent.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (auto event = ParseHidUevent(data, size))
        (void)event->InterfaceName();
    return 0;
}
