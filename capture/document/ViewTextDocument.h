#pragma once
// IViewTextDocument: what the page view's in-place text editor (CViewTextEditor) asks of the
// document: the page of the box it edits, the current page's edits that add and change text
// boxes, whether a meeting runs (plain text boxes are not edited in one), and the modified
// flag. The document implements it.

#include "capture/model/PageDocumentLink.h"

class CCurrentPageEdits;
class CPage;

class IViewTextDocument {
public:
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    virtual CCurrentPageEdits& PageEdits() = 0;
    virtual IPageDocumentLink::SMeetingState GetMeetingState() const = 0;
    virtual void SetModifiedFlag(bool modified = true) = 0;

protected:
    ~IViewTextDocument() = default;
};
