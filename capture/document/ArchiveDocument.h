#pragma once
// IArchiveDocument: what the meeting's archive requests (CMeetingArchiveRequests) need of the
// document: the title an archive is named after, the saved file an upload sends, and the person
// they tell. The document implements it.

#include "platform/base/String.h"

class IArchiveDocument {
public:
    virtual const CString& GetTitle() const = 0;
    // The file the document is saved in as it stands; empty while it was never saved or has
    // changed since.
    virtual CString GetSavedPath() const = 0;
    virtual void ShowMessage(unsigned id, const CString& text) const = 0;

protected:
    ~IArchiveDocument() = default;
};
