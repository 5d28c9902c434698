#pragma once
// CArchiveWorker: one thread that does the archive's slow work (hashing secrets, writing and
// removing files), so the thread that relays the meetings never waits for a disk or a hash. Each
// piece of work returns what is to follow on the owner's thread (or nothing); that goes back
// through the owner's call queue.
// Work is handed in under a key (the client address it is done for): pieces of one key are done
// in the order they came, and of the keys with work waiting, the one that used the worker least
// of late goes next (its use fading by half every few seconds; among equals, the one with the
// fewest pieces waiting). So nobody's many requests put off another's one for longer than the
// piece under way, however many keys the many come from.
// Work still queued when the worker goes is done first (an archived meeting is not lost to a
// stop); what would follow it is dropped with the owner's queue.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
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

    void Post(Work work) { Post({}, std::move(work)); }
    void Post(const std::string& key, Work work);
    // Pieces waiting or running, in all and of one key.
    size_t Pending() const;
    size_t Pending(const std::string& key) const;

private:
    void Loop();

    CThreadCallQueue& m_back;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // The key of least use of late, of those with work waiting.
    std::string NextKey(std::chrono::steady_clock::time_point now);
    double UseOf(const std::string& key, std::chrono::steady_clock::time_point now) const;

    struct SUse {
        double seconds = 0; // the worker's time it took, fading
        std::chrono::steady_clock::time_point at {};
    };
    std::map<std::string, std::deque<Work>> m_queues; // only keys with work waiting
    std::deque<std::string> m_turns; // those keys, in the order they began to wait
    std::map<std::string, size_t> m_pending; // waiting or running, per key
    std::map<std::string, SUse> m_use;
    size_t m_total = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kavro::meetingserver
