#pragma once
// What an OEM branding library may export; every entry is optional. The nine
// entry points keep their names and arguments; strings and pictures, which a
// Windows library would keep as resources, are exported as two lookups.
// Plain C calling convention, looked up by name with dlsym.

#include <cstdint>

// `SOEMEventInfo`: the record handed to OnKavroEventEx, 44 bytes; the library
// may change x and y.
struct SOEMEventInfo {
    std::uint32_t size = 44;
    std::uint32_t event = 0; // 4 pen down, 5 move, 6 up
    std::int32_t x = 0; // board units, rounded half away from zero
    std::int32_t y = 0;
    std::uint32_t toolId = 0;
    std::uint32_t mainWindow = 0;
    std::uint32_t reserved = 0;
    std::uint16_t deviceType = 0;
    std::uint16_t padding = 0;
    std::uint32_t deviceVersion = 0;
    std::uint32_t appId = 0;
    std::uint32_t flipchart = 0; // 1 when the flipchart is the selected board
};
static_assert(sizeof(SOEMEventInfo) == 44);

extern "C" {
// The resource entries: a string resource copied as UTF-16 with its NUL into
// buffer (at most capacity units in all); its length, or 0 when the library
// has none with that id.
typedef int (*OEMLoadStringFn)(unsigned id, char16_t* buffer, int capacity);
// A picture resource (type 2 bitmap, 3 icon) as the bytes of an image file,
// owned by the library; null when absent.
typedef const unsigned char* (*OEMFindResourceFn)(unsigned type, unsigned id, unsigned* size);

typedef int (*OnKavroEventFn)(void*);
typedef int (*OnKavroEventExFn)(SOEMEventInfo*);
typedef int (*OEMKavroPortFn)(int, int);
// x and y point to the pen's screen position (doubles); the library may convert them into
// 0..65535 across the primary screen and answers non-zero when it did. Then the device type
// and 0.
typedef int (*OEMConvertXYPointFn)(void*, void*, int, int);
typedef int (*GetOEMIDFn)(void*);
typedef int (*GetTabletODMCodeFn)(void*);
typedef int (*GetSWAOEMIDFn)(void*);
typedef int (*GetBoardDimensionFn)(int* width, int* height);
typedef int (*IsOEMSystemSupportedFn)(void*);
}
