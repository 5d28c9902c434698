#pragma once
// What the in-place text editor tells its owner (the page view).

#include "platform/base/Point.h"
#include "platform/base/WinTypes.h"

class IWBEditCallbackInterface {
public:
    virtual ~IWBEditCallbackInterface() = default;
    // The caret moved; the point is in screen coordinates.
    virtual void OnEditCaretMoved(CPoint screenPoint) = 0;
    // A press in the editor for the owner's own mouse handling; the editor
    // itself does not call it.
    virtual bool OnEditMouseDown(UINT flags, CPoint point)
    {
        (void)flags, (void)point;
        return false;
    }
    // Escape was pressed: the editor returns this answer and does nothing else.
    virtual int OnEditEscape() = 0;
    virtual void SetEditOption(bool option) = 0;
    // Enter was pressed, before the line break goes in.
    virtual void OnEditEnter() = 0;
    // Ctrl+B, Ctrl+I or Ctrl+U ('B', 'I', 'U') was pressed; true when the owner formatted.
    virtual bool OnEditFormatKey(UINT key)
    {
        (void)key;
        return false;
    }
};
