#pragma once
// Covers the whole virtual screen and lets the user pick the monitor to
// calibrate by clicking on it.

#include <QDialog>
#include <QRect>

#include <vector>

class CSelectMonitorDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxMonitors = 16;

    // monitors and virtualScreen in virtual-screen pixels.
    CSelectMonitorDlg(std::vector<QRect> monitors, const QRect& virtualScreen, QWidget* parent = nullptr);

    // The chosen monitor once the dialog ended with OK.
    QRect ChosenMonitor() const { return m_chosen; }
    const std::vector<QRect>& Monitors() const { return m_monitors; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<QRect> m_monitors;
    QRect m_virtualScreen;
    QRect m_chosen;
};
