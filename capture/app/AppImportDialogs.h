#pragma once
// CAppImportDialogs: the program's windows for importing pages and templates: the file chooser,
// the page choice and the questions, over the main window.

#include "capture/document/ImportDialogs.h"

#include <functional>

class CWnd;
class CMultipageMeetingImportDlg;

class CAppImportDialogs : public IImportDialogs {
public:
    // Runs the page dialog modally unless a test answers it; returns QDialog::Accepted or Rejected.
    using Runner = std::function<int(CMultipageMeetingImportDlg&)>;

    explicit CAppImportDialogs(CWnd* owner = nullptr, Runner runner = {});

    bool ChooseImportFile(const CString& filter, CString& path) override;
    bool ChooseImportPages(
        const CString& path, int filePageCount, int documentPageCount, int currentPage, SImportChoice& choice) override;
    int AskYesNoCancel(unsigned id, const CString& text) override;
    void Beep() override;

    void SetOwner(CWnd* owner) { m_owner = owner; }

private:
    CWnd* m_owner;
    Runner m_runner;
};
