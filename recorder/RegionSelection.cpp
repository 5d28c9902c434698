/*
 * Two ways of picking a screen rectangle, each ending in a dialog result that the caller checks
 * before reading Selection(). The first covers the screen with a picture taken as it is shown, and
 * follows one left-button drag in widget coordinates. The second grabs the mouse once its icon is
 * pressed, looks up the X11 window under the pointer on its own display connection and marks it
 * with an inverted frame drawn straight on the root window. That frame belongs to no widget, so
 * whatever draws it must also erase it, by drawing the same rectangle again.
 */
#include "recorder/RegionSelection.h"

#include "ui_WinSelectorDlg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <X11/Xlib.h>

CSnapshotTakerDlg::CSnapshotTakerDlg(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_virtualScreen = screen->virtualGeometry();
}

// The picture is taken before the dialog appears, so the dialog is not in it. The geometry then
// matches the virtual screen, which lets Selection() turn widget coordinates into screen ones by
// adding its top left corner.
void CSnapshotTakerDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_snapshot = screen->grabWindow(
            0, m_virtualScreen.x(), m_virtualScreen.y(), m_virtualScreen.width(), m_virtualScreen.height());
    setGeometry(m_virtualScreen);
    m_selection = QRect();
}

QRegion CSnapshotTakerDlg::OutlineBand(const QRect& rect)
{
    // At 7 pixels the interior is 7 - 3 - 3 = 1 pixel wide; at 6 nothing would be left, so the
    // whole rectangle is the band.
    if (rect.width() < 7 || rect.height() < 7)
        return QRegion(rect);
    return QRegion(rect).subtracted(QRegion(rect.adjusted(3, 3, -3, -3)));
}

void CSnapshotTakerDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_snapshot);
    if (m_dragging && !m_selection.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0));
        for (const QRect& r : OutlineBand(m_selection))
            p.drawRect(r);
    }
}

void CSnapshotTakerDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_anchor = event->position().toPoint();
    m_selection = QRect(m_anchor, QSize(0, 0));
    m_dragging = true;
    grabMouse();
}

void CSnapshotTakerDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QRect old = m_selection;
    // Normalized, so that dragging up or left of the anchor also gives a rectangle with positive
    // width and height.
    m_selection = QRect(m_anchor, event->position().toPoint()).normalized();
    // Only the bands that changed are redrawn.
    update(OutlineBand(old).xored(OutlineBand(m_selection)));
}

void CSnapshotTakerDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    releaseMouse();
    // A plain click leaves a selection of 0x0 or 1x1 and counts as cancelling; 2x2 is the smallest
    // that is accepted.
    if (m_selection.width() > 1 && m_selection.height() > 1)
        accept();
    else
        reject();
}

CWinSelectorDlg::CWinSelectorDlg(QWidget* parent)
    : QDialog(parent, Qt::WindowStaysOnTopHint)
    , m_ui(std::make_unique<Ui::WinSelectorDlg>())
{
    m_ui->setupUi(this);
    const QIcon selector = style()->standardIcon(QStyle::SP_ComputerIcon);
    setWindowIcon(selector);
    m_ui->IDC_SELECTOR->setPixmap(selector.pixmap(32, 32));
    m_ui->IDC_SELECTOR->setAlignment(Qt::AlignCenter);
    m_ui->IDC_SELECTOR->installEventFilter(this);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    m_display = XOpenDisplay(nullptr);
}

CWinSelectorDlg::~CWinSelectorDlg()
{
    // Closing the dialog in mid-drag leaves a frame on the screen; it has to be erased while the
    // connection is still open.
    if (m_remembered)
        ToggleHighlight(m_rememberedRect);
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}

bool CWinSelectorDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->IDC_SELECTOR && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_capturing = true;
        m_ui->IDC_SELECTOR->setPixmap(QPixmap());
        setCursor(Qt::CrossCursor);
        // The press lands on the icon label, but with the grab the moves and the release come to
        // this dialog, also from outside its window.
        grabMouse();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool CWinSelectorDlg::WindowAt(const QPoint& point, unsigned long& window, QRect& rect) const
{
    auto* display = static_cast<Display*>(m_display);
    if (!display)
        return false;
    Window root = DefaultRootWindow(display), current = root, child = 0;
    int x = 0, y = 0;
    // Descend to the innermost window that holds the point.
    while (XTranslateCoordinates(display, root, current, point.x(), point.y(), &x, &y, &child) && child)
        current = child;
    // No child at the point means bare desktop, which is not a window to choose.
    if (current == root)
        return false;
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display, current, &attributes))
        return false;
    int sx = 0, sy = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root instead.
    XTranslateCoordinates(display, current, root, 0, 0, &sx, &sy, &child);
    window = current;
    rect = QRect(sx, sy, attributes.width, attributes.height);
    return true;
}

void CWinSelectorDlg::ToggleHighlight(const QRect& rect)
{
    auto* display = static_cast<Display*>(m_display);
    if (!display || rect.isEmpty())
        return;
    // An inverting frame drawn over everything: drawn twice, it is gone.
    const Window root = DefaultRootWindow(display);
    XGCValues values {};
    values.function = GXinvert;
    values.subwindow_mode = IncludeInferiors;
    values.line_width = 3;
    GC gc = XCreateGC(display, root, GCFunction | GCSubwindowMode | GCLineWidth, &values);
    // The 3-pixel line is centred on its path, hence the offset of 1: for a width of 100 at x = 0
    // the path runs from 1 to 98 and covers 0 to 99, just inside the window. The lower limit of 1
    // keeps a tiny window from wrapping to a huge unsigned size.
    XDrawRectangle(display, root, gc, rect.x() + 1, rect.y() + 1, unsigned(std::max(rect.width() - 3, 1)),
        unsigned(std::max(rect.height() - 3, 1)));
    XFreeGC(display, gc);
    XFlush(display);
    // Set on erasing too, so the erase in mouseReleaseEvent leaves Selection() at the window just
    // chosen.
    m_chosen = rect;
}

void CWinSelectorDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_capturing)
        return;
    const QPoint point = event->globalPosition().toPoint();
    unsigned long window = 0;
    QRect rect;
    const bool found = WindowAt(point, window, rect);
    if (found && window == m_remembered)
        return;
    // The old frame goes first: erasing sets m_chosen to the old rectangle, which drawing the new
    // one, or the branch without a window, then replaces.
    if (m_remembered)
        ToggleHighlight(m_rememberedRect);
    if (found && !frameGeometry().contains(point)) {
        ToggleHighlight(rect);
        m_remembered = window;
        m_rememberedRect = rect;
    } else {
        m_remembered = 0;
        m_chosen = QRect();
    }
}

void CWinSelectorDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_capturing || event->button() != Qt::LeftButton)
        return;
    m_capturing = false;
    releaseMouse();
    unsetCursor();
    m_ui->IDC_SELECTOR->setPixmap(windowIcon().pixmap(32, 32));
    // Released over the desktop or over this dialog, nothing is chosen and the dialog stays open
    // for another try.
    if (m_remembered) {
        ToggleHighlight(m_rememberedRect);
        m_remembered = 0;
        accept();
    }
}
