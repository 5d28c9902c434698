#include "service/ServiceMessageQueue.h"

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

void CServiceMessageQueue::Post(const SPortMessage& message)
{
    {
        std::lock_guard lock(m_lock);
        m_messages.push_back(message);
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
}

std::vector<SPortMessage> CServiceMessageQueue::TakeAll()
{
    std::vector<SPortMessage> out;
    TakeAll(out);
    return out;
}

void CServiceMessageQueue::TakeAll(std::vector<SPortMessage>& into)
{
    std::uint64_t count;
    [[maybe_unused]] auto read = ::read(m_wakeFd, &count, sizeof count);
    into.clear();
    std::lock_guard lock(m_lock);
    into.swap(m_messages);
}

} // namespace kavro::service
