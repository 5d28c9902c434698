#pragma once
// A private X server for tests: starts "Xvfb :N" on a free display number and
// stops it again. Tests that need a screen skip when Xvfb is not installed.

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kavro::media::testing {

class CXvfbDisplay {
public:
    CXvfbDisplay(int width = 640, int height = 480)
    {
        const char* paths[] = { "/usr/bin/Xvfb", "/usr/local/bin/Xvfb" };
        std::string xvfb;
        for (const char* p : paths)
            if (::access(p, X_OK) == 0)
                xvfb = p;
        if (xvfb.empty())
            return;
        // Xvfb picks a free display number itself and writes it to the pipe
        // once it accepts connections: no guessing, no race with other servers.
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A test that crashes takes its server with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd wait { fds[0], POLLIN, 0 };
        char c = 0;
        while (pid > 0 && ::poll(&wait, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(fds[0]);
        if (pid > 0 && !number.empty()) {
            m_pid = pid;
            m_name = ":" + number;
        } else if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    ~CXvfbDisplay()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    CXvfbDisplay(const CXvfbDisplay&) = delete;
    CXvfbDisplay& operator=(const CXvfbDisplay&) = delete;

    bool IsRunning() const { return m_pid > 0; }
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// A private X server made the process's display while this object lives. A test that moves the
// pointer or changes the root window's properties never does so on the person's own screen, and
// its server never outlives the DISPLAY it set for the tests run after it in the same process.
class CPrivateDisplay {
public:
    CPrivateDisplay(int width, int height)
        : m_server(width, height)
    {
        if (!m_server.IsRunning())
            return;
        if (const char* previous = std::getenv("DISPLAY"))
            m_previous = previous, m_hadPrevious = true;
        ::setenv("DISPLAY", m_server.Name().c_str(), 1);
    }
    ~CPrivateDisplay()
    {
        if (!m_server.IsRunning())
            return;
        if (m_hadPrevious)
            ::setenv("DISPLAY", m_previous.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    CPrivateDisplay(const CPrivateDisplay&) = delete;
    CPrivateDisplay& operator=(const CPrivateDisplay&) = delete;

    bool IsRunning() const { return m_server.IsRunning(); }
    const std::string& Name() const { return m_server.Name(); }

private:
    CXvfbDisplay m_server;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// Paints the root window one colour and a rectangle of another, by window
// backgrounds the server draws itself (no client drawing to wait for).
class CKnownPicture {
public:
    CKnownPicture(
        const std::string& display, unsigned long background, int x, int y, int w, int h, unsigned long colour)
    {
        m_display = XOpenDisplay(display.c_str());
        if (!m_display)
            return;
        const Window root = DefaultRootWindow(m_display);
        XSetWindowBackground(m_display, root, background);
        XClearWindow(m_display, root);
        XSetWindowAttributes attributes {};
        attributes.background_pixel = colour;
        attributes.override_redirect = True;
        m_window = XCreateWindow(m_display, root, x, y, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    ~CKnownPicture()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    CKnownPicture(const CKnownPicture&) = delete;
    CKnownPicture& operator=(const CKnownPicture&) = delete;

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

} // namespace kavro::media::testing

// Xlib's macros would clash with Qt and GoogleTest in the including test.
#undef Status
#undef Bool
#undef None
#undef True
#undef False
#undef Success
#undef Always
#undef CursorShape
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Unsorted
