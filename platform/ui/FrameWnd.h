#pragma once
// CFrameWnd: a top-level window with a title from the string table, an active
// view, and the command route view -> document -> frame -> application. Its
// command items (menu entries, buttons) are updated from the route when the
// program goes idle, and an item's key asks the route again as it arrives.

#include "platform/ui/Wnd.h"

#include <QAction>
#include <QPointer>

#include <map>

class CView;
class CDocument;

class CFrameWnd : public CWnd {
public:
    ~CFrameWnd() override;

    // Creates the frame with the title of string resource id (empty when there
    // is none) and the class its PreCreateWindow chooses.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr);

    CView* GetActiveView() const { return m_activeView; }
    void SetActiveView(CView* view);
    CDocument* GetActiveDocument() const;

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe) override;

    // A command item of the frame: triggering it sends WM_COMMAND with the id,
    // and idle updates enable and check it from the route. The frame does not
    // own the action.
    void AddCommandAction(UINT id, QAction* action);
    // Asks the route for the state of every command item now.
    void UpdateCommandItems();
    // Asks the route for the state of the command items that the key is a shortcut of, so that
    // the key finds them as the route has them now, not as the last idle update left them.
    void UpdateCommandItemsForKey(int key);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* CreateWidget(QWidget* parent) override;
    void OnClose() override;

private:
    CView* m_activeView = nullptr;
    // Several items may share a command (menu and toolbar); deleted ones drop out.
    std::multimap<UINT, QPointer<QAction>> m_actions;
};
