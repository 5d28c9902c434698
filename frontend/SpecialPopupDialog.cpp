/*
 * Runs a notice through three timers: fade in, stay visible, fade out and close. Start places the
 * window and starts the first timer, and each phase starts the next when it ends. Both fades share
 * m_step, which is therefore set to 0 before each of them. With a visible time of 0 or less the
 * chain stops after the fade-in.
 */
#include "frontend/SpecialPopupDialog.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

CSpecialPopupDialog::CSpecialPopupDialog(int visibleMs, int fadeSteps, QWidget* parent)
    : QDialog(parent)
    , m_visibleMs(visibleMs)
    , m_steps(fadeSteps > 0 ? fadeSteps : 1)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kBackground));
    setPalette(palette);
    m_fadeIn.setInterval(kFadeIntervalMs);
    m_fadeOut.setInterval(kFadeIntervalMs);
    m_visible.setSingleShot(true);
    connect(&m_fadeIn, &QTimer::timeout, this, &CSpecialPopupDialog::FadeInTick);
    connect(&m_visible, &QTimer::timeout, this, &CSpecialPopupDialog::VisibleElapsed);
    connect(&m_fadeOut, &QTimer::timeout, this, &CSpecialPopupDialog::FadeOutTick);
}

QPoint CSpecialPopupDialog::PlaceLowerRight(const QRect& screen, const QRect& workArea, const QSize& size)
{
    const bool taskbarAtBottom
        = workArea.left() == screen.left() && workArea.width() == screen.width() && workArea.bottom() < screen.bottom();
    const QRect& area = taskbarAtBottom ? workArea : screen;
    // QRect's right and bottom are the last pixels inside, hence the + 1. A 200 pixel wide popup
    // on a 1920 pixel wide screen at 0 gets x = 1919 + 1 - 5 - 200 = 1715.
    return QPoint(area.right() + 1 - 5 - size.width(), area.bottom() + 1 - 5 - size.height());
}

void CSpecialPopupDialog::Start()
{
    // The size has to be final before the move, since the placement is worked out from it.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(PlaceLowerRight(screen->geometry(), screen->availableGeometry(), size()));
    m_step = 0;
    SetOpacity(1);
    show();
    m_fadeIn.start();
}

void CSpecialPopupDialog::SetOpacity(int opacity)
{
    m_opacity = opacity;
    setWindowOpacity(opacity / 255.0);
}

void CSpecialPopupDialog::FadeInTick()
{
    ++m_step;
    // With 10 steps, step 9 gives 229 and step 10 gives 255, which ends the fade after about a
    // second.
    const int opacity = m_step * 255 / m_steps;
    if (opacity < kOpaqueFrom) {
        SetOpacity(opacity);
        return;
    }
    SetOpacity(255);
    m_fadeIn.stop();
    if (m_visibleMs > 0)
        m_visible.start(m_visibleMs);
}

void CSpecialPopupDialog::VisibleElapsed()
{
    m_visible.stop();
    m_step = 0;
    m_fadeOut.start();
}

void CSpecialPopupDialog::FadeOutTick()
{
    ++m_step;
    const int opacity = 255 - m_step * 255 / m_steps;
    if (opacity > kCloseAtOrBelow) {
        SetOpacity(opacity);
        return;
    }
    m_fadeOut.stop();
    SetOpacity(0);
    // Emitted only on this path, so closing the popup any other way sends no signal.
    emit closedItself();
    close();
}

void CSpecialPopupDialog::mousePressEvent(QMouseEvent* event)
{
    // Measured from the frame's corner because move() positions the frame.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CSpecialPopupDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}
