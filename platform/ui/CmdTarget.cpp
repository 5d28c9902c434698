/*
 * Finds the handler for a command id in the target's own tables and runs it, or with a probe only
 * reports it. OnCmdMsg is the virtual entry and goes straight to HandleOwnCommand, so a class that
 * routes further overrides it. An entry for the single id is tried before the ranges.
 */
#include "platform/ui/CmdTarget.h"

#include "platform/ui/CmdUI.h"

bool CCmdTarget::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    return HandleOwnCommand(id, code, ui, probe);
}

void CCmdTarget::MapCommand(UINT id, std::function<void()> handler) { m_commands[id] = std::move(handler); }

void CCmdTarget::MapCommandRange(UINT first, UINT last, std::function<void(UINT)> handler)
{
    // Both ends belong to the range, and overlaps are kept: with 100 to 199 mapped before 150 to
    // 160, id 155 goes to the first.
    m_commandRanges.push_back({ { first, last }, std::move(handler) });
}

void CCmdTarget::MapUpdateCommandUI(UINT id, std::function<void(CCmdUI*)> handler)
{
    m_updates[id] = std::move(handler);
}

void CCmdTarget::MapUpdateCommandUIRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler)
{
    m_updateRanges.push_back({ { first, last }, std::move(handler) });
}

bool CCmdTarget::HandleOwnCommand(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    if (code == CN_UPDATE_COMMAND_UI) {
        if (!ui)
            return false;
        if (auto it = m_updates.find(id); it != m_updates.end()) {
            // The assignment yields true, so this marks the probe and reports the command as
            // handled without calling the handler.
            if (probe)
                return probe->found = true;
            it->second(ui);
            return true;
        }
        for (auto& [range, handler] : m_updateRanges) {
            if (id >= range.first && id <= range.last) {
                if (probe)
                    return probe->found = true;
                handler(ui);
                return true;
            }
        }
        return false;
    }
    if (code != CN_COMMAND)
        return false;
    if (auto it = m_commands.find(id); it != m_commands.end()) {
        if (probe)
            return probe->found = true;
        // Copy first: the handler may replace its own table entry.
        auto handler = it->second;
        handler();
        return true;
    }
    for (auto& [range, handler] : m_commandRanges) {
        if (id >= range.first && id <= range.last) {
            if (probe)
                return probe->found = true;
            // Copied because a handler that maps another range can make the vector reallocate and
            // destroy the function being run.
            auto run = handler;
            run(id);
            return true;
        }
    }
    return false;
}
