// The program the user works in, as the desktop's window manager names it.
// Needs Xvfb; skipped without it.

#include "frontend/ForegroundProcess.h"
#include "platform/media/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

TEST(ForegroundProcess, IsTheProcessOfTheActiveWindowWhenTheDesktopSaysWhichItIs)
{
    // A screen of the test's own, whatever display the person running it is on.
    const kavro::media::testing::CPrivateDisplay xserver(640, 480);
    if (!xserver.IsRunning())
        GTEST_SKIP() << "Xvfb (package xvfb) did not start";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const Window root = DefaultRootWindow(display);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", 0);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", 0);
    XDeleteProperty(display, root, active);
    XSync(display, 0);
    EXPECT_FALSE(ForegroundProcessId()) << "no window manager says which window is active";

    // A window manager's view: the active window and the process that owns it.
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(
        display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    const unsigned long id = window;
    XChangeProperty(
        display, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
    XSync(display, 0);
    EXPECT_EQ(ForegroundProcessId(), ::getpid());

    XDeleteProperty(display, root, active);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
