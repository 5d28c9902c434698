#pragma once
// The table from window handles to window objects. Handles are 32-bit values
// unique in the user's session (taken from the session's handle table); other
// threads look windows up here when they post messages, so the table is
// guarded. Messages from other processes reach windows through this table.

#include "platform/ui/WinDefs.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CWnd;

class CWndHandleMap {
public:
    static CWndHandleMap& Instance();

    // Gives the window a new handle and records it.
    HWND Attach(CWnd* wnd);
    void Detach(HWND hwnd);
    // The window object of a handle, or null. Only the UI thread may use the
    // object; other threads use the answer to decide whether to post.
    CWnd* Lookup(HWND hwnd) const;
    // Windows of this process only; ::IsWindow also answers for other processes.
    bool IsWindow(HWND hwnd) const { return Lookup(hwnd) != nullptr; }
    std::vector<HWND> Handles() const;

private:
    CWndHandleMap() = default;
    mutable std::mutex m_mutex;
    std::unordered_map<HWND, CWnd*> m_windows;
    std::uint32_t m_next = 0;
};
