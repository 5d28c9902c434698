#pragma once
// ICurrentPageDocument: what the edits and commands on the current page (CCurrentPageEdits)
// need of the document: the current page, the modified flag, where edits are told to a meeting,
// and emptying a page. The document implements it.

#include "capture/model/PageDocumentLink.h"

#include <cstdint>

class CPage;
class IModelChangeListener;

class ICurrentPageDocument {
public:
    // The page shown as current (the master page in master page mode), or null.
    virtual CPage* GetCurrentPage() const = 0;
    virtual void SetModifiedFlag(bool modified) = 0;
    // New text boxes take an id of the document and its clock's time.
    virtual uint32_t NewObjectId() = 0;
    virtual uint32_t GetElapsedMs() const = 0;
    // Edits reach the meeting as the model's changes.
    virtual IPageDocumentLink::SMeetingState GetMeetingState() const = 0;
    virtual IModelChangeListener& GetChangeListener() = 0;
    virtual bool IsJoinedToOthersMeeting() const = 0;
    virtual void BroadcastPlaybackEnd() = 0;
    virtual void UpdateAllViews(int hint, int value) = 0;
    virtual void ClearPageById(int pageId, bool removeBackground, bool removeLocked) = 0;
    // The others empty the page as well (sent before it is emptied here).
    virtual void SendPageCleared(int pageId) = 0;

protected:
    ~ICurrentPageDocument() = default;
};
