#pragma once
// Objects that handle command ids (menu items, buttons, accelerators). Each
// target keeps its own table of handlers; frames route a command along their
// chain (view, document, frame, application) until one target handles it.

#include "platform/ui/WinDefs.h"

#include <functional>
#include <map>
#include <vector>

class CCmdUI;

constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// Passed to OnCmdMsg to ask whether a handler exists without running it.
struct CCmdHandlerProbe {
    bool found = false;
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Runs (CN_COMMAND) or updates (CN_UPDATE_COMMAND_UI, ui set) the command;
    // true when this target or one it routes to handled it. With a probe, only
    // reports whether a command handler exists.
    virtual bool OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe);

    // A routed command from code: true when some target ran it.
    bool ExecuteCommand(UINT id) { return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

protected:
    // Handler tables; a later entry for the same id replaces the earlier one.
    void MapCommand(UINT id, std::function<void()> handler);
    void MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
    void MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler);
    void MapUpdateCommandUIRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

    // This target's own handlers only, without routing.
    bool HandleOwnCommand(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe);

private:
    struct Range {
        UINT first;
        UINT last;
    };
    std::map<UINT, std::function<void()>> m_commands;
    std::vector<std::pair<Range, std::function<void(UINT)>>> m_commandRanges;
    std::map<UINT, std::function<void(CCmdUI*)>> m_updates;
    std::vector<std::pair<Range, std::function<void(CCmdUI*)>>> m_updateRanges;
};
