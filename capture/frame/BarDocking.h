#pragma once
// CBarDocking: where the main toolbar and the band of the tools and replay bars dock, at the
// top or the bottom of the main window. A person chooses it from the View menu or drags a bar
// across; either way the choice is kept in the settings ("MainToolbarAtTop", "Rebar2AtTop")
// and the bars come back there at the next start.

#include "platform/base/WinTypes.h"

#include <QPointer>
#include <QToolBar>

#include <functional>

class QMainWindow;

class CBarDocking {
public:
    static constexpr UINT kCmdBandAtTop = 1718;
    static constexpr UINT kCmdBandAtBottom = 1719;
    static constexpr UINT kCmdMoveMainToolbar = 1755;

    struct SSettings {
        std::function<int(const char16_t* name, int fallback)> readInt;
        std::function<void(const char16_t* name, int value)> writeInt;
    };

    CBarDocking(QMainWindow& window, SSettings settings);

    // The bars go where the settings put them: the main toolbar at the top unless it was left
    // at the bottom, the band at the bottom unless it was left at the top.
    void Restore(QToolBar* main, QToolBar* tools);
    // A bar of the band made later (the replay bar) docks beside the tools.
    void AddBandBar(QToolBar* bar);
    Qt::ToolBarArea BandArea() const { return m_bandAtTop ? Qt::TopToolBarArea : Qt::BottomToolBarArea; }
    bool IsBandAtTop() const { return m_bandAtTop; }
    void SetBandAtTop(bool top);
    bool IsMainToolbarAtTop() const { return m_mainAtTop; }
    // The main toolbar changes sides.
    void MoveMainToolbar();
    // A bar dragged to the other side by hand: the settings follow it.
    void Follow();

private:
    void Dock(QToolBar* bar, bool top);
    // The side a docked bar is on; -1 while it floats or is not docked.
    int SideOf(const QToolBar* bar) const;

    QMainWindow& m_window;
    SSettings m_settings;
    QPointer<QToolBar> m_main;
    QPointer<QToolBar> m_tools;
    QPointer<QToolBar> m_play;
    bool m_mainAtTop = true;
    bool m_bandAtTop = false;
};
