#include "platform/ui/MDIFrameWnd.h"

#include "platform/ui/MDIChildWnd.h"
#include "platform/ui/WinApp.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

#include <algorithm>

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
            // Handled once the drop is over, as the posted message of a drop is: what the files
            // lead to (a question, a message) must not keep the program they came from waiting.
            QMetaObject::invokeMethod(
                this, [owner = m_owner, paths = std::move(paths)] { owner->OnDropFiles(paths); }, Qt::QueuedConnection);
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

namespace {

// The document windows an arrangement moves: shown and not minimised, oldest first.
std::vector<QMdiSubWindow*> ArrangedWindows(QMdiArea* area)
{
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible() && !sub->isMinimized())
            windows.push_back(sub);
    return windows;
}

} // namespace

void CMDIFrameWnd::MDITile(bool horizontal)
{
    if (!m_mdiArea)
        return;
    // Horizontally: one above the other, each as wide as the area; vertically: side by side.
    const auto windows = ArrangedWindows(m_mdiArea);
    const QRect client = m_mdiArea->viewport()->rect();
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        windows[static_cast<size_t>(i)]->showNormal();
        if (horizontal) {
            const int top = client.height() * i / count, bottom = client.height() * (i + 1) / count;
            windows[static_cast<size_t>(i)]->setGeometry(
                client.left(), client.top() + top, client.width(), bottom - top);
        } else {
            const int left = client.width() * i / count, right = client.width() * (i + 1) / count;
            windows[static_cast<size_t>(i)]->setGeometry(
                client.left() + left, client.top(), right - left, client.height());
        }
    }
}

void CMDIFrameWnd::MDICascade()
{
    if (!m_mdiArea)
        return;
    // Each window a title bar's height down and right of the one before and as large as the
    // area leaves: the area's own cascade gives each its smallest size. Past half the area's
    // height the steps start again from the corner.
    const auto windows = ArrangedWindows(m_mdiArea);
    if (windows.empty())
        return;
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    const QRect client = m_mdiArea->viewport()->rect();
    const int step
        = std::max(1, windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()));
    const int count = static_cast<int>(windows.size());
    const int steps = std::min(count - 1, client.height() / 2 / step);
    const QSize size(client.width() - steps * step, client.height() - steps * step);
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* sub = windows[static_cast<size_t>(i)];
        sub->showNormal();
        const int offset = (i % (steps + 1)) * step;
        sub->setGeometry(QRect(client.topLeft() + QPoint(offset, offset), size));
        sub->raise();
    }
    if (active)
        m_mdiArea->setActiveSubWindow(active);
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
