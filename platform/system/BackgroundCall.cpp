/*
 * Runs pieces of work on detached threads up to a fixed number and queues the rest. A thread that
 * finishes its piece takes the next waiting one, and the count drops only when none waits.
 */
#include "platform/system/BackgroundCall.h"

namespace kavro {

CBackgroundThreads& CBackgroundThreads::Instance()
{
    // Never destroyed: threads still running at exit keep using it.
    static auto* threads = new CBackgroundThreads;
    return *threads;
}

void CBackgroundThreads::Run(std::function<void()> piece)
{
    CBackgroundThreads& self = Instance();
    {
        std::lock_guard lock(self.m_mutex);
        if (self.m_running >= kMaxThreads) {
            self.m_waiting.push_back(std::move(piece));
            return;
        }
        ++self.m_running;
    }
    try {
        std::thread([&self, piece = std::move(piece)]() mutable { self.Drain(std::move(piece)); }).detach();
    } catch (...) {
        // No thread was started, so its place is given back before the caller gets the exception.
        std::lock_guard lock(self.m_mutex);
        --self.m_running;
        throw;
    }
}

int CBackgroundThreads::Running()
{
    CBackgroundThreads& self = Instance();
    std::lock_guard lock(self.m_mutex);
    return self.m_running;
}

void CBackgroundThreads::Drain(std::function<void()> piece)
{
    for (;;) {
        piece();
        // Destroys what the piece captured before the lock is taken, so a destructor may itself
        // call Run.
        piece = nullptr;
        std::lock_guard lock(m_mutex);
        if (m_waiting.empty()) {
            --m_running;
            return;
        }
        piece = std::move(m_waiting.front());
        m_waiting.pop_front();
    }
}

} // namespace kavro
