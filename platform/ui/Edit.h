#pragma once
// CEdit: a one-line text field. Text changes send WM_COMMAND (id, EN_CHANGE)
// to the parent.

#include "platform/ui/Wnd.h"

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    void SetWindowText(const CString& text) override;
    CString GetWindowText() const override;
    void SetLimitText(UINT maxChars);

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
};
