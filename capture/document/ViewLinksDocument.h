#pragma once
// IViewLinksDocument: what the links of page objects on the page view (CViewLinks) ask of the
// document: its pages by number and id, the page to go to, the meeting's state and its
// synchronised page, a replay to end, a linked file's check and the modified flag. The
// document implements it.

#include "capture/model/PageDocumentLink.h"
#include "platform/base/String.h"

class CPage;

class IViewLinksDocument {
public:
    virtual IPageDocumentLink::SMeetingState GetMeetingState() const = 0;
    // The document follows the presenter's page in a meeting.
    virtual bool IsPageSyncOn() const = 0;
    virtual int GetPageCount() const = 0;
    virtual int GetCurrentPageNumber() const = 0;
    // The page with this number, 1..GetPageCount().
    virtual CPage* GetPageByNumber(int number) const = 0;
    // The page's number (1-based), or 0 when no page has the id.
    virtual int FindPageNumberById(int pageId) const = 0;
    virtual void GoToPage(int index, bool force, bool announce, bool refresh) = 0;
    virtual void BroadcastPlaybackEnd() = 0;
    // The file a link names can be opened for reading.
    virtual bool CanOpenLinkedFile(const CString& path) const = 0;
    virtual void SetModifiedFlag(bool modified = true) = 0;

protected:
    ~IViewLinksDocument() = default;
};
