/*
 * Asks the X server two questions in a row: which window the root window names as active, and
 * which process that window names as its own. Each call opens and closes its own display
 * connection, so no state is kept between calls.
 */
#include "frontend/ForegroundProcess.h"

#include <cstdlib>

// Last: Xlib's macros would break headers included after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// One CARDINAL or WINDOW property of 32 bits; false when absent.
bool ReadWordProperty(Display* display, Window window, const char* name, Atom type, unsigned long& value)
{
    // True means look up only: an atom that does not exist yet gives None and is not created.
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return false;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(
        display, window, property, 0, 1, False, type, &actualType, &format, &items, &remaining, &data);
    // A property of another type still returns Success, so type, format and count are checked too.
    const bool ok = status == Success && actualType == type && format == 32 && items == 1 && data;
    // Xlib hands out 32-bit items as unsigned long, which is 8 bytes on 64-bit Linux.
    if (ok)
        value = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return ok;
}

} // namespace

std::optional<pid_t> ForegroundProcessId()
{
    if (!std::getenv("DISPLAY"))
        return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<pid_t> pid;
    unsigned long active = 0, owner = 0;
    // A zero window means that none is active, so the second question is not asked.
    if (ReadWordProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW, active) && active
        && ReadWordProperty(display, static_cast<Window>(active), "_NET_WM_PID", XA_CARDINAL, owner) && owner)
        pid = static_cast<pid_t>(owner);
    XCloseDisplay(display);
    return pid;
}
