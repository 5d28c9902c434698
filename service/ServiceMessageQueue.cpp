/*
 * Carries device messages from the threads that post them to the main loop, or straight through
 * the direct route for a pen sample that would overtake nothing. One lock guards the queue and two
 * flags, which keep the two ways of routing from running at once: Post and TakeAll check or wait
 * on them, and RoutingDone ends the main loop's turn. Until that call, samples are only queued.
 */
#include "service/ServiceMessageQueue.h"

#include "common/protocol/DeviceServiceProtocol.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace kavro::service {

CServiceMessageQueue::CServiceMessageQueue()
    : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CServiceMessageQueue::~CServiceMessageQueue()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void CServiceMessageQueue::SetDirectRoute(DirectRoute route)
{
    std::unique_lock lock(m_lock);
    // Post calls the route without the lock, so replacing it mid-call would destroy a running
    // function. A route must not call this itself: it would wait for its own end.
    m_directEnded.wait(lock, [this] { return !m_directRouting; });
    m_route = std::move(route);
}

void CServiceMessageQueue::Wake()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
}

void CServiceMessageQueue::Post(const SPortMessage& message)
{
    std::unique_lock lock(m_lock);
    if (m_route && message.window >= 0 && protocol::IsPenMessage(message.message) && m_messages.empty()
        && !m_mainRouting && !m_directRouting) {
        m_directRouting = true;
        lock.unlock();
        const bool routed = m_route(message);
        lock.lock();
        m_directRouting = false;
        m_directEnded.notify_all();
        if (routed)
            return;
        // Whatever was posted meanwhile came after it.
        m_messages.insert(m_messages.begin(), message);
    } else {
        m_messages.push_back(message);
    }
    lock.unlock();
    Wake();
}

std::vector<SPortMessage> CServiceMessageQueue::TakeAll()
{
    std::vector<SPortMessage> out;
    TakeAll(out);
    RoutingDone();
    return out;
}

void CServiceMessageQueue::TakeAll(std::vector<SPortMessage>& into)
{
    std::uint64_t count;
    // Drained before the swap: a message posted in between signals again, whereas draining
    // afterwards could swallow its wake-up.
    [[maybe_unused]] auto read = ::read(m_wakeFd, &count, sizeof count);
    into.clear();
    std::unique_lock lock(m_lock);
    // A sample being routed directly was posted before anything queued now.
    m_directEnded.wait(lock, [this] { return !m_directRouting; });
    into.swap(m_messages);
    m_mainRouting = true;
}

void CServiceMessageQueue::RoutingDone()
{
    std::lock_guard lock(m_lock);
    m_mainRouting = false;
}

} // namespace kavro::service
