#include "platform/ui/Dialog.h"

#include "platform/ui/Button.h"
#include "platform/ui/StringTable.h"

#include <QDialog>

namespace {

// Enter and Escape of the Qt dialog become the dialog's OK and Cancel.
class CDialogWidget : public QDialog {
public:
  CDialogWidget(CDialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
  void accept() override { owner_->OnOK(); }
  void reject() override { owner_->OnCancel(); }

private:
  CDialog* owner_;
};

} // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parentWnd_(parent) {}

CDialog::~CDialog() = default;

QWidget* CDialog::CreateWidget(QWidget* parent) { return new CDialogWidget(this, parent); }

BOOL CDialog::CreateDialogWindow(CWnd* parent) {
  CString title = CStringTable::Instance().Get(templateId_);
  if (!CreateEx(0, CString(), title, WS_POPUP | WS_CAPTION | WS_SYSMENU, CRect(0, 0, 0, 0), parent, 0)) return FALSE;
  CreateControls();
  if (auto* widget = GetWidget()) widget->adjustSize();
  SendMessage(WM_INITDIALOG);
  return m_hWnd != 0;
}

INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;
  modal_ = true;
  result_ = IDCANCEL;
  if (!CreateDialogWindow(parentWnd_)) {
    modal_ = false;
    return -1;
  }
  auto* dialog = static_cast<QDialog*>(GetWidget());
  // EndDialog may already have run in OnInitDialog.
  if (!ended_) dialog->exec();
  modal_ = false;
  DestroyWindow();
  return result_;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  parentWnd_ = parent;
  modal_ = false;
  if (!CreateDialogWindow(parent)) return FALSE;
  ShowWindow(SW_SHOW);
  return TRUE;
}

void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  auto* dialog = static_cast<QDialog*>(GetWidget());
  if (!dialog) return;
  if (modal_) dialog->QDialog::done(result);
  else dialog->hide();
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ended_ = false;
    return OnInitDialog();
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
  case IDOK: OnOK(); return TRUE;
  case IDCANCEL: OnCancel(); return TRUE;
  default: return FALSE;
  }
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::CheckDlgButton(int id, UINT check) {
  if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id))) button->SetCheck(int(check));
}

UINT CDialog::IsDlgButtonChecked(int id) const {
  auto* button = dynamic_cast<CButton*>(GetDlgItem(id));
  return button ? UINT(button->GetCheck()) : 0;
}

void CDialog::SetDlgItemInt(int id, int value) {
  CString text;
  text.Format(u"%d", value);
  SetDlgItemText(id, text);
}

int CDialog::GetDlgItemInt(int id, bool* ok) const {
  bool parsed = false;
  int value = QString::fromUtf16(GetDlgItemText(id).GetString()).trimmed().toInt(&parsed);
  if (ok) *ok = parsed;
  return parsed ? value : 0;
}
