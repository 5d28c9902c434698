/*
 * Asks the user what to import and hands the answers back through the caller's references. The
 * file and page windows open over m_owner, which may be null, and the page dialog runs through
 * m_runner when one was given.
 */
#include "capture/app/AppImportDialogs.h"

#include "capture/app/MultipageMeetingImportDlg.h"
#include "platform/base/QtString.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"

#include <QApplication>

#include <utility>

CAppImportDialogs::CAppImportDialogs(CWnd* owner, Runner runner)
    : m_owner(owner)
    , m_runner(std::move(runner))
{
}

bool CAppImportDialogs::ChooseImportFile(const CString& filter, CString& path)
{
    return CFileDialog::Prompt(m_owner, true, CString(), filter, CString(), path, CFileDialog::kDocuments);
}

bool CAppImportDialogs::ChooseImportPages(
    const CString& path, int filePageCount, int documentPageCount, int currentPage, SImportChoice& choice)
{
    CMultipageMeetingImportDlg dialog(
        ToQString(path), filePageCount, documentPageCount, currentPage, m_owner ? m_owner->GetWidget() : nullptr);
    // An empty Runner tests as false, so the dialog then runs its own modal loop.
    const int result = m_runner ? m_runner(dialog) : dialog.exec();
    // A cancelled dialog leaves choice as the caller passed it.
    if (result != QDialog::Accepted)
        return false;
    choice.first = static_cast<int>(dialog.GetFirstPage());
    choice.last = static_cast<int>(dialog.GetLastPage());
    choice.targetPage = static_cast<int>(dialog.GetInsertPage());
    choice.after = dialog.GetPosition() == CMultipageMeetingImportDlg::kAfter;
    return true;
}

// The id goes unused; the answer is the message box's own button code.
int CAppImportDialogs::AskYesNoCancel(unsigned, const CString& text)
{
    return AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION);
}

void CAppImportDialogs::Beep() { QApplication::beep(); }
