#pragma once
// IImportDialogs: what importing pages and templates asks of the person. The document lies below
// the windows, so it reaches the file chooser, the page choice and the questions through this
// interface, which the program installs at start-up. Without one nothing is asked: an import
// that needs an answer is cancelled, and a Yes/No/Cancel question is answered Cancel.

#include "platform/base/String.h"

// The page choice of an import (1-based pages of the file; the target page of the document).
struct SImportChoice {
    int first = 1;
    int last = 1;
    int targetPage = 1;
    bool after = true;
};

class IImportDialogs {
public:
    enum : int { kYes = 6, kNo = 7, kCancel = 2 };

    virtual ~IImportDialogs() = default;
    // The open-file dialog of Import/Merge (an existing document file); false on cancel.
    virtual bool ChooseImportFile(const CString& filter, CString& path) = 0;
    // Which pages of a file of filePageCount pages to take and where to put them; false on cancel.
    virtual bool ChooseImportPages(
        const CString& path, int filePageCount, int documentPageCount, int currentPage, SImportChoice& choice)
        = 0;
    // A Yes/No/Cancel question with the second button as default: kYes, kNo or kCancel.
    virtual int AskYesNoCancel(unsigned id, const CString& text) = 0;
    // The refusal of a file that cannot be imported.
    virtual void Beep() { }

    static void Install(IImportDialogs* dialogs);
    static IImportDialogs* Installed();
};
