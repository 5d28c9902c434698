#include "platform/system/ThreadCallQueue.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kavro {

CThreadCallQueue::CThreadCallQueue(QObject* parent)
    : m_eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_alive(std::make_shared<bool>(true))
{
    if (m_eventFd < 0)
        return;
    m_notifier = new QSocketNotifier(m_eventFd, QSocketNotifier::Read, parent);
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { OnWake(); });
}

CThreadCallQueue::~CThreadCallQueue()
{
    *m_alive = false;
    if (m_notifier) {
        // Unregistered now, so the descriptor may close; a notifier whose signal is running
        // (a call destroyed its queue) is deleted once that is over.
        m_notifier->setEnabled(false);
        if (m_waking)
            m_notifier->deleteLater();
        else
            delete m_notifier;
    }
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

void CThreadCallQueue::Post(std::function<void()> call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    if (m_eventFd >= 0) {
        const std::uint64_t one = 1;
        while (::write(m_eventFd, &one, sizeof one) < 0 && errno == EINTR) { }
    }
}

void CThreadCallQueue::OnWake()
{
    std::uint64_t count = 0;
    while (::read(m_eventFd, &count, sizeof count) < 0 && errno == EINTR) { }
    const std::shared_ptr<bool> alive = m_alive;
    m_waking = true;
    RunPending();
    if (*alive)
        m_waking = false;
}

void CThreadCallQueue::RunPending()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Only what is queued now: a call that posts again runs in a later round, so the event
    // loop gets its turn in between.
    size_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        count = m_calls.size();
    }
    for (; count > 0; --count) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
        if (!*alive)
            return;
    }
}

} // namespace kavro
