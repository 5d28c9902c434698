#pragma once
// IImportDocument: what importing pages and templates (CDocumentImport) needs of the document:
// its pages, the link its pages attach to, new page ids, putting the imported pages in as one
// step of Edit > Undo, and telling the views. The document implements it.

#include "platform/base/String.h"

#include <memory>
#include <vector>

class CPage;
class IPageDocumentLink;

class IImportDocument {
public:
    // Waits until an opened file is read to its end.
    virtual void FinishReadingPages() = 0;
    virtual void ShowMessage(unsigned id, const CString& text) const = 0;
    virtual int GetPageCount() const = 0;
    // 1-based (-32 in master page mode).
    virtual int GetCurrentPageNumber() const = 0;
    virtual CPage* GetCurrentPage() const = 0;
    virtual CPage* GetMasterPage() const = 0;
    // What the document's pages attach to: object ids, the model's changes, pages by id.
    virtual IPageDocumentLink& PageLink() = 0;
    // The document was opened from (or last imported) a file of the sibling program's type.
    virtual bool IsFromSiblingDocument() const = 0;
    // Pages of another file are about to come in: replay ends, the file's type is noted and
    // the views are told.
    virtual void BeginImport(bool fromSiblingFile) = 0;
    // Raises CMemoryException when the page ids have run out.
    virtual int NextPageId() = 0;
    // Puts the pages (last first) in at the index as one step of Edit > Undo, announces them
    // to a meeting and tells the views; false when there were none.
    virtual bool InsertImportedPages(int index, std::vector<std::unique_ptr<CPage>> pages) = 0;
    // A template was placed on a page: the document is modified and the views told.
    virtual void TemplatePlaced() = 0;
    virtual void GoToPage(int index, bool force, bool announce, bool refresh) = 0;
    virtual void UpdateAllViews(int hint, int value) = 0;
    virtual bool IsInMeeting() const = 0;
    // False while the pages and their sizes are another's: those of a joined meeting are its
    // host's, and a page or size made here would be refused on the way to the others.
    virtual bool CanAddPages() const = 0;

protected:
    ~IImportDocument() = default;
};
