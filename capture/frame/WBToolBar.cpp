/*
 * Builds a toolbar in the frame's main window and ties its buttons to command ids. CreateBar has
 * to succeed before AddButton; until then, or once Qt has deleted the bar, m_bar is null and the
 * lookups find nothing. The id travels as a dynamic property on the action, which FindButton reads
 * back through ToolBarButtonCommand.
 */
#include "capture/frame/WBToolBar.h"

#include "capture/frame/CommandPrompt.h"
#include "platform/ui/FrameWnd.h"

#include <QAction>
#include <QMainWindow>

namespace {
constexpr const char* kButtonCommand = "kavroToolBarCommand";
}

UINT ToolBarButtonCommand(const QAction* action) { return action ? action->property(kButtonCommand).toUInt() : 0; }

QToolBar* CWBToolBar::CreateBar(CFrameWnd& frame, const QString& name, const QString& title, Qt::ToolBarArea area)
{
    m_frame = &frame;
    auto* window = qobject_cast<QMainWindow*>(frame.GetWidget());
    if (!window)
        return nullptr;
    m_bar = new QToolBar(title, window);
    m_bar->setObjectName(name);
    // Stops a right click from passing on to the main window, whose own menu can hide toolbars.
    m_bar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    window->addToolBar(area, m_bar);
    return m_bar;
}

QAction* CWBToolBar::AddButton(UINT id, const QIcon& icon, const QString& tip)
{
    if (!m_bar)
        return nullptr;
    QAction* action = m_bar->addAction(icon, tip);
    action->setToolTip(tip);
    ApplyCommandPrompt(*action, id);
    // An action without this property reads back as 0, so 0 can't identify a button.
    action->setProperty(kButtonCommand, id);
    m_frame->AddCommandAction(id, action);
    return action;
}

QAction* CWBToolBar::FindButton(UINT id) const
{
    if (!m_bar)
        return nullptr;
    for (QAction* action : m_bar->actions())
        if (ToolBarButtonCommand(action) == id)
            return action;
    return nullptr;
}

bool CWBToolBar::HasVisibleButton(UINT id) const
{
    QAction* action = FindButton(id);
    return action && action->isVisible();
}
