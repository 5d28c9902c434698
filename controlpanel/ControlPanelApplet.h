#pragma once
// The control-panel protocol of libQuirel.so: the host loads the library,
// looks up `CPlApplet` and talks to it with these messages and blocks.

#include <cstdint>

using CPL_HWND = std::uint32_t; // a window handle of the session

enum : std::uint32_t {
    CPL_INIT = 1,
    CPL_GETCOUNT = 2,
    CPL_INQUIRE = 3,
    CPL_SELECT = 4,
    CPL_DBLCLK = 5,
    CPL_STOP = 6,
    CPL_EXIT = 7,
    CPL_NEWINQUIRE = 8,
    CPL_STARTWPARMS = 10,
};

// Answer of CPL_INQUIRE (cleared; the names come with CPL_NEWINQUIRE).
struct CPLINFO {
    std::int32_t idIcon = 0;
    std::int32_t idName = 0;
    std::int32_t idInfo = 0;
    std::intptr_t lData = 0;
};

// Answer of CPL_NEWINQUIRE. dwSize is this block's own size.
struct NEWCPLINFO {
    std::uint32_t dwSize = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwHelpContext = 0;
    std::intptr_t lData = 0;
    std::uint32_t hIcon = 0; // the icon's resource id (4000)
    char16_t szName[32] {};
    char16_t szInfo[64] {};
    char16_t szHelpFile[128] {};
};

using APPLET_PROC
    = std::intptr_t (*)(CPL_HWND window, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);

extern "C" std::intptr_t CPlApplet(CPL_HWND window, std::uint32_t message, std::intptr_t param1, std::intptr_t param2);
