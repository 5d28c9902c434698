#include "platform/ui/MDIChildWnd.h"
#include "platform/base/QtString.h"

#include "platform/ui/MDIFrameWnd.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>

namespace {

constexpr const char* kChildHandleProperty = "kavroChildHandle";

} // namespace

BOOL CMDIChildWnd::Create(CMDIFrameWnd* mainFrame, const CString& title)
{
    if (!mainFrame || !mainFrame->MdiArea())
        return FALSE;
    m_mainFrame = mainFrame;
    return CreateEx(0, CString(), title, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), mainFrame, 0);
}

QWidget* CMDIChildWnd::CreateWidget(QWidget*)
{
    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_subWindow = m_mainFrame->MdiArea()->addSubWindow(client);
    m_subWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    // The program's menus own every key: the sub-window's own menu would also claim the
    // desktop's Close key (Ctrl+W) and leave it ambiguous, so it does nothing.
    if (QMenu* menu = m_subWindow->systemMenu())
        for (QAction* action : menu->actions())
            action->setShortcuts({});
    return client;
}

int CMDIChildWnd::OnCreate(CREATESTRUCT* cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    m_subWindow->setProperty(kChildHandleProperty, QVariant::fromValue<quint32>(m_hWnd));
    m_title = ToQString(cs->lpszName);
    QObject::connect(m_subWindow, &QMdiSubWindow::windowStateChanged, m_subWindow, [this] { ShowTitle(); });
    ShowTitle();
    return OnCreateClient() ? 0 : -1;
}

CMDIChildWnd::~CMDIChildWnd()
{
    // A window destroyed as an object, without DestroyWindow first, never gets OnDestroy here
    // (the base destructor's WM_DESTROY reaches only the base): its sub-window would stay in
    // the area with a caption handler that calls into this dead object.
    DetachSubWindow();
}

void CMDIChildWnd::OnDestroy()
{
    DetachSubWindow();
    CFrameWnd::OnDestroy();
}

void CMDIChildWnd::DetachSubWindow()
{
    if (!m_subWindow)
        return;
    QObject::disconnect(m_subWindow, &QMdiSubWindow::windowStateChanged, nullptr, nullptr);
    m_subWindow->setProperty(kChildHandleProperty, QVariant());
    if (QMdiArea* area = m_subWindow->mdiArea())
        area->removeSubWindow(m_subWindow);
    m_subWindow->deleteLater();
    m_subWindow = nullptr;
}

HWND CMDIChildWnd::HandleOf(const QMdiSubWindow* sub)
{
    return sub ? HWND(sub->property(kChildHandleProperty).toUInt()) : 0;
}

void CMDIChildWnd::SetClientWidget(QWidget* client)
{
    QWidget* widget = GetWidget();
    if (!widget || !client)
        return;
    if (QLayout* layout = widget->layout()) {
        while (QLayoutItem* item = layout->takeAt(0))
            delete item;
        layout->addWidget(client);
    }
    client->show();
}

void CMDIChildWnd::MDIActivate()
{
    if (m_subWindow && m_subWindow->mdiArea())
        m_subWindow->mdiArea()->setActiveSubWindow(m_subWindow);
}

void CMDIChildWnd::MDIMaximize()
{
    if (m_subWindow)
        m_subWindow->showMaximized();
}

void CMDIChildWnd::SetWindowText(const CString& text)
{
    CFrameWnd::SetWindowText(text);
    m_title = ToQString(text);
    ShowTitle();
}

void CMDIChildWnd::ShowTitle()
{
    if (!m_subWindow)
        return;
    const QString shown = m_subWindow->isMaximized() ? QString() : m_title;
    if (m_subWindow->windowTitle() != shown)
        m_subWindow->setWindowTitle(shown);
}

bool CMDIChildWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    // The view (then its document), then the window; the main window goes on
    // to the application.
    if (CView* view = GetActiveView(); view && view->m_hWnd && view->OnCmdMsg(id, code, ui, probe))
        return true;
    return CWnd::OnCmdMsg(id, code, ui, probe);
}
