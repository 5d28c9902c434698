// Stored calibration texts (UTF-16LE bytes) read for the extents of 0x1306.
#include "frontend/CalibrationExtents.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    const std::u16string_view view(text);
    (void)CalibrationExtentsLParam(&view);
    return 0;
}
