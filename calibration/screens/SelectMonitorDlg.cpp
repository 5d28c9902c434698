/*
 * Covers the virtual screen with a white window, writes a prompt on each monitor and ends when a
 * left click lands on one. Monitor rectangles stay in virtual-screen pixels and are shifted by the
 * screen's origin for drawing and hit testing.
 */
#include "calibration/screens/SelectMonitorDlg.h"

#include "calibration/CalibrationUIApp.h"
#include "calibration/screens/TargetPainter.h"

#include <QMouseEvent>
#include <QPainter>

CSelectMonitorDlg::CSelectMonitorDlg(std::vector<QRect> monitors, const QRect& virtualScreen, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_monitors(std::move(monitors))
    , m_virtualScreen(virtualScreen)
{
    if (m_monitors.size() > kMaxMonitors)
        m_monitors.resize(kMaxMonitors);
    setGeometry(m_virtualScreen);
}

void CSelectMonitorDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setFont(CTargetPainter::ScreenFont(painter.font(), 18));
    painter.setPen(Qt::black);
    const QString text = QString::fromStdU16String(CCalibrationUIApp::Instance().GetString(u"CalibDisplBtnMsg"));
    for (const QRect& monitor : m_monitors)
        painter.drawText(monitor.translated(-m_virtualScreen.topLeft()), Qt::AlignCenter | Qt::TextSingleLine, text);
}

void CSelectMonitorDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QDialog::mouseReleaseEvent(event);
    // Window positions start at 0, virtual ones may not: with the origin at -1280, a click at 100
    // becomes -1180 and hits the left monitor.
    const QPoint global = event->position().toPoint() + m_virtualScreen.topLeft();
    for (const QRect& monitor : m_monitors) {
        // A click in a gap between monitors matches nothing and leaves the dialog open.
        if (monitor.contains(global)) {
            m_chosen = monitor;
            accept();
            return;
        }
    }
}

void CSelectMonitorDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
}
