#pragma once
// IMeetingDocument: what the document's meeting (CDocumentMeeting) needs of the document: the
// pages it shares or receives, the clocks it tells, and the person and the windows it tells. Its
// session link, its outbox's road and its archive requests have ports of their own
// (SessionDocument.h, MeetingRoadDocument.h, ArchiveDocument.h). The document implements it.

#include "platform/base/String.h"

#include <cstdint>
#include <vector>

class CPage;

class IMeetingDocument {
public:
    // --- pages
    // Every page in order, without the master page (the whole file read first).
    virtual std::vector<CPage*> GetAllPages() = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    // 1-based; 0 when absent.
    virtual int FindPageNumberById(int pageId) const = 0;
    // The page shown as current (the master page in master page mode); -1 without one.
    virtual int GetCurrentPageId() const = 0;
    virtual void GoToPage(int index, bool force, bool announce, bool refresh) = 0;
    // Every page takes an id of this document again, in page order.
    virtual void RenumberPages() = 0;
    // A joined meeting's pages replace the document's: it empties first.
    virtual void StartOver() = 0;
    // The opened file is read to its end, and what open editors show is in the pages, before
    // the pages are shared.
    virtual void FinishReadingPages() = 0;
    virtual void CommitOpenEdits() = 0;
    // Reads and clears the flag a paste on the current page set.
    virtual bool TakeCurrentPageTouched() = 0;

    // --- clocks
    // Seconds since 1970 when the document was made.
    virtual int64_t GetCreationTime() const = 0;
    virtual uint32_t GetElapsedMs() const = 0;

    // --- the person and the windows
    virtual void ShowMessage(unsigned id, const CString& text) const = 0;
    virtual void UpdateAllViews(int hint, int value) = 0;
    // A long download of the meeting's history shows its progress in range steps.
    virtual void BeginInitialDataProgress(int range) = 0;

protected:
    ~IMeetingDocument() = default;
};
