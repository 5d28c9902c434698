#pragma once
// IInboxDocument: what the other participants' messages (CMeetingInbox) may do to the document
// beyond a page's own changes: pages added, moved, cleared and deleted, the page shown, the
// replay steps, and the hints its windows take. The document implements it.

#include <cstdint>
#include <span>
#include <vector>

class CPage;
class IPageDocumentLink;
class IReceivedPictures;

class IInboxDocument {
public:
    // The link the layer messages' controller reaches the pages by.
    virtual IPageDocumentLink& PageLink() = 0;
    // What becomes of pictures that arrive in chunks.
    virtual IReceivedPictures& ReceivedPictures() = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    // 1-based; 0 when absent.
    virtual int FindPageNumberById(int pageId) const = 0;
    // Every page in order, without the master page (the whole file read first).
    virtual std::vector<CPage*> GetAllPages() = 0;
    virtual int GetCurrentPageIndex() const = 0;
    virtual int GetBoardPageIndex() const = 0;
    virtual void GoToPage(int index, bool force, bool announce, bool refresh) = 0;
    // Creates the page (-32: the master page) unless one with the id exists, inserts it before
    // the page with beforePageId or appends it; returns its index (-32 for the master page).
    virtual int AddReceivedPage(int pageId, int beforePageId, bool goTo, bool contentLoaded, int64_t creationTime) = 0;
    virtual bool MovePage(int from, int to, bool quiet) = 0;
    virtual void DeletePageById(int pageId, bool adjust) = 0;
    virtual void ClearPageById(int pageId, bool removeBackground, bool removeLocked) = 0;
    // The views let go of every page before a joined meeting's pages arrive.
    virtual void DropPagesForMeeting() = 0;
    // What an open editor shows goes into its page before a newcomer is given the pages.
    virtual void CommitOpenEdits() = 0;
    // The highest participant id seen.
    virtual void NoteUserId(uint16_t userId) = 0;
    // 72, 73, 80 and 82: the host's replay steps.
    virtual bool ApplyReceivedReplay(std::span<const uint8_t> message) = 0;
    // Received objects take their time stamps from the document's clock.
    virtual uint32_t GetElapsedMs() const = 0;
    virtual void SetModifiedFlag(bool modified = true) = 0;
    virtual void UpdateAllViews(int hint, int value) = 0;

protected:
    ~IInboxDocument() = default;
};
