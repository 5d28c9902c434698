#include "platform/ui/WndHandleMap.h"

#include "platform/system/SessionHandles.h"
#include "platform/ui/MessagePump.h"

CWndHandleMap& CWndHandleMap::Instance() {
  static CWndHandleMap map;
  return map;
}

HWND CWndHandleMap::Attach(CWnd* wnd) {
  // The pump starts the session endpoint: once a window has a handle, other
  // processes can reach it.
  CMessagePump::Instance();
  std::lock_guard lock(mutex_);
  // Handles step by 4 from an odd-looking base, as real handles do, so a
  // handle is never mistaken for a small count or an id.
  // From the session's handle table, so a handle names one window among all
  // the user's programs; the process's own range serves when the table
  // cannot be used.
  HWND hwnd = kavro::CSessionHandles::Allocate();
  if (hwnd != 0 && !windows_.count(hwnd)) {
    windows_[hwnd] = wnd;
    return hwnd;
  }
  do {
    next_ += 4;
    if (next_ > 0xFFFE0000u) next_ = 4; // after four billion windows, skip live ones
    hwnd = 0x00010000u + next_;
  } while (windows_.count(hwnd));
  windows_[hwnd] = wnd;
  return hwnd;
}

void CWndHandleMap::Detach(HWND hwnd) {
  std::lock_guard lock(mutex_);
  windows_.erase(hwnd);
}

CWnd* CWndHandleMap::Lookup(HWND hwnd) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<HWND> CWndHandleMap::Handles() const {
  std::lock_guard lock(mutex_);
  std::vector<HWND> out;
  out.reserve(windows_.size());
  for (auto& [h, w] : windows_) out.push_back(h);
  return out;
}
