// The program the user works in, as the desktop's window manager names it.
// Needs an X server (Xvfb in CI); skipped without one.

#include "frontend/ForegroundProcess.h"
#include "platform/media/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

TEST(ForegroundProcess, IsTheProcessOfTheActiveWindowWhenTheDesktopSaysWhichItIs)
{
    std::unique_ptr<kavro::media::testing::CXvfbDisplay> server;
    if (!std::getenv("DISPLAY")) {
        server = std::make_unique<kavro::media::testing::CXvfbDisplay>(640, 480);
        if (!server->IsRunning())
            GTEST_SKIP() << "no X display, and Xvfb (package xvfb) did not start";
        ::setenv("DISPLAY", server->Name().c_str(), 1);
    }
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
