#pragma once
// Timers by id on the calling thread's event loop: a timer fires every
// `milliseconds` until it is killed, like a thread timer of the window
// system. Ids are never 0 and are not reused while the process runs.

#include <functional>

namespace kavro::net {

using TimerProc = std::function<void(unsigned timerId)>;

unsigned SetThreadTimer(unsigned milliseconds, TimerProc proc);
// True when the timer existed. Safe to call from inside its own procedure.
bool KillThreadTimer(unsigned timerId);

} // namespace kavro::net
