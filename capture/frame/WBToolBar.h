#pragma once
// CWBToolBar: the common base of the main window's toolbars. Its buttons are command items of
// the frame: a click sends the command a menu item with the same id sends, and the frame's
// idle update enables and checks them along the same command route.

#include "platform/base/WinTypes.h"

#include <QPointer>
#include <QToolBar>

class CFrameWnd;
class QAction;
class QMainWindow;

class CWBToolBar {
public:
    virtual ~CWBToolBar() = default;

    QToolBar* GetToolBar() const { return m_bar; }
    // The first button of the command; null when the bar has none.
    QAction* FindButton(UINT id) const;
    // Whether a button with the command is on the bar and shown.
    bool HasVisibleButton(UINT id) const;

protected:
    // Makes the bar (named for tests and saved layouts) in the frame's window at the area.
    QToolBar* CreateBar(CFrameWnd& frame, const QString& name, const QString& title, Qt::ToolBarArea area);
    // A button of the frame's command route with its picture and tool tip.
    QAction* AddButton(UINT id, const QIcon& icon, const QString& tip);

    CFrameWnd* m_frame = nullptr;
    QPointer<QToolBar> m_bar;
};

// The command id a toolbar button sends (0 for separators and widgets).
UINT ToolBarButtonCommand(const QAction* action);
