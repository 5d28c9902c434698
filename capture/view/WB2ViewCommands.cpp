// The page view's commands: every menu, accelerator and toolbar command the view answers, bound
// to its handler and to its enable and check rule. The rules themselves are in
// CViewCommandTable; here the view takes a snapshot of its state for them and carries out what
// each command does. Selection commands follow one order: act, then redraw the selection boxes.
#include "capture/document/CurrentPageEdits.h"
#include "capture/document/DocumentPageList.h"
#include "capture/document/WBDoc.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBObjectEvent.h"
#include "capture/resources/Resource.h"
#include "capture/richtext/WBEdit.h"
#include "capture/view/GotoPageDlg.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

#include <QGuiApplication>

#include <algorithm>
#include <climits>

using namespace tavrin_res;

namespace {

// The names the layers panel gives the default and the private layer.
enum : unsigned { kIdsDefaultLayerName = 13001, kIdsPrivateLayerName = 13002 };

// The movie events a selected object answers (true or false).
enum : int32_t {
    // The first three codes ask the object something and the others make it act. An object counts
    // as a movie here only if it answers kMovieQuery with true.
    kMovieQuery = 301,
    kMovieIsPlaying = 302,
    kMovieIsLooping = 303,
    kMoviePlay = 304,
    kMoviePause = 305,
    kMovieRewind = 307,
    kMovieStepForward = 308,
    kMovieStepBack = 309,
    kMovieSetLoop = 310,
};

// Sends one code and returns the object's answer. Only the first value of the event is filled in,
// and of the commands here only kMovieSetLoop gives it a meaning of its own. The object must not
// be null.
bool SendMovieEvent(CWBObject* object, int32_t code, float value = 0.0f)
{
    SWBObjectEvent event;
    event.code = code;
    event.values[0] = value;
    return object->OnObjectEvent(event);
}

// The single selected object of the page when it answers as a movie.
CWBObject* SelectedMovie(const CPage* page)
{
    // With several objects selected there is no single movie to steer, so the movie commands do
    // nothing.
    if (!page || page->GetSelection().size() != 1)
        return nullptr;
    CWBObject* object = page->GetSelection().front();
    // The null test comes first because the query is sent through the pointer. An object that
    // answers false, such as an ordinary picture, gives null as well.
    return object && SendMovieEvent(object, kMovieQuery) ? object : nullptr;
}

// One row binds one command to one alignment. ID_ALIGN_LEFT_BUTTON and ID_ALIGN_LEFT share a type,
// so both do the same thing; MapToolCommands makes a handler for each row.
struct SAlignCommand {
    UINT command;
    int type;
};
constexpr SAlignCommand kAlignCommands[] = {
    { ID_ALIGN_LEFT_BUTTON, CWB2SelectionManager::kAlignLeft },
    { ID_ALIGN_LEFT, CWB2SelectionManager::kAlignLeft },
    { ID_ALIGN_CENTER, CWB2SelectionManager::kAlignCenter },
    { ID_ALIGN_RIGHT, CWB2SelectionManager::kAlignRight },
    { ID_ALIGN_TOP, CWB2SelectionManager::kAlignTop },
    { ID_ALIGN_MIDDLE, CWB2SelectionManager::kAlignMiddle },
    { ID_ALIGN_BOTTOM, CWB2SelectionManager::kAlignBottom },
};

// Rows for the commands that differ only in the code handed to ApplyObjectCommand; a new row gets
// its handler from the loop in MapToolCommands.
struct SObjectCommand {
    UINT command;
    int code;
};
constexpr SObjectCommand kObjectCommands[] = {
    { ID_LOCK, CWB2SelectionManager::kObjectLock },
    { ID_UNLOCK, CWB2SelectionManager::kObjectUnlock },
    { ID_FLIP_HORIZONTAL, CWB2SelectionManager::kObjectFlipHorizontal },
    { ID_FLIP_VERTICAL, CWB2SelectionManager::kObjectFlipVertical },
    { ID_ROTATE_LEFT, CWB2SelectionManager::kObjectRotateLeft },
    { ID_ROTATE_RIGHT, CWB2SelectionManager::kObjectRotateRight },
};

} // namespace

// Starts from the page's own size, widens it by each object's bounds, then adds the margin. A page
// of 1000 by 800 with an object from (-50, 20) to (300, 900) gives (-51, -1) to (1001, 901).
// GetCommandState and OnSelectAll both use this, so the count behind the enable rule covers the
// same area as the command itself.
CRect CWB2View::SelectAllExtent(const CPage* page)
{
    // The page and every object on it, wherever it lies: objects placed or moved far off the
    // page are still taken.
    CRect extent(0, 0, 1, 1);
    // Without a page the result is the 1 by 1 rectangle, with no margin added.
    if (!page)
        return extent;
    // A page that reports a width or height of 0 still gets one unit, so the extent is not empty.
    extent.right = std::max(1, page->GetWidth(true));
    extent.bottom = std::max(1, page->GetHeight(true));
    for (int i = 0; i < page->GetObjectCount(); ++i) {
        const CWBObject* object = page->GetObjects().GetAt(i);
        if (!object)
            continue;
        // Each side is compared on its own, so the bounds are taken to have left and top as their
        // smaller values.
        const CRect bounds = object->GetBoundingRect();
        extent.left = std::min(extent.left, bounds.left);
        extent.top = std::min(extent.top, bounds.top);
        extent.right = std::max(extent.right, bounds.right);
        extent.bottom = std::max(extent.bottom, bounds.bottom);
    }
    // One unit more on every side, short of the ends of the coordinate range.
    extent.left = extent.left > INT_MIN ? extent.left - 1 : extent.left;
    // A side already at the limit keeps its value, as one step more would overflow: INT_MIN stays
    // INT_MIN, while 0 becomes -1.
    extent.top = extent.top > INT_MIN ? extent.top - 1 : extent.top;
    extent.right = extent.right < INT_MAX ? extent.right + 1 : extent.right;
    extent.bottom = extent.bottom < INT_MAX ? extent.bottom + 1 : extent.bottom;
    return extent;
}

// Collects what CViewCommandTable::Evaluate reads. It is built anew at each call and not kept, so
// a rule judges the state of that moment; the price is a walk over the page's objects each time.
// Fields set inside a condition that fails keep the values SViewCommandState starts with, so those
// must mean "no" or "none".
SViewCommandState CWB2View::GetCommandState() const
{
    SViewCommandState s;
    CPage* page = CurrentPage();
    s.hasPage = page != nullptr;
    s.canAnnotate = m_doc && m_doc->GetMeetingState().canAnnotate;
    s.inMeeting = m_doc && m_doc->GetMeetingState().inMeeting;
    if (m_doc) {
        // The page index counts from 0. With five pages, index 4 can go back but not on, since 4 +
        // 1 is not below 5; index 0 can go on but not back.
        s.canGoBack = m_doc->CanBrowsePages() && m_doc->GetCurrentPageIndex() > 0;
        s.canGoOn = m_doc->CanBrowsePages() && m_doc->GetCurrentPageIndex() + 1 < m_doc->GetPageCount();
    }
    s.tool = m_tools.GetTool();
    s.zoomDirection = m_tools.GetZoomDirection();
    // queryKeyboardModifiers asks for the keys held right now; keyboardModifiers would give the
    // state of the last event Qt received, which may be older.
    s.shiftHeld = (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0;
    s.zoom = m_zoom;
    s.fit = m_fit;
    s.pointerDirection = m_tools.GetPointerDirection();
    s.selectionKind = m_selectionManager.GetSelectionKind();
    // The undo and redo flags here are those of the open editor's own text, kept apart from the
    // page's flags below because OnUndoRedo goes to one or the other.
    if (CWBEdit* editor = EditorForCommands()) {
        s.editorOpen = true;
        s.editorHasText = editor->GetTextLength() > 0;
        s.editorCanUndo = editor->Document() && editor->Document()->isUndoAvailable();
        s.editorCanRedo = editor->Document() && editor->Document()->isRedoAvailable();
    }
    // Everything from here on is read from the page, so without one none of it is filled in.
    if (page) {
        s.masterPageShown = page->GetPageId() == CWBDoc::kMasterPageId;
        s.layerBlocked = page->IsCurrentLayerBlocked(true, true);
        const std::vector<CWBObject*>& selection = page->GetSelection();
        s.selectedCount = static_cast<int>(selection.size());
        s.anyUnlocked = CWB2SelectionManager::AnyUnlocked(page);
        s.anyLocked = CWB2SelectionManager::AnyLocked(page);
        s.allFlash = CWB2SelectionManager::AllFlash(page);
        s.severalUnlocked = CWB2SelectionManager::HasSeveralUnlocked(page);
        s.anyUnlockedNonText = CWB2SelectionManager::AnyUnlockedNonText(page);
        // Group id 0 stands for an object in no group. Null entries in the selection are passed
        // over.
        s.anySelectedInGroup = std::any_of(
            selection.begin(), selection.end(), [](const CWBObject* o) { return o && o->GetGroupId() != 0; });
        if (selection.size() == 1 && selection.front()) {
            const CWBObject* only = selection.front();
            // The same picture test that OnEditPicture makes before it starts cropping, so a
            // change to one belongs in both. The opacity limit is tested only there.
            s.singleEditablePicture = only->IsBitmap() && !only->IsFlash() && !only->IsLocked();
        }
        // The movie itself is asked whether it plays and loops; the view keeps no copy that could
        // fall out of step with it.
        if (CWBObject* movie = SelectedMovie(page)) {
            s.movieSelected = true;
            s.moviePlaying = SendMovieEvent(movie, kMovieIsPlaying);
            s.movieLooping = SendMovieEvent(movie, kMovieIsLooping);
        }
        // Uses anyUnlocked, so it must come after that field is set.
        s.resettablePicture = m_doc && m_doc->PageEdits().CanResetPictureTransform(s.anyUnlocked);
        s.pageCanGroup = page->OnUpdateGroup();
        s.pageCanUngroup = page->OnUpdateUngroup();
        // With a document, the page list answers, as it also carries out the step in OnUndoRedo.
        // Only a view without a document asks the page alone.
        s.pageCanUndo = m_doc ? m_doc->PageList().CanUndoStep() : page->OnUpdateUndo();
        s.pageCanRedo = m_doc ? m_doc->PageList().CanRedoStep() : page->OnUpdateRedo(false);
        s.liveRecentStrokes = page->RecentStrokes().CountLive();
        // Only the returned count is used here. The last argument is the one difference from the
        // call in OnSelectAll, which passes false to make the selection.
        s.selectableCount = page->SelectObjectsInRect(SelectAllExtent(page), 0, true);
    }
    return s;
}

// The reset needs SetCursorMode to return true and depends on both modes: from the marker to
// selecting there is none, from text to selecting there is one, and from selecting to the marker
// there is one.
void CWB2View::SetToolCursorMode(int mode)
{
    // Read before SetCursorMode replaces it, as the test below needs the mode being left.
    const int old = m_tools.GetCursorMode();
    // Leaving the text tool ends its editing; a drawing mode drops the selection's look.
    if (m_tools.SetCursorMode(mode) && (old == kModeText || mode != kModeSelect))
        OnPageContentReset();
    // Stands outside the test above, so recent strokes are flushed and the movies brought in line
    // even when the mode stays the same.
    if (CPage* page = CurrentPage()) {
        page->RecentStrokes().Flush(true);
        // Movies play in their own windows only while objects can be selected.
        page->SyncFlashObjects(mode == kModeSelect ? 1 : 0, 1);
    }
}

void CWB2View::OnToolCommand(UINT command)
{
    // A command that is not in the tool table changes nothing.
    const CViewCommandTable::SToolCommand* entry = CViewCommandTable::FindTool(command);
    if (!entry)
        return;
    // Zoom takes its own road and leaves SetToolCursorMode out, so this path neither flushes the
    // recent strokes nor touches the movies. Direction 0 asks to keep the direction last used.
    if (entry->tool == kZoom) {
        OnZoomToolCommand(0);
        return;
    }
    // The mode goes first, so that the page reset and the stroke flush are done before the new
    // tool is selected. The handler comes last and so hears of a tool that is already in place.
    SetToolCursorMode(entry->cursorMode);
    SelectTool(entry->tool);
    if (m_onToolChosen)
        m_onToolChosen(entry->tool, entry->palette);
}

void CWB2View::FitPage()
{
    // A factor of -1 asks SetZoom to fit the page. A page already fitted is left alone, which
    // spares a new layout.
    if (!m_fit)
        SetZoom(-1, 0, 0);
}

// The direction is 1 for zooming in, 2 for zooming out and 0 for the plain tool command. With 0
// the last direction stays: after zooming out it is still 2, and only if none was ever set does it
// become 1. The page content is reset only on the paths that set a direction.
void CWB2View::OnZoomToolCommand(int direction)
{
    SetFocus();
    SelectTool(kZoom);
    if (direction != 0) {
        m_tools.SetZoomDirection(direction);
        OnPageContentReset();
    } else if (m_tools.GetZoomDirection() == 0) {
        m_tools.SetZoomDirection(1);
        OnPageContentReset();
    }
    // Comes after the tool and the direction are both set, so that the cursor is chosen from their
    // new values.
    UpdateCursor();
    if (m_onToolChosen)
        m_onToolChosen(kZoom, CViewCommandTable::kNoPalette);
}

// Binds the handlers; nothing is carried out yet. Each handler runs long after its loop is over,
// so it holds its own copy of the command, factor, type or code. The page is looked up with
// CurrentPage() on each run and not captured, because another page may be current by then.
void CWB2View::MapToolCommands()
{
    // One update handler for every command of the table: the rule decides, the view supplies
    // its state.
    for (UINT command : CViewCommandTable::RuledCommands()) {
        // The return to the Selector at the end is posted rather than called, so the tool does not
        // change in the middle of this update; it arrives later as an ordinary ID_TOOL_SELECTOR
        // command. It needs a window to be posted to.
        MapUpdateCommandUI(command, [this, command](CCmdUI* ui) {
            const SViewCommandState state = GetCommandState();
            // No rule for the command in this state leaves the item as it is, neither enabled nor
            // disabled.
            const std::optional<SViewCommandRule> rule = CViewCommandTable::Evaluate(command, state);
            if (!rule)
                return;
            ui->Enable(rule->enabled);
            // The check is optional: a command without one keeps its check mark untouched instead
            // of having it cleared.
            if (rule->check)
                ui->SetCheck(*rule->check);
            // The pointer no longer allowed (the meeting ended, the right to annotate went):
            // back to the Selector.
            if (command == ID_TOOL_POINTER && state.tool == kPointer && !rule->enabled && m_hWnd)
                PostMessage(WM_COMMAND, MAKEWPARAM(ID_TOOL_SELECTOR, 0), 0);
        });
    }

    // Tools.
    for (const CViewCommandTable::SToolCommand& entry : CViewCommandTable::ToolCommands()) {
        const UINT command = entry.command;
        MapCommand(command, [this, command] { OnToolCommand(command); });
    }
    MapCommand(ID_ZOOM_TOOL_IN, [this] { OnZoomToolCommand(1); });
    MapCommand(ID_ZOOM_TOOL_OUT, [this] { OnZoomToolCommand(2); });

    // Zoom.
    for (const CViewCommandTable::SZoomCommand& entry : CViewCommandTable::ZoomCommands()) {
        // These commands set a fixed factor with the anchor at 0, 0, while Zoom In and Zoom Out
        // below go through SetZoomCentered.
        const double factor = entry.factor;
        MapCommand(entry.command, [this, factor] {
            SetFocus();
            SetZoom(factor, 0, 0);
        });
    }
    MapCommand(ID_ZOOM_FIT, [this] {
        // The focus is taken here because FitPage leaves it alone for its other callers.
        SetFocus();
        FitPage();
    });
    MapCommand(ID_ZOOM_IN, [this] {
        SetFocus();
        // The step is worked out from the zoom at the moment of the command, so repeated presses
        // climb from one step to the next.
        SetZoomCentered(CViewCommandTable::ZoomInStep(m_zoom));
    });
    MapCommand(ID_ZOOM_OUT, [this] {
        SetFocus();
        SetZoomCentered(CViewCommandTable::ZoomOutStep(m_zoom));
    });

    // The own pointer's direction.
    for (const CViewCommandTable::SPointerCommand& entry : CViewCommandTable::PointerCommands()) {
        const int direction = entry.direction;
        MapCommand(entry.command, [this, direction] {
            // The new direction is set before the repaint and before PublishPointer, as both are
            // to show it. Publishing does not depend on the view having a window.
            m_tools.SetPointerDirection(direction);
            if (m_hWnd)
                Invalidate(FALSE);
            m_tools.PublishPointer();
        });
    }

    // Pages: the document browses.
    MapCommand(ID_PAGE_FIRST, [this] {
        if (m_doc)
            m_doc->GoToFirstPage();
    });
    MapCommand(ID_PAGE_PREV, [this] {
        if (m_doc)
            m_doc->GoToPrevPage();
    });
    MapCommand(ID_PAGE_NEXT, [this] {
        if (m_doc)
            m_doc->GoToNextPage();
    });
    MapCommand(ID_PAGE_LAST, [this] {
        if (m_doc)
            m_doc->GoToLastPage();
    });
    MapCommand(ID_PAGE_MASTER, [this] {
        if (m_doc)
            m_doc->ToggleMasterPage();
    });

    // Background settings have no dialog of their own: the request only sounds.
    MapCommand(ID_BACKGROUND_SETTINGS, [] { MessageBeep(0xFFFFFFFF); });
    MapCommand(ID_BACKGROUND_SETTINGS_BAR, [] { MessageBeep(0xFFFFFFFF); });
    MapCommand(ID_ADD_IMAGE, [this] { OnAddImage(); });
    MapCommand(ID_ADD_FLASH, [this] { OnAddFlash(); });
    MapCommand(ID_ADD_HYPERLINK, [this] { m_links.OnAdd(); });
    MapUpdateCommandUI(ID_ADD_HYPERLINK, [this](CCmdUI* ui) { m_links.UpdateAdd(ui); });

    // Undo and redo of the current page.
    MapCommand(ID_EDIT_UNDO, [this] { OnUndoRedo(true); });
    MapCommand(ID_EDIT_REDO, [this] { OnUndoRedo(false); });

    MapCommand(ID_EDIT_SELECT_ALL, [this] { OnSelectAll(); });
    MapCommand(ID_TEXT_SELECT_ALL, [this] { SelectAllEditorText(); });
    // The right button opens the context menu, as its release does on the desktop.
    MapMessage(WM_RBUTTONUP, [this](WPARAM, LPARAM l) {
        // Both halves are read as signed 16-bit numbers because client coordinates can be
        // negative: 0xFFF6 becomes -10, not 65526.
        OnContextMenu(CPoint(std::int16_t(LOWORD(DWORD(l))), std::int16_t(HIWORD(DWORD(l)))));
        return LRESULT(0);
    });

    // Selection commands.
    MapCommand(ID_OBJ_GROUP, [this] {
        if (CPage* page = CurrentPage()) {
            // The boxes are built from the page's selection, so they are rebuilt only after the
            // page has made the group.
            page->GroupSelection(0);
            RebuildSelection();
        }
    });
    MapCommand(ID_OBJ_UNGROUP, [this] {
        if (CPage* page = CurrentPage()) {
            page->UngroupSelection();
            RebuildSelection();
        }
    });
    for (const SAlignCommand& entry : kAlignCommands) {
        const int type = entry.type;
        MapCommand(entry.command, [this, type] {
            CPage* page = CurrentPage();
            const auto dc = CreateSelectionDC();
            // A test pass first: when it refuses, nothing is touched.
            if (!page || !m_selectionManager.Align(m_doc, page, type, true, dc.get()))
                return;
            // The old boxes are marked for repainting before the objects move. RebuildSelection
            // then makes the boxes at the new places.
            m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
            // The same call as the test pass, now with the test flag false, so it really moves the
            // objects.
            m_selectionManager.Align(m_doc, page, type, false, dc.get());
            RebuildSelection();
        });
    }
    MapCommand(ID_DISTRIBUTE_HORIZONTALLY, [this] { OnDistribute(false); });
    MapCommand(ID_DISTRIBUTE_VERTICALLY, [this] { OnDistribute(true); });
    for (const SObjectCommand& entry : kObjectCommands) {
        const int code = entry.code;
        MapCommand(entry.command, [this, code] {
            CPage* page = CurrentPage();
            if (!page)
                return;
            const auto dc = CreateSelectionDC();
            m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
            // Unlike alignment there is no test pass: the command is applied straight away, and
            // the boxes are rebuilt whatever came of it.
            m_selectionManager.ApplyObjectCommand(m_doc, page, code, false, dc.get());
            RebuildSelection();
        });
    }
    MapCommand(ID_EDIT_DELETE_SELECTION, [this] {
        if (CPage* page = CurrentPage()) {
            const auto dc = CreateSelectionDC();
            // Must come before the deletion, while the boxes still match objects on the page. The
            // rebuild at the end leaves no box for an object that is gone.
            m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
            page->DeleteSelectionCommand();
            OnPageContentReset();
            RebuildSelection();
        }
    });
    MapCommand(ID_GROUP_RECENT_STROKES, [this] {
        if (CPage* page = CurrentPage()) {
            // The same flush that a tool switch makes, here at the user's request; the boxes
            // follow because the objects' grouping may have changed.
            page->RecentStrokes().Flush(true);
            RebuildSelection();
        }
    });
    MapCommand(ID_PAGE_GOTO, [this] { OnGoToPageDialog(); });
    // Print Page: the typed text first becomes part of the page, then the page is printed.
    MapCommand(ID_FILE_PRINT_PAGE, [this] {
        OnEndEdit();
        if (m_doc)
            m_doc->PrintWithoutDialog();
    });
    // Enabled in every state, outside the rule table. Without a document the command still ends an
    // open edit but prints nothing.
    MapUpdateCommandUI(ID_FILE_PRINT_PAGE, [](CCmdUI* ui) { ui->Enable(TRUE); });
    MapCommand(ID_EDIT_PICTURE, [this] { OnEditPicture(); });
    // The edit bar's two buttons act as a pair: a click on the active one switches to the other.
    for (const UINT command : { kCmdEditBarCrop, kCmdEditBarSelectColour }) {
        MapCommand(command, [this, command] {
            const int mode = m_selectionManager.GetMode();
            // Outside picture editing the buttons do nothing, which agrees with the update handler
            // below that disables them.
            if (mode != CWB2SelectionManager::kModeCrop && mode != CWB2SelectionManager::kModeTransparent)
                return;
            const int active
                = command == kCmdEditBarCrop ? CWB2SelectionManager::kModeCrop : CWB2SelectionManager::kModeTransparent;
            const int other
                = command == kCmdEditBarCrop ? CWB2SelectionManager::kModeTransparent : CWB2SelectionManager::kModeCrop;
            // With two modes, either button leads to the other mode. While cropping, the crop
            // button is the active one and switches to the colour choice, and the colour button,
            // not being active, selects that same mode.
            m_selectionManager.SetMode(mode == active ? other : active);
            InvalidateAll();
        });
        MapUpdateCommandUI(command, [this, command](CCmdUI* ui) {
            const int mode = m_selectionManager.GetMode();
            ui->Enable(mode == CWB2SelectionManager::kModeCrop || mode == CWB2SelectionManager::kModeTransparent);
            // Compares the current mode with this button's own, so during picture editing exactly
            // one of the two is checked.
            ui->SetCheck(mode
                == (command == kCmdEditBarCrop ? CWB2SelectionManager::kModeCrop
                                               : CWB2SelectionManager::kModeTransparent));
        });
    }
    MapCommand(ID_RESET_IMAGE, [this] {
        const auto dc = CreateSelectionDC();
        m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
        // The rule is asked again because the command may run without its update handler having
        // just done so. The tests go from left to right, so the transforms are reset only when
        // allowed, and everything below runs only if that succeeded.
        if (m_doc && GetCommandState().resettablePicture && m_doc->PageEdits().ResetSelectedTransforms()) {
            RebuildSelection();
            // The picture bar, still up, shows the picture as it is now.
            if (IsEditingPicture())
                ShowEditBar();
            // The whole page is invalidated, as the picture may cover another area after the reset
            // than before it.
            InvalidateAll();
        }
    });

    // Movies.
    MapCommand(ID_FLASH_PLAY, [this] {
        // One command for both directions: the movie is asked first, and a playing one gets pause,
        // any other gets play.
        if (CWBObject* movie = SelectedMovie(CurrentPage()))
            SendMovieEvent(movie, SendMovieEvent(movie, kMovieIsPlaying) ? kMoviePause : kMoviePlay);
    });
    MapCommand(ID_FLASH_REWIND, [this] {
        if (CWBObject* movie = SelectedMovie(CurrentPage()))
            SendMovieEvent(movie, kMovieRewind);
    });
    MapCommand(ID_FLASH_STEP_FORWARD, [this] {
        if (CWBObject* movie = SelectedMovie(CurrentPage()))
            SendMovieEvent(movie, kMovieStepForward);
    });
    MapCommand(ID_FLASH_STEP_BACK, [this] {
        if (CWBObject* movie = SelectedMovie(CurrentPage()))
            SendMovieEvent(movie, kMovieStepBack);
    });
    MapCommand(ID_FLASH_LOOP, [this] {
        // The value is the loop state wanted, so it is the opposite of the movie's answer: a
        // looping movie is sent 0.0, any other 1.0.
        if (CWBObject* movie = SelectedMovie(CurrentPage()))
            SendMovieEvent(movie, kMovieSetLoop, SendMovieEvent(movie, kMovieIsLooping) ? 0.0f : 1.0f);
    });
    // Reading order cannot be changed: the command stays disabled and does nothing.
    MapCommand(ID_TEXT_RIGHT_TO_LEFT, [] {});
}

bool CWB2View::HasTextEditor() const { return EditorForCommands() != nullptr; }

bool CWB2View::RefuseBlockedLayer(const CPage& page) const
{
    // The same test fills layerBlocked in GetCommandState, so commands and drawing agree on what
    // counts as blocked. Without a document the answer is still true, only the message is left
    // out.
    if (!page.IsCurrentLayerBlocked(true, true))
        return false;
    if (m_doc) {
        // The active layer's id may find no layer, so each use below tests the pointer first.
        const SLayerInfo* layer = page.GetLayers().FindLayer(page.GetActiveLayerId());
        // The name the layers panel shows: the two layers every page has go by their role.
        CString shown = layer ? layer->name : CString();
        if (layer && layer->id == CLayerList::kDefaultLayer)
            shown = CStringTable::Instance().Get(kIdsDefaultLayerName);
        else if (layer && layer->id == CLayerList::kPrivateLayer)
            shown = CStringTable::Instance().Get(kIdsPrivateLayerName);
        // A layer without a name, or none found, is called "The current layer"; one named Notes
        // gives: Layer "Notes".
        const CString name
            = shown.IsEmpty() ? CString(u"The current layer") : CString(u"Layer \"") + shown + CString(u"\"");
        // Hidden goes before locked: a layer that is both gets the message on showing it. When no
        // layer was found, the locked wording is used.
        m_doc->ShowStatusText(layer && !layer->visible
                ? name + CString(u" is hidden: show it in the layers panel, or choose another layer, to draw on it.")
                : name
                    + CString(u" is locked: unlock it in the layers panel, or choose another layer, to draw on it."));
        // Remembered only when a message was really shown, so that ClearStaleBlockedLayerNotice
        // knows there is one to take back. The member is mutable because this method is const.
        m_blockedLayerNoticePage = page.GetPageId();
    }
    return true;
}

void CWB2View::ClearStaleBlockedLayerNotice()
{
    // -1 means no notice is up; returning then keeps this from wiping a status text that someone
    // else put there.
    if (m_blockedLayerNoticePage == -1 || !m_doc)
        return;
    const CPage* page = CurrentPage();
    // The notice stays only while the same page is current and its active layer is still blocked.
    // With no current page it goes too.
    if (page && page->GetPageId() == m_blockedLayerNoticePage && page->IsCurrentLayerBlocked(true, true))
        return;
    // Cleared together with the text, so later calls return at once.
    m_blockedLayerNoticePage = -1;
    m_doc->ShowStatusText(CString());
}

// The in-place text editor the editing commands act on while a text box is edited.
CWBEdit* CWB2View::EditorForCommands() const { return GetActiveTextEditor(); }

void CWB2View::OnUndoRedo(bool undo)
{
    // An open editor undoes its own typing, never a step of the page.
    if (CWBEdit* editor = EditorForCommands()) {
        // Passing the editor's cursor lets Qt put it where the text was changed. Without a step to
        // take back or repeat, the text is left as it is, and the method still returns below.
        QTextDocument* text = editor->Document();
        if (text && undo && text->isUndoAvailable())
            text->undo(&editor->Cursor());
        else if (text && !undo && text->isRedoAvailable())
            text->redo(&editor->Cursor());
        // The text may have grown or shrunk with the step, and the editor has to follow its size.
        editor->RequestResize();
        return;
    }
    CPage* page = CurrentPage();
    if (!page || !m_doc)
        return;
    // Sent before the step is tried, so it goes out even when there turns out to be nothing to
    // undo or redo.
    m_doc->BroadcastPlaybackEnd();
    // The page's own step or the page list's, whichever is newer.
    if (!(undo ? m_doc->PageList().UndoStep() : m_doc->PageList().RedoStep()))
        return;
    // Reached only after a step was really carried out, so an empty undo does not mark the
    // document as changed.
    m_doc->SetModifiedFlag(true);
    OnPageContentReset();
    RebuildSelection();
    // The step may have altered the picture being edited, so the bar is given its place and
    // opacity again.
    if (IsEditingPicture())
        ShowEditBar();
}

void CWB2View::SelectAllEditorText()
{
    if (CWBEdit* editor = EditorForCommands()) {
        // From 0 to -1 takes the whole text, as with a Windows edit control.
        editor->SetSel(0, -1);
        // The command may come from a menu or a toolbar, so the focus goes back to the editor for
        // the next key to reach its text. The editor may have no window.
        if (editor->GetWindow())
            editor->GetWindow()->FocusEditor();
    }
}

void CWB2View::OnSelectAll()
{
    // While a text box is edited, Select All means its text, and the page's selection is not
    // touched.
    if (EditorForCommands()) {
        SelectAllEditorText();
        return;
    }
    CPage* page = CurrentPage();
    if (!page || !CanAnnotate())
        return;
    // The boxes of the previous selection are marked for repainting before the selection is
    // replaced.
    const auto dc = CreateSelectionDC();
    m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
    page->SelectObjectsInRect(SelectAllExtent(page), 0, false);
    RebuildSelection();
    // Skipped when already selecting, so a repeated Select All neither flushes the recent strokes
    // nor calls the tool handler again.
    if (GetCursorMode() != kModeSelect)
        OnToolCommand(ID_TOOL_SELECTOR);
    if (m_hWnd)
        Invalidate(FALSE);
}

void CWB2View::OnDistribute(bool vertically)
{
    CPage* page = CurrentPage();
    if (!page)
        return;
    const auto dc = CreateSelectionDC();
    // The order is that of the align commands: old boxes invalidated, objects moved, boxes
    // rebuilt, but without a test pass.
    m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
    m_selectionManager.Distribute(m_doc, page, vertically, false, dc.get());
    RebuildSelection();
}

void CWB2View::OnAddImage()
{
    CPage* page = CurrentPage();
    // Tested before the file dialog opens, so nobody picks a picture that cannot be placed. A
    // blocked layer ends the command without a status text, since RefuseBlockedLayer is not used
    // here.
    if (!page || !m_doc || !GetCommandState().canAnnotate || page->IsCurrentLayerBlocked(true, true))
        return;
    // The document asks with the program's picture file dialog, which remembers where it was.
    m_doc->InsertImageFile(CString(), INT_MIN, INT_MIN, page->GetPageId());
}

bool CWB2View::IsEditingPicture() const
{
    const int mode = m_selectionManager.GetMode();
    return mode == CWB2SelectionManager::kModeCrop || mode == CWB2SelectionManager::kModeTransparent;
}

void CWB2View::ClearSelectionMode()
{
    // Returning early keeps any other selection mode as it is and saves a repaint.
    if (!IsEditingPicture())
        return;
    m_selectionManager.SetMode(CWB2SelectionManager::kModeNormal);
    InvalidateAll();
}

void CWB2View::OnGoToPageDialog()
{
    // With fewer than two pages there is nowhere to go, so the dialog is not opened.
    if (!m_doc || m_doc->GetPageCount() < 2)
        return;
    CGotoPageDlg dialog(m_doc->GetCurrentPageNumber(), m_doc->GetPageCount(), GetWidget());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Sent only after the dialog was accepted; cancelling leaves a playback alone.
    m_doc->BroadcastPlaybackEnd();
    // The dialog counts pages from 1 and GoToPage from 0, so page 3 is passed as 2.
    m_doc->GoToPage(dialog.GetPageNumber() - 1, false, true, false);
}

void CWB2View::OnEditPicture()
{
    CPage* page = CurrentPage();
    if (!page || page->GetSelection().size() != 1)
        return;
    CWBObject* object = page->GetSelection().front();
    if (!object || !object->IsBitmap() || object->IsFlash() || object->IsLocked())
        return;
    // An opacity above 100 is refused. SetMode stands last because it changes the mode: it runs
    // only when every other test has passed, and it may refuse as well.
    if (object->GetOpacity() > 100 || !m_selectionManager.SetMode(CWB2SelectionManager::kModeCrop))
        return;
    // Shown only once the crop mode is in place, so a refused edit brings up no bar.
    ShowEditBar();
    InvalidateAll();
}

void CWB2View::ShowEditBar()
{
    CPage* page = CurrentPage();
    // Without a handler there is no bar to show. The bar belongs to one picture, so any other
    // number of selected objects ends here; callers make sure that the one selected is a picture
    // being edited.
    if (!m_onEditBar || !page || page->GetSelection().size() != 1)
        return;
    const CWBObject* object = page->GetSelection().front();
    const auto dc = CreateSelectionDC();
    // The bounds are in page units, and LPtoDP turns them into client pixels. At two page units to
    // a pixel and no scroll offset, 200 to 400 becomes 100 to 200.
    CRect bounds = object->GetBoundingRect();
    if (dc)
        dc->LPtoDP(&bounds);
    // A mapping may swap opposite edges, and the handler is to get left and top as the smaller
    // values.
    bounds.NormalizeRect();
    m_onEditBar(bounds, object->GetOpacity());
}
