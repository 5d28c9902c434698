// CWB2MainFrame: full screen. The page takes the whole screen: the menu, the status bar, the
// docked bars and the page list go, the main toolbar floats over the page where it was left in
// the last full screen, and a small bar in the top right corner offers the way back. Any key
// other than a navigation or modifier key also leaves full screen, unless a dialog is open or
// the focus is in an edit field. Leaving brings back the layout as it was.

#include "capture/frame/BarDocking.h"
#include "capture/frame/MainFrameToolBars.h"
#include "capture/frame/ToolBarIcons.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/resources/Resource.h"
#include "platform/ui/CmdUI.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include <vector>

using namespace tavrin_res;

// What full screen changed, to be put back.
struct CWB2MainFrame::SFullScreen : QObject {
    CWB2MainFrame* frame = nullptr;
    QByteArray geometry;
    Qt::WindowStates states;
    bool menuShown = true;
    bool statusShown = true;
    int viewMode = -1;
    bool galleryShown = false;
    Qt::WindowFlags documentFlags;
    bool documentMaximized = true;
    bool masterPageBarShown = false;
    std::vector<QPointer<QWidget>> hidden; // bars and docks hidden for full screen
    std::vector<QPointer<QAction>> keys; // menu items whose keys the window holds meanwhile
    QPointer<QToolBar> closeBar;

    // The key filter: true when the key is consumed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == frame->GetWidget())
            frame->PlaceFullScreenBar();
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A key that leaves full screen is taken from the menus' keys first (it then arrives as
        // a plain key press below); the page keys stay the menus'.
        if (event->type() == QEvent::ShortcutOverride) {
            if (!frame->LeavesFullScreen(key, QApplication::focusWidget()))
                return false;
            event->accept();
            return true;
        }
        return frame->FilterKeyMessage(key, QApplication::focusWidget());
    }
};

bool CWB2MainFrame::MapFullScreenCommands()
{
    MapCommand(kFullScreenOnCommand, [this] { ToggleFullScreen(); });
    MapCommand(kFullScreenOffCommand, [this] {
        if (IsFullScreen())
            ToggleFullScreen();
    });
    MapUpdateCommandUI(kFullScreenOnCommand, [this](CCmdUI* ui) {
        ui->Enable(GetActiveChildFrame() != nullptr);
        ui->SetCheck(IsFullScreen());
    });
    return true;
}

bool CWB2MainFrame::FilterKeyMessage(int key, QWidget* focus)
{
    if (!LeavesFullScreen(key, focus))
        return false;
    ToggleFullScreen();
    return true;
}

bool CWB2MainFrame::LeavesFullScreen(int key, QWidget* focus) const
{
    if (!IsFullScreen() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Pause:
    case Qt::Key_CapsLock:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return false;
    default:
        break;
    }
    // Typing into an edit field (a text box, the page number) stays typing.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)
        || qobject_cast<QComboBox*>(focus) || qobject_cast<QAbstractSpinBox*>(focus))
        return false;
    return true;
}

namespace {

// Every item of the menus (submenus included) that has a key.
void CollectMenuKeys(QWidget& menu, std::vector<QAction*>& keys)
{
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu())
            CollectMenuKeys(*sub, keys);
        else if (!action->shortcuts().isEmpty())
            keys.push_back(action);
    }
}

} // namespace

void CWB2MainFrame::ToggleFullScreen()
{
    auto* window = qobject_cast<QMainWindow*>(GetWidget());
    if (!window)
        return;
    CWB2ChildFrame* child = GetActiveChildFrame();
    if (!m_fullScreen) {
        if (!child)
            return;
        auto state = std::make_shared<SFullScreen>();
        state->frame = this;
        state->geometry = window->saveGeometry();
        state->states = window->windowState();
        state->menuShown = window->menuBar()->isVisible();
        state->statusShown = m_statusBar.IsVisible();
        state->viewMode = child->GetViewMode();
        state->galleryShown = child->IsGalleryPaneShown();
        QToolBar* mainBar = m_toolBars->Main().GetToolBar();
        QToolBar* masterPageBar = m_toolBars->MasterPage().GetToolBar();
        state->masterPageBarShown = masterPageBar && masterPageBar->isVisible();
        for (QWidget* bar : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if ((qobject_cast<QToolBar*>(bar) || qobject_cast<QDockWidget*>(bar)) && bar->isVisible()
                && bar != mainBar) {
                state->hidden.emplace_back(bar);
                bar->hide();
            }
        window->menuBar()->hide();
        // The menus' keys work without the menus (Page Up and Page Down turn the pages): a key
        // counts only while an item's widget shows, so the window holds them meanwhile.
        std::vector<QAction*> keys;
        CollectMenuKeys(*window->menuBar(), keys);
        for (QAction* action : keys)
            if (!window->actions().contains(action)) {
                window->addAction(action);
                state->keys.emplace_back(action);
            }
        if (state->statusShown)
            m_statusBar.Show(false);
        child->SetViewMode(CWB2ChildFrame::kPage);
        child->ShowGalleryPane(false);
        // The document window without its own caption, over the whole area.
        if (QMdiSubWindow* document = child->SubWindow()) {
            state->documentFlags = document->windowFlags();
            state->documentMaximized = document->isMaximized();
            document->setWindowFlags(state->documentFlags | Qt::FramelessWindowHint);
            document->showMaximized();
        }

        // The small bar that leaves full screen, in the top right corner over the page.
        auto* bar = new QToolBar(window);
        bar->setObjectName(QStringLiteral("fullScreenBar"));
        bar->setFloatable(false);
        bar->setMovable(false);
        bar->setAutoFillBackground(true);
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QAction* off = bar->addAction(ToolBarAlternateIcon(kFullScreenOnCommand), QStringLiteral("Full Screen Off"));
        off->setObjectName(QStringLiteral("fullScreenOff"));
        off->setProperty("controlId", int(kFullScreenOffCommand));
        off->setToolTip(QStringLiteral("Full Screen Off"));
        QObject::connect(
            off, &QAction::triggered, [this] { PostMessage(WM_COMMAND, MAKEWPARAM(kFullScreenOffCommand, 0), 0); });
        // The main toolbar may be called up over the page, to move between pages.
        QAction* main = bar->addAction(QStringLiteral("Main Toolbar"));
        main->setObjectName(QStringLiteral("fullScreenMainToolbar"));
        main->setCheckable(true);
        main->setToolTip(QStringLiteral("Show or hide the main toolbar"));
        AddCommandAction(kMainToolbarCommand, main);
        state->closeBar = bar;
        m_fullScreen = state;
        qApp->installEventFilter(state.get());
        const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (m_docking && screen)
            m_docking->FloatMainToolbar(screen->geometry());
        window->showFullScreen();
        bar->adjustSize();
        PlaceFullScreenBar();
        bar->show();
        bar->raise();
        m_toolBars->Main().SetFullScreenButtonState(false);
        return;
    }

    std::shared_ptr<SFullScreen> state = std::move(m_fullScreen);
    m_fullScreen.reset();
    qApp->removeEventFilter(state.get());
    delete state->closeBar.data();
    for (const QPointer<QAction>& action : state->keys)
        if (action)
            window->removeAction(action);
    // The main toolbar comes back unless the master page's bar was up instead.
    if (m_docking) {
        QToolBar* mainBar = m_toolBars->Main().GetToolBar();
        m_docking->DockMainToolbar((mainBar && !mainBar->isHidden()) || !state->masterPageBarShown);
    }
    if (state->states & Qt::WindowMaximized)
        window->showMaximized();
    else
        window->showNormal();
    window->restoreGeometry(state->geometry);
    window->menuBar()->setVisible(state->menuShown);
    if (state->statusShown)
        m_statusBar.Show(true);
    for (const QPointer<QWidget>& bar : state->hidden)
        if (bar)
            bar->show();
    if (child) {
        if (QMdiSubWindow* document = child->SubWindow()) {
            document->setWindowFlags(state->documentFlags);
            if (state->documentMaximized) {
                // Maximised while the menu bar was hidden, it drew its own caption instead of its
                // buttons in the menu bar: maximised again now, its buttons come back.
                document->showNormal();
                document->showMaximized();
            } else {
                document->showNormal();
            }
        }
        child->SetViewMode(state->viewMode);
        child->SetViewMode(CWB2ChildFrame::kGallery);
    }
    m_toolBars->Main().SetFullScreenButtonState(true);
}

void CWB2MainFrame::PlaceFullScreenBar()
{
    if (!m_fullScreen || !m_fullScreen->closeBar)
        return;
    QToolBar* bar = m_fullScreen->closeBar;
    const QSize size = bar->sizeHint();
    // Over the page's corner.
    bar->setGeometry(GetWidget()->width() - size.width() - 8, 8, size.width(), size.height());
    bar->raise();
}
