#pragma once
// Tests wait for a condition while the thread's event loop runs, up to a deadline, never for a
// fixed time.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace kavro::tests {

// True once the condition holds; false when the deadline passed first.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    // Processing with a time limit never sleeps, so the wait blocks for the next event instead;
    // the tick wakes it for conditions that other threads change without posting an event.
    QTimer tick;
    tick.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace kavro::tests
