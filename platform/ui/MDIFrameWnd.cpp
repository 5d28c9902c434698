#include "platform/ui/MDIFrameWnd.h"

#include "platform/ui/MDIChildWnd.h"
#include "platform/ui/WinApp.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>

class CDropFilter : public QObject {
public:
    explicit CDropFilter(CMDIFrameWnd* owner)
        : m_owner(owner)
    {
    }

    static std::vector<CString> LocalPaths(const QMimeData* data)
    {
        std::vector<CString> paths;
        if (!data || !data->hasUrls())
            return paths;
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            QString path = url.toLocalFile();
            paths.emplace_back(std::u16string(reinterpret_cast<const char16_t*>(path.utf16()), size_t(path.size())));
        }
        return paths;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!LocalPaths(drag->mimeData()).empty()) {
                drag->acceptProposedAction();
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<CString> paths = LocalPaths(drop->mimeData());
            if (paths.empty())
                return false;
            drop->acceptProposedAction();
            m_owner->OnDropFiles(paths);
            return true;
        }
        return false;
    }

private:
    CMDIFrameWnd* m_owner;
};

QWidget* CMDIFrameWnd::CreateWidget(QWidget* parent)
{
    auto* window = new QMainWindow(parent);
    m_mdiArea = new QMdiArea(window);
    m_mdiArea->setBackground(QBrush(QColor(0x80, 0x80, 0x80)));
    window->setCentralWidget(m_mdiArea);
    return window;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    if (!m_mdiArea)
        return nullptr;
    QMdiSubWindow* sub = m_mdiArea->activeSubWindow();
    // A window that has not been activated yet (hidden main window) is still the current one.
    if (!sub && !m_mdiArea->subWindowList().isEmpty())
        sub = m_mdiArea->subWindowList().front();
    if (!sub)
        return nullptr;
    for (CMDIChildWnd* child : MDIChildren())
        if (child->SubWindow() == sub)
            return child;
    return nullptr;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::MDIChildren() const
{
    std::vector<CMDIChildWnd*> children;
    if (!m_mdiArea)
        return children;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList())
        if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandle(CMDIChildWnd::HandleOf(sub))))
            children.push_back(child);
    return children;
}

void CMDIFrameWnd::MDITile(bool horizontal)
{
    if (!m_mdiArea)
        return;
    (void)horizontal; // the area tiles by its own rule in both directions
    m_mdiArea->tileSubWindows();
}

void CMDIFrameWnd::MDICascade()
{
    if (m_mdiArea)
        m_mdiArea->cascadeSubWindows();
}

bool CMDIFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe)
{
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, code, ui, probe))
        return true;
    return CFrameWnd::OnCmdMsg(id, code, ui, probe);
}

void CMDIFrameWnd::DragAcceptFiles(bool accept)
{
    QWidget* widget = GetWidget();
    if (!widget)
        return;
    widget->setAcceptDrops(accept);
    if (m_mdiArea)
        m_mdiArea->viewport()->setAcceptDrops(accept);
    if (accept && !m_dropFilter) {
        m_dropFilter = std::make_unique<CDropFilter>(this);
        widget->installEventFilter(m_dropFilter.get());
        if (m_mdiArea)
            m_mdiArea->viewport()->installEventFilter(m_dropFilter.get());
    }
}

void CMDIFrameWnd::OnDropFiles(const std::vector<CString>&) { }
