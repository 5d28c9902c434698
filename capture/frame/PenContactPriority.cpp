/*
 * Keeps the list of ports whose pens are down and calls the raise step when it gains its first
 * entry and the end step when it loses its last, so the two calls stay paired.
 */
#include "capture/frame/PenContactPriority.h"

#include "platform/system/ThreadPriority.h"

#include <algorithm>
#include <utility>

CPenContactPriority::CPenContactPriority()
    : CPenContactPriority([] { kavro::RaiseBurstThreadPriority(); }, [] { kavro::EndBurstThreadPriority(); })
{
}

CPenContactPriority::CPenContactPriority(std::function<void()> raise, std::function<void()> end)
    : m_raise(std::move(raise))
    , m_end(std::move(end))
{
}

CPenContactPriority::~CPenContactPriority() { LiftAll(); }

void CPenContactPriority::Touch(std::int32_t port)
{
    // A repeated touch must not add a second entry, because Lift removes one and the list would
    // then not become empty.
    if (std::find(m_touching.begin(), m_touching.end(), port) != m_touching.end())
        return;
    m_touching.push_back(port);
    if (m_touching.size() == 1)
        m_raise();
}

void CPenContactPriority::Lift(std::int32_t port)
{
    auto found = std::find(m_touching.begin(), m_touching.end(), port);
    if (found == m_touching.end())
        return;
    m_touching.erase(found);
    if (m_touching.empty())
        m_end();
}

void CPenContactPriority::LiftAll()
{
    if (m_touching.empty())
        return;
    m_touching.clear();
    m_end();
}
