#pragma once
// The windows of pen-aware programs that registered with the front end: the
// pen-target list (the last one registered is the pen target) and the tagged
// window list. A program keeps its registration alive by answering the
// keep-alive ping; lists that nobody refreshed within a minute are emptied.

#include "common/WindowHandle.h"

#include <cstdint>
#include <utility>
#include <vector>

class CPenTargetList {
public:
    // Registers a pen-target window; true when it was not listed before.
    bool AddTarget(HWND window);
    void RemoveTarget(HWND window);
    void AddTagged(HWND window, std::int32_t tag);
    void RemoveTagged(HWND window);
    // The last registered pen-target window, or 0.
    HWND PenTarget() const { return m_targets.empty() ? 0 : m_targets.back(); }
    bool HasTargets() const { return !m_targets.empty(); }
    const std::vector<HWND>& Targets() const { return m_targets; }
    const std::vector<std::pair<HWND, std::int32_t>>& Tagged() const { return m_tagged; }

    void SetKeepAlive() { m_keepAlive = true; }
    bool KeepAlive() const { return m_keepAlive; }
    void SetToolChange(bool on) { m_toolChange = on; }
    bool ToolChange() const { return m_toolChange; }

    // The keep-alive tick: true (and the flag cleared) when the owner must
    // ping the pen target; otherwise both lists are emptied and tool-change
    // notices stop.
    bool OnKeepAliveTick();

private:
    std::vector<HWND> m_targets;
    std::vector<std::pair<HWND, std::int32_t>> m_tagged;
    bool m_keepAlive = false;
    bool m_toolChange = false;
};
