#include "platform/ui/FloatingPanelFrame.h"

#include "platform/ui/StoredPlace.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSizeGrip>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

// The tool window itself: its close box and its window menu go back to the frame object. As a
// tool window of its owner's window it stays above that window when the window is clicked (the
// window manager learns whose it is only for tool windows, not for plain ones).
class CPanelFrameWindow : public QWidget {
public:
    CPanelFrameWindow(CFloatingPanelFrameWnd& frame, QWidget* owner)
        : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
        , m_frame(frame)
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Hidden, never destroyed: the panel comes back in the same frame.
        event->ignore();
        m_frame.CloseBox();
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (QMenu* menu = m_frame.WindowMenu())
            menu->exec(event->globalPos());
    }
    bool event(QEvent* event) override
    {
        const bool taken = QWidget::event(event);
        // The window manager's frame is known only once it has framed the window.
        if (event->type() == QEvent::Move || event->type() == QEvent::Show || event->type() == QEvent::Resize)
            m_frame.KeepPlacedFrameOnScreen();
        return taken;
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_frame.onActivated)
            m_frame.onActivated();
    }

private:
    CFloatingPanelFrameWnd& m_frame;
};

namespace {

// What the window manager adds around a window; nothing before it has framed the window.
QMargins FrameMargins(const QWidget& window)
{
    const QRect outer = window.frameGeometry(), inner = window.geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
}

} // namespace

CFloatingPanelFrameWnd::CFloatingPanelFrameWnd(QSize minimumSize, int kind, const CString& positionSetting)
    : m_minimumSize(minimumSize.isEmpty() ? QSize(20, 20) : minimumSize)
    , m_kind(kind)
    , m_positionSetting(positionSetting)
    , m_alwaysOnTopSetting(positionSetting + u"_AlwOnTopX")
{
}

CFloatingPanelFrameWnd::~CFloatingPanelFrameWnd()
{
    if (m_window) {
        SavePosition();
        // The panel is its owner's: it is not destroyed with the frame.
        if (m_panel && m_panel->parent() == m_window)
            m_panel->setParent(nullptr);
        delete m_window.data();
    }
}

bool CFloatingPanelFrameWnd::Create(QWidget* owner, const CString& caption, const QRect& rect, SSettings settings)
{
    if (m_window)
        return false;
    m_settings = std::move(settings);
    auto* window = new CPanelFrameWindow(*this, owner);
    m_window = window;
    window->setWindowTitle(QString::fromStdU16String(caption.str()));
    window->setMinimumSize(m_minimumSize);
    m_layout = new QVBoxLayout(window);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    if (m_settings.readInt)
        m_alwaysOnTop = m_settings.readInt(m_alwaysOnTopSetting, m_alwaysOnTop ? 1 : 0) > 0;
    LoadToolbarImages();
    m_toolBar = new QToolBar(window);
    m_toolBar->setObjectName(QStringLiteral("panelToolBar"));
    m_toolBar->setProperty("controlId", 0xE800);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    if (window->layoutDirection() == Qt::RightToLeft)
        m_toolBar->setLayoutDirection(Qt::RightToLeft);
    m_layout->addWidget(m_toolBar);
    CreateToolbarButtons();
    // The panel comes below the toolbar; the grip sits in the corner.
    m_grip = new QSizeGrip(window);
    m_layout->addWidget(m_grip, 0, Qt::AlignBottom | Qt::AlignRight);

    QRect geometry = rect;
    geometry.setSize(geometry.size().expandedTo(m_minimumSize));
    window->setGeometry(geometry);
    m_hasStoredPlace = !m_positionSetting.IsEmpty() && m_settings.readString
        && ParseRect(m_settings.readString(m_positionSetting), QSize()).isValid();
    ApplyAlwaysOnTop();
    window->hide();
    return true;
}

void CFloatingPanelFrameWnd::SetPanel(QWidget* panel)
{
    if (!m_window || panel == m_panel)
        return;
    if (m_panel && m_panel->parent() == m_window)
        m_layout->removeWidget(m_panel);
    m_panel = panel;
    if (!panel)
        return;
    // Between the toolbar and the grip.
    m_layout->insertWidget(1, panel, 1);
    panel->show();
}

QRect CFloatingPanelFrameWnd::ParseRect(const CString& stored, QSize defaultSize)
{
    // Stored as left, top, right, bottom with the right and bottom edges outside; blanks may
    // come before a number, nothing after the last.
    int edges[4] = {};
    if (!CStoredPlace::ReadNumbers(QStringView(stored.str()), u',', CStoredPlace::EBlanks::Before, edges))
        return QRect(QPoint(0, 0), defaultSize);
    const auto [left, top, right, bottom] = edges;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

bool CFloatingPanelFrameWnd::CreateAtStoredPlace(
    QWidget* owner, const CString& caption, QSize defaultSize, SSettings settings)
{
    // The frame keeps the settings only once it is made: the place comes from the ones given.
    const QRect place = m_positionSetting.IsEmpty() || !settings.readString
        ? QRect(QPoint(0, 0), defaultSize)
        : ParseRect(settings.readString(m_positionSetting), defaultSize);
    return Create(owner, caption, place, std::move(settings));
}

QRect CFloatingPanelFrameWnd::ReadRect(QSize defaultSize) const
{
    if (m_positionSetting.IsEmpty() || !m_settings.readString)
        return QRect(QPoint(0, 0), defaultSize);
    return ParseRect(m_settings.readString(m_positionSetting), defaultSize);
}

void CFloatingPanelFrameWnd::PlaceForShow()
{
    if (!m_window)
        return;
    QRect place = m_window->geometry();
    // The caption sits above the window's own area: that point must lie on a screen.
    const int caption = std::max(m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 16);
    const QPoint grip = place.topLeft() + QPoint(std::min(place.width() / 2, 40), -caption / 2);
    const QScreen* screen = QGuiApplication::screenAt(grip);
    if (m_hasStoredPlace && screen && screen->availableGeometry().contains(grip))
        return;
    QWidget* owner = m_window->parentWidget();
    const QRect area = owner && owner->isVisible() ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()) : QRect();
    screen = !area.isEmpty() ? QGuiApplication::screenAt(area.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    constexpr int kInset = 24;
    QPoint at = available.center() - QPoint(place.width() / 2, place.height() / 2);
    if (!area.isEmpty() && !m_besideCorner) {
        at = area.topLeft() + QPoint(kInset, kInset);
    } else if (!area.isEmpty()) {
        const Qt::Corner corner = *m_besideCorner;
        const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
        const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
        // The owner's window with its decoration; the part of the owner's area on the screen.
        const QRect window = owner->window()->frameGeometry();
        const QRect seen = area.intersected(available).isEmpty() ? area : area.intersected(available);
        at = QPoint(right ? window.right() + 1 : window.left() - place.width(),
            bottom ? seen.bottom() + 1 - kInset - caption - place.height() : seen.top() + kInset);
    }
    // Before its first show the frame is not known yet: the owner's window, which the same window
    // manager decorates alike at the sides, gives a first guess, and the show puts it right.
    QMargins frame = FrameMargins(*m_window);
    m_placedWithoutFrame = frame.isNull();
    if (frame.isNull() && owner && owner->window()->isVisible())
        frame = FrameMargins(*owner->window());
    m_window->move(KeptOnScreen(at, place.size(), frame, caption, available));
    m_hasStoredPlace = true;
}

void CFloatingPanelFrameWnd::KeepPlacedFrameOnScreen()
{
    if (!m_placedWithoutFrame || !m_window || !m_window->isVisible())
        return;
    const QMargins frame = FrameMargins(*m_window);
    if (frame.isNull())
        return;
    m_placedWithoutFrame = false;
    const QScreen* screen = m_window->screen();
    if (!screen)
        return;
    const int caption = std::max(m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 16);
    const QPoint at = KeptOnScreen(m_window->pos(), m_window->size(), frame, caption, screen->availableGeometry());
    if (at != m_window->pos())
        m_window->move(at);
}

QPoint CFloatingPanelFrameWnd::KeptOnScreen(QPoint at, QSize size, QMargins frame, int caption, QRect available)
{
    // Inside the screen, the caption and the window manager's borders too.
    const int sides = frame.left() + frame.right();
    const int ends = std::max(caption, frame.top() + frame.bottom());
    at.setX(
        std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - sides - size.width())));
    at.setY(std::clamp(at.y(), available.top() + caption,
        std::max(available.top() + caption, available.bottom() + 1 - ends - size.height())));
    return at;
}

void CFloatingPanelFrameWnd::Close()
{
    if (m_window)
        m_window->close();
}

void CFloatingPanelFrameWnd::SavePosition()
{
    if (!m_window || m_positionSetting.IsEmpty() || !m_settings.writeString)
        return;
    const QRect frame = m_window->geometry();
    CString text;
    text.Format(u"%d,%d,%d,%d", frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1);
    m_settings.writeString(m_positionSetting, text);
}

void CFloatingPanelFrameWnd::ToggleAlwaysOnTop()
{
    m_alwaysOnTop = !m_alwaysOnTop;
    ApplyAlwaysOnTop();
    if (m_settings.writeInt)
        m_settings.writeInt(m_alwaysOnTopSetting, m_alwaysOnTop ? 1 : 0);
}

void CFloatingPanelFrameWnd::ApplyAlwaysOnTop()
{
    if (!m_window)
        return;
    const bool visible = m_window->isVisible();
    const QRect geometry = m_window->geometry();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, m_alwaysOnTop);
    // Changing the flags hides the window; it stays where it was.
    m_window->setGeometry(geometry);
    if (visible)
        m_window->show();
}

QMenu* CFloatingPanelFrameWnd::WindowMenu()
{
    if (!m_window)
        return nullptr;
    if (!m_windowMenu) {
        m_windowMenu = new QMenu(m_window);
        m_windowMenu->addAction(QStringLiteral("Mi&nimize"))->setEnabled(false);
        m_windowMenu->addAction(QStringLiteral("Ma&ximize"))->setEnabled(false);
        m_windowMenu->addSeparator();
        QAction* top = m_windowMenu->addAction(QStringLiteral("&Always On Top"));
        top->setObjectName(QStringLiteral("alwaysOnTop"));
        top->setData(kAlwaysOnTopCommand);
        top->setCheckable(true);
        QObject::connect(top, &QAction::triggered, [this] { ToggleAlwaysOnTop(); });
    }
    for (QAction* action : m_windowMenu->actions())
        if (action->data().toUInt() == kAlwaysOnTopCommand)
            action->setChecked(m_alwaysOnTop);
    return m_windowMenu;
}

void CFloatingPanelFrameWnd::CloseBox()
{
    if (onCloseBox)
        onCloseBox(m_kind);
    else if (m_window)
        m_window->hide();
    SavePosition();
}
