#pragma once
// IPageListDocument: what the host's page messages (CInboxPageList) may do to the document's page
// list: pages added, moved, cleared and deleted, the page shown, and the hints its windows take.
// The document implements it.

#include <cstdint>
#include <vector>

class CPage;

class IPageListDocument {
public:
    // Every page in order, without the master page (the whole file read first).
    virtual std::vector<CPage*> GetAllPages() = 0;
    // 1-based; 0 when absent.
    virtual int FindPageNumberById(int pageId) const = 0;
    virtual int GetCurrentPageIndex() const = 0;
    virtual int GetBoardPageIndex() const = 0;
    virtual void GoToPage(int index, bool force, bool announce, bool refresh) = 0;
    // Creates the page unless one with the id exists, inserts it before the page with
    // beforePageId or appends it; returns its index.
    virtual int AddReceivedPage(int pageId, int beforePageId, bool goTo, bool contentLoaded, int64_t creationTime) = 0;
    virtual bool MovePage(int from, int to, bool quiet) = 0;
    virtual void DeletePageById(int pageId, bool adjust) = 0;
    virtual void ClearPageById(int pageId, bool removeBackground, bool removeLocked) = 0;
    // The views let go of every page before a joined meeting's pages arrive.
    virtual void DropPagesForMeeting() = 0;
    virtual void UpdateAllViews(int hint, int value) = 0;

protected:
    ~IPageListDocument() = default;
};
