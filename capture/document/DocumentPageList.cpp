/*
 * Changes which pages a document has and in what order, and records each change as one step that
 * can be undone. Commands that change the list first let the document finish reading its pages and
 * check that the list may change, then work through IPageStepsDocument and hand a step to
 * m_history. Steps name pages by id, and a step whose pages are out of the document owns the page
 * objects themselves, so the same pages come back. Copies go as serialized bytes into one clip
 * shared by the whole program. Undo and redo compare stamps to choose between the list's step and
 * the current page's own.
 */
#include "capture/document/DocumentPageList.h"

#include "capture/document/DocumentHints.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/HostQuestions.h"
#include "capture/document/PageStepsDocument.h"
#include "capture/document/VersionStateGuard.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/UndoRedoManager.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <algorithm>
#include <map>

namespace {

using SStep = CPageListHistory::SStep;

// Pages copied from the page list, kept as the document file writes them, for any document of
// the program to paste.
struct SClipPage {
    std::vector<uint8_t> bytes;
    // The size is noted beside the bytes and set again after a pasted page has loaded.
    int width = 0;
    int height = 0;
    // The layers of the page's groups, which the bytes do not hold: a group whose members
    // are gone is known by them, and one of the private layer stays home.
    std::map<int32_t, CLayerSet> groupLayers;
};
// Built at first use and replaced as a whole by CopyPages; pasting only reads it, so one copy can
// be pasted many times.
std::vector<SClipPage>& PageClip()
{
    static std::vector<SClipPage> clip;
    return clip;
}

// The page streams of a copy are written and read at the current version, keeping what only
// this program shows; the state is put back however the copy ends.
class CPageStreamVersions : CVersionStateGuard {
public:
    // The base class is constructed before this body runs, so it meets the version state as it was
    // before the lines below overwrite it.
    CPageStreamVersions()
    {
        DocumentLoadVersion = DocumentStoreVersion = kCurrentDocumentVersion;
        DocumentStoreWithinProgram = true;
    }
};

} // namespace

CDocumentPageList::CDocumentPageList(IPageStepsDocument& doc, IHostQuestions* host)
    : m_doc(doc)
    , m_host(host)
{
}

// Ids stay with their pages while indexes shift, which is why a step's order is kept as ids.
std::vector<int> CDocumentPageList::PageIdsInOrder() const
{
    std::vector<int> ids;
    for (int i = 0; i < m_doc.GetPageCount(); ++i)
        if (const CPage* page = m_doc.GetPageAt(i))
            ids.push_back(page->GetPageId());
    return ids;
}

// The moves run one after another, so each pair is read against the list that the earlier moves
// left. The step keeps the whole order before and after rather than the single moves.
bool CDocumentPageList::MovePages(const std::vector<std::pair<int, int>>& moves)
{
    m_doc.FinishReadingPages();
    if (!m_doc.CanChangePageList())
        return false;
    SStep step;
    step.orderBefore = PageIdsInOrder();
    bool moved = false;
    // MovePage stands before the "or", so it runs for every pair even after one has succeeded.
    for (const auto& [from, to] : moves)
        moved = m_doc.MovePage(from, to, false) || moved;
    step.orderAfter = PageIdsInOrder();
    m_history.Record(std::move(step));
    return moved;
}

// The slots hold only ids at first; undoing the step fills in the page and the one it stood
// before.
void CDocumentPageList::RecordPagesAdded(const std::vector<int>& pageIds)
{
    SStep step;
    step.kind = SStep::kAdded;
    for (int id : pageIds)
        step.pages.push_back({ id, -1, nullptr });
    m_history.Record(std::move(step));
}

bool CDocumentPageList::DeletePages(const std::vector<int>& numbers, bool quiet)
{
    m_doc.FinishReadingPages();
    if (!m_doc.CanChangePageList() || numbers.empty())
        return false;
    // Numbers are turned into ids before anything is removed, because each removal renumbers the
    // pages behind it. Number 3 reads index 2; numbers without a page are skipped.
    std::vector<int> ids;
    for (int number : numbers)
        if (const CPage* page = number >= 1 ? m_doc.GetPageAt(number - 1) : nullptr)
            ids.push_back(page->GetPageId());
    if (ids.empty())
        return false;
    const CPage* current = m_doc.GetCurrentPage();
    const unsigned question = ids.size() == 1 ? kIdsDeletePage : kIdsDeleteSelectedPages;
    if (!quiet && current && !CPage::IsEmpty(current, true) && m_host
        && !m_host->AskYesNo(question, LoadDocumentString(question)))
        return false;
    m_doc.BroadcastPlaybackEnd();
    m_doc.UpdateAllViews(SDocumentHints::kHintPageContentChanging, 0);
    // The pages go last first; when every page goes, the first stays and is emptied instead.
    SStep step;
    step.kind = SStep::kRemoved;
    // Going last first keeps every beforeId usable for undo. With pages 3 and 4 of 5 deleted, 4
    // leaves first and notes 5, then 3 also notes 5; undo walks backwards, puts 3 before 5 and
    // then 4 before 5, which restores 3, 4, 5.
    std::sort(ids.begin(), ids.end(),
        [this](int a, int b) { return m_doc.FindPageNumberById(a) > m_doc.FindPageNumberById(b); });
    for (int id : ids) {
        // A page emptied in place gets no slot, so every slot of a fresh removal holds a page.
        int beforeId = -1;
        if (std::unique_ptr<CPage> taken = m_doc.TakePage(id, beforeId))
            step.pages.push_back({ id, beforeId, std::move(taken) });
        else
            m_doc.ClearInsteadOfTaking(id);
    }
    m_history.Record(std::move(step));
    m_doc.PageListChanged(-1);
    return true;
}

// The copies are gathered in a local list and replace the clip only at the end. A failure, or
// numbers that match no page, returns false and leaves the earlier clip as it was.
bool CDocumentPageList::CopyPages(const std::vector<int>& numbers)
{
    m_doc.FinishReadingPages();
    std::vector<SClipPage> copied;
    try {
        CPageStreamVersions versions;
        for (int number : numbers) {
            CPage* page = number >= 1 ? m_doc.GetPageAt(number - 1) : nullptr;
            if (!page)
                continue;
            CMemFile memory(1024);
            CArchive out(&memory, CArchive::store);
            page->Serialize(out);
            // Closed before the memory is detached, so that anything the archive still buffers
            // reaches the bytes.
            out.Close();
            SClipPage clip;
            clip.bytes = memory.Detach();
            clip.width = page->GetWidth(false);
            clip.height = page->GetHeight(false);
            clip.groupLayers = page->GetAllGroupLayers();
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

// The order of the tests matters: a list that may not change leaves the clip untouched, and a
// failed copy deletes nothing.
bool CDocumentPageList::CutPages(const std::vector<int>& numbers)
{
    return m_doc.CanChangePageList() && CopyPages(numbers) && DeletePages(numbers, true);
}

bool CDocumentPageList::CanPastePages() { return !PageClip().empty(); }

bool CDocumentPageList::PastePages(int afterNumber)
{
    m_doc.FinishReadingPages();
    if (!m_doc.CanChangePageList() || PageClip().empty())
        return false;
    m_doc.BroadcastPlaybackEnd();
    m_doc.UpdateAllViews(SDocumentHints::kHintPageContentChanging, 1);
    // A 1-based number is also the 0-based index of the page after it: for 2 of 5 pages, index 2
    // is page 3 and the clip goes before that. For 5 there is no such page, and -1 stands for the
    // end.
    const CPage* next = m_doc.GetPageAt(std::clamp(afterNumber, 0, m_doc.GetPageCount()));
    const int beforeId = next ? next->GetPageId() : -1;
    SStep step;
    step.kind = SStep::kAdded;
    int firstIndex = -1;
    // Every page goes in before the same beforeId, so the clip's order is kept. A page that fails
    // to load ends the loop, but those already put in stay and form the step.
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
            page->SetPageSize(clip.width, clip.height);
            page->NoteGroupLayers(clip.groupLayers);
            m_doc.TakeInPastedPage(*page);
        } catch (const CException&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
        // Read before the move below, which leaves page empty.
        const int id = page->GetPageId();
        const int index = m_doc.PutPage(std::move(page), beforeId);
        if (index < 0)
            continue;
        if (firstIndex < 0)
            firstIndex = index;
        step.pages.push_back({ id, -1, nullptr });
    }
    if (step.pages.empty()) {
        if (m_host)
            m_host->ShowMessage(
                kIdsInsufficientMemory, m_host->SubstituteProductNames(LoadDocumentString(kIdsInsufficientMemory)));
        return false;
    }
    m_history.Record(std::move(step));
    m_doc.PageListChanged(firstIndex);
    return true;
}

// A move is redone or undone by restoring a whole order. Undoing an addition and redoing a removal
// both take pages out; the other two cases put them back from the slots.
bool CDocumentPageList::ApplyStep(SStep& step, bool undo)
{
    int goTo = -1;
    if (step.kind == SStep::kMoved) {
        const std::vector<int>& order = undo ? step.orderBefore : step.orderAfter;
        int place = 0;
        // Places fill from the front. From 5, 6, 7 to 7, 5, 6: place 0 finds 7 at index 2 and
        // moves it to 0, after which 5 and 6 already stand right. An id no longer in the document
        // uses up no place.
        for (int id : order) {
            const int number = m_doc.FindPageNumberById(id);
            if (number <= 0)
                continue;
            if (number - 1 != place)
                m_doc.MovePage(number - 1, place, false);
            ++place;
        }
    } else if ((step.kind == SStep::kAdded) == undo) {
        // The step's pages leave the document in their order (and come back the other way round,
        // so each finds the page it stood before); the document keeps one page.
        for (CPageListHistory::SSlot& slot : step.pages)
            slot.held = m_doc.TakePage(slot.id, slot.beforeId);
    } else {
        // The step's pages come back where they stood, in the order they went.
        for (auto slot = step.pages.rbegin(); slot != step.pages.rend(); ++slot) {
            const int index = m_doc.PutPage(std::move(slot->held), slot->beforeId);
            // The lowest index wins, so the document is sent to the foremost page put back; moves
            // and removals leave -1.
            if (index >= 0 && (goTo < 0 || index < goTo))
                goTo = index;
        }
    }
    m_doc.PageListChanged(goTo);
    return true;
}

// The larger stamp is the newer step. A tie goes to the page, a missing page counts as 0, and
// while the list may not change the page's own step is used.
bool CDocumentPageList::NewestStepIsPageList(bool undo) const
{
    const CPage* page = m_doc.GetCurrentPage();
    const std::uint64_t own = !page ? 0
        : undo                      ? page->GetUndoManager().GetUndoStamp()
                                    : page->GetUndoManager().GetRedoStamp();
    const std::uint64_t list = undo ? m_history.UndoStamp() : m_history.RedoStamp();
    return list > own && m_doc.CanChangePageList();
}

bool CDocumentPageList::CanUndoStep() const
{
    const CPage* page = m_doc.GetCurrentPage();
    return NewestStepIsPageList(true) || (page && page->OnUpdateUndo());
}

bool CDocumentPageList::CanRedoStep() const
{
    const CPage* page = m_doc.GetCurrentPage();
    return NewestStepIsPageList(false) || (page && page->OnUpdateRedo(false));
}

bool CDocumentPageList::UndoStep()
{
    m_doc.FinishReadingPages();
    if (NewestStepIsPageList(true)) {
        m_doc.BroadcastPlaybackEnd();
        SStep step = m_history.TakeUndo();
        ApplyStep(step, true);
        // Handed back only after ApplyStep, because the step may now own the pages it took out,
        // which a redo needs.
        m_history.Undone(std::move(step));
        return true;
    }
    CPage* page = m_doc.GetCurrentPage();
    return page && page->Undo();
}

// Mirrors UndoStep: the step leaves the history, is applied forwards and returns as one that can
// be undone.
bool CDocumentPageList::RedoStep()
{
    m_doc.FinishReadingPages();
    if (NewestStepIsPageList(false)) {
        m_doc.BroadcastPlaybackEnd();
        SStep step = m_history.TakeRedo();
        ApplyStep(step, false);
        m_history.Redone(std::move(step));
        return true;
    }
    CPage* page = m_doc.GetCurrentPage();
    return page && page->Redo();
}
