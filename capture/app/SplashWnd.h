#pragma once
// CSplashWnd: one borderless window that is the start-up splash (closing itself after three
// seconds) and the About window (its text scrolling until a key or a mouse button is
// pressed anywhere in the program). Typing the first hidden word in the About window, after
// Ctrl and from its last letter to its first, opens the credits view, CMatrixCtrl; the second
// word closes the window and tells the main window.

#include "platform/ui/WinDefs.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

class CMatrixCtrl;

struct SSplashWndConfig {
    QImage bitmap; // the picture; no window without one
    bool drawTexts = true; // false when the picture holds its own texts
    QString aboutText;
    QString splashText;
    QString version; // replaces "%1" in the texts
    QRect textRect { 25, 180, 370, 143 };
    QColor textColor = Qt::white;
    HWND mainWindow = 0;
    UINT secondWordMessage = WM_APP + 114;
    QString credits; // comma-separated credit lines
};

// The program's own picture and texts.
SSplashWndConfig DefaultSplashConfig();

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSplashMs = 3000;
    static constexpr int kScrollMs = 80;

    static void EnableSplashWindow(bool enable);
    // Does nothing when disabled or when a window is up already.
    static void ShowSplashWindow(const SSplashWndConfig& config, QWidget* parent, bool startup);
    static void HideSplashWindow();
    static CSplashWnd* Current();
    // A key (Qt key code) or a button press while the window is up; true when consumed.
    bool FilterKey(int key);

    bool IsCreditsShown() const { return m_credits != nullptr; }
    bool IsAbout() const { return !m_startup; }
    const QStringList& Lines() const { return m_lines; }
    // The text step of a scroll tick: the text moved on, as the text rectangle then shows it.
    QImage TextStep();
    QImage TextImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSplashWnd(const SSplashWndConfig& config, QWidget* parent, bool startup);
    ~CSplashWnd() override;
    void OpenCredits();

    SSplashWndConfig m_config;
    bool m_startup;
    QStringList m_lines;
    int m_counter = 0;
    int m_lineHeight = 14;
    int m_closeTimer = 0;
    int m_scrollTimer = 0;
    bool m_armed = false;
    QString m_firstWord;
    QString m_secondWord;
    CMatrixCtrl* m_credits = nullptr;
};

// The credits view: green characters falling in columns that spell the credit lines, and a
// sweep that brings up one line after the other as a title, until "The End!".
class CMatrixCtrl : public QWidget {
    Q_OBJECT
public:
    CMatrixCtrl(const QString& credits, QWidget* parent);
    // One tick of each timer, as the clock would give them (tests drive them).
    void StepRain();
    void StepSweep();
    const QString& Title() const { return m_title; }
    bool IsAtEnd() const { return m_rainIndex == -1; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct SColumn {
        QString cells;
        std::vector<int> intensity;
        bool active = false;
        bool erasing = false;
        int position = 0;
    };
    void BuildRain();
    void FillColumn(SColumn& column);
    QString Noise();

    QStringList m_lines;
    QImage m_rain;
    QFont m_font;
    QString m_title;
    int m_titleIndex = 0;
    int m_rainIndex = 0;
    int m_titleX = 0;
    int m_sweepX = 0;
    int m_sweepY = 0;
    QString m_noiseX;
    QString m_noiseY;
    int m_columnWidth = 10;
    int m_rowHeight = 12;
    int m_rows = 0;
    std::vector<SColumn> m_columns;
    int m_activeColumns = 0;
    bool m_tickToggle = false;
    int m_sweepTimer = 0;
    int m_rainTimer = 0;
};
