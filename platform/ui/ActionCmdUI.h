#pragma once
// CActionCmdUI: the state of a menu or bar item (a QAction), set by the command route: the
// frame's own items and a context menu's alike.

#include "platform/base/QtString.h"
#include "platform/ui/CmdUI.h"

#include <QAction>
#include <QString>

class CActionCmdUI : public CCmdUI {
public:
    CActionCmdUI(UINT id, QAction* action)
        : CCmdUI(id)
        , m_action(action)
    {
    }
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        m_action->setEnabled(on != FALSE);
    }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        // An item with a check state shows its box from the first update on, not only once it
        // has been checked.
        m_action->setCheckable(true);
        m_action->setChecked(check != 0);
    }
    void SetText(const CString& text) override
    {
        CCmdUI::SetText(text);
        m_action->setText(ToQString(text));
    }

private:
    QAction* m_action;
};
