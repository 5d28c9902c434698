/*
 * Keeps the lists of registered windows free of duplicates and empties them when no refresh came
 * between two keep-alive ticks.
 */
#include "frontend/PenTargetList.h"

#include <algorithm>

bool CPenTargetList::AddTarget(HWND window)
{
    m_keepAlive = true;
    // A window already listed keeps its place, so registering again does not make it the pen
    // target.
    if (std::find(m_targets.begin(), m_targets.end(), window) != m_targets.end())
        return false;
    m_targets.push_back(window);
    return true;
}

void CPenTargetList::RemoveTarget(HWND window)
{
    auto it = std::find(m_targets.begin(), m_targets.end(), window);
    if (it != m_targets.end())
        m_targets.erase(it);
}

void CPenTargetList::AddTagged(HWND window, std::int32_t tag)
{
    auto listed = [window](const auto& entry) { return entry.first == window; };
    // The first tag given to a window stays until the window is removed.
    if (std::none_of(m_tagged.begin(), m_tagged.end(), listed))
        m_tagged.emplace_back(window, tag);
}

void CPenTargetList::RemoveTagged(HWND window)
{
    auto it = std::find_if(m_tagged.begin(), m_tagged.end(), [window](const auto& e) { return e.first == window; });
    if (it != m_tagged.end())
        m_tagged.erase(it);
}

bool CPenTargetList::OnKeepAliveTick()
{
    if (m_keepAlive) {
        // Cleared on each tick, so a registration must be refreshed before the next one.
        m_keepAlive = false;
        return true;
    }
    m_targets.clear();
    m_tagged.clear();
    m_toolChange = false;
    return false;
}
