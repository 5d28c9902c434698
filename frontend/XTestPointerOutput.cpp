#include "frontend/XTestPointerOutput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>

namespace {

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

} // namespace

std::unique_ptr<CXTestPointerOutput> CXTestPointerOutput::Open(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::unique_ptr<CXTestPointerOutput>(new CXTestPointerOutput(display));
}

CXTestPointerOutput::CXTestPointerOutput(void* display)
    : m_display(display)
{
}

CXTestPointerOutput::~CXTestPointerOutput() { XCloseDisplay(AsDisplay(m_display)); }

int CXTestPointerOutput::ToPixel(int absolute, int size)
{
    if (size <= 0)
        return 0;
    // Absolute units come in two conventions: a calibrated position names a pixel's centre
    // (the calibration screens normalise their targets as (x * 65536 + 32768) / size), a
    // self-calibrating receiver's position is its pixels scaled by 65535 / size, a target
    // drawn at the nearest whole pixel. Counting the border between two pixels a sixteenth
    // past their middle puts both on the target; rounding put every centre one pixel on.
    const auto pixel = static_cast<long>(std::floor(static_cast<double>(absolute) * size / 65536.0 + 0.4375));
    return static_cast<int>(std::clamp<long>(pixel, 0, size - 1));
}

void CXTestPointerOutput::SendPointerInput(std::uint32_t flags, int x, int y)
{
    Display* display = AsDisplay(m_display);
    const int screen = DefaultScreen(display);
    const int px = ToPixel(x, DisplayWidth(display, screen)), py = ToPixel(y, DisplayHeight(display, screen));
    using E = CPenMouseEngine;
    // Buttons act where the pointer is, so it moves there first.
    if (flags & (E::kMove | E::kAbsolute))
        XTestFakeMotionEvent(display, screen, px, py, CurrentTime);
    const struct {
        std::uint32_t flag;
        unsigned button;
        bool down;
    } buttons[] = { { E::kLeftDown, 1, true }, { E::kMiddleDown, 2, true }, { E::kRightDown, 3, true },
        { E::kLeftUp, 1, false }, { E::kMiddleUp, 2, false }, { E::kRightUp, 3, false } };
    for (const auto& b : buttons)
        if (flags & b.flag)
            XTestFakeButtonEvent(display, b.button, b.down ? True : False, CurrentTime);
    XFlush(display);
}
