// A stored tool colour, as a settings file may hold it after a hand edit or damage: a colour it
// reads is three bytes, and a reader that refuses leaves the colour as it was.
#include "capture/frame/ToolPresets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CString text = CString::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    COLORREF colour = 0xFF000000u;
    const bool read = ParseProfileColour(text, colour);
    if (read ? (colour & 0xFF000000u) != 0 : colour != 0xFF000000u)
        std::abort();
    return 0;
}
