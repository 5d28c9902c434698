// The program's reader of the metafile player's answer over hostile bytes (a player that was
// taken over may say anything): only a picture of exactly the size asked for is taken.
#include "platform/gdiplus/MetafilePlayerMessages.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t width = 1u + data[0] % 64;
    const uint32_t height = 1u + data[1] % 64;
    const auto image = Gdiplus::DecodeMetafileAnswer(
        std::string_view(reinterpret_cast<const char*>(data + 2), size - 2), width, height);
    if (image && (image->width() != static_cast<int>(width) || image->height() != static_cast<int>(height)))
        __builtin_trap();
    return 0;
}
