/*
 * Keeps the board document: the ordered page list, the separate master page, the current page, the
 * page that takes new board content, and the counters behind page and object ids. Meeting traffic,
 * replay, clipboard, import and page-list undo lie with helper objects that call back into this
 * document. A page command typically finishes the background reading of pages, changes the list,
 * corrects the two indices, tells the meeting and sends hints to the views. Indices count from 0,
 * page numbers from 1, and page ids are independent of both, so the three must not be mixed.
 */
#include "capture/document/WBDoc.h"

#include "capture/document/BackgroundPageReader.h"
#include "capture/document/CurrentPageEdits.h"
#include "capture/document/DocumentClipboard.h"
#include "capture/document/DocumentImport.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentPageList.h"
#include "capture/document/DocumentReplay.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/GoToPageLink.h"
#include "capture/document/MeetingDialogs.h"
#include "capture/document/MovieSendWait.h"
#include "capture/document/NewPageWatch.h"
#include "capture/document/PageViewInterface.h"
#include "capture/document/VersionLine.h"
#include "capture/document/VersionStateGuard.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/outbox/MeetingOutbox.h"
#include "platform/base/Archive.h"
#include "platform/base/File.h"
#include "platform/base/MemFile.h"
#include "platform/base/RoundToInt.h"
#include "platform/system/ThreadCallQueue.h"
#include "platform/ui/StringTable.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

namespace {

constexpr uint32_t kReservedIdAll = 0xFFFFFFFFu; // -1: "none" or "every"
constexpr uint32_t kReservedIdMaster = 0xFFFFFFE0u; // -32: the master page
constexpr uint32_t kHighlighterAlpha = 0x99000000u;
constexpr char16_t kDefaultCreator[] = u"Tavrin (Linux) ver 2.4.0.0";

// Running number of untitled documents, process-wide like the titles it makes.
int g_untitledNumber = 1;

int64_t SecondsNow() { return static_cast<int64_t>(std::time(nullptr)); }

} // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// replay's constructor dereferences m_meeting, so m_meeting has to be declared before m_replay.
// The helpers receive this document while it is still under construction.
CWBDoc::CWBDoc(IWBDocHost* host)
    : m_host(host)
    , m_pageList(std::make_unique<CDocumentPageList>(*this, host))
    , m_meeting(
          std::make_unique<CDocumentMeeting>(CDocumentMeeting::SPorts { *this, *this, *this, *this, *this, *this },
              CDocumentMeeting::SHost { host, host, host }))
    , m_replay(std::make_unique<CDocumentReplay>(*this, *m_meeting, host))
    , m_clipboard(std::make_unique<CDocumentClipboard>(*this))
    , m_movieSendWait(std::make_unique<CMovieSendWait>(
          [this](int pageId) { return GetPageById(pageId); }, [this] { return GetElapsedMs(); }))
    , m_import(std::make_unique<CDocumentImport>(*this, host))
    , m_pageEdits(std::make_unique<CCurrentPageEdits>(*this, host))
{
    m_changes.Subscribe(m_meeting->OutboxEntry());
    m_changes.Subscribe(m_viewHints);
    m_changes.Subscribe(m_editWatch);
    m_startTick = m_lastModificationTick = m_lastSaveTick = TickNow();
    ResetBoardRect();
    ResetCreatorTexts();
    m_documentVersion = kCurrentDocumentVersion;
    MapDocumentCommands();
    if (m_host) {
        // The callbacks capture the host pointer rather than this document, so the host has to
        // outlive any write by the shortcut strip. Without a host the strip is neither loaded nor
        // given a writer.
        IWBDocHost* host = m_host;
        m_shortcutStrip.Load([host](const char16_t* name, int& value) { return host->ReadBoardSetting(name, value); });
        m_shortcutStrip.SetWriter([host](const char16_t* name, int value) { host->WriteBoardSetting(name, value); });
    }
}

CWBDoc::~CWBDoc()
{
    // The movie wait holds callbacks that look up pages in this document, so it goes first.
    // Reading, the replay timer, the dialogs and the meeting are stopped next, while the pages
    // still exist; the pages go last.
    m_movieSendWait.reset();
    StopReadingPages();
    m_replay->KillTimer();
    if (IMeetingDialogs* dialogs = IMeetingDialogs::Installed())
        dialogs->OnDocumentGone(*this);
    m_meeting->ShutDown();
    m_pageViews.clear();
    m_pages.RemoveAll();
    m_pages.DeleteMasterPage();
}

uint32_t CWBDoc::TickNow()
{
    using namespace std::chrono;
    // A steady clock, so setting the system time does not disturb intervals. The 32-bit value
    // wraps after about 49.7 days; only differences between two ticks mean anything.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CWBDoc::ResetCreatorTexts()
{
    CString creator = m_host ? m_host->GetCreatorString() : CString();
    if (creator.IsEmpty())
        creator = kDefaultCreator;
    // The text becomes one header line closed by the line break added below. A break inside it
    // would split the line in two, so both break characters turn into blanks.
    creator.Replace(u'\r', u' ');
    creator.Replace(u'\n', u' ');
    m_creatorText = creator + u"\r\n";
    m_modifierText = m_creatorText;
    // Only major and minor are set; release and build keep whatever the process-wide version held
    // before.
    LastModifierVersion.major = 2;
    LastModifierVersion.minor = 4;
}

// --- IWBDocument and IPageDocumentLink

uint32_t CWBDoc::NewObjectId()
{
    // After the counter has gone round, an id is handed out only when no object holds it, and
    // never as one of the reserved values; 65535 live objects of one user exhaust the ids.
    for (uint32_t attempt = 0; attempt <= 0xFFFF; ++attempt) {
        // The low half runs from 1 to 65535, since the counter is set to 0 and then raised before
        // use. User 3 with counter 5 gives 0x00030005. The search for a holder of the id walks the
        // pages, so it is made only once counter values can repeat.
        if (m_objectCounter == 0xFFFF) {
            m_objectCounter = 0;
            m_objectCounterWrapped = true;
        }
        ++m_objectCounter;
        const uint32_t id = (static_cast<uint32_t>(m_userId) << 16) | m_objectCounter;
        if (id == kReservedIdAll || id == kReservedIdMaster)
            continue;
        if (m_objectCounterWrapped && IsObjectIdInUse(id))
            continue;
        return id;
    }
    throw CMemoryException();
}

bool CWBDoc::IsObjectIdInUse(uint32_t id) const
{
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (const CPage* page = m_pages.GetAt(i); page && page->FindObjectById(id))
            return true;
    const CPage* master = m_pages.GetMasterPage();
    return master && master->FindObjectById(id);
}

int CWBDoc::NextPageId()
{
    for (uint32_t attempt = 0; attempt <= 0xFFFF; ++attempt) {
        // Page ids are laid out the other way round from object ids: the counter is the high half
        // and the user the low half, so counter 2 of user 5 gives 0x00020005. The value is taken
        // before the increment, so counter 0 is used too. High counters give negative ids, which
        // are valid except for the two reserved ones.
        const uint16_t counter = m_pageCounter++;
        const int id = static_cast<int>((static_cast<uint32_t>(counter) << 16) | m_userId);
        if (static_cast<uint32_t>(id) == kReservedIdAll || static_cast<uint32_t>(id) == kReservedIdMaster)
            continue;
        if (IsPageIdInUse(id))
            continue;
        return id;
    }
    throw CMemoryException();
}

bool CWBDoc::IsPageIdInUse(int id) const { return FindPageNumberById(id) > 0; }

// Unsigned subtraction stays right across a wrap of the tick: start 0xFFFFFF00 and now 0x00000100
// give 0x200, or 512 ms.
uint32_t CWBDoc::GetElapsedMs() const { return TickNow() - m_startTick; }

int CWBDoc::GetActiveLayerOfPage(int pageId) const
{
    // An id no page has gives number 0 and so index -1. The lookup relies on GetAt answering null
    // for that, and the layer is then 0. GetPageById and GetPageSize rely on the same.
    const CPage* page
        = pageId == kMasterPageId ? m_pages.GetMasterPage() : m_pages.GetAt(FindPageNumberById(pageId) - 1);
    return page ? page->GetActiveLayerId() : 0;
}

void CWBDoc::GetPageViews(std::vector<IPageViewInterface*>& views, int pageId, int layerId, bool currentOnly)
{
    views.clear();
    int targetId = -1;
    // With currentOnly the pageId and layerId arguments are ignored. The target is the page for
    // new content, which can differ from the page shown while the board is being captured.
    if (currentOnly) {
        const CPage* page = GetLastPageForNewContent();
        targetId = page ? page->GetPageId() : -1;
    }
    for (IPageViewInterface* view : m_pageViews) {
        if (!view)
            continue;
        if (currentOnly) {
            if (view->GetPageId() != targetId)
                continue;
        } else {
            // Asking for the master page matches views of every page. A layer of -1, in the
            // request or in the view, matches any layer.
            if (pageId != kMasterPageId && view->GetPageId() != pageId)
                continue;
            if (layerId != -1 && view->GetLayerId() != -1 && view->GetLayerId() != layerId)
                continue;
        }
        views.push_back(view);
    }
}

CPage* CWBDoc::GetPageById(int pageId)
{
    if (pageId == kMasterPageId)
        return m_pages.GetMasterPage();
    return m_pages.GetAt(FindPageNumberById(pageId) - 1);
}

int CWBDoc::FindPageNumberById(int pageId) const
{
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (const CPage* page = m_pages.GetAt(i); page && page->GetPageId() == pageId)
            return i + 1;
    return 0;
}

// Same search as FindPageNumberById, but an unknown id gives -1 instead of 0. Callers that
// subtract 1 to get an index must not swap one for the other.
int CWBDoc::GetPageNumberById(int pageId) const
{
    const int number = FindPageNumberById(pageId);
    return number > 0 ? number : -1;
}

void CWBDoc::SetModifiedFlag(bool modified)
{
    // The tick and the change count advance even when the flag is being cleared. Code that only
    // wants the flag cleared, such as OnNewDocument and StartOver, calls the base class directly.
    CDocument::SetModifiedFlag(modified ? TRUE : FALSE);
    m_lastModificationTick = TickNow();
    ++m_changeCount;
}

void CWBDoc::UpdateAllViews(int hint, int value)
{
    // The base class passes on only the hint; the value reaches OnUpdateHint alone.
    CDocument::UpdateAllViews(nullptr, hint);
    OnUpdateHint(hint, value);
}

void CWBDoc::OnUpdateHint(int, int) { }

int CWBDoc::GetObjectSelectionDistance() const { return m_host ? m_host->GetObjectSelectionDistance() : 70; }

CString CWBDoc::LoadString(unsigned id) const { return LoadDocumentString(id); }

// --- pages

CPage* CWBDoc::GetCurrentPage() const
{
    if (m_masterPageMode)
        return m_pages.GetMasterPage();
    return m_pages.GetAt(m_currentIndex);
}

int CWBDoc::GetCurrentPageId() const
{
    const CPage* page = GetCurrentPage();
    return page ? page->GetPageId() : -1;
}

std::vector<CPage*> CWBDoc::GetAllPages()
{
    // Pages still being read would otherwise be absent from the result. Empty entries are skipped,
    // so a position in the result need not equal the page's index, and the master page is not
    // included.
    FinishReadingPages();
    std::vector<CPage*> pages;
    pages.reserve(static_cast<size_t>(m_pages.GetSize()));
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (CPage* page = m_pages.GetAt(i))
            pages.push_back(page);
    return pages;
}

IPageDocumentLink::SStrokeGroupingSettings CWBDoc::GetStrokeGroupingSettings() const
{
    return m_host ? m_host->GetStrokeGroupingSettings() : SStrokeGroupingSettings {};
}

IPageDocumentLink::SMeetingState CWBDoc::GetMeetingState() const
{
    // Hosting and joined are forced to false outside a meeting, while the synchronised page and
    // the right to annotate are passed on as the meeting object holds them.
    SMeetingState state;
    state.inMeeting = IsInMeeting();
    state.hosting = state.inMeeting && m_meeting->IsHosting();
    state.joined = state.inMeeting && m_meeting->IsJoined();
    state.syncPageId = m_meeting->GetSyncPageId();
    state.canAnnotate = m_meeting->CanAnnotate();
    return state;
}

// In master page mode this is kMasterPageId rather than a position. GetPageByNumber accepts that
// value, so the two can be used as a pair.
int CWBDoc::GetCurrentPageNumber() const { return m_masterPageMode ? kMasterPageId : m_currentIndex + 1; }

CPage* CWBDoc::GetPageByNumber(int number) const
{
    if (number == kMasterPageId)
        return m_pages.GetMasterPage();
    // A number outside the list throws instead of giving null, so a caller must know that the list
    // holds that page.
    if (number < 1 || number > m_pages.GetSize())
        throw CInvalidArgException();
    return m_pages.GetAt(number - 1);
}

int CWBDoc::GetLastPageNumber() const { return m_boardPageIndex >= 0 ? m_boardPageIndex + 1 : m_pages.GetSize(); }

bool CWBDoc::IsStripAreaExcluded(int pageId) const
{
    // The strip takes up room only on the page that receives new content, and not for someone who
    // joined another's meeting.
    if (!m_shortcutStrip.IsEnabled() || !m_host || !m_host->IsShortcutStripUsable() || IsJoinedToOthersMeeting())
        return false;
    const CPage* page = GetLastPageForNewContent();
    return page && page->GetPageId() == pageId;
}

CPage* CWBDoc::GetLastPageForNewContent() const
{
    if (!m_host || !m_host->IsCaptureFromWhiteboard())
        return GetCurrentPage();
    // A board index of -1 stands for the last page, whichever that is at the time, so board
    // content moves on by itself when a page is appended.
    return m_boardPageIndex == -1 ? m_pages.GetAt(m_pages.GetSize() - 1) : m_pages.GetAt(m_boardPageIndex);
}

CSize CWBDoc::GetPageSize(int pageId) const
{
    const CPage* page = nullptr;
    if (pageId == kMasterPageId)
        page = m_pages.GetMasterPage();
    else if (pageId != -1)
        page = m_pages.GetAt(FindPageNumberById(pageId) - 1);
    // Both -1 and an id no page has end here and get the board's size.
    if (!page)
        return CSize(GetBoardWidth(), GetBoardHeight());
    return CSize(page->GetWidth(true), page->GetHeight(true));
}

bool CWBDoc::IsMasterPage(const CPage* page) { return page && page->GetPageId() == kMasterPageId; }

bool CWBDoc::CanOpenFile(const CString& path)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return false;
    file.Abort();
    return true;
}

// --- ids, objects, time

CWBStroke* CWBDoc::CreateStroke(
    uint32_t width, uint32_t colour, int x, int y, float fx, float fy, int type, uint16_t boardData)
{
    // The caller owns the returned stroke; it has not been put on any page yet. Ids are drawn
    // inside the cases, so an unknown type returns null without using one up.
    const SWBPoint first { x, y, fx, fy };
    CWBStroke* stroke = nullptr;
    switch (type) {
    case kStrokeMouse:
        stroke = new CWBMouseStroke(NewObjectId(), width, colour, first);
        break;
    case kStrokeHighlighter:
        // The low 24 bits keep the colour and the top byte is replaced, whatever the caller passed
        // in it: 0x0000FFFF becomes 0x9900FFFF.
        stroke = new CWBMouseStroke(NewObjectId(), width, (colour & 0x00FFFFFFu) | kHighlighterAlpha, first);
        break;
    case kStrokeEraser:
        stroke = new CWBEraserStroke(NewObjectId(), width, first);
        break;
    case kStrokeBoard:
        stroke = new CWBBoardStroke(NewObjectId(), width, colour, x, y, boardData);
        break;
    default:
        return nullptr;
    }
    stroke->SetTimeStamp(static_cast<int32_t>(GetElapsedMs()));
    if (const CPage* page = GetCurrentPage())
        stroke->SetLayerId(page->GetActiveLayerId());
    return stroke;
}

bool CWBDoc::IsUserInterrupting()
{
    if (!m_backgroundSave)
        return false;
    // Input seen once is remembered, so later calls keep answering true without asking the host
    // again. Outside a background save the host is not asked at all.
    if (!m_userInterrupted && m_host && m_host->IsUserInputWaiting())
        m_userInterrupted = true;
    return m_userInterrupted;
}

// --- navigation

bool CWBDoc::CanBrowsePages() const
{
    // Only a joined meeting with page synchronisation holds the user to one page.
    return !IsPageSyncOn();
}

bool CWBDoc::IsInMeeting() const { return m_meeting->IsInMeeting(); }

void CWBDoc::SendPacket(const void* data, int size, bool sendNow) { m_meeting->SendToSession(data, size, sendNow); }

bool CWBDoc::IsPageSyncOn() const { return m_meeting->IsFollowingPresenter() && IsInMeeting(); }

void CWBDoc::GoToPage(int index, bool force, bool announce, bool refresh)
{
    if (!force && !CanBrowsePages())
        return;
    const bool toMaster = index == kMasterPageId;
    // A negative index turns into a huge unsigned number, so one comparison rejects both ends.
    // That is why the next and previous commands may pass m_currentIndex + 1 or - 1 unchecked. The
    // master page's negative value is tested first.
    bool go = toMaster || static_cast<unsigned>(index) < static_cast<unsigned>(m_pages.GetSize());
    // Going to the page already shown does nothing unless refresh is set. Callers that changed the
    // list or its contents set it, because the same index may now mean a different page.
    if (go && !refresh) {
        const bool same = toMaster ? m_masterPageMode : (!m_masterPageMode && index == m_currentIndex);
        go = !same;
    }
    if (go) {
        // The old page has to be dealt with before the mode and index change, since GetCurrentPage
        // works from those two. Entering master page mode leaves m_currentIndex alone, so the
        // ordinary position is kept.
        if (CPage* old = GetCurrentPage()) {
            old->ClearSelection(true);
            old->SyncFlashObjects(0, 1);
        }
        if (toMaster) {
            m_masterPageMode = true;
        } else {
            m_masterPageMode = false;
            m_currentIndex = index;
        }
        UpdatePageIndicator();
        if (CPage* now = GetCurrentPage()) {
            now->Replay().NotifyRange();
            now->SyncFlashObjects(1, 1);
        }
        if (announce)
            m_meeting->AnnounceCurrentPage();
        if (CPage* now = GetCurrentPage(); now && m_host)
            m_host->AnnouncePageSize(now->GetWidth(true), now->GetHeight(true));
    }
    // Without capture from the whiteboard the board page simply follows the current page. This
    // runs even when the target was out of range or already shown, but not when page
    // synchronisation turned the call away at the top.
    if (!m_host || !m_host->IsCaptureFromWhiteboard())
        SetBoardPageIndex(m_currentIndex);
}

void CWBDoc::GoToFirstPage()
{
    BroadcastPlaybackEnd();
    GoToPage(0, false, true, false);
}

void CWBDoc::GoToLastPage()
{
    BroadcastPlaybackEnd();
    GoToPage(m_pages.GetSize() - 1, false, true, false);
}

void CWBDoc::GoToNextPage()
{
    BroadcastPlaybackEnd();
    // From the master page both next and previous lead back to the remembered page rather than to
    // its neighbour.
    if (m_masterPageMode) {
        ToggleMasterPage();
        return;
    }
    GoToPage(m_currentIndex + 1, false, true, false);
}

void CWBDoc::GoToPrevPage()
{
    BroadcastPlaybackEnd();
    if (m_masterPageMode) {
        ToggleMasterPage();
        return;
    }
    GoToPage(m_currentIndex - 1, false, true, false);
}

void CWBDoc::ToggleMasterPage()
{
    FinishReadingPages();
    if (m_masterPageMode) {
        // The page was remembered by id, because pages can be inserted, moved or deleted while the
        // master page is shown. If it has gone, the first page is shown.
        const int number = FindPageNumberById(m_rememberedPageId);
        GoToPage(number > 0 ? number - 1 : 0, false, true, false);
        return;
    }
    const CPage* current = GetCurrentPage();
    m_rememberedPageId = current ? current->GetPageId() : -1;
    if (!m_pages.GetMasterPage()) {
        // Created without going to it, so its size can be announced before GoToPage below
        // announces the change of page.
        AddReceivedPage(kMasterPageId, -1, false, true, 0);
        // Without a size of its own the master page follows each side's board: the others learn
        // this board's size for it.
        if (CPage* master = m_pages.GetMasterPage(); master && !IsJoinedToOthersMeeting())
            GetChangeListener().OnPageSizeChanged(IModelChangeListener::SChange::OfPage(), *master);
    }
    GoToPage(kMasterPageId, false, true, false);
}

void CWBDoc::GoToNextOrNewPage()
{
    if (!m_masterPageMode && m_currentIndex == m_pages.GetSize() - 1)
        AppendNewPage();
    else
        GoToNextPage();
}

void CWBDoc::MarkCurrentPage()
{
    const CPage* current = GetCurrentPage();
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (CPage* page = m_pages.GetAt(i))
            page->NotifyAllObjects(page == current);
    if (CPage* master = m_pages.GetMasterPage())
        master->NotifyAllObjects(master == current);
}

void CWBDoc::UpdatePageIndicator()
{
    if (m_host)
        m_host->OnCurrentPageChanged(GetCurrentPageNumber(), m_pages.GetSize());
}

void CWBDoc::SetBoardPageIndex(int index)
{
    m_boardPageIndex = index;
    UpdateAllViews(kHintBoardPageChanged, index);
}

// --- page list

int CWBDoc::AddReceivedPage(int pageId, int beforePageId, bool goTo, bool contentLoaded, int64_t creationTime)
{
    FinishReadingPages();
    // An existing master page is kept and the creation time passed in is dropped. The result is
    // kMasterPageId, which must not be used as a list index.
    if (pageId == kMasterPageId) {
        if (!m_pages.GetMasterPage()) {
            auto master = std::make_unique<CPage>(kMasterPageId, this, contentLoaded);
            master->SetPageTime(creationTime);
            master->SetPageTimeStamp(static_cast<int32_t>(GetElapsedMs()));
            m_pages.SetMasterPage(std::move(master));
            SetModifiedFlag();
        }
        if (goTo)
            GoToPage(kMasterPageId, false, true, false);
        return kMasterPageId;
    }
    // An id already in the list adds nothing and gives that page's index. The goTo request is not
    // carried out in that case.
    if (const int existing = FindPageNumberById(pageId); existing > 0)
        return existing - 1;

    auto page = std::make_unique<CPage>(pageId, this, contentLoaded);
    page->SetPageTime(creationTime);
    page->SetPageTimeStamp(static_cast<int32_t>(GetElapsedMs()));
    // No page to insert before, or one that is not in the list, means the new page goes to the
    // end.
    const int before = beforePageId == -1 ? 0 : FindPageNumberById(beforePageId);
    const int index = before > 0 ? before - 1 : m_pages.GetSize();
    // Read before the insertion: with an empty list m_currentIndex is already 0, and the first
    // page must become the current one instead of pushing the index to 1. Otherwise, with pages A
    // B C and B current, inserting before B moves the index from 1 to 2.
    const bool hadPages = m_pages.GetSize() > 0;
    m_pages.InsertAt(index, std::move(page));
    // The pages at and after the insertion moved one on; the current and the board page stay
    // the pages they were.
    if (hadPages && index <= m_currentIndex)
        ++m_currentIndex;
    if (m_boardPageIndex >= 0 && index <= m_boardPageIndex)
        ++m_boardPageIndex;
    if (goTo)
        GoToPage(index, false, true, false);
    SetModifiedFlag();
    return index;
}

void CWBDoc::InsertNewPage(int beforePageId)
{
    FinishReadingPages();
    if (m_newPageWatch)
        m_newPageWatch->BeforeNewPage(*this);
    BroadcastPlaybackEnd();
    int id = 0;
    try {
        // Drawn before the list is touched, so running out of ids leaves the pages as they were.
        id = NextPageId();
    } catch (const CMemoryException&) {
        // Every page id of this user is taken.
        ShowMessage(kIdsInsufficientMemory, LoadDocumentString(kIdsInsufficientMemory));
        return;
    }
    UpdateAllViews(kHintPageContentChanging, 1);
    // Added without going there: the notices about the page are sent first, and only then does
    // GoToPage announce it as the current one.
    const int index = AddReceivedPage(id, beforePageId, false, true, SecondsNow());
    if (const CPage* page = m_pages.GetAt(index))
        m_meeting->SendPageNotices(*page, beforePageId);
    m_pageList->RecordPagesAdded({ id });
    GoToPage(index, false, true, false);
    UpdateAllViews(kHintPageListChanged, 0);
}

bool CWBDoc::CanAddPages() const
{
    // The pages of a joined meeting are the presenter's.
    return !(m_meeting->IsJoined() && IsInMeeting());
}

void CWBDoc::AppendNewPage()
{
    FinishReadingPages();
    if (!CanAddPages() || m_masterPageMode)
        return;
    InsertNewPage(-1);
    // InsertNewPage may have tied the board page to the current index through GoToPage. Setting -1
    // makes it mean the last page again.
    SetBoardPageIndex(-1);
}

void CWBDoc::InsertPageBeforeCurrent()
{
    FinishReadingPages();
    const CPage* current = GetCurrentPage();
    if (!CanAddPages() || m_masterPageMode || !current)
        return;
    InsertNewPage(current->GetPageId());
}

bool CWBDoc::DuplicateCurrentPage()
{
    FinishReadingPages();
    CPage* source = GetCurrentPage();
    if (m_masterPageMode || !CanAddPages() || !source || CPage::IsEmpty(source, true))
        return false;
    // A copy of a page's pictures needs room for them.
    if (source->HasPictureObjects() && !CWBImageData::IsImageMemoryAvailable(-1)) {
        ShowMessage(kIdsInsufficientMemory, LoadDocumentString(kIdsInsufficientMemory));
        return false;
    }
    m_replay->Stop();
    BroadcastPlaybackEnd();
    UpdateAllViews(kHintPageContentChanging, 1);
    const int oldIndex = m_currentIndex;

    bool copied = true;
    // The copy is made by writing the source to memory and reading it back. It stays outside the
    // list until every step has succeeded, so an exception leaves the list unchanged.
    auto copy = std::make_unique<CPage>();
    try {
        const int id = NextPageId();
        // Never committed, so the version globals set below return to their old values when the
        // block ends, by an exception as well.
        CVersionStateGuard versions;
        CMemFile memory(1024);
        {
            DocumentStoreVersion = kCurrentDocumentVersion;
            DocumentStoreWithinProgram = true;
            CArchive out(&memory, CArchive::store);
            source->Serialize(out);
            // The archive buffers its output; closing it brings the last bytes into the memory
            // file before that is rewound and read.
            out.Close();
        }
        memory.SeekToBegin();
        DocumentLoadVersion = kCurrentDocumentVersion;
        CArchive in(&memory, CArchive::load);
        copy->Serialize(in);
        in.Close();
        copy->NoteGroupLayers(source->GetAllGroupLayers());
        copy->SetPageId(id);
        // The page's own size is copied, not the effective one, so a source without a size of its
        // own yields a copy without one.
        copy->SetPageSize(source->GetWidth(false), source->GetHeight(false));
        copy->SetPageTime(SecondsNow());
        copy->SetPageTimeStamp(static_cast<int32_t>(GetElapsedMs()));
        copy->AttachToDocument(this, m_openedAsSibling);
        // The page read back still carries the source's object ids, which have to be unique within
        // the document.
        copy->AssignNewObjectIds(true);
    } catch (const CException&) {
        copied = false;
    } catch (const std::bad_alloc&) {
        copied = false;
    }

    if (copied) {
        CPage* added = copy.get();
        m_pages.InsertAt(oldIndex + 1, std::move(copy));
        // When the source itself was the board page, the index moves on to the copy: source and
        // board page at 2 give 3, where the copy now lies.
        if (m_boardPageIndex >= oldIndex)
            ++m_boardPageIndex;
        SetModifiedFlag();
        if (IsInMeeting()) {
            // The copy lies at oldIndex + 1, so the page after it is at oldIndex + 2. Behind the
            // last page there is none, and -1 tells the meeting so.
            const CPage* next = m_pages.GetAt(oldIndex + 2);
            m_meeting->SendPageNotices(*added, next ? next->GetPageId() : -1);
            added->PublishLayersAndGroups();
        }
        m_pageList->RecordPagesAdded({ added->GetPageId() });
    }
    UpdateAllViews(kHintPageListChanged, 0);
    UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
    if (!copied)
        ShowMessage(kIdsInsufficientMemory, LoadDocumentString(kIdsInsufficientMemory));
    GoToPage(oldIndex + 1, false, true, false);
    return copied;
}

void CWBDoc::DeleteCurrentPage(bool quiet)
{
    FinishReadingPages();
    CPage* page = GetCurrentPage();
    // The right to add pages also decides whether pages may be deleted: someone who joined a
    // meeting may do neither.
    if (m_masterPageMode || !CanAddPages() || !page)
        return;
    // Of several pages, the page goes as a step of Edit > Undo; the only page is emptied.
    if (m_pages.GetSize() > 1) {
        m_pageList->DeletePages({ m_currentIndex + 1 }, quiet);
        return;
    }
    const bool ask = !quiet && !CPage::IsEmpty(page, true);
    if (ask && m_host && !m_host->AskYesNo(kIdsDeletePage, LoadDocumentString(kIdsDeletePage)))
        return;
    BroadcastPlaybackEnd();
    const int pageId = page->GetPageId();
    if (m_pages.GetSize() == 1)
        ClearPageById(pageId, true, true);
    else
        DeletePageById(pageId, true);
    m_meeting->SendPageDeleted(pageId);
}

void CWBDoc::DeletePageById(int pageId, bool adjust)
{
    FinishReadingPages();
    const int number = FindPageNumberById(pageId);
    if (number <= 0)
        return;
    SetModifiedFlag();
    RemoveLinksToPage(pageId);
    CPage* page = m_pages.GetAt(number - 1);
    // The list must keep at least one page, so the only page is emptied instead. Here its locked
    // objects stay, unlike in ClearPageById with removeLocked set.
    if (m_pages.GetSize() == 1) {
        page->RemoveAllObjects(true, false);
        UpdateAllViews(kHintPageCleared, pageId);
        return;
    }
    // Sent while the page still exists, so that views can let go of it.
    UpdateAllViews(kHintPageDeleting, pageId);
    const int index = number - 1;
    if (page)
        page->ClearSelection(false);
    // The returned owner is dropped, which destroys the page. With pages 0 to 3 and page 2
    // current, deleting page 2 makes page 1 current when adjust is set; without it the index stays
    // 2 and the former page 3 becomes current.
    m_pages.RemoveAt(index);
    // The current index must stay inside the list whatever adjust says, or the current page
    // would be none.
    if ((adjust && index <= m_currentIndex && m_currentIndex > 0) || m_currentIndex >= m_pages.GetSize())
        --m_currentIndex;
    // An index past the end becomes -1, which means the last page. With four pages and the board
    // page at 3, deleting page 1 leaves three pages, and -1 still means the same page.
    if (m_boardPageIndex >= m_pages.GetSize())
        m_boardPageIndex = -1;
    else if (m_boardPageIndex > index)
        --m_boardPageIndex;
    if (adjust) {
        UpdateAllViews(kHintPageListChanged, 0);
        UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
        UpdatePageIndicator();
    }
    if (CPage* current = GetCurrentPage())
        current->Replay().NotifyRange();
}

void CWBDoc::ClearPageById(int pageId, bool removeBackground, bool removeLocked)
{
    CPage* page = GetPageById(pageId);
    if (!page)
        return;
    if (removeLocked) {
        // The others clear a page without its locked objects: those they are told to delete.
        std::vector<IModelChangeListener::SObjectRef> locked;
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i)
            if (const CWBObject* object = page->GetObjects().GetAt(i);
                object->IsLocked() && object->GetType() != CWBObject::kTypeBackground)
                locked.push_back({ object->GetObjectId(), object->GetLayerId() });
        // Reported before the removal below, while the objects and their layers can still be
        // named. Backgrounds are left out of this list.
        if (!locked.empty())
            GetChangeListener().OnObjectsDeleted(IModelChangeListener::SChange::Of(locked), pageId, locked);
    }
    page->RemoveAllObjects(removeBackground, removeLocked);
    SetModifiedFlag();
    UpdateAllViews(kHintPageCleared, pageId);
}

void CWBDoc::DeleteAllPages()
{
    FinishReadingPages();
    if (m_host && !m_host->AskYesNo(kIdsDeleteAllPages, LoadDocumentString(kIdsDeleteAllPages)))
        return;
    BroadcastPlaybackEnd();
    while (m_pages.GetSize() > 1) {
        const CPage* last = m_pages.GetAt(m_pages.GetSize() - 1);
        const int pageId = last ? last->GetPageId() : 0;
        DeletePageById(pageId, true);
        if (!last)
            m_pages.RemoveAt(m_pages.GetSize() - 1);
        else
            m_meeting->SendPageDeleted(pageId);
    }
    if (CPage* first = m_pages.GetAt(0)) {
        ClearPageById(first->GetPageId(), true, true);
        m_meeting->SendPageDeleted(first->GetPageId());
    }
    // Index 0 is usually the current page already, so refresh is needed to make the call take
    // effect.
    GoToPage(0, false, true, true);
}

void CWBDoc::DeletePagesAndMaster()
{
    // The steps name pages of the list that goes.
    m_pageList->ClearHistory();
    // The current and board indices are left as they are; DeleteContents and DropPagesForMeeting
    // set them after this call.
    m_pages.RemoveAll();
    m_pages.DeleteMasterPage();
    m_masterPageMode = false;
}

void CWBDoc::RenumberPages()
{
    FinishReadingPages();
    // The undo steps name pages by their old ids, which mean nothing after the renumbering.
    m_pageList->ClearHistory();
    RepairGoToPageLinks(AssignFreshPageIds());
}

std::map<int32_t, int32_t> CWBDoc::AssignFreshPageIds()
{
    std::vector<int32_t> oldIds(static_cast<size_t>(std::max(0, m_pages.GetSize())), -1);
    // Two passes are needed because NextPageId skips ids in use. For user 0, pages with ids
    // 0x00020000 and 0 become 0 and 0x00010000; had the old ids stayed in place, the first page
    // could not have received 0.
    m_pageCounter = 0;
    for (int i = 0; i < m_pages.GetSize(); ++i) {
        if (CPage* page = m_pages.GetAt(i)) {
            oldIds[static_cast<size_t>(i)] = page->GetPageId();
            page->SetPageId(-1); // no id of the new numbering may meet an old one
        }
    }
    std::map<int32_t, int32_t> newIdOf;
    for (int i = 0; i < m_pages.GetSize(); ++i) {
        if (CPage* page = m_pages.GetAt(i)) {
            page->SetPageId(NextPageId());
            newIdOf.emplace(oldIds[static_cast<size_t>(i)], page->GetPageId());
        }
    }
    return newIdOf;
}

void CWBDoc::RepairGoToPageLinks(const std::map<int32_t, int32_t>& newIdOf)
{
    // Go-to-page links follow their pages; links to ids no page had stay as they are, and the
    // link texts of groups are left alone.
    const auto repairLinks = [&](CPage* page) {
        if (!page)
            return;
        for (CObject* item : page->GetObjects()) {
            auto* object = static_cast<CWBObject*>(item);
            // A negative result counts as no page link. Each link is looked up once by its old id,
            // so two pages that exchanged ids do not have their links translated back.
            const int32_t target = ParseGoToPageLink(object->GetHyperlink());
            const auto found = target < 0 ? newIdOf.end() : newIdOf.find(target);
            if (found != newIdOf.end())
                object->SetHyperlink(MakeGoToPageLink(found->second));
        }
    };
    for (int i = 0; i < m_pages.GetSize(); ++i)
        repairLinks(m_pages.GetAt(i));
    repairLinks(m_pages.GetMasterPage());
}

// --- page views

void CWBDoc::AddPageView(IPageViewInterface* view) { m_pageViews.push_back(view); }

void CWBDoc::RemovePageView(IPageViewInterface* view)
{
    for (auto it = m_pageViews.begin(); it != m_pageViews.end(); ++it) {
        if (*it == view) {
            // Erasing invalidates the iterator, so the loop must end here. The list does not own
            // its views; each has to be removed before it is destroyed.
            m_pageViews.erase(it);
            return;
        }
    }
}

void CWBDoc::CommitOpenEdits()
{
    // A view may close or open others while it stores its edit: the list is walked as it was.
    const std::vector<IPageViewInterface*> views = m_pageViews;
    // A view that was removed during the walk is recognised by its pointer alone, without being
    // dereferenced.
    for (IPageViewInterface* view : views)
        if (std::find(m_pageViews.begin(), m_pageViews.end(), view) != m_pageViews.end())
            view->CommitOpenEdit();
}

CPageRange CWBDoc::GetViewPageRange() const
{
    CPageRange range;
    const int count = GetPageCount();
    // Numbers outside the list and repeats are dropped. If nothing remains, the current page is
    // used, and in master page mode that is the ordinary page last shown. Only an empty document
    // gives an empty range.
    if (m_chosenPages)
        for (int number : m_chosenPages())
            if (number >= 1 && number <= count && !range.Contains(number))
                range.Add(number, number);
    if (range.GetSize() == 0 && count > 0) {
        const int current = std::clamp(m_currentIndex + 1, 1, count);
        range.Add(current, current);
    }
    return range;
}

void CWBDoc::RefreshCurrentPageViews()
{
    if (const CPage* current = GetCurrentPage())
        m_changes.OnPageContentReset(*current, nullptr);
}

// --- document life

void CWBDoc::DeleteContents()
{
    StopReadingPages();
    m_highestUserId = 0;
    // While the pages go, the index points at none of them; it returns to 0 before the first page
    // is added, as AddReceivedPage expects.
    m_currentIndex = -1;
    DeletePagesAndMaster();
    m_currentIndex = 0;
    m_boardPageIndex = -1;
    m_rememberedPageId = -1;
    m_pageCounter = 0;
    m_objectCounterWrapped = false;
    if (!m_closing) {
        UpdateAllViews(kHintPageContentChanging, 0);
        // The first page takes id 0, the one counter 0 would give user 0, so the counter goes on
        // from 1. While closing, no page is added and the list stays empty.
        AddReceivedPage(0, -1, false, true, 0);
        m_pageCounter = 1;
    }
    ResetBoardRect();
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (CPage* page = m_pages.GetAt(i))
            page->SetPageSize(GetBoardWidth(), GetBoardHeight());
    GoToPage(0, false, true, false);
    UpdateAllViews(kHintPageListChanged, 0);
    UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
}

bool CWBDoc::OnNewDocument()
{
    DeleteContents();
    // Adding the first page marked the document as modified; a new document must start unmodified.
    CDocument::SetModifiedFlag(FALSE);
    m_creationTime = SecondsNow();
    // Needs the page DeleteContents has just added, since GetPageByNumber throws for an empty
    // list.
    StampFirstPage();
    SetDefaultTitle();
    return true;
}

void CWBDoc::StampFirstPage()
{
    // The page a new document starts with was made with it, as every page added later carries
    // the time it was made (the thumbnails' date line shows it).
    if (CPage* first = GetPageByNumber(1); first && first->GetPageTime() <= 0)
        first->SetPageTime(m_creationTime);
}

void CWBDoc::OnCloseDocument()
{
    StopReadingPages();
    // From here on DeleteContents leaves the list empty instead of adding a first page.
    m_closing = true;
    m_pageViews.clear();
}

bool CWBDoc::CanCloseFrame()
{
    // Only the host of a running meeting is asked, because closing ends the meeting for all;
    // anyone else may close at once.
    if (!m_meeting->IsHosting() || !IsInMeeting())
        return true;
    if (m_host && !m_host->AskOkCancel(kIdsEndCurrentMeeting, LoadDocumentString(kIdsEndCurrentMeeting)))
        return false;
    m_meeting->EndMeeting();
    return true;
}

bool CWBDoc::DoFileSave()
{
    BroadcastPlaybackEnd();
    // A document without a path is not saved here; false also reports a failed save, and the save
    // time is noted only after success.
    if (GetPathName().IsEmpty())
        return false;
    if (!OnSaveDocument(GetPathName()))
        return false;
    m_lastSaveTick = TickNow();
    return true;
}

bool CWBDoc::MayStartOver() { return !IsModified() || !m_host || m_host->AskYesNo(0, CString()); }

bool CWBDoc::StartNewDocument()
{
    if (!MayStartOver())
        return false;
    StartOver();
    return true;
}

void CWBDoc::StartOver()
{
    DeleteContents();
    SetPathName(CString());
    CDocument::SetModifiedFlag(FALSE);
    // SetDefaultTitle does nothing once a title is set, so the mark has to be cleared first.
    m_titleSet = false;
    SetDefaultTitle();
    ResetCreatorTexts();
    m_creationTime = SecondsNow();
    StampFirstPage();
}

void CWBDoc::SetDefaultTitle(const CString& title)
{
    if (m_titleSet)
        return;
    if (!title.IsEmpty()) {
        SetTitle(title);
    } else {
        // The untitled number advances only when it is used, so documents given a title do not use
        // one up.
        SetTitle(FormatMessageText(
            LoadDocumentString(kIdsUntitled), { CString::FromUtf8(std::to_string(g_untitledNumber++)) }));
    }
    m_titleSet = true;
}

void CWBDoc::ResetTitle(bool resetTitle, const CString& title)
{
    SetPathName(CString());
    if (resetTitle) {
        m_titleSet = false;
        SetDefaultTitle(title);
    }
}

void CWBDoc::ResetBoardRect()
{
    double width = 0;
    double height = 0;
    if (m_host && m_host->GetCaptureBoardSize(width, height))
        m_boardRect = CRect(0, 0, RoundToInt(width), RoundToInt(height));
    else
        m_boardRect = CRect(0, 0, m_boardRect.Width(), m_boardRect.Height());
}

void CWBDoc::SetBoardRect(const CRect& board)
{
    // Taken before m_boardRect changes: pages without a size of their own are fixed at this old
    // size below.
    const int oldWidth = GetBoardWidth(), oldHeight = GetBoardHeight();
    // The pages of another's meeting and their sizes are its host's: this board changes none of
    // them and tells nobody. A page that follows the board here keeps the size it shows, the
    // one the others show too; the new board waits for pages made after the meeting.
    const bool ownPages = CanAddPages();
    // Pages without a size of their own, the master page among them, keep the board's old one.
    std::vector<CPage*> pages = GetAllPages();
    // May add a null entry when there is no master page; the loop tests for it.
    pages.push_back(m_pages.GetMasterPage());
    for (CPage* page : pages) {
        if (page && (page->GetWidth(false) == 0 || page->GetHeight(false) == 0)) {
            page->SetPageSize(oldWidth, oldHeight);
            if (ownPages)
                GetChangeListener().OnPageSizeChanged(IModelChangeListener::SChange::OfPage(), *page);
        }
    }
    const int width = board.Width(), height = board.Height();
    if (CPage* target = ownPages ? GetLastPageForNewContent() : nullptr) {
        // Ink already drawn keeps its place on the page: a page much smaller or larger than
        // the new board is resized only when the person agrees.
        const bool farOff = std::abs(target->GetWidth(true) - width) >= width / 10
            || std::abs(target->GetHeight(true) - height) >= height / 10;
        // For a new width of 1000 the tolerance is 100: a page 920 wide is resized without asking,
        // one 1100 wide only after a yes. The height is tested likewise, and either one is enough
        // to ask. An empty page is resized without asking.
        if (target->GetObjectCount() == 0 || !farOff || !m_host
            || m_host->AskYesNo(kIdsBoardSizeChanged, LoadDocumentString(kIdsBoardSizeChanged))) {
            target->SetPageSize(width, height);
            GetChangeListener().OnPageSizeChanged(IModelChangeListener::SChange::OfPage(), *target);
        }
    }
    m_boardRect = board;
    UpdateAllViews(kHintPageSizeChanged, 0);
}

void CWBDoc::SaveBoardRectSettings()
{
    if (m_host)
        m_host->SaveBoardRectSettings(GetBoardWidth(), GetBoardHeight());
}

void CWBDoc::RefreshAllViews()
{
    UpdateAllViews(kHintPageContentChanging, 0);
    UpdateAllViews(0, 0);
}

void CWBDoc::ShowPictureProgress(int percent)
{
    if (!m_host)
        return;
    m_host->SetStatusText(percent < 0
            ? CString()
            : FormatMessageText(LoadDocumentString(kIdsLoadingImage), { CString::FromUtf8(std::to_string(percent)) }));
}

void CWBDoc::ShowStatusText(const CString& text) const
{
    if (m_host)
        m_host->SetStatusText(text);
}

void CWBDoc::ShowMessage(unsigned id, const CString& text) const
{
    if (m_host)
        m_host->ShowMessage(id, m_host->SubstituteProductNames(text));
}

// --- replay and tool-settings hooks

void CWBDoc::OnUserIdAssigned(uint16_t userId)
{
    // Goes into the high half of object ids and the low half of page ids drawn from now on; ids
    // already given out stay as they are.
    m_userId = userId;
    m_meeting->OnUserIdAssigned(userId);
    UpdateAllViews(kHintUserIdChanged, userId);
}

bool CWBDoc::MovePage(int from, int to, bool quiet)
{
    FinishReadingPages();
    const int count = m_pages.GetSize();
    // Kept by id, since the move shifts the indices.
    const int boardPageId
        = m_boardPageIndex >= 0 && m_pages.GetAt(m_boardPageIndex) ? m_pages.GetAt(m_boardPageIndex)->GetPageId() : -1;
    // A target outside the list is refused when quiet, and otherwise taken as the end.
    if (to != -1 && (to < 0 || to > count)) {
        if (quiet)
            return false;
        to = -1;
    }
    if (to == -1)
        to = count;
    // The target is the position to insert before, counted while the page is still in the list.
    // Moving page 2 before page 3 therefore changes nothing, just like moving it before itself.
    if (from < 0 || from >= count || from == to || from == to - 1)
        return false;
    CPage* moving = m_pages.GetAt(from);
    CPage* before = to < count ? m_pages.GetAt(to) : nullptr;
    const int movingId = moving ? moving->GetPageId() : -1;
    const int beforeId = before ? before->GetPageId() : -1;
    const CPage* current = GetCurrentPage();
    std::unique_ptr<CPage> taken = m_pages.RemoveAt(from);
    // Removing the page shifts later ones down. In A B C D E, moving 1 before 4 takes B out,
    // lowers the target to 3 and gives A C D B E.
    const int target = to > from ? to - 1 : to;
    m_pages.InsertAt(target, std::move(taken));
    if (current && !m_masterPageMode) {
        const int number = FindPageNumberById(current->GetPageId());
        m_currentIndex = number > 0 ? number - 1 : 0;
    }
    if (!quiet)
        m_meeting->SendPageMoved(movingId, beforeId);
    GoToPage(m_masterPageMode ? kMasterPageId : m_currentIndex, true, false, true);
    UpdateAllViews(kHintPageListChanged, 0);
    SetModifiedFlag();
    // Must come after GoToPage, which may have set the board page to the current one; this
    // restores the page that held the role before the move.
    if (boardPageId != -1) {
        const int number = FindPageNumberById(boardPageId);
        m_boardPageIndex = number > 0 ? number - 1 : -1;
        UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
    }
    return true;
}

IModelChangeListener& CWBDoc::GetChangeListener() { return m_changes; }

void CWBDoc::SetMeetingBoardRect(const CRect& board)
{
    // Unlike SetBoardRect, this changes no page sizes and tells nobody.
    m_boardRect = board;
    UpdateAllViews(kHintPageSizeChanged, 0);
}

void CWBDoc::DropPagesForMeeting()
{
    UpdateAllViews(kHintPageContentChanging, 0);
    // Leaves the document without any page; unlike DeleteContents it adds no first one, so the
    // caller has to supply the pages.
    DeletePagesAndMaster();
    m_currentIndex = 0;
    m_boardPageIndex = -1;
}

bool CWBDoc::CanChangePageList() const { return CanAddPages() && !m_masterPageMode; }

void CWBDoc::RemoveLinksToPage(int pageId)
{
    // A page that goes takes the links to it along, here as on every other side.
    for (CPage* page : GetAllPages())
        page->RemoveLinksToPage(pageId);
    if (CPage* master = m_pages.GetMasterPage())
        master->RemoveLinksToPage(pageId);
}

std::unique_ptr<CPage> CWBDoc::TakePage(int pageId, int& beforeId)
{
    const int number = FindPageNumberById(pageId);
    // The only page cannot be taken, and beforeId is then left unset. Otherwise the caller owns
    // the page, and beforeId names its successor or is -1 at the end, which is what PutPage needs
    // to put it back.
    if (number <= 0 || m_pages.GetSize() <= 1)
        return nullptr;
    const int index = number - 1;
    const CPage* next = m_pages.GetAt(index + 1);
    beforeId = next ? next->GetPageId() : -1;
    RemoveLinksToPage(pageId);
    UpdateAllViews(kHintPageDeleting, pageId);
    if (CPage* page = m_pages.GetAt(index))
        page->ClearSelection(false);
    // The views are not yet told that the list changed and the modified flag is not set;
    // PageListChanged does both once the caller is done.
    std::unique_ptr<CPage> taken = m_pages.RemoveAt(index);
    if ((index <= m_currentIndex && m_currentIndex > 0) || m_currentIndex >= m_pages.GetSize())
        --m_currentIndex;
    if (m_boardPageIndex >= m_pages.GetSize())
        m_boardPageIndex = -1;
    else if (m_boardPageIndex > index)
        --m_boardPageIndex;
    m_meeting->SendPageDeleted(pageId);
    return taken;
}

int CWBDoc::PutPage(std::unique_ptr<CPage> page, int beforeId)
{
    // A page whose id is already in the list is refused. Ownership has passed to this method by
    // then, so the refused page is destroyed.
    if (!page || FindPageNumberById(page->GetPageId()) > 0)
        return -1;
    const int beforeNumber = beforeId == -1 ? 0 : FindPageNumberById(beforeId);
    const int index = beforeNumber > 0 ? beforeNumber - 1 : m_pages.GetSize();
    CPage* put = page.get();
    m_pages.InsertAt(index, std::move(page));
    // The second test keeps the index inside the list: a page put into an empty list leaves it at
    // 0, while with two pages and the second current, putting one in front moves it from 1 to 2.
    if (index <= m_currentIndex && m_currentIndex + 1 < m_pages.GetSize())
        ++m_currentIndex;
    if (m_boardPageIndex >= index)
        ++m_boardPageIndex;
    if (IsInMeeting()) {
        m_meeting->SendPageNotices(*put, beforeNumber > 0 ? beforeId : -1);
        put->PublishLayersAndGroups();
    }
    return index;
}

void CWBDoc::PageListChanged(int goToIndex)
{
    SetModifiedFlag();
    UpdateAllViews(kHintPageListChanged, 0);
    UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
    // Any other index, such as -1, means staying at the current position, pulled back into the
    // list. The inner max keeps the upper bound of clamp from falling below the lower one when the
    // list is empty.
    if (goToIndex >= 0 && goToIndex < m_pages.GetSize())
        GoToPage(goToIndex, true, true, true);
    else
        GoToPage(std::clamp(m_currentIndex, 0, std::max(0, m_pages.GetSize() - 1)), true, true, true);
    UpdatePageIndicator();
}

void CWBDoc::ClearInsteadOfTaking(int pageId)
{
    // For the case TakePage refuses: the only page stays in the list without its content, and the
    // others receive the same message as for a deleted page.
    ClearPageById(pageId, true, true);
    m_meeting->SendPageDeleted(pageId);
}

void CWBDoc::TakeInPastedPage(CPage& page)
{
    // NextPageId throws when the user's page ids are exhausted, and the caller has to handle that.
    // The page is not in the list yet; PutPage or an insertion follows.
    page.SetPageId(NextPageId());
    page.SetPageTime(static_cast<int64_t>(std::time(nullptr)));
    page.SetPageTimeStamp(static_cast<int32_t>(GetElapsedMs()));
    page.AttachToDocument(this, m_openedAsSibling);
    page.AssignNewObjectIds(true);
}

void CWBDoc::BeginImport(bool fromSiblingFile)
{
    BroadcastPlaybackEnd();
    // Remembered beyond this call: later pastes and page copies pass it on when they attach their
    // pages.
    m_openedAsSibling = fromSiblingFile;
    if (CPage* current = GetCurrentPage())
        current->SyncFlashObjects(0, 1);
    UpdateAllViews(kHintPageContentChanging, 1);
}

bool CWBDoc::InsertImportedPages(int index, std::vector<std::unique_ptr<CPage>> pages)
{
    // The pages in document order, the same way the page commands name what they put in, so
    // that Edit > Undo takes the whole import back as one step.
    std::vector<int> addedIds;
    // The ids must be collected before the loop below, which moves the pages out and leaves null
    // owners behind.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page)
        addedIds.push_back((*page)->GetPageId());
    for (auto& owned : pages) {
        CPage* page = owned.get();
        const bool hadPages = GetPageCount() > 0;
        // Each page goes in at the same index, so the vector has to hold them last page first.
        // Inserting C, B, A at 1 into X Y gives X C Y, then X B C Y, then X A B C Y.
        m_pages.InsertAt(index, std::move(owned));
        if (hadPages && !m_masterPageMode && index <= m_currentIndex)
            ++m_currentIndex;
        if (m_boardPageIndex >= 0 && index <= m_boardPageIndex)
            ++m_boardPageIndex;
        if (IsInMeeting()) {
            const CPage* next = m_pages.GetAt(index + 1);
            m_meeting->SendPageNotices(*page, next ? next->GetPageId() : -1);
            page->PublishLayersAndGroups();
        }
        page->SyncFlashObjects(0, 0);
    }
    // Moving the pages out does not shrink the vector, so this still tells whether there were any.
    const bool added = !pages.empty();
    if (added) {
        m_pageList->RecordPagesAdded(addedIds);
        SetModifiedFlag();
    }
    UpdateAllViews(kHintPageListChanged, 0);
    UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
    return added;
}

void CWBDoc::TemplatePlaced()
{
    SetModifiedFlag();
    UpdateAllViews(kHintPageListChanged, 0);
    UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
}

void CWBDoc::SendPageCleared(int pageId) { m_meeting->Outbox().SendPageCleared(pageId); }
