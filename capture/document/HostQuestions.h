#pragma once
// IHostQuestions: the messages and questions the document and its rooms put to the person
// through the main window. A member a host leaves as it is shows nothing and answers yes.

#include "platform/base/String.h"

class IHostQuestions {
public:
    // Shows a message of the document (string id and its text with placeholders filled).
    virtual void ShowMessage(unsigned id, const CString& text) { (void)id, (void)text; }
    // News the person may want to know, not a fault nor a warning (information icon).
    virtual void ShowInformation(unsigned id, const CString& text) { ShowMessage(id, text); }
    // A yes/no question; true for yes.
    virtual bool AskYesNo(unsigned id, const CString& text)
    {
        (void)id, (void)text;
        return true;
    }
    // A yes/no question whose box carries a caption of its own.
    virtual bool AskYesNoCaptioned(unsigned id, const CString& text, const CString& caption)
    {
        (void)caption;
        return AskYesNo(id, text);
    }
    // The product names filled into the document's messages.
    virtual CString SubstituteProductNames(const CString& text) const { return text; }

protected:
    ~IHostQuestions() = default;
};
