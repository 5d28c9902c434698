#pragma once
// CArchiveWorker: one thread that does the archive's slow work (hashing secrets, writing and
// removing files) in the order it was handed in, so the thread that relays the meetings never
// waits for a disk or a hash. Each piece of work returns what is to follow on the owner's thread
// (or nothing); that goes back through the owner's call queue.
// Work still queued when the worker goes is done first (an archived meeting is not lost to a
// stop); what would follow it is dropped with the owner's queue.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kavro {
class CThreadCallQueue;
}

namespace kavro::meetingserver {

class CArchiveWorker {
public:
    using Then = std::function<void()>;
    using Work = std::function<Then()>;

    // back: the owner's queue, which must outlive the worker.
    explicit CArchiveWorker(CThreadCallQueue& back);
    ~CArchiveWorker();
    CArchiveWorker(const CArchiveWorker&) = delete;
    CArchiveWorker& operator=(const CArchiveWorker&) = delete;

    void Post(Work work);
    // Pieces waiting or running (for tests).
    size_t Pending() const;

private:
    void Loop();

    CThreadCallQueue& m_back;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Work> m_queue;
    size_t m_running = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kavro::meetingserver
