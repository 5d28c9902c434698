#pragma once
// Tests wait for a condition while the thread's event loop runs, up to a deadline, never for a
// fixed time.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace kavro::tests {

// True once the condition holds; false when the deadline passed first.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace kavro::tests
