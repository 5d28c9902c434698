#pragma once
// CThreadCallQueue: calls posted from any thread run on the thread that made the queue, in the
// order they were posted, from that thread's event loop. The calls travel under a lock of our
// own and the wake-up is an eventfd, so the order between the threads is plain to see, also to
// the thread checker, which cannot see the locks inside Qt's own event queue.
// Calls still queued when the queue goes never run. The queue is made, used for RunPending and
// destroyed on its owner thread; posting threads must be done with it before it goes. A queue
// made with a parent object follows the parent when it moves to another thread.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QSocketNotifier;

namespace kavro {

class CThreadCallQueue {
public:
    explicit CThreadCallQueue(QObject* parent = nullptr);
    ~CThreadCallQueue();
    CThreadCallQueue(const CThreadCallQueue&) = delete;
    CThreadCallQueue& operator=(const CThreadCallQueue&) = delete;

    // Any thread, also the owner (the call then runs later, never inside Post).
    void Post(std::function<void()> call);
    // Runs the calls queued so far (not those they post); the owner's event loop does it by
    // itself.
    void RunPending();

private:
    void OnWake();

    int m_eventFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    bool m_waking = false;
    // False once the queue is gone; a call may destroy the queue that runs it.
    std::shared_ptr<bool> m_alive;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

} // namespace kavro
