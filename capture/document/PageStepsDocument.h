#pragma once
// IPageStepsDocument: what the page list's own steps (CDocumentPageList) need of the document:
// its pages by place and id, taking a page out and putting it back with the current and board
// pages kept in step and a meeting told, and the views told once a step is done. The document
// implements it; questions and messages to the person go to the host.

#include <memory>

class CPage;

class IPageStepsDocument {
public:
    // Waits until an opened file is read to its end.
    virtual void FinishReadingPages() = 0;
    // Not joined to another's meeting and not on the master page.
    virtual bool CanChangePageList() const = 0;
    virtual int GetPageCount() const = 0;
    // The page at the 0-based index, or null.
    virtual CPage* GetPageAt(int index) const = 0;
    // 1-based; 0 when absent.
    virtual int FindPageNumberById(int pageId) const = 0;
    virtual CPage* GetCurrentPage() const = 0;
    // Moves the page at index from before the page at index to (-1: to the end).
    virtual bool MovePage(int from, int to, bool quiet) = 0;
    // Takes the page out (never the only one), with the id of the page it stood before (-1:
    // last); null when it cannot go. A meeting hears it deleted.
    virtual std::unique_ptr<CPage> TakePage(int pageId, int& beforeId) = 0;
    // Puts a page back before the page with beforeId (-1 or gone: last) and announces it to a
    // meeting; its index, or -1 when a page with its id is already there.
    virtual int PutPage(std::unique_ptr<CPage> page, int beforeId) = 0;
    // The page that cannot be taken out because it is the last one is emptied instead; a
    // meeting hears it deleted, as the page command tells it.
    virtual void ClearInsteadOfTaking(int pageId) = 0;
    // Gives a page read from a clip an id of this document, its time and the document; raises
    // CMemoryException when the page ids have run out.
    virtual void TakeInPastedPage(CPage& page) = 0;
    // A step is done: the document is modified, the views are told and the page at the index
    // (or, out of range, the current one) is shown.
    virtual void PageListChanged(int goToIndex) = 0;
    virtual void BroadcastPlaybackEnd() = 0;
    virtual void UpdateAllViews(int hint, int value) = 0;

protected:
    ~IPageStepsDocument() = default;
};
