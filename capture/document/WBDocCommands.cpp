// CWBDoc: the commands the frame routes to the document and the state of their menu items, and
// the print and repaint requests of the current page.

#include "capture/document/WBDoc.h"

#include "capture/document/CurrentPageEdits.h"
#include "capture/document/DocumentImport.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/Page.h"
#include "platform/ui/CmdUI.h"

// Ties command ids to lambdas that run them and, for many, to a second lambda that enables or
// checks the menu item. The lambdas hold the document pointer and read its state when they are
// called, so an item follows the page, the meeting and the master page mode without being mapped
// again. The meeting, current page and replay commands are added by methods of their own, called
// at the end. Printing and repainting stand apart from this: one lends a flag to a print command,
// the other searches the pages for an object.
void CWBDoc::MapDocumentCommands()
{
    // Import is open to a participant who may annotate and is not in another's meeting.
    const auto canImport = [this] { return m_meeting->CanAnnotate() && !IsJoinedToOthersMeeting(); };
    // The right is tested again when the command runs, because the meeting may have changed since
    // the menu item was last updated.
    MapCommand(kCmdImportMerge, [this, canImport] {
        if (canImport())
            m_import->ChooseAndImport();
    });
    MapUpdateCommandUI(kCmdImportMerge, [canImport](CCmdUI* ui) { ui->Enable(canImport()); });
    MapCommand(kCmdNewPage, [this] { AppendNewPage(); });
    MapUpdateCommandUI(kCmdNewPage, [this](CCmdUI* ui) { ui->Enable(CanAddPages() && !m_masterPageMode); });

    MapCommand(kCmdInsertPageBefore, [this] { InsertPageBeforeCurrent(); });
    // Needs an existing page to insert before; with no pages the item is off even for someone who
    // may add them.
    MapUpdateCommandUI(kCmdInsertPageBefore, [this](CCmdUI* ui) { ui->Enable(CanAddPages() && GetPageCount() > 0); });

    // The stroke being captured from the board belongs to the page view that draws it; the
    // document only moves the board to the current page.
    MapCommand(kCmdAttachWhiteboard, [this] { SetBoardPageIndex(m_currentIndex); });
    MapUpdateCommandUI(kCmdAttachWhiteboard, [this](CCmdUI* ui) {
        const bool capture = m_host && m_host->IsCaptureFromWhiteboard();
        ui->Enable(capture && GetLastPageForNewContent() != GetCurrentPage());
    });

    MapCommand(kCmdDuplicatePage, [this] { DuplicateCurrentPage(); });
    // An empty page is not offered for duplication. The null test has to come before IsEmpty, as
    // there may be no current page.
    MapUpdateCommandUI(kCmdDuplicatePage, [this](CCmdUI* ui) {
        const CPage* page = GetCurrentPage();
        ui->Enable(CanAddPages() && !m_masterPageMode && page && !CPage::IsEmpty(page, true));
    });

    MapCommand(kCmdDeletePage, [this] { DeleteCurrentPage(false); });
    MapUpdateCommandUI(kCmdDeletePage, [this](CCmdUI* ui) { ui->Enable(CanAddPages() && !m_masterPageMode); });

    MapCommand(kCmdDeleteAllPages, [this] { DeleteAllPages(); });
    MapCommand(kCmdNextOrNewPage, [this] { GoToNextOrNewPage(); });
    MapCommand(kCmdCloseMeeting, [this] { StartNewDocument(); });

    MapUpdateCommandUI(kCmdMasterPage, [this](CCmdUI* ui) {
        ui->Enable(CanBrowsePages());
        ui->SetCheck(m_masterPageMode ? 1 : 0);
    });
    // With a single page there is nowhere else to go, so the item needs two.
    MapUpdateCommandUI(kCmdGoToPage, [this](CCmdUI* ui) { ui->Enable(CanBrowsePages() && GetPageCount() >= 2); });
    MapMeetingCommands();
    MapCurrentPageCommands();
    MapReplayCommands();
}

void CWBDoc::PrintWithoutDialog()
{
    if (!m_host)
        return;
    // The flag holds only while RunCommand runs, so the print command has to read it before that
    // call returns. Left set, it would also limit later printing to the current page.
    m_printCurrentPageOnly = true;
    m_host->RunCommand(kCmdPrintDirect);
    m_printCurrentPageOnly = false;
}

// Searches the pages in list order and stops at the first one that holds the id; an id found
// nowhere changes nothing. The master page is kept apart from this list and is not searched.
void CWBDoc::InvalidateObjectById(uint32_t id, const RECT* rect, bool updateNow)
{
    for (int i = 0; i < m_pages.GetSize(); ++i) {
        CPage* page = m_pages.GetAt(i);
        if (!page)
            continue;
        if (CWBObject* object = page->FindObjectById(id)) {
            page->InvalidateObjectArea(object, rect, updateNow, false);
            return;
        }
    }
}

void CWBDoc::MapCurrentPageCommands()
{
    MapCommand(kCmdClearPage, [this] { m_pageEdits->ClearCurrentPage(); });
    MapUpdateCommandUI(kCmdClearPage, [this](CCmdUI* ui) { ui->Enable(m_pageEdits->CanClearCurrentPage()); });

    // The page is looked up when the command runs, not when it is mapped, so the cut acts on
    // whichever page is current by then.
    MapCommand(kCmdCut, [this] {
        if (CPage* page = GetCurrentPage())
            page->DeleteSelectionCommand();
    });
    MapUpdateCommandUI(kCmdCut, [this](CCmdUI* ui) {
        const CPage* page = GetCurrentPage();
        ui->Enable(page && !page->GetSelection().empty());
    });
    MapCommand(kCmdPaste, [this] {
        if (CPage* page = GetCurrentPage())
            page->PasteCutBuffer();
    });

    static constexpr struct {
        UINT command;
        int mode;
    } kZOrder[] = {
        { kCmdBringToFront, CPage::kZOrderToFront },
        { kCmdBringForward, CPage::kZOrderForward },
        { kCmdSendToBack, CPage::kZOrderToBack },
        { kCmdSendBackward, CPage::kZOrderBackward },
    };
    for (const auto& entry : kZOrder) {
        // Captured by value, so the two lambdas of each entry keep their own mode after the loop
        // has moved on.
        const int mode = entry.mode;
        MapCommand(entry.command, [this, mode] { m_pageEdits->ChangeZOrderOnCurrentPage(mode); });
        MapUpdateCommandUI(
            entry.command, [this, mode](CCmdUI* ui) { ui->Enable(m_pageEdits->CanChangeZOrderOnCurrentPage(mode)); });
    }
}
