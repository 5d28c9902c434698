#include "outside/meetingserver/ArchiveWorker.h"

#include "platform/system/ThreadCallQueue.h"
#include "platform/system/ThreadPriority.h"

namespace kavro::meetingserver {

CArchiveWorker::CArchiveWorker(CThreadCallQueue& back)
    : m_back(back)
    , m_thread([this] { Loop(); })
{
}

CArchiveWorker::~CArchiveWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CArchiveWorker::Post(Work work)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_one();
}

size_t CArchiveWorker::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size() + m_running;
}

void CArchiveWorker::Loop()
{
    // Made by the raised relaying thread: its slow work must not take the relay's place.
    KeepNormalPriority();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and nothing left to do
        Work work = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        Then then = work();
        // Once stopping, the owner no longer takes calls.
        lock.lock();
        if (then && !m_stopping)
            m_back.Post(std::move(then));
        --m_running;
    }
}

} // namespace kavro::meetingserver
