/*
 * Opens a short-lived X connection, asks first the screen-saver and then the power-saving
 * extension for their state, and sends a reset or wake request only where one is needed. Either
 * step alone makes the result Ended.
 */
#include "platform/ui/X11ScreenSaver.h"

#include <memory>

// Last: Xlib's macros.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace kavro {

EX11SaverResult EndX11ScreenSaver(const char* displayName)
{
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(displayName), XCloseDisplay);
    if (!display)
        return EX11SaverResult::NoDisplay;
    Display* x = display.get();
    bool ended = false;
    int eventBase = 0, errorBase = 0;
    if (XScreenSaverQueryExtension(x, &eventBase, &errorBase)) {
        const std::unique_ptr<XScreenSaverInfo, int (*)(void*)> info(XScreenSaverAllocInfo(), XFree);
        // A failed allocation or query counts as no saver running, and the monitor is still
        // checked.
        if (info && XScreenSaverQueryInfo(x, DefaultRootWindow(x), info.get()) && info->state == ScreenSaverOn) {
            XForceScreenSaver(x, ScreenSaverReset);
            ended = true;
        }
    }
    // A monitor put to sleep is only woken where power saving is on (the request is refused
    // otherwise).
    if (DPMSQueryExtension(x, &eventBase, &errorBase) && DPMSCapable(x)) {
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        if (DPMSInfo(x, &level, &enabled) && enabled && level != DPMSModeOn) {
            DPMSForceLevel(x, DPMSModeOn);
            ended = true;
        }
    }
    // Xlib buffers requests, so this waits until the server has handled them before the result is
    // reported.
    XSync(x, False);
    return ended ? EX11SaverResult::Ended : EX11SaverResult::Idle;
}

} // namespace kavro
