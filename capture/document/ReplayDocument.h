#pragma once
// IReplayDocument: what replay of the writing order (CDocumentReplay) needs of the document: its
// pages in order, the current one, and going to another page. The document implements it.

#include <vector>

class CPage;

class IReplayDocument {
public:
    // Every page in order, without the master page (the whole file read first).
    virtual std::vector<CPage*> GetAllPages() = 0;
    // The page shown as current (the master page in master page mode), or null.
    virtual CPage* GetCurrentPage() const = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    virtual bool IsMasterPageMode() const = 0;
    virtual int GetCurrentPageIndex() const = 0;
    // Shows the page at the index; it may stay where it is while the host leads the pages.
    virtual void GoToPage(int index, bool force, bool announce, bool refresh) = 0;
    // The current page's views drop what they show of it and draw it again.
    virtual void RefreshCurrentPageViews() = 0;

protected:
    ~IReplayDocument() = default;
};
