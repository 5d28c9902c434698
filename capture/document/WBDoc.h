#pragma once
// CWBDoc: the capture program's document. It owns the ordered pages and the master page, knows
// the current page and the page that receives whiteboard capture, hands out page and object
// ids, tells its views what changed through numbered update hints, and saves and opens the
// document file. A failed open leaves the document as it was; a failed save leaves the file on
// disk as it was. User-interface thread only.

#include "capture/document/ArchiveDocument.h"
#include "capture/document/ClipboardDocument.h"
#include "capture/document/CurrentPageDocument.h"
#include "capture/document/DocFileHeader.h"
#include "capture/document/DocumentEditWatch.h"
#include "capture/document/DocumentFileCheck.h"
#include "capture/document/DocumentHints.h"
#include "capture/document/DocumentViewHints.h"
#include "capture/document/ImportDocument.h"
#include "capture/document/InboxDocument.h"
#include "capture/document/MeetingCommands.h"
#include "capture/document/MeetingDocument.h"
#include "capture/document/MeetingRoadDocument.h"
#include "capture/document/PageArray.h"
#include "capture/document/PageListDocument.h"
#include "capture/document/PageStepsDocument.h"
#include "capture/document/ReceivedPictures.h"
#include "capture/document/ReplayDocument.h"
#include "capture/document/SessionDocument.h"
#include "capture/document/ShortcutStrip.h"
#include "capture/document/ToolDocument.h"
#include "capture/document/ViewClipboardDocument.h"
#include "capture/document/ViewLinksDocument.h"
#include "capture/document/ViewTextDocument.h"
#include "capture/model/LayerController.h"
#include "capture/model/ModelChangeMulticast.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/PageRange.h"
#include "platform/base/Rect.h"
#include "platform/base/Size.h"
#include "platform/base/String.h"
#include "platform/ui/Document.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class CArchive;
class CAtomicFile;
class CCurrentPageEdits;
class CDocumentClipboard;
class CDocumentImport;
class CDocumentMeeting;
class CDocumentReplay;
class CDocumentPageList;
class IPageViewInterface;
struct SBackgroundPageRead;
class CPointBlock;
namespace kavro {
class CThreadCallQueue;
}
class CWBObject;
class CFile;
class CPageRange;
class CWBStroke;
class IWBDocHost;
class INewPageWatch;
class CMeetingOutbox;
class CMovieSendWait;
namespace kavro::meetings {
class CNetworkSession;
class IServerSettingsStore;
}

struct SWBObjectProps;
struct SWBPoint;

class CWBDoc : public CDocument,
               public IPageDocumentLink,
               public ILayerPages,
               public IReceivedPictures,
               public IClipboardDocument,
               public IReplayDocument,
               public IInboxDocument,
               public IPageListDocument,
               public IMeetingDocument,
               public ISessionDocument,
               public IMeetingRoadDocument,
               public IArchiveDocument,
               public IPageStepsDocument,
               public IImportDocument,
               public ICurrentPageDocument,
               public IToolDocument,
               public IViewClipboardDocument,
               public IViewLinksDocument,
               public IViewTextDocument {
public:
    static constexpr int kMasterPageId = -32;

    // Update hints sent to every view (DocumentHints.h).
    using enum SDocumentHints::EHint;

    // Commands routed to the document.
    enum : UINT {
        kCmdNewPage = 1788,
        kCmdInsertPageBefore = 1720,
        kCmdAttachWhiteboard = 1721,
        kCmdDuplicatePage = 32970,
        kCmdDeletePage = 32777,
        kCmdDeleteAllPages = 1695,
        kCmdNextOrNewPage = 32814,
        kCmdCloseMeeting = 57602,
        kCmdGoToPage = 1594,
        kCmdMasterPage = 1824,
    };
    // The meeting's commands (MeetingCommands.h).
    using enum SMeetingCommands::ECommand;
    // The main window's print without the print dialog.
    static constexpr UINT kCmdPrintDirect = 57608;

    explicit CWBDoc(IWBDocHost* host = nullptr);
    ~CWBDoc() override;
    // Who hears of every new page before it is inserted (NewPageWatch.h); null: nobody.
    void SetNewPageWatch(INewPageWatch* watch) { m_newPageWatch = watch; }

    // --- IWBDocument and IPageDocumentLink
    // The model's changes go to every subscriber in turn: the meeting outbox first.
    IModelChangeListener& GetChangeListener() override;
    // A listener hears the model's changes from now on, until it leaves.
    void SubscribeToChanges(IModelChangeListener& listener) { m_changes.Subscribe(listener); }
    void UnsubscribeFromChanges(IModelChangeListener& listener) { m_changes.Unsubscribe(listener); }
    uint32_t NewObjectId() override;
    uint32_t GetElapsedMs() const override;
    int GetActiveLayerOfPage(int pageId) const override;
    void GetPageViews(std::vector<IPageViewInterface*>& views, int pageId, int layerId, bool currentOnly);
    // --- the shortcut strip printed on the board
    bool IsShortcutStripEnabled() const { return m_shortcutStrip.IsEnabled(); }
    // Switches the strip and stores "StripEnabled".
    void SetShortcutStripEnabled(bool enabled) { m_shortcutStrip.SetEnabled(enabled); }
    // The strip's corners in page units; empty while it was never calibrated.
    CRect GetStripRect() const { return m_shortcutStrip.GetRect(); }
    void SetStripRect(const CRect& rect) { m_shortcutStrip.SetRect(rect); }
    // The strip shows on the page and the pen taps it instead of drawing: it is enabled, the
    // board may use it, this document did not join another's meeting and the page takes the
    // board's new content.
    bool IsStripAreaExcluded(int pageId) const;
    CRect GetBoardRect() const override { return m_boardRect; }
    CPage* GetPageById(int pageId) override;
    int GetPageNumberById(int pageId) const override;
    uint16_t GetUserId() const override { return m_userId; }
    // The document was opened from a file of the sibling program's document type.
    bool IsFromSiblingDocument() const override { return m_openedAsSibling; }
    CWBObject* CreateReceivedPicture(
        const std::vector<uint8_t>& bytes, bool metafile, bool movie, uint32_t objectId, int pageId) override;
    bool SetReceivedBackground(CPage& page, const std::vector<uint8_t>& bytes, bool metafile, bool fit) override;
    // Places picture files (bitmaps or enhanced metafiles) on a page (-1 the current one), each
    // centred at x, y or, with x = INT_MIN, on the page; false when none was placed.
    bool InsertPictureFiles(const std::vector<CString>& paths, int x, int y, int pageId);
    void SetModifiedFlag(bool modified = true) override;
    // Hints go to the framework's views and to the page views' owners through OnUpdateHint.
    void UpdateAllViews(int hint, int value) override;
    int GetObjectSelectionDistance() const override;
    CString LoadString(unsigned id) const override;
    // Milliseconds since the document started, the same clock as the objects' time stamps.
    uint32_t GetTickCount() const override { return GetElapsedMs(); }
    // The page shown as current (the master page in master page mode); -1 without one.
    int GetCurrentPageId() const override;
    std::vector<CPage*> GetAllPages() override;
    SStrokeGroupingSettings GetStrokeGroupingSettings() const override;
    // Sets the flag that the packet pump consumes after a paste on the current page.
    void SetCurrentPageTouched() { m_currentPageTouched = true; }
    // Until the meeting joins the document it is in no meeting; the synchronised page is
    // what the document holds.
    SMeetingState GetMeetingState() const override;
    // How much of a picture sent in parts has arrived, in the main window's status bar.
    void ShowPictureProgress(int percent) override;
    uint64_t GetPendingPictureBytes() const override;
    // A line for the main window's status bar.
    void ShowStatusText(const CString& text) const;
    // The packet pump reads and clears the flag a paste on the current page set.
    bool TakeCurrentPageTouched() override { return std::exchange(m_currentPageTouched, false); }

    // --- pages
    int GetPageCount() const override { return m_pages.GetSize(); }
    CPage* GetCurrentPage() const override;
    int GetCurrentPageIndex() const override { return m_currentIndex; }
    bool IsMasterPageMode() const override { return m_masterPageMode; }
    int GetCurrentPageNumber() const override;
    // -32 gives the master page (null when there is none), 1..count a page; any other number
    // raises CInvalidArgException.
    CPage* GetPageByNumber(int number) const override;
    CPage* GetMasterPage() const override { return m_pages.GetMasterPage(); }
    // 1-based; 0 when absent.
    int FindPageNumberById(int pageId) const override;
    int GetLastPageNumber() const;
    CPage* GetLastPageForNewContent() const override;
    CSize GetPageSize(int pageId) const override;
    int GetBoardWidth() const { return m_boardRect.Width(); }
    int GetBoardHeight() const { return m_boardRect.Height(); }
    int GetBoardPageIndex() const override { return m_boardPageIndex; }
    static bool IsMasterPage(const CPage* page);
    static bool CanOpenFile(const CString& path);
    bool CanOpenLinkedFile(const CString& path) const override { return CanOpenFile(path); }

    // --- ids, objects, time
    uint16_t GetObjectCounter() const { return m_objectCounter; }
    uint16_t GetPageCounter() const { return m_pageCounter; }
    uint16_t GetHighestUserId() const { return m_highestUserId; }
    // A new stroke of the kind (kStroke*, IToolDocument) with a new id, or null for another kind.
    CWBStroke* CreateStroke(
        uint32_t width, uint32_t colour, int x, int y, float fx, float fy, int type, uint16_t boardData) override;
    void PublishOwnPointer(int kind, int x, int y) override;
    int64_t GetCreationTime() const override { return m_creationTime; }
    void SetCreationTime(int64_t seconds) { m_creationTime = seconds; }
    bool IsUserInterrupting() override;
    bool IsLiveDrawingSuppressed() const { return false; }
    const CString& GetCreatorText() const { return m_creatorText; }
    const CString& GetModifierText() const { return m_modifierText; }
    int GetDocumentVersion() const { return m_documentVersion; }
    bool IsLegacyAdjusted() const { return m_legacyAdjusted; }

    // --- navigation
    void GoToPage(int index, bool force, bool announce, bool refresh) override;
    void GoToFirstPage();
    void GoToLastPage();
    void GoToNextPage();
    void GoToPrevPage();
    void ToggleMasterPage();
    // Command 32814: the next page, or a new page on the last one.
    void GoToNextOrNewPage();
    bool CanBrowsePages() const;
    void MarkCurrentPage();
    void UpdatePageIndicator();
    void SetBoardPageIndex(int index);
    bool IsPageSyncOn() const override;

    // --- page list
    // Creates the page (-32: the master page) unless one with the id exists, inserts it before
    // the page with beforePageId or appends it; returns its index (-32 for the master page).
    int AddReceivedPage(int pageId, int beforePageId, bool goTo, bool contentLoaded, int64_t creationTime) override;
    void InsertNewPage(int beforePageId);
    void AppendNewPage();
    void InsertPageBeforeCurrent();
    bool DuplicateCurrentPage();
    // Command "&Delete" on the current page: refused in master page mode; the only page is
    // cleared instead.
    void DeleteCurrentPage(bool quiet);
    void DeletePageById(int pageId, bool adjust) override;
    void ClearPageById(int pageId, bool removeBackground, bool removeLocked) override;
    void DeleteAllPages();
    bool CanAddPages() const override;

    // --- the page list's own steps, each one step of Edit > Undo: the document's
    // CDocumentPageList does them (DocumentPageList.h)
    CDocumentPageList& PageList() { return *m_pageList; }
    bool CanChangePageList() const override;
    CPage* GetPageAt(int index) const override { return m_pages.GetAt(index); }
    std::unique_ptr<CPage> TakePage(int pageId, int& beforeId) override;
    int PutPage(std::unique_ptr<CPage> page, int beforeId) override;
    void ClearInsteadOfTaking(int pageId) override;
    void TakeInPastedPage(CPage& page) override;
    void PageListChanged(int goToIndex) override;
    void DeletePagesAndMaster();
    // Gives every page an id of this document again, in page order from 0 on.
    void RenumberPages() override;

    // --- page views
    void AddPageView(IPageViewInterface* view);
    void RemovePageView(IPageViewInterface* view);
    void RefreshCurrentPageViews() override;
    const std::vector<IPageViewInterface*>& GetPageViewList() const { return m_pageViews; }
    // What a view's open editor shows goes into the pages (the editor stays open). Every road
    // that reads the document as a whole calls this first: saves, recovery copies, exports,
    // prints, mail and the pages a meeting is given.
    void CommitOpenEdits() override;
    // The pages chosen in the page list of the document's window ("Selected" of the Save As, Send
    // and Send To Kindle dialogs): one entry for each page, in page order; the current page
    // alone when the window has no page list or nothing is chosen there.
    CPageRange GetViewPageRange() const;
    // The document's window tells the document which pages its page list has chosen (1-based);
    // an empty function when it goes.
    void SetChosenPagesSource(std::function<std::vector<int>()> source) { m_chosenPages = std::move(source); }

    // --- clips: the document's CDocumentClipboard does the work (DocumentClipboard.h)
    CDocumentClipboard& Clipboard() override { return *m_clipboard; }
    // Movies placed during the meeting that wait for their first picture (MovieSendWait.h).
    CMovieSendWait& MovieSendWait() { return *m_movieSendWait; }
    IWBDocument& ObjectDocument() override { return *this; }
    IPageDocumentLink& PageLink() override { return *this; }
    IReceivedPictures& ReceivedPictures() override { return *this; }

    // --- dropped and pasted files (WBDocClipboard.cpp)
    bool DropFiles(const std::vector<CString>& paths, bool refuse);
    // A picture file onto the page with the id (-1 the current one); without a path the host's
    // picture file dialog asks for one. False without the right to annotate, on a blocked layer,
    // when cancelled, or when the file is no picture.
    bool InsertImageFile(const CString& path, int x, int y, int pageId);
    // A movie file (Flash or Flash video) onto the page with the id (-1 the current one), at
    // x, y (INT_MIN: the page's middle); false as InsertImageFile, on the master page, or when
    // the file cannot be read.
    bool InsertMovieFile(const CString& path, int x, int y, int pageId);
    // Picture bytes (a picture file's image) placed as InsertPictureFiles places a file.
    bool InsertPictureBytes(std::vector<uint8_t> bytes, int x, int y, int pageId) override;
    // The size in units of the page with the id that shows a picture or movie of these pixels
    // as a person sees it.
    CSize ShownSize(CSize pixels, int pageId) const;
    // Picture bytes as the current page's background, fitted to the page; a meeting gets the
    // new background. False when there is no page or the bytes are no picture.
    bool SetPageBackground(const std::vector<uint8_t>& bytes);
    // May the user put something on that page now (beeps when the right to annotate is missing).
    bool CanPlaceOnPage(int pageId) override;
    // Dropped or pasted files onto the page with the id (-1 the current one): one document is
    // imported, one template placed, anything else placed as pictures at x, y (INT_MIN: the
    // page's middle). False, with a beep, when nothing could be placed.
    bool PasteFiles(const std::vector<CString>& paths, int x, int y, int pageId) override;

    // --- edits and commands on the current page: the document's CCurrentPageEdits does them
    // (CurrentPageEdits.h); the commands are mapped in WBDocCommands.cpp.
    enum : UINT {
        kCmdClearPage = 32776,
        kCmdCut = 57635,
        kCmdPaste = 57637,
        kCmdBringToFront = 1801,
        kCmdBringForward = 1802,
        kCmdSendToBack = 1803,
        kCmdSendBackward = 1804,
    };
    CCurrentPageEdits& PageEdits() override { return *m_pageEdits; }
    const CCurrentPageEdits& PageEdits() const { return *m_pageEdits; }
    bool IsJoinedToOthersMeeting() const override { return GetMeetingState().joined; }
    void SendPageCleared(int pageId) override;
    // Print Page: the main window prints the current page on the program's printer without
    // asking; while it does, IsPrintingCurrentPageOnly is true.
    void PrintWithoutDialog();
    bool IsPrintingCurrentPageOnly() const { return m_printCurrentPageOnly; }
    // Lets the first page holding the object (the master page is not searched) repaint its area.
    void InvalidateObjectById(uint32_t id, const RECT* rect, bool updateNow);

    // --- document life
    virtual void DeleteContents();
    virtual bool OnNewDocument();
    // Opens the file; on any failure the document is left as it was and the reason shown.
    virtual bool OnOpenDocument(const CString& path);
    // Why the file cannot be opened, known before anything of the open document is given up
    // (not found, not a document, made by a newer version, damaged where an open reads at once).
    static SOpenCheck CheckOpenable(const CString& path);
    // Shows the one wording of a refused open: the file, then the reason.
    void ShowOpenFailure(const CString& path, unsigned reasonId) const;
    void ShowOpenFailure(const CString& path, const SOpenCheck& refusal) const;
    virtual bool OnSaveDocument(const CString& path);
    virtual void OnCloseDocument();
    // Before the document's window closes: a meeting this document hosts ends for everyone, so the
    // host agrees first (false: the window stays), and it ends here.
    bool CanCloseFrame();
    // When the document last changed, on the steady clock in milliseconds (wrapping), and how
    // many changes it has had.
    uint32_t GetLastModificationTick() const { return m_lastModificationTick; }
    uint32_t GetChangeCount() const { return m_changeCount; }
    // Saves to the document's path; false without one.
    bool DoFileSave();
    bool StartNewDocument();
    // The usual save question when there are changes; false when the person cancelled.
    bool MayStartOver();
    // Starts over as a new untitled document without a question (the person was asked before).
    void StartOver() override;
    void SetDefaultTitle(const CString& title = CString());
    void ResetTitle(bool resetTitle, const CString& title);
    void ResetBoardRect();
    // The capture board was calibrated to a new size: pages that followed the board keep the
    // old one, the page that takes the board's ink follows unless the person keeps its
    // drawing's size, and new pages get the new one.
    void SetBoardRect(const CRect& board);
    void SaveBoardRectSettings();
    void RefreshAllViews();

    // --- the file
    // Writes the whole file for the pages of the range into a storing archive. False when a
    // background save was interrupted by the user; nothing more is then written.
    bool WriteDocument(CArchive& ar, const CPageRange& range, bool background, bool clearModified);
    // Writes the file crash-safe: the target is replaced only once the complete new file is on
    // disk. range null means every page.
    bool SavePagesToFile(const CString& path, const CPageRange* range, bool background, bool clearModified);
    // Storing writes every page; loading replaces the document with the archive's, or raises
    // and leaves the document untouched.
    void Serialize(CArchive& ar);

    // --- reading pages in the background (WBDocFile.cpp)
    // With this on, opening a file shows its first page as soon as it is read and reads the
    // other pages on a worker thread; they join the document in file order as they come, and
    // the master page last. Edits on the pages already there go on meanwhile; what needs the
    // whole document (saving, exports, sharing, page list changes) waits for the rest first.
    // A record that cannot be read ends the reading: the pages before it stay, the failure is
    // shown, and the document loses its path so that a save never replaces the file with a
    // part of it.
    void SetReadsPagesInBackground(bool on) { m_readsPagesInBackground = on; }
    bool IsReadingPages() const { return m_backgroundRead != nullptr; }
    // Waits until the opened file is read to its end and takes every page.
    void FinishReadingPages() override;

    // --- meeting: the document's CDocumentMeeting does the work (DocumentMeeting.h)
    CDocumentMeeting& Meeting() { return *m_meeting; }
    const CDocumentMeeting& Meeting() const { return *m_meeting; }
    // The one road of every meeting message: to the session when it is in a meeting (a refusal
    // is shown once), nowhere outside a meeting. The outbox makes the messages.
    void SendPacket(const void* data, int size, bool sendNow) override;
    bool IsInMeeting() const override;
    // Moves the page at index from before the page at index to (-1: to the end).
    bool MovePage(int from, int to, bool quiet) override;
    // What the meeting needs of the document beyond its pages: messages shown to the person,
    // the highest participant id seen, the meeting's board size, and letting go of every page
    // before a joined meeting's pages arrive.
    void ShowMessage(unsigned id, const CString& text) const override;
    void NoteUserId(uint16_t userId) override { m_highestUserId = std::max(m_highestUserId, userId); }
    void SetMeetingBoardRect(const CRect& board) override;
    const CString& GetTitle() const override { return CDocument::GetTitle(); }
    CString GetSavedPath() const override;
    void BeginInitialDataProgress(int range) override;
    void DropPagesForMeeting() override;

    // --- import, merge and templates: the document's CDocumentImport does them
    // (DocumentImport.h)
    enum : UINT { kCmdImportMerge = 1960 };
    CDocumentImport& Import() { return *m_import; }
    // One dropped or pasted document (imported with the page choice) or template (placed on
    // the page with pageId); false for anything else.
    bool OpenDroppedFiles(const std::vector<CString>& paths, int pageId);
    void BeginImport(bool fromSiblingFile) override;
    int NextPageId() override;
    bool InsertImportedPages(int index, std::vector<std::unique_ptr<CPage>> pages) override;
    void TemplatePlaced() override;

    // --- tool-settings hooks
    void OnUserIdAssigned(uint16_t userId) override;

    // --- replay of the writing order: the document's CDocumentReplay does the work
    // (DocumentReplay.h); the commands are mapped in WBDocReplay.cpp.
    enum : UINT {
        kCmdReplayRewind = 1682,
        kCmdReplayPlayStop = 1683,
        kCmdReplayToEnd = 1684,
        kCmdReplayAllPages = 1790,
    };
    CDocumentReplay& Replay() { return *m_replay; }
    const CDocumentReplay& Replay() const { return *m_replay; }
    void BroadcastPlaybackEnd() override;
    bool ApplyReceivedReplay(std::span<const uint8_t> message) override;

protected:
    // Every hint, for the page views' owners (and tests).
    virtual void OnUpdateHint(int hint, int value);
    // The crash-safe file a save writes into.
    virtual std::unique_ptr<CAtomicFile> CreateSaveFile();

private:
    // Empties the links to the page on every page, the master page too.
    void RemoveLinksToPage(int pageId);
    struct SLoadedDocument;
    // The first page of a new document takes the document's creation time.
    void StampFirstPage();
    void MapMeetingCommands();
    void MapReplayCommands();
    void OnShareMeeting();
    void OnJoinMeeting();
    void MapDocumentCommands();
    void MapCurrentPageCommands();
    void LoadDocument(CArchive& ar, int documentVersion);
    // Reads the header and the first page, adopts them and leaves the rest to a worker, which
    // reads the point lists into points when given.
    // Takes the file and the archive over once the first page is read: a failure leaves them.
    void LoadFirstPage(std::unique_ptr<CFile>& file, std::unique_ptr<CArchive>& ar, int documentVersion,
        std::shared_ptr<CPointBlock> points);
    void ReadDocumentHeader(CArchive& ar, int documentVersion, SLoadedDocument& loaded);
    // Makes the read pages the document's under fresh ids; returns the new id of each old one.
    std::map<int32_t, int32_t> AdoptLoadedDocument(SLoadedDocument& loaded, bool repairLinks);
    // Takes the pages the worker has read; once it has ended, the master page too, and the
    // go-to-page links then follow every page's new id.
    void TakeReadPages();
    // "name (partly read)": the title of what a damaged file gave, and the name Save proposes.
    static CString PartlyReadTitle(const CString& path);
    void StopReadingPages();
    // Notes a page read from the file whose pictures did not all decode.
    void NoteUnreadablePictures(const CPage& page);
    // Says once per opened file that some of its pictures could not be read.
    void TellOfUnreadablePictures();
    // Gives every page a fresh id in page order; the new id of each old one.
    std::map<int32_t, int32_t> AssignFreshPageIds();
    void RepairGoToPageLinks(const std::map<int32_t, int32_t>& newIdOf);
    bool IsObjectIdInUse(uint32_t id) const;
    bool IsPageIdInUse(int id) const;
    void ResetCreatorTexts();
    static uint32_t TickNow();
    // The parts of the file before and after the page records; the header gives the pages of
    // the range whose records follow it.
    friend class CDocumentSnapshot;
    std::vector<CPage*> WriteFileHeader(CArchive& ar, const CPageRange& range);
    void WriteFileEnd(CArchive& ar);

    IWBDocHost* m_host;
    INewPageWatch* m_newPageWatch = nullptr;
    CShortcutStrip m_shortcutStrip;
    CPageArray m_pages;
    // After the pages, so that the pages its steps hold go before the document's own.
    std::unique_ptr<CDocumentPageList> m_pageList;
    int m_currentIndex = 0;
    bool m_masterPageMode = false;
    bool m_printCurrentPageOnly = false;
    int m_rememberedPageId = -1;
    int m_boardPageIndex = -1;
    CRect m_boardRect;
    uint16_t m_userId = 0;
    uint16_t m_objectCounter = 0;
    uint16_t m_pageCounter = 0;
    uint16_t m_highestUserId = 0;
    // Once a counter has gone round, later ids are checked against those in use.
    bool m_objectCounterWrapped = false;
    bool m_pageCounterWrapped = false;
    int64_t m_creationTime = 0;
    uint32_t m_startTick = 0;
    uint32_t m_lastModificationTick = 0;
    uint32_t m_changeCount = 0;
    uint32_t m_lastSaveTick = 0;
    CString m_creatorText;
    CString m_modifierText;
    int m_documentVersion = 783;
    bool m_titleSet = false;
    bool m_closing = false;
    bool m_openedAsSibling = false;
    bool m_legacyAdjusted = false;
    bool m_unreadablePicturesFound = false;
    bool m_unreadablePicturesTold = false;
    bool m_backgroundSave = false;
    bool m_readsPagesInBackground = false;
    std::unique_ptr<SBackgroundPageRead> m_backgroundRead;
    // Where a page reader's news is handed to this thread; calls still queued die with it.
    std::unique_ptr<kavro::CThreadCallQueue> m_backgroundReadCalls;
    bool m_userInterrupted = false;
    bool m_currentPageTouched = false;
    std::vector<IPageViewInterface*> m_pageViews;
    std::function<std::vector<int>()> m_chosenPages;
    // Before the meeting, whose outbox it holds, so that it goes after it.
    CModelChangeMulticast m_changes;
    // Turns the model's changes into the hints and the replay range the windows take.
    CDocumentViewHints m_viewHints { *this };
    // Marks the document modified, ends a replay before an edit and the like, as its pages' edits ask.
    CDocumentEditWatch m_editWatch { *this };

    // The meeting the document takes part in; made last but for the rooms that use it, ended
    // first.
    std::unique_ptr<CDocumentMeeting> m_meeting;
    std::unique_ptr<CDocumentReplay> m_replay;
    std::unique_ptr<CDocumentClipboard> m_clipboard;
    std::unique_ptr<CMovieSendWait> m_movieSendWait;
    std::unique_ptr<CDocumentImport> m_import;
    std::unique_ptr<CCurrentPageEdits> m_pageEdits;
};
