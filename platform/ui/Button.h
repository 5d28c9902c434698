#pragma once
// CButton: push button, check box or radio button by style. A click sends
// WM_COMMAND (id, BN_CLICKED) to the parent.

#include "platform/ui/Wnd.h"

constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;

class CButton : public CWnd {
public:
    BOOL Create(const CString& caption, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    void SetWindowText(const CString& text) override;
    CString GetWindowText() const override;
    // Clicks it as the user would (notification included).
    void Click();

protected:
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
};
