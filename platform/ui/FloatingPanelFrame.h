#pragma once
// CFloatingPanelFrameWnd: a small resizable window of its owner that shows one
// panel: a toolbar on top, the panel below, a size grip, an "Always On Top"
// item in its window menu, and a rectangle stored in the settings as
// "left,top,right,bottom" in screen pixels. It is a normal captioned window
// that the window manager decorates and lets the person move; shown without a
// place of its own (or one off the screens) it comes over its owner's area.
// Its close box only hides it: the owner is asked to hide the panel, which
// stays where it is for the next show.

#include "platform/base/String.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeGrip>
#include <QToolBar>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QVBoxLayout;
class QWidget;

class CFloatingPanelFrameWnd {
public:
    // The settings the position and the always-on-top flag are kept in
    // (section "Settings").
    struct SSettings {
        std::function<CString(const CString& name)> readString;
        std::function<void(const CString& name, const CString& value)> writeString;
        std::function<int(const CString& name, int fallback)> readInt;
        std::function<void(const CString& name, int value)> writeInt;
    };
    static constexpr unsigned kAlwaysOnTopCommand = 0x5670;

    // minimumSize 0 x 0 gives 20 x 20; kind -1 means no owner; an empty
    // position setting name keeps the position nowhere.
    CFloatingPanelFrameWnd(QSize minimumSize, int kind, const CString& positionSetting);
    virtual ~CFloatingPanelFrameWnd();
    CFloatingPanelFrameWnd(const CFloatingPanelFrameWnd&) = delete;
    CFloatingPanelFrameWnd& operator=(const CFloatingPanelFrameWnd&) = delete;

    // Makes the hidden tool window over the owner's window at rect (screen
    // pixels); reads the always-on-top flag. False when it cannot be made.
    bool Create(QWidget* owner, const CString& caption, const QRect& rect, SSettings settings);
    // Create at the rectangle stored in the given settings under the position setting, or at
    // (0, 0) at the default size (then placed over the owner when shown).
    bool CreateAtStoredPlace(QWidget* owner, const CString& caption, QSize defaultSize, SSettings settings);
    QWidget* Widget() const { return m_window; }
    QToolBar* ToolBar() const { return m_toolBar; }
    int Kind() const { return m_kind; }
    const CString& PositionSetting() const { return m_positionSetting; }
    QSize MinimumTrackingSize() const { return m_minimumSize; }

    // Puts the panel into the frame (it becomes the frame's child); null
    // takes it out again (the caller gives it another parent).
    void SetPanel(QWidget* panel);
    QWidget* Panel() const { return m_panel; }

    // The rectangle a stored position names: exactly four comma-separated
    // integers (left, top, right, bottom), else (0, 0) at the default size.
    static QRect ParseRect(const CString& stored, QSize defaultSize);
    // The stored rectangle of this frame, or (0, 0) at the default size.
    QRect ReadRect(QSize defaultSize) const;
    // Writes the window's rectangle (screen pixels) when the frame has a
    // position setting.
    void SavePosition();
    // Before a show: a frame without a stored place, or whose caption would lie
    // off every screen, is put over its owner's area at its top left (or
    // beside it, SetFirstPlaceBeside), inside the owner's screen.
    void PlaceForShow();
    // A frame without a place first comes beside its owner's window on the
    // corner's side, level with the top or bottom of the owner's area; where
    // the screen ends first, at the screen's edge over the window. Panels that
    // may show together take opposite corners, so neither covers the other.
    void SetFirstPlaceBeside(Qt::Corner corner) { m_besideCorner = corner; }
    // Where a window whose outer top-left corner is wanted at at comes so that all of it, with
    // the window manager's frame around its size and at least caption pixels above and below,
    // lies on the available area (its top-left corner wins on a screen too small).
    static QPoint KeptOnScreen(QPoint at, QSize size, QMargins frame, int caption, QRect available);
    // What the close box does: the owner hides the panel, the place is stored.
    void Close();

    bool IsAlwaysOnTop() const { return m_alwaysOnTop; }
    // The window menu's item: toggles the flag, the window's stacking and the stored flag.
    void ToggleAlwaysOnTop();
    // The frame's window menu: Minimize and Maximize greyed, Always On Top checked with the flag.
    QMenu* WindowMenu();

    // Called by the close box; the owner hides the panel. The frame then
    // stores its position.
    std::function<void(int kind)> onCloseBox;
    // Called when the frame becomes active: the owner's window may activate.
    std::function<void()> onActivated;

    // Hooks of the panels that need them (all do nothing, or allow, here).
    virtual void OnPanelShown() { }
    virtual void OnPanelHidden() { }
    virtual bool CanShowPanel() { return true; }
    virtual bool CanHidePanel() { return true; }

protected:
    // The panel's toolbar pictures and buttons.
    virtual void LoadToolbarImages() { }
    virtual void CreateToolbarButtons() { }

private:
    friend class CPanelFrameWindow;
    void CloseBox();
    void ApplyAlwaysOnTop();
    // A frame placed before the window manager had framed it: once the frame is known, the
    // whole of it is brought onto the screen.
    void KeepPlacedFrameOnScreen();

    QSize m_minimumSize;
    int m_kind;
    CString m_positionSetting;
    CString m_alwaysOnTopSetting;
    bool m_alwaysOnTop = false;
    SSettings m_settings;
    QPointer<QWidget> m_window;
    QPointer<QToolBar> m_toolBar;
    QPointer<QWidget> m_panel;
    QPointer<QSizeGrip> m_grip;
    QPointer<QMenu> m_windowMenu;
    QVBoxLayout* m_layout = nullptr;
    bool m_hasStoredPlace = false;
    bool m_placedWithoutFrame = false;
    std::optional<Qt::Corner> m_besideCorner;
};
