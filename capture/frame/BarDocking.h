#pragma once
// CBarDocking: where the main window's bars are. The main toolbar and the band of the tools and
// replay bars dock at the top or the bottom of the main window; a person chooses it from the
// View menu or drags a bar across, and the choice is kept in the settings ("MainToolbarAtTop",
// "Rebar2AtTop"). The replay bar floats where it was left ("ToolbarPlayCoord") until a person
// docks it into the band; in full screen the main toolbar floats over the page where it was
// left there last ("MainToolbarFloatCoord") and goes back to its side afterwards.

#include "platform/base/WinTypes.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QToolBar>

#include <functional>
#include <optional>

class QMainWindow;

class CBarDocking {
public:
    static constexpr UINT kCmdBandAtTop = 1718;
    static constexpr UINT kCmdBandAtBottom = 1719;
    static constexpr UINT kCmdMoveMainToolbar = 1755;

    struct SSettings {
        std::function<int(const char16_t* name, int fallback)> readInt;
        std::function<void(const char16_t* name, int value)> writeInt;
        std::function<QString(const char16_t* name)> readString;
        std::function<void(const char16_t* name, const QString& value)> writeString;
    };

    CBarDocking(QMainWindow& window, SSettings settings);

    // The bars go where the settings put them: the main toolbar at the top unless it was left
    // at the bottom, the band at the bottom unless it was left at the top. The replay bar's
    // floating place is read now, for when it is made.
    void Restore(QToolBar* main, QToolBar* tools);
    // A bar of the band made later (the replay bar) docks beside the tools.
    void AddBandBar(QToolBar* bar);
    Qt::ToolBarArea BandArea() const { return m_bandAtTop ? Qt::TopToolBarArea : Qt::BottomToolBarArea; }
    bool IsBandAtTop() const { return m_bandAtTop; }
    void SetBandAtTop(bool top);
    bool IsMainToolbarAtTop() const { return m_mainAtTop; }
    // The main toolbar changes sides.
    void MoveMainToolbar();
    // A bar dragged to the other side by hand: the settings follow it. A floating replay bar's
    // place is noted.
    void Follow();

    // The replay bar (added to the band) floats at its place: where it was left, or over the
    // middle of the main window when that place is on no monitor.
    void FloatPlayBar();
    // Keeps the replay bar's floating place for the next run: where it floats now, else where
    // it floated last, else the place read at the start.
    void StorePlayBarPlace();

    // Full screen over the rectangle: the main toolbar floats where it was left in the last full
    // screen on that monitor (else low in the middle) and may dock nowhere.
    void FloatMainToolbar(const QRect& fullScreen);
    // Full screen is over: the place the main toolbar floated at is kept, and it is back on its
    // side, shown or hidden.
    void DockMainToolbar(bool shown);

private:
    void Dock(QToolBar* bar, bool top);
    // A bar docked in the window becomes a window of its own at the place (kept on its monitor),
    // as a bar dragged off its side; Unfloat puts it back where it was docked.
    void Float(QToolBar* bar, QPoint place);
    void Unfloat(QToolBar* bar);
    // The side a docked bar is on; -1 while it floats or is not docked.
    int SideOf(const QToolBar* bar) const;

    QMainWindow& m_window;
    SSettings m_settings;
    QPointer<QToolBar> m_main;
    QPointer<QToolBar> m_tools;
    QPointer<QToolBar> m_play;
    bool m_mainAtTop = true;
    bool m_bandAtTop = false;
    QString m_playStored;
    std::optional<QPoint> m_playPlace;
    Qt::ToolBarAreas m_mainAreas = Qt::AllToolBarAreas;
};
