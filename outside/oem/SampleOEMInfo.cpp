// A sample OEM branding library: it renames the first product and switches
// the update check off (feature bit 0x8000); everything else it leaves to the
// program.
#include "outside/oem/OEMInfoExports.h"

#include <cstring>

namespace {

int CopyText(const char16_t* text, char16_t* buffer, int capacity)
{
    int length = 0;
    while (text[length])
        ++length;
    if (!buffer || capacity <= 0)
        return 0;
    if (length >= capacity)
        length = capacity - 1;
    std::memcpy(buffer, text, sizeof(char16_t) * static_cast<size_t>(length));
    buffer[length] = 0;
    return length;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int OEMLoadString(unsigned id, char16_t* buffer, int capacity)
{
    switch (id) {
    case 5001:
        return CopyText(u"Sample Board Studio", buffer, capacity);
    case 5042:
        return CopyText(u"0x8000", buffer, capacity);
    default:
        return 0;
    }
}
