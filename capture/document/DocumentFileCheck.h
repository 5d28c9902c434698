#pragma once
// CDocumentFileCheck: why a document file cannot be opened, found before anything of the open
// document is given up. Besides the header's tests (missing, not a document, made by a newer
// version) it reads what an open reads at once, the document's values and its first page, so a
// damaged file is refused there, with what is wrong with it, rather than once the person was
// asked about the open document.

#include "platform/base/String.h"

struct SOpenCheck {
    unsigned reasonId = 0; // 0: the file may be opened; else the message id of the reason
    CString detail; // what is wrong with a damaged file, shown in place of the reason's own text
    bool Refused() const { return reasonId != 0; }
};

class CDocumentFileCheck {
public:
    // Leaves the process's reading state as it was.
    static SOpenCheck Check(const CString& path);
};
