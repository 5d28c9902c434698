/*
 * A CWnd that supplies its own widget, sends its text calls to that widget and does without a
 * backing image.
 */
#pragma once
// CStatic: a text label.

#include "platform/ui/Wnd.h"

class CStatic : public CWnd {
public:
    BOOL Create(const CString& text, DWORD style, const CRect& rect, CWnd* parent, UINT id = 0xFFFF);
    void SetWindowText(const CString& text) override;
    CString GetWindowText() const override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
};
