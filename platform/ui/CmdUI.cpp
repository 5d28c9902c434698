/*
 * Keeps the state last set for a command id and asks the command route to refresh it.
 */
#include "platform/ui/CmdUI.h"

#include "platform/ui/CmdTarget.h"

void CCmdUI::Enable(BOOL on)
{
    m_bEnabled = on != FALSE;
    m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int check) { m_nCheck = check; }

void CCmdUI::SetText(const CString& text) { m_strText = text; }

bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler)
{
    if (!target)
        return false;
    // Cleared first, so that afterwards it tells whether a handler called Enable in this very
    // update.
    m_bEnableChanged = false;
    bool handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        CCmdHandlerProbe probe;
        // The probe keeps the command from running while its handler is looked for.
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &probe));
    }
    return handled;
}
