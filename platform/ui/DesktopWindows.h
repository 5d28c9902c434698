#pragma once
// The windows of the session's programs as the desktop shows them: which one
// lies under a screen point, the top-level window a window belongs to, its
// class, the foreground window, and a send that gives up after a time. Under
// X11 the server knows which program's window is in front: every shown
// top-level window carries its handle in the property "_KAVRO_HWND", and the
// window found there names its child under the point. Elsewhere (the
// offscreen platform of tests) only this process's windows are known.
// Windows of programs outside the suite count as none (0).

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

class QWidget;

// The deepest window of the suite under a screen pixel; 0 for none.
HWND WindowFromPoint(POINT screen);
// The window's top-level ancestor (itself for a top-level window); 0 when it does not answer.
HWND GetAncestorRoot(HWND window);
// The class the window was created with; empty when it has none or does not answer.
CString GetWindowClassName(HWND window);
// The window of the suite that has the focus on the desktop; 0 for none.
HWND GetForegroundWindow();
// Sends and waits at most timeoutMs for another program's answer; false when it did not answer.
bool SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT* result);

namespace kavro::desktop {
// The window layer's own questions between programs (below WM_USER).
inline constexpr UINT kWindowAtPointMessage = 0x03F1; // wParam: x in the low, y in the high 32 bits
inline constexpr UINT kRootWindowMessage = 0x03F2;
inline constexpr UINT kClassAtomMessage = 0x03F3;
// Marks a shown top-level window on the X server with its handle (nothing elsewhere).
void PublishTopLevel(QWidget* window, HWND hwnd);
WPARAM PackPoint(int x, int y);
POINT UnpackPoint(WPARAM packed);
} // namespace kavro::desktop
