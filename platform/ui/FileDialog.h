#pragma once
// The system's file dialogs for opening and saving. A responder stands in for
// the person in tests: it gets the dialog's kind and filter and returns the
// chosen path (empty: cancelled).

#include "platform/base/String.h"

#include <functional>

class CWnd;

class CFileDialog {
public:
    using Responder = std::function<CString(bool open, const CString& filter, const CString& proposedName)>;

    // Replaces the responder; returns the previous one.
    static Responder SetResponder(Responder responder);
    // Filters are written as Qt reads them: "Documents (*.qsa *.wbd);;All files (*)".
    // False when cancelled.
    static bool Prompt(CWnd* owner, bool open, const CString& title, const CString& filter, const CString& proposedName,
        CString& path);
};
