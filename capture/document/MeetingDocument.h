#pragma once
// IMeetingDocument: what the document's meeting (CDocumentMeeting) needs of the document: the
// road its messages leave by, the pages it shares or receives, the own id and the board the
// session trades, the clocks it tells, and the person and the windows it tells. The document implements it.

#include "capture/model/PageDocumentLink.h"
#include "platform/base/Rect.h"
#include "platform/base/String.h"

#include <cstdint>
#include <vector>

class CPage;

class IMeetingDocument {
public:
    // The one road of every meeting message: to the session in a meeting, nowhere outside one.
    virtual void SendPacket(const void* data, int size, bool sendNow) = 0;
    virtual IPageDocumentLink::SMeetingState GetMeetingState() const = 0;

    // --- pages
    virtual int GetPageCount() const = 0;
    // Every page in order, without the master page (the whole file read first).
    virtual std::vector<CPage*> GetAllPages() = 0;
    // The page with this id (-32: the master page), or null.
    virtual CPage* GetPageById(int pageId) = 0;
    // 1-based; 0 when absent.
    virtual int FindPageNumberById(int pageId) const = 0;
    // The page shown as current (the master page in master page mode); -1 without one.
    virtual int GetCurrentPageId() const = 0;
    virtual void GoToPage(int index, bool force, bool announce, bool refresh) = 0;
    // A page the session was asked for (a participant's page start).
    virtual int AddReceivedPage(int pageId, int beforePageId, bool goTo, bool contentLoaded, int64_t creationTime) = 0;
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

    // --- what the session trades
    virtual uint16_t GetUserId() const = 0;
    virtual void OnUserIdAssigned(uint16_t userId) = 0;
    virtual CRect GetBoardRect() const = 0;
    virtual void SetMeetingBoardRect(const CRect& board) = 0;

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
