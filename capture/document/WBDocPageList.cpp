// CWBDoc: the page list's own steps. Pages moved, deleted, cut, copied, pasted, inserted and
// duplicated are each one step of Edit > Undo, in line with the pages' own steps, and what an
// undo or a redo changes reaches a meeting as the page command would have: a page put back is
// announced and publishes its content, a page taken out is deleted, a page moved is moved.

#include "capture/document/DocumentStrings.h"
#include "capture/document/PageListHistory.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <algorithm>
#include <ctime>

namespace {

using SStep = CPageListHistory::SStep;

// Pages copied from the page list, kept as the document file writes them, for any document of
// the program to paste.
struct SClipPage {
    std::vector<uint8_t> bytes;
    // The size travels beside the stream because PastePages sets it again once the page has been
    // read.
    int width = 0;
    int height = 0;
};
std::vector<SClipPage>& PageClip()
{
    // Created on first use and shared by all documents until the program ends. Callers get a
    // reference, which is how CopyPages replaces the content.
    static std::vector<SClipPage> clip;
    return clip;
}

// The load and store versions of the page streams, put back however the copy ends.
class CPageStreamVersions {
public:
    CPageStreamVersions()
        : m_load(DocumentLoadVersion)
        , m_store(DocumentStoreVersion)
        , m_withinProgram(DocumentStoreWithinProgram)
    {
        // The member initialisers have already saved the old values by the time this body
        // overwrites the globals. An instance must therefore live exactly as long as one stretch
        // of page streaming, and its destructor also runs when an exception leaves that stretch.
        DocumentLoadVersion = DocumentStoreVersion = kCurrentDocumentVersion;
        DocumentStoreWithinProgram = true;
    }
    ~CPageStreamVersions()
    {
        DocumentLoadVersion = m_load;
        DocumentStoreVersion = m_store;
        DocumentStoreWithinProgram = m_withinProgram;
    }
    // A copy would put the saved values back a second time, possibly in the middle of another
    // stream.
    CPageStreamVersions(const CPageStreamVersions&) = delete;
    CPageStreamVersions& operator=(const CPageStreamVersions&) = delete;

private:
    int m_load;
    int m_store;
    bool m_withinProgram;
};

} // namespace

CPageListHistory& CWBDoc::PageListHistory() { return *m_pageHistory; }

std::vector<int> CWBDoc::PageIdsInOrder() const
{
    std::vector<int> ids;
    for (int i = 0; i < m_pages.GetSize(); ++i)
        if (const CPage* page = m_pages.GetAt(i))
            ids.push_back(page->GetPageId());
    return ids;
}

// The one test that the page list commands share. NewestStepIsPageList uses it as well, so page
// list steps cannot be undone while the list may not be changed.
bool CWBDoc::CanChangePageList() const { return CanAddPages() && !m_masterPageMode; }

// Each pair holds a from index and a to index and is applied to the order that the pairs before it
// left behind. The step keeps the full order before and after instead of the moves, so undo only
// has to restore an order of ids.
bool CWBDoc::MovePages(const std::vector<std::pair<int, int>>& moves)
{
    FinishReadingPages();
    if (!CanChangePageList())
        return false;
    SStep step;
    step.orderBefore = PageIdsInOrder();
    bool moved = false;
    // MovePage stands on the left of the operator on purpose: the other way round, the first
    // success would short-circuit the remaining moves away.
    for (const auto& [from, to] : moves)
        moved = MovePage(from, to, false) || moved;
    step.orderAfter = PageIdsInOrder();
    m_pageHistory->Record(std::move(step));
    return moved;
}

void CWBDoc::RecordPagesAdded(const std::vector<int>& pageIds)
{
    SStep step;
    step.kind = SStep::kAdded;
    // The pages are in the document now, so the slots hold no page and no position yet. TakePage
    // fills both in when the step is undone.
    for (int id : pageIds)
        step.pages.push_back({ id, -1, nullptr });
    m_pageHistory->Record(std::move(step));
}

// Takes a page out and hands its ownership to the caller, with the id of the page that followed it
// in beforeId. Returns null and leaves beforeId alone when the id is unknown or the page is the
// last one left, because a document keeps at least one page.
std::unique_ptr<CPage> CWBDoc::TakePage(int pageId, int& beforeId)
{
    const int number = FindPageNumberById(pageId);
    if (number <= 0 || m_pages.GetSize() <= 1)
        return nullptr;
    const int index = number - 1;
    const CPage* next = m_pages.GetAt(index + 1);
    // A page at the end has no follower and gets -1, which PutPage reads as "at the end".
    beforeId = next ? next->GetPageId() : -1;
    // The views hear of it while the page is still in the list and can be looked up.
    UpdateAllViews(kHintPageDeleting, pageId);
    if (CPage* page = m_pages.GetAt(index))
        page->ClearSelection(false);
    std::unique_ptr<CPage> taken = m_pages.RemoveAt(index);
    // Keeps the current index on the same page where possible. With index 3 current, removing
    // index 1 gives 2, still the same page; removing index 3 itself also gives 2, the page before
    // it. Removing index 0 while it is current leaves 0, now the page that followed.
    if ((index <= m_currentIndex && m_currentIndex > 0) || m_currentIndex >= m_pages.GetSize())
        --m_currentIndex;
    if (m_boardPageIndex >= m_pages.GetSize())
        m_boardPageIndex = -1;
    else if (m_boardPageIndex > index)
        --m_boardPageIndex;
    m_meeting->SendPageDeleted(pageId);
    return taken;
}

// The counterpart of TakePage: puts the page before the page beforeId, or at the end when that is
// -1 or no longer found. Returns the new index, or -1 when there is no page or its id is already
// in the document; the refused page is then destroyed with the parameter.
int CWBDoc::PutPage(std::unique_ptr<CPage> page, int beforeId)
{
    if (!page || FindPageNumberById(page->GetPageId()) > 0)
        return -1;
    const int beforeNumber = beforeId == -1 ? 0 : FindPageNumberById(beforeId);
    // Page numbers count from 1 and 0 means not found, so number 3 becomes index 2 and 0 becomes
    // the end of the list.
    const int index = beforeNumber > 0 ? beforeNumber - 1 : m_pages.GetSize();
    // The pointer is kept because the unique_ptr is empty after the insertion.
    CPage* put = page.get();
    m_pages.InsertAt(index, std::move(page));
    // The page shown stays the same one: with three pages and index 1 current, an insertion at 0
    // makes it 2. The size test keeps the index at 0 when the first page enters an empty list.
    if (index <= m_currentIndex && m_currentIndex + 1 < m_pages.GetSize())
        ++m_currentIndex;
    if (m_boardPageIndex >= index)
        ++m_boardPageIndex;
    if (IsInMeeting()) {
        // The page is announced before its content, because a receiver drops objects whose page it
        // does not know.
        m_meeting->SendPageNotices(*put, beforeNumber > 0 ? beforeId : -1);
        put->PublishLayersAndGroups();
    }
    return index;
}

// Closes a page list change after all its pages have moved, so the views refresh once for the
// whole step. An index outside the list, such as -1, means to stay at the current place.
void CWBDoc::PageListChanged(int goToIndex)
{
    SetModifiedFlag();
    UpdateAllViews(kHintPageListChanged, 0);
    UpdateAllViews(kHintBoardPageChanged, m_boardPageIndex);
    if (goToIndex >= 0 && goToIndex < m_pages.GetSize())
        GoToPage(goToIndex, true, true, true);
    else
        GoToPage(std::clamp(m_currentIndex, 0, std::max(0, m_pages.GetSize() - 1)), true, true, true);
    UpdatePageIndicator();
}

// Takes page numbers counted from 1 and skips those that do not exist. The quiet flag leaves out
// the question and is what CutPages passes.
bool CWBDoc::DeletePages(const std::vector<int>& numbers, bool quiet)
{
    FinishReadingPages();
    if (!CanChangePageList() || numbers.empty())
        return false;
    // Ids are collected first because the numbers shift as soon as the first page leaves.
    std::vector<int> ids;
    for (int number : numbers)
        if (const CPage* page = number >= 1 ? m_pages.GetAt(number - 1) : nullptr)
            ids.push_back(page->GetPageId());
    if (ids.empty())
        return false;
    const CPage* current = GetCurrentPage();
    const unsigned question = ids.size() == 1 ? kIdsDeletePage : kIdsDeleteSelectedPages;
    if (!quiet && current && !CPage::IsEmpty(current, true) && m_host
        && !m_host->AskYesNo(question, LoadDocumentString(question)))
        return false;
    BroadcastPlaybackEnd();
    UpdateAllViews(kHintPageContentChanging, 0);
    // The pages go last first; when every page goes, the first stays and is emptied instead.
    SStep step;
    step.kind = SStep::kRemoved;
    // The order also matters for undo. Deleting 2 and 3 out of 1 2 3 4 takes 3 first and then 2,
    // and both note page 4 as their follower. Undo goes backwards: 2 goes before 4, then 3 goes
    // before 4, which gives 1 2 3 4 again.
    std::sort(ids.begin(), ids.end(), [this](int a, int b) { return FindPageNumberById(a) > FindPageNumberById(b); });
    for (int id : ids) {
        int beforeId = -1;
        if (std::unique_ptr<CPage> taken = TakePage(id, beforeId))
            step.pages.push_back({ id, beforeId, std::move(taken) });
        else {
            // TakePage refused, as it does for the only page left. That page stays in the list and
            // gets no slot in the step.
            ClearPageById(id, true, true);
            m_meeting->SendPageDeleted(id);
        }
    }
    m_pageHistory->Record(std::move(step));
    PageListChanged(-1);
    return true;
}

// Copies into a local list and replaces the shared one only at the very end, so a failure halfway
// leaves the earlier copied pages available for pasting.
bool CWBDoc::CopyPages(const std::vector<int>& numbers)
{
    FinishReadingPages();
    std::vector<SClipPage> copied;
    try {
        // Stands inside the try block, so the global versions are already restored when a handler
        // runs.
        CPageStreamVersions versions;
        for (int number : numbers) {
            CPage* page = number >= 1 ? m_pages.GetAt(number - 1) : nullptr;
            if (!page)
                continue;
            CMemFile memory(1024);
            CArchive out(&memory, CArchive::store);
            page->Serialize(out);
            // Closed before the bytes are detached, so that what the archive still buffers is part
            // of them.
            out.Close();
            SClipPage clip;
            clip.bytes = memory.Detach();
            clip.width = page->GetWidth(false);
            clip.height = page->GetHeight(false);
            copied.push_back(std::move(clip));
        }
    } catch (const CException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (copied.empty())
        return false;
    PageClip() = std::move(copied);
    return true;
}

bool CWBDoc::CutPages(const std::vector<int>& numbers)
{
    // The order of the tests protects the user's data: the copied pages are replaced only if
    // deleting is allowed, and nothing is deleted unless the copy succeeded.
    return CanChangePageList() && CopyPages(numbers) && DeletePages(numbers, true);
}

bool CWBDoc::CanPastePages() { return !PageClip().empty(); }

// Inserts fresh copies of the copied pages behind page afterNumber, where 0 means the front. The
// copied pages remain, so they can be pasted repeatedly.
bool CWBDoc::PastePages(int afterNumber)
{
    FinishReadingPages();
    if (!CanChangePageList() || PageClip().empty())
        return false;
    BroadcastPlaybackEnd();
    UpdateAllViews(kHintPageContentChanging, 1);
    // A number counted from 1, used as an index, names the page after it: afterNumber 1 of three
    // pages gives index 1, the second page. The number of pages itself leads past the end, to no
    // page, and so to appending.
    const CPage* next = m_pages.GetAt(std::clamp(afterNumber, 0, m_pages.GetSize()));
    const int beforeId = next ? next->GetPageId() : -1;
    SStep step;
    step.kind = SStep::kAdded;
    int firstIndex = -1;
    // Each copy goes before the same page, which keeps their order: A and then B, both before X,
    // give A B X.
    for (const SClipPage& clip : PageClip()) {
        auto page = std::make_unique<CPage>();
        try {
            CPageStreamVersions versions;
            CMemFile memory(1024);
            memory.Write(clip.bytes.data(), static_cast<UINT>(clip.bytes.size()));
            memory.SeekToBegin();
            CArchive in(&memory, CArchive::load);
            page->Serialize(in);
            in.Close();
            // The stream carries the id of the page that was copied. If that page is still in this
            // document, PutPage would refuse the copy as a duplicate.
            page->SetPageId(NextPageId());
        } catch (const CException&) {
            // Pages pasted before the failure stay and form the step. The message about memory
            // appears only when not a single page made it.
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
        page->SetPageSize(clip.width, clip.height);
        page->SetPageTime(static_cast<int64_t>(std::time(nullptr)));
        page->SetPageTimeStamp(static_cast<int32_t>(GetElapsedMs()));
        page->AttachToDocument(this, m_openedAsSibling);
        // The objects also came with the ids of their originals, so the copies get new ones before
        // the page enters the document.
        page->AssignNewObjectIds(true);
        // Read before the call below, which takes the page away.
        const int id = page->GetPageId();
        const int index = PutPage(std::move(page), beforeId);
        if (index < 0)
            continue;
        if (firstIndex < 0)
            firstIndex = index;
        step.pages.push_back({ id, -1, nullptr });
    }
    if (step.pages.empty()) {
        ShowMessage(kIdsInsufficientMemory, LoadDocumentString(kIdsInsufficientMemory));
        return false;
    }
    m_pageHistory->Record(std::move(step));
    PageListChanged(firstIndex);
    return true;
}

bool CWBDoc::ApplyPageListStep(SStep& step, bool undo)
{
    int goTo = -1;
    if (step.kind == SStep::kMoved) {
        const std::vector<int>& order = undo ? step.orderBefore : step.orderAfter;
        int place = 0;
        // Builds the order from the front: each page still present is moved to the next free
        // place. From A B C to C A B, C goes from index 2 to 0, after which A and B already stand
        // right. Pages that have since gone are skipped and use up no place.
        for (int id : order) {
            const int number = FindPageNumberById(id);
            if (number <= 0)
                continue;
            if (number - 1 != place)
                MovePage(number - 1, place, false);
            ++place;
        }
    } else if ((step.kind == SStep::kAdded) == undo) {
        // The step's pages leave the document in their order (and come back the other way round,
        // so each finds the page it stood before); the document keeps one page.
        for (CPageListHistory::SSlot& slot : step.pages)
            slot.held = TakePage(slot.id, slot.beforeId);
    } else {
        // The step's pages come back where they stood, in the order they went.
        for (auto slot = step.pages.rbegin(); slot != step.pages.rend(); ++slot) {
            const int index = PutPage(std::move(slot->held), slot->beforeId);
            // The smallest index wins, so the view goes to the first of the pages that came back.
            if (index >= 0 && (goTo < 0 || index < goTo))
                goTo = index;
        }
    }
    PageListChanged(goTo);
    return true;
}

// Decides whose step comes next by comparing stamps: the larger one is newer. Only the current
// page's own history takes part, so steps on other pages do not compete, and having no page counts
// as 0.
bool CWBDoc::NewestStepIsPageList(bool undo) const
{
    const CPage* page = GetCurrentPage();
    const std::uint64_t own = !page ? 0
        : undo                      ? page->GetUndoManager().GetUndoStamp()
                                    : page->GetUndoManager().GetRedoStamp();
    const std::uint64_t list = undo ? m_pageHistory->UndoStamp() : m_pageHistory->RedoStamp();
    return list > own && CanChangePageList();
}

bool CWBDoc::CanUndoStep() const
{
    const CPage* page = GetCurrentPage();
    // Has to follow the same order of choice as UndoStep, so that the command is enabled exactly
    // for the history it will use.
    return NewestStepIsPageList(true) || (page && page->OnUpdateUndo());
}

bool CWBDoc::CanRedoStep() const
{
    const CPage* page = GetCurrentPage();
    return NewestStepIsPageList(false) || (page && page->OnUpdateRedo(false));
}

bool CWBDoc::UndoStep()
{
    FinishReadingPages();
    if (NewestStepIsPageList(true)) {
        BroadcastPlaybackEnd();
        // The step leaves the history while it is applied, because applying it moves pages into or
        // out of its slots. Undone then files the changed step for redo, pages included.
        SStep step = m_pageHistory->TakeUndo();
        ApplyPageListStep(step, true);
        m_pageHistory->Undone(std::move(step));
        return true;
    }
    CPage* page = GetCurrentPage();
    return page && page->Undo();
}

bool CWBDoc::RedoStep()
{
    FinishReadingPages();
    if (NewestStepIsPageList(false)) {
        BroadcastPlaybackEnd();
        // The mirror of UndoStep: after being applied, the step goes back to the undo side with
        // whatever pages it now holds.
        SStep step = m_pageHistory->TakeRedo();
        ApplyPageListStep(step, false);
        m_pageHistory->Redone(std::move(step));
        return true;
    }
    CPage* page = GetCurrentPage();
    return page && page->Redo();
}
