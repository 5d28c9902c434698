// An OEM library for the tests with every kind of entry: strings asked for by
// the OEM application id rule, numbers, a picture, the pen-event hook and the
// board size.
#include "outside/oem/OEMInfoExports.h"

namespace {

int Copy(const char16_t* text, char16_t* buffer, int capacity)
{
    int n = 0;
    while (text[n] && n + 1 < capacity) {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = 0;
    return n;
}

const unsigned char kPicture[] = { 0x89, 'P', 'N', 'G', 1, 2, 3 };

} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int OEMLoadString(unsigned id, char16_t* buffer, int capacity)
{
    switch (id) {
    case 8001:
        return Copy(u"Board for app 2", buffer, capacity); // 5001 with OEM application id 2
    case 5001:
        return Copy(u"Plain board", buffer, capacity);
    case 5072:
        return Copy(u"Sixth", buffer, capacity);
    case 7001:
        return Copy(u"0x1A", buffer, capacity);
    case 7002:
        return Copy(u"0x800000", buffer, capacity);
    case 7003:
        return Copy(u"12", buffer, capacity);
    case 7004:
        return 5000; // a length beyond the buffer: must not be trusted
    default:
        return 0;
    }
}

EXPORT const unsigned char* OEMFindResource(unsigned type, unsigned id, unsigned* size)
{
    if (type != 2 || id != 200)
        return nullptr;
    *size = sizeof kPicture;
    return kPicture;
}

EXPORT int OnKavroEventEx(SOEMEventInfo* info)
{
    info->x = -info->x;
    return info->event == 4 ? 1 : 0;
}

EXPORT int GetBoardDimension(int* width, int* height)
{
    *width = 1800;
    *height = 1200;
    return 1;
}
