#pragma once
// The window that shows a rich-edit control. Controls have no window of their
// own (hidden controls need none); the window layer makes one on request
// through the factory it installs, so this layer needs no window code.

#include "platform/base/Point.h"
#include "platform/base/Rect.h"
#include "platform/base/WinTypes.h"

#include <functional>

class CWnd;
class CRichEditCtrl;

class IRichEditWindow {
public:
    virtual ~IRichEditWindow() = default;
    virtual CWnd* Window() = 0;
    virtual void ShowEditor(bool visible) = 0;
    virtual bool IsEditorVisible() const = 0;
    virtual void FocusEditor() = 0;
    virtual void InvalidateEditor() = 0;
    virtual void UpdateEditor() = 0;
    // Window rectangle in screen coordinates and in the parent's client area.
    virtual CRect ScreenRect() const = 0;
    virtual CRect RectInParent() const = 0;
    virtual CPoint EditorToScreen(CPoint point) const = 0;
    // Changes the size; the position stays where the window was made.
    virtual void ResizeEditor(int width, int height) = 0;
    // Moves and sizes the window (parent's client area); it stays at its new place from then on.
    virtual void PlaceEditor(const CRect& rectInParent) = 0;
    virtual LRESULT SendToParent(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void InvalidateParent(const CRect& rectInParent, bool erase) = 0;
    // Destroys the window; the control is told through OnWindowDestroyed.
    virtual void DestroyEditor() = 0;
};

// Makes a window for the control as a child of parent at rect (parent's
// client coordinates) with the control id. Null when it cannot. The window
// owns itself: it goes away when it is destroyed, after telling the control.
using RichEditWindowFactory
    = std::function<IRichEditWindow*(CRichEditCtrl& control, CWnd* parent, const CRect& rect, UINT id, bool visible)>;
