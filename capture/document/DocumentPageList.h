#pragma once
// CDocumentPageList: the page list's own steps. Pages moved, deleted, cut, copied, pasted,
// inserted and duplicated are each one step of Edit > Undo, in line with the pages' own steps,
// and what an undo or a redo changes reaches a meeting as the page command would have: a page
// put back is announced and publishes its content, a page taken out is deleted, a page moved
// is moved. The document owns it; it sees the document through IPageStepsDocument, and asks
// and tells the person through the document's host.
// User-interface thread only.

#include "capture/document/PageListHistory.h"

#include <utility>
#include <vector>

class IPageStepsDocument;
class IHostQuestions;

class CDocumentPageList {
public:
    // Without a host nobody is asked: the steps go ahead.
    CDocumentPageList(IPageStepsDocument& doc, IHostQuestions* host);
    CDocumentPageList(const CDocumentPageList&) = delete;
    CDocumentPageList& operator=(const CDocumentPageList&) = delete;

    // Page moves (from, to as MovePage takes them) as one step.
    bool MovePages(const std::vector<std::pair<int, int>>& moves);
    // Deletes the pages (1-based numbers), last first, after the question unless quiet; when
    // every page goes, the first stays and is emptied instead.
    bool DeletePages(const std::vector<int>& numbers, bool quiet);
    // The pages into the program's page clip, which every document of the program pastes from.
    bool CopyPages(const std::vector<int>& numbers);
    // Copies, then deletes without asking.
    bool CutPages(const std::vector<int>& numbers);
    static bool CanPastePages();
    // The clip's pages as new pages after the page numbered afterNumber (0: before the first),
    // under new ids; goes to the first of them.
    bool PastePages(int afterNumber);
    // Edit > Undo and Redo: the newest step of the current page's own and of the page list's.
    bool UndoStep();
    bool RedoStep();
    bool CanUndoStep() const;
    bool CanRedoStep() const;
    // Pages the document put in by a page command or an import, in page order, as one step.
    void RecordPagesAdded(const std::vector<int>& pageIds);
    // A new or opened document starts without steps.
    void ClearHistory() { m_history.Clear(); }

private:
    std::vector<int> PageIdsInOrder() const;
    bool ApplyStep(CPageListHistory::SStep& step, bool undo);
    bool NewestStepIsPageList(bool undo) const;

    IPageStepsDocument& m_doc;
    IHostQuestions* m_host;
    CPageListHistory m_history;
};
