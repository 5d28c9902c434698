/*
 * Translates the host's control-panel messages into calls on the one CKavroDeviceServiceCPLApp
 * object. CPL_INIT has to come first, since it loads the texts that CPL_NEWINQUIRE copies out, and
 * CPL_EXIT releases the OEM data again. The item counts as present just while the service is
 * installed.
 */
#include "controlpanel/ControlPanelApplet.h"

#include "controlpanel/KavroDeviceServiceCPLApp.h"

#include <algorithm>
#include <cstring>

namespace {

// Cuts the text to capacity - 1 units so the terminator fits; capacity must be at least 1, or the
// subtraction wraps.
void CopyText(char16_t* field, size_t capacity, const std::u16string& text)
{
    const size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, field);
    field[n] = 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) std::intptr_t CPlApplet(
    CPL_HWND window, std::uint32_t message, std::intptr_t, std::intptr_t param2)
{
    auto& app = CKavroDeviceServiceCPLApp::Instance();
    switch (message) {
    case CPL_INIT:
        app.InitInstance();
        return 1;
    case CPL_EXIT:
        app.ExitInstance();
        return 1;
    case CPL_GETCOUNT:
        return app.IsServiceInstalled() ? 1 : 0;
    case CPL_INQUIRE:
        // A null block is skipped; the answer still tells whether the item exists.
        if (param2)
            *reinterpret_cast<CPLINFO*>(param2) = CPLINFO {};
        return app.IsServiceInstalled() ? 1 : 0;
    case CPL_NEWINQUIRE: {
        if (!param2)
            return 0;
        auto* info = reinterpret_cast<NEWCPLINFO*>(param2);
        *info = NEWCPLINFO {};
        info->dwSize = sizeof(NEWCPLINFO);
        info->hIcon = CKavroDeviceServiceCPLApp::kIconId;
        CopyText(info->szName, std::size(info->szName), app.ItemName());
        CopyText(info->szInfo, std::size(info->szInfo), app.ItemDescription());
        return 0;
    }
    case CPL_DBLCLK:
    case CPL_STARTWPARMS:
        app.Open(window);
        return 1;
    default:
        return 0;
    }
}
