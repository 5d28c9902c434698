#pragma once
// CDialogBar: a bar made of a dialog form that a frame docks. Its window is a
// plain child window; the form's widget fills it.

#include "platform/ui/Wnd.h"

class CDialogBar : public CWnd {
public:
    // The form's preferred size in pixels.
    virtual QSize BarSize() const;

protected:
    bool UsesBackingImage() const override { return false; }
};
