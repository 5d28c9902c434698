#pragma once
// CDialog: a modal (DoModal) or modeless (Create) dialog whose controls are
// child windows addressed by id. A dialog class makes its controls in
// CreateControls (its template), then OnInitDialog fills them.

#include "platform/ui/Wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog in its own message loop; IDOK, IDCANCEL or the value
    // given to EndDialog; -1 when the dialog cannot be created.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless and shows it.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);
    bool IsModal() const { return m_modal; }
    // Cancels every modal dialog that is open, the innermost first, so that a program told to
    // stop is not held by a question nobody will answer.
    static void CancelModalDialogs();

    UINT GetTemplateId() const { return m_templateId; }
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void SetDlgItemInt(int id, int value);
    // The control's text as a number; ok is false when it is not one.
    int GetDlgItemInt(int id, bool* ok = nullptr) const;

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    // Help (its button, id 57670, and F1): the program's help about the dialog's template.
    virtual void OnHelp();

protected:
    // Makes the dialog's controls (its template); called before OnInitDialog.
    virtual void CreateControls() { }
    QWidget* CreateWidget(QWidget* parent) override;
    bool UsesBackingImage() const override { return false; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override { OnCancel(); }

private:
    BOOL CreateDialogWindow(CWnd* parent);
    UINT m_templateId;
    CWnd* m_parentWnd;
    bool m_modal = false;
    bool m_ended = false;
    int m_result = IDCANCEL;
};
