#pragma once
// CTileWorkers: a small pool of threads that runs the pieces of one job in parallel and
// returns when every piece is done. The page view uses it to draw the tiles of a redraw on
// every core; the caller's thread takes part, so a pool of one thread draws on the caller.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CTileWorkers {
public:
    // threads 0: one per core.
    explicit CTileWorkers(int threads = 0);
    ~CTileWorkers();
    CTileWorkers(const CTileWorkers&) = delete;
    CTileWorkers& operator=(const CTileWorkers&) = delete;

    int GetThreadCount() const { return static_cast<int>(m_threads.size()) + 1; }
    // Calls piece(i) for every i in 0..count-1, spread over the threads; blocks until all ran.
    void Run(int count, const std::function<void(int)>& piece);

    // The process's shared pool.
    static CTileWorkers& Shared();

private:
    void WorkerLoop();
    void TakePieces();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    const std::function<void(int)>* m_piece = nullptr;
    int m_count = 0;
    int m_next = 0;
    int m_done = 0;
    uint64_t m_generation = 0;
    bool m_stopping = false;
};
