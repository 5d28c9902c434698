#pragma once
// Choosing what part of the screen to record (X11 only): CSnapshotTakerDlg
// freezes the screen and lets the user drag a rectangle; CWinSelectorDlg lets
// the user drag a selector over any window. Both give screen coordinates.

#include <QDialog>
#include <QPixmap>
#include <QRect>

#include <memory>

namespace Ui {
class WinSelectorDlg;
}

class CSnapshotTakerDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSnapshotTakerDlg(QWidget* parent = nullptr);
    QRect Selection() const { return m_selection.translated(m_virtualScreen.topLeft()); }
    // The outline band of a selection: the rectangle less its interior shrunk
    // by 3 pixels, or all of it when narrower or lower than 7 pixels.
    static QRegion OutlineBand(const QRect& rect);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect m_virtualScreen;
    QPixmap m_snapshot;
    QPoint m_anchor;
    QRect m_selection;
    bool m_dragging = false;
};

class CWinSelectorDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWinSelectorDlg(QWidget* parent = nullptr);
    ~CWinSelectorDlg() override;
    QRect Selection() const { return m_chosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The innermost X11 window at a screen point and its screen rectangle.
    bool WindowAt(const QPoint& point, unsigned long& window, QRect& rect) const;
    void ToggleHighlight(const QRect& rect);
    std::unique_ptr<Ui::WinSelectorDlg> m_ui;
    void* m_display = nullptr;
    unsigned long m_remembered = 0;
    QRect m_rememberedRect;
    QRect m_chosen;
    bool m_capturing = false;
};
