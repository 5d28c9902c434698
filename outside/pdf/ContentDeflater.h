#pragma once
// CContentDeflater: compresses the content streams of finished pages on worker threads while
// the next pages are drawn. A page's bytes go in as the page ends; its compressed bytes are
// taken back, in page order, by the thread that writes the document.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CContentDeflater {
public:
    struct SJob {
        std::vector<uint8_t> bytes; // the content, then its zlib stream once done
        bool done = false;
        bool failed = false;
    };

    // threads 0: one per core, at most eight.
    explicit CContentDeflater(int threads = 0);
    // Waits for the job a worker is on; jobs not begun are dropped.
    ~CContentDeflater();
    CContentDeflater(const CContentDeflater&) = delete;
    CContentDeflater& operator=(const CContentDeflater&) = delete;

    std::shared_ptr<SJob> Submit(std::vector<uint8_t> content);
    bool IsDone(const SJob& job) const;
    void Wait(const SJob& job) const;
    int GetThreadCount() const { return static_cast<int>(m_threads.size()); }

    // The zlib stream of the bytes at the level every page uses; false when zlib refused.
    static bool Deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out);

private:
    void Work();

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<std::shared_ptr<SJob>> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
