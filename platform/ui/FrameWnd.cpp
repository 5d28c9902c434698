#include "platform/ui/FrameWnd.h"

#include "platform/ui/ActionCmdUI.h"
#include "platform/ui/Document.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>

#include <algorithm>

CFrameWnd::~CFrameWnd() = default;

QWidget* CFrameWnd::CreateWidget(QWidget* parent)
{
    // A main window, so bars and menus can be added around the client area.
    return new QMainWindow(parent);
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent)
{
    CString title = CStringTable::Instance().Get(resourceId);
    // Titles of the form "name\n..." keep only the window name.
    if (int newline = title.Find(u'\n'); newline >= 0)
        title = title.Left(newline);
    return CreateEx(0, CString(), title, style, CRect(0, 0, 0, 0), parent, 0);
}

void CFrameWnd::SetActiveView(CView* view) { m_activeView = view; }

CDocument* CFrameWnd::GetActiveDocument() const { return m_activeView ? m_activeView->GetDocument() : nullptr; }

bool CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    if (m_activeView && m_activeView->m_hWnd && m_activeView->OnCmdMsg(id, code, ui, probe))
        return true;
    if (CWnd::OnCmdMsg(id, code, ui, probe))
        return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, ui, probe);
}

void CFrameWnd::AddCommandAction(UINT id, QAction* action)
{
    if (!action)
        return;
    m_actions.emplace(id, action);
    HWND hwnd = m_hWnd;
    QObject::connect(action, &QAction::triggered, [hwnd, id] {
        // Through the queue, as a menu choice arrives.
        ::PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    });
}

void CFrameWnd::UpdateCommandItems()
{
    std::erase_if(m_actions, [](const auto& entry) { return entry.second.isNull(); });
    for (auto& [id, action] : m_actions) {
        CActionCmdUI ui(id, action.data());
        ui.DoUpdate(this, true);
    }
}

void CFrameWnd::UpdateCommandItemsForKey(int key)
{
    for (auto& [id, action] : m_actions) {
        if (action.isNull())
            continue;
        // Any modifiers: asking an item too many costs a lookup, missing one loses the key.
        const QList<QKeySequence> keys = action->shortcuts();
        if (std::none_of(keys.begin(), keys.end(),
                [key](const QKeySequence& sequence) { return sequence.count() == 1 && sequence[0].key() == key; }))
            continue;
        CActionCmdUI ui(id, action.data());
        ui.DoUpdate(this, true);
    }
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_IDLEUPDATECMDUI) {
        UpdateCommandItems();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    bool isMain = app && app->m_pMainWnd == this;
    DestroyWindow();
    // Closing the main window ends the program's message loop.
    if (isMain)
        PostQuitMessage(0);
}
