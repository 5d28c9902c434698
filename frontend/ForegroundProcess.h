#pragma once
// Which program the user works in: the process of the X display's active
// window (the window manager's _NET_ACTIVE_WINDOW and that window's
// _NET_WM_PID). Unknown without a display, without a window manager that
// says, or for a window that names no process.

#include <optional>
#include <sys/types.h>

std::optional<pid_t> ForegroundProcessId();
