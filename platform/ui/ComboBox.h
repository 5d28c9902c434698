#pragma once
// CComboBox: a drop-down list (CBS_DROPDOWNLIST) or an editable combo box
// (CBS_DROPDOWN). A choice by the user sends WM_COMMAND (id, CBN_SELCHANGE).

#include "platform/ui/Wnd.h"

constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr int CB_ERR = -1;

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    int AddString(const CString& text);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void ResetContent();
    CString GetLBText(int index) const;
    void SetWindowText(const CString& text) override;
    CString GetWindowText() const override;

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
};
