/*
 * Hands out the indexes of one job to waiting threads and to the caller. Run publishes the job
 * under the mutex and wakes the workers; every thread then draws indexes in TakePieces until none
 * is left. The shared fields hold a single job, so calls of Run must not overlap.
 */
#include "capture/view/TileWorkers.h"

#include <algorithm>

CTileWorkers::CTileWorkers(int threads)
{
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Starts at 1 because the caller counts as a thread: 4 threads make three workers.
    for (int i = 1; i < threads; ++i)
        m_threads.emplace_back([this] { WorkerLoop(); });
}

CTileWorkers::~CTileWorkers()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

CTileWorkers& CTileWorkers::Shared()
{
    static CTileWorkers workers;
    return workers;
}

void CTileWorkers::Run(int count, const std::function<void(int)>& piece)
{
    if (count <= 0)
        return;
    if (count == 1 || m_threads.empty()) {
        for (int i = 0; i < count; ++i)
            piece(i);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_piece = &piece;
        m_count = count;
        m_next = 0;
        m_done = 0;
        ++m_generation;
    }
    m_wake.notify_all();
    TakePieces();
    std::unique_lock lock(m_mutex);
    // The caller may run out of indexes while workers still run theirs; piece must stay valid
    // until those are done.
    m_finished.wait(lock, [this] { return m_done == m_count; });
    m_piece = nullptr;
    m_count = 0;
}

void CTileWorkers::TakePieces()
{
    for (;;) {
        int index;
        const std::function<void(int)>* piece;
        {
            std::lock_guard lock(m_mutex);
            if (!m_piece || m_next >= m_count)
                return;
            index = m_next++;
            piece = m_piece;
        }
        (*piece)(index);
        bool last;
        {
            std::lock_guard lock(m_mutex);
            last = ++m_done == m_count;
        }
        if (last)
            m_finished.notify_all();
    }
}

void CTileWorkers::WorkerLoop()
{
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // The generation keeps a worker from taking up the same job twice; a worker that wakes
            // after the job ended finds m_piece null and sleeps on.
            m_wake.wait(lock, [&] { return m_stopping || (m_generation != seen && m_piece); });
            if (m_stopping)
                return;
            seen = m_generation;
        }
        TakePieces();
    }
}
