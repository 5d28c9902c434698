#pragma once
// Hands work from any thread to the thread of the application's event loop. The work travels
// through a queue under a standard mutex, so that thread checkers see the hand-over (Qt's own
// locks wait inside its uninstrumented library); the event that wakes the loop carries nothing.

#include <functional>

namespace kavro {

// False, and the work dropped, without an application object to run it.
bool PostToInterfaceThread(std::function<void()> work);

} // namespace kavro
