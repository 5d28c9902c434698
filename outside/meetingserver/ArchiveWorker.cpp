#include "outside/meetingserver/ArchiveWorker.h"

#include "platform/system/ThreadCallQueue.h"
#include "platform/system/ThreadPriority.h"

#include <cmath>
#include <utility>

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

void CArchiveWorker::Post(const std::string& key, Work work)
{
    {
        std::lock_guard lock(m_mutex);
        std::deque<Work>& queue = m_queues[key];
        if (queue.empty())
            m_turns.push_back(key);
        queue.push_back(std::move(work));
        ++m_pending[key];
        ++m_total;
    }
    m_wake.notify_one();
}

size_t CArchiveWorker::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

size_t CArchiveWorker::Pending(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(key);
    return it == m_pending.end() ? 0 : it->second;
}

namespace {
    // How fast a key's use of the worker fades: by half in this time.
    constexpr double kUseHalfLife = 5.0;
    // Keys whose use is remembered at once; past it, those whose use has faded go.
    constexpr size_t kMaxUses = 4096;
} // namespace

double CArchiveWorker::UseOf(const std::string& key, std::chrono::steady_clock::time_point now) const
{
    auto it = m_use.find(key);
    if (it == m_use.end())
        return 0;
    const double age = std::chrono::duration<double>(now - it->second.at).count();
    return it->second.seconds * std::exp2(-age / kUseHalfLife);
}

std::string CArchiveWorker::NextKey(std::chrono::steady_clock::time_point now)
{
    // Least use first; among equals (those never served, say), the one with the fewest pieces
    // waiting, then the first to wait.
    auto rank = [&](const std::string& key) { return std::make_pair(UseOf(key, now), m_queues[key].size()); };
    auto chosen = m_turns.begin();
    auto least = rank(*chosen);
    for (auto it = std::next(m_turns.begin()); it != m_turns.end(); ++it)
        if (const auto r = rank(*it); r < least) {
            least = r;
            chosen = it;
        }
    std::string key = std::move(*chosen);
    m_turns.erase(chosen);
    return key;
}

void CArchiveWorker::Loop()
{
    // Made by the raised relaying thread: its slow work must not take the relay's place.
    KeepNormalPriority();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || !m_turns.empty(); });
        if (m_turns.empty())
            return; // stopping, and nothing left to do
        // The key of least use gives one piece, and waits again behind the others while it has
        // more.
        const std::string key = NextKey(std::chrono::steady_clock::now());
        auto queue = m_queues.find(key);
        Work work = std::move(queue->second.front());
        queue->second.pop_front();
        if (queue->second.empty())
            m_queues.erase(queue);
        else
            m_turns.push_back(key);
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        Then then = work();
        const auto end = std::chrono::steady_clock::now();
        // Once stopping, the owner no longer takes calls.
        lock.lock();
        if (m_use.size() >= kMaxUses)
            std::erase_if(m_use, [&](const auto& use) { return UseOf(use.first, end) < 1e-6; });
        const double used = UseOf(key, end) + std::chrono::duration<double>(end - start).count();
        m_use[key] = { used, end };
        if (then && !m_stopping)
            m_back.Post(std::move(then));
        if (auto pending = m_pending.find(key); pending != m_pending.end() && --pending->second == 0)
            m_pending.erase(pending);
        --m_total;
    }
}

} // namespace kavro::meetingserver
