#pragma once
// CSpecialPopupDialog: the front end's small notices. It fades in near the
// lower right corner of the screen (inside the work area when the taskbar is
// at the bottom), stays on top, stays for its visible time, fades out and
// closes itself; a visible time of 0 keeps it until it is destroyed. It can
// be dragged anywhere by its body. The fade steps run from timers, so nothing
// waits on the UI thread.

#include <QDialog>
#include <QTimer>

class CSpecialPopupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFadeIntervalMs = 100;
    static constexpr int kOpaqueFrom = 250;
    static constexpr int kCloseAtOrBelow = 10;
    // The pale yellow of the notices.
    static constexpr unsigned kBackground = 0xFFFFC0;

    CSpecialPopupDialog(int visibleMs, int fadeSteps, QWidget* parent = nullptr);

    // Places the popup, shows it almost transparent and starts the fade-in.
    void Start();
    int Opacity() const { return m_opacity; } // 0..255
    bool IsFadingIn() const { return m_fadeIn.isActive(); }
    bool IsFadingOut() const { return m_fadeOut.isActive(); }
    bool IsWaitingVisible() const { return m_visible.isActive(); }
    int VisibleMs() const { return m_visibleMs; }

    // The timers' steps (tests drive them directly).
    void FadeInTick();
    void VisibleElapsed();
    void FadeOutTick();

    // Lower right corner 5 pixels inside the work area when the taskbar is at
    // the bottom (the work area as wide as the screen, ending above its
    // bottom), else 5 pixels inside the screen.
    static QPoint PlaceLowerRight(const QRect& screen, const QRect& workArea, const QSize& size);

signals:
    void closedItself();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void SetOpacity(int opacity);

    int m_visibleMs;
    int m_steps;
    int m_step = 0;
    int m_opacity = 0;
    QTimer m_fadeIn, m_visible, m_fadeOut;
    QPoint m_dragOffset;
};
