#pragma once
// IClipboardDocument: what the clips of page objects (CDocumentClipboard) need of the document:
// its pages, new object ids, where placed objects are announced, and a message for the person.
// The document implements it.

#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <cstdint>

class CPage;
class IModelChangeListener;
class IWBDocument;

class IClipboardDocument {
public:
    // The page shown as current, or null.
    virtual CPage* GetCurrentPage() const = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    virtual CSize GetPageSize(int pageId) const = 0;
    virtual uint32_t NewObjectId() = 0;
    // The document was opened from the sibling program's file type; placed objects note it.
    virtual bool IsFromSiblingDocument() const = 0;
    // The document pasted pictures keep for their image data.
    virtual IWBDocument& ObjectDocument() = 0;
    // Placed objects reach the meeting as the model's changes.
    virtual bool IsInMeeting() const = 0;
    virtual IModelChangeListener& GetChangeListener() = 0;
    virtual void ShowMessage(unsigned id, const CString& text) const = 0;

protected:
    ~IClipboardDocument() = default;
};
