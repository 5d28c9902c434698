#include "platform/ui/WndHandleMap.h"

#include "platform/system/SessionHandles.h"
#include "platform/ui/MessagePump.h"

CWndHandleMap& CWndHandleMap::Instance()
{
    static CWndHandleMap map;
    return map;
}

HWND CWndHandleMap::Attach(CWnd* wnd)
{
    // The pump starts the session endpoint: once a window has a handle, other
    // processes can reach it.
    CMessagePump::Instance();
    std::lock_guard lock(m_mutex);
    // Handles step by 4 from an odd-looking base, as real handles do, so a
    // handle is never mistaken for a small count or an id.
    // From the session's handle table, so a handle names one window among all
    // the user's programs; the process's own range serves when the table
    // cannot be used.
    HWND hwnd = kavro::CSessionHandles::Allocate();
    if (hwnd != 0 && !m_windows.count(hwnd)) {
        m_windows[hwnd] = wnd;
        return hwnd;
    }
    do {
        m_next += 4;
        if (m_next > 0xFFFE0000u)
            m_next = 4; // after four billion windows, skip live ones
        hwnd = 0x00010000u + m_next;
    } while (m_windows.count(hwnd));
    m_windows[hwnd] = wnd;
    return hwnd;
}

void CWndHandleMap::Detach(HWND hwnd)
{
    std::lock_guard lock(m_mutex);
    m_windows.erase(hwnd);
}

CWnd* CWndHandleMap::Lookup(HWND hwnd) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second;
}

std::vector<HWND> CWndHandleMap::Handles() const
{
    std::lock_guard lock(m_mutex);
    std::vector<HWND> out;
    out.reserve(m_windows.size());
    for (auto& [h, w] : m_windows)
        out.push_back(h);
    return out;
}
