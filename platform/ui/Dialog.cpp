#include "platform/ui/Dialog.h"

#include "platform/ui/Button.h"
#include "platform/ui/DialogHelp.h"
#include "platform/ui/StringTable.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

namespace {

// Enter and Escape of the Qt dialog become the dialog's OK and Cancel, and F1 its Help.
class CDialogWidget : public QDialog {
public:
    CDialogWidget(CDialog* owner, QWidget* parent)
        : QDialog(parent)
        , m_owner(owner)
    {
    }
    void accept() override { m_owner->OnOK(); }
    void reject() override { m_owner->OnCancel(); }

protected:
    // F1 that no control and no shortcut took: a shortcut of the dialog's own, or of the window
    // it lies in, keeps F1 (a second shortcut for one key would leave both unanswered).
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::HelpContents)) {
            m_owner->OnHelp();
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    CDialog* m_owner;
};

} // namespace

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_templateId(templateId)
    , m_parentWnd(parent)
{
}

CDialog::~CDialog() = default;

QWidget* CDialog::CreateWidget(QWidget* parent) { return new CDialogWidget(this, parent); }

BOOL CDialog::CreateDialogWindow(CWnd* parent)
{
    CString title = CStringTable::Instance().Get(m_templateId);
    if (!CreateEx(0, CString(), title, WS_POPUP | WS_CAPTION | WS_SYSMENU, CRect(0, 0, 0, 0), parent, 0))
        return FALSE;
    CreateControls();
    if (auto* widget = GetWidget())
        widget->adjustSize();
    SendMessage(WM_INITDIALOG);
    return m_hWnd != 0;
}

INT_PTR CDialog::DoModal()
{
    if (m_hWnd)
        return -1;
    m_modal = true;
    m_result = IDCANCEL;
    if (!CreateDialogWindow(m_parentWnd)) {
        m_modal = false;
        return -1;
    }
    auto* dialog = static_cast<QDialog*>(GetWidget());
    // EndDialog may already have run in OnInitDialog.
    if (!m_ended)
        dialog->exec();
    m_modal = false;
    DestroyWindow();
    return m_result;
}

void CDialog::CancelModalDialogs()
{
    // Each dialog that ends hands the modal state to the one below it; the loops unwind once
    // control is back in the event loop. The bound keeps a dialog that will not hide from
    // holding the caller.
    for (int i = 0; i < 64; ++i) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        dialog->done(QDialog::Rejected);
    }
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_templateId = templateId;
    m_parentWnd = parent;
    m_modal = false;
    if (!CreateDialogWindow(parent))
        return FALSE;
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    auto* dialog = static_cast<QDialog*>(GetWidget());
    if (!dialog)
        return;
    if (m_modal)
        dialog->QDialog::done(result);
    else
        dialog->hide();
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        m_ended = false;
        return OnInitDialog();
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDOK:
        OnOK();
        return TRUE;
    case IDCANCEL:
        OnCancel();
        return TRUE;
    case ID_HELP:
        OnHelp();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::OnHelp() { ShowDialogHelp(m_templateId); }

void CDialog::CheckDlgButton(int id, UINT check)
{
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id)))
        button->SetCheck(int(check));
}

UINT CDialog::IsDlgButtonChecked(int id) const
{
    auto* button = dynamic_cast<CButton*>(GetDlgItem(id));
    return button ? UINT(button->GetCheck()) : 0;
}

void CDialog::SetDlgItemInt(int id, int value)
{
    CString text;
    text.Format(u"%d", value);
    SetDlgItemText(id, text);
}

int CDialog::GetDlgItemInt(int id, bool* ok) const
{
    bool parsed = false;
    int value = QString::fromUtf16(GetDlgItemText(id).GetString()).trimmed().toInt(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}
