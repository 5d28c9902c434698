// CWBDoc: the edits and commands that act on the current page for the page view, the selection
// and the menus. The page makes each edit with its undo record; the document marks itself
// modified and tells the meeting.

#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBPoint.h"
#include "capture/outbox/MeetingOutbox.h"
#include "platform/ui/CmdUI.h"

#include <cmath>

namespace {

// Carries out edits on the current page for the view and the menus. An object edit fetches the
// current page, refuses when the page or the object is null, lets CPage do the work, and ends in
// FinishObjectEdit, which marks the document modified and tells the meeting. A preview stops short
// of both, so a caller can show intermediate states and then make the edit once with preview off.
// Clearing the page, changing the stacking order and resetting transforms do not use that shared
// ending and do their own marking or sending.
constexpr unsigned kIdsClearPage = 32909;
const char16_t* const kClearPageQuestion = u"Are you sure you want to clear this page?\n All data will be lost.";

} // namespace

// The current page is looked up separately here and in EndUndoGroup. Both calls must therefore
// meet the same current page; if it changed in between, the group would stay open on the first
// page and the end would reach another.
void CWBDoc::BeginUndoGroup()
{
    if (CPage* page = GetCurrentPage())
        page->BeginUndoGroup();
}

void CWBDoc::EndUndoGroup()
{
    if (CPage* page = GetCurrentPage())
        page->EndUndoGroup();
}

// Shared ending of the object edits. succeeded and failed are separate answers from the page: an
// edit that changed nothing without an error has both false, so it returns true yet leaves the
// modified flag alone. Callers have already checked page and object for null.
bool CWBDoc::FinishObjectEdit(CPage* page, CWBObject* object, bool succeeded, bool failed, bool preview, bool send)
{
    if (succeeded && !preview) {
        SetModifiedFlag(true);
        // With send off the change still marks the document modified but is not announced, even in
        // a meeting.
        if (send && GetMeetingState().inMeeting)
            GetChangeListener().OnObjectStateChanged(*object, page->GetPageId());
    }
    return !failed;
}

// The result says only that there was a page and an object to act on; how the flip went reaches
// FinishObjectEdit alone. A null centre counts as the point 0, 0.
bool CWBDoc::ApplyObjectCommand(CWBObject* object, int command, const SWBPoint* centre, bool preview, bool send)
{
    CPage* page = GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    const float x = centre ? centre->fx : 0.0f;
    const float y = centre ? centre->fy : 0.0f;
    // A flip mirrors about the line through the centre: its x for horizontal, its y for vertical.
    const float axisOrX = command == 3 ? y : x;
    // With a centre of 120, 80, command 3 passes 80 as the axis and every other command passes
    // 120; the y of 80 goes along in both cases.
    const bool done = page->FlipObject(object, command, axisOrX, y, preview, false, failed);
    FinishObjectEdit(page, object, done, failed, preview, send);
    return true;
}

bool CWBDoc::SetObjectEndpointsOnCurrentPage(CWBObject* object, const SWBPoint& start, const SWBPoint& end,
    const SWBObjectProps* startProps, bool preview, bool send)
{
    CPage* page = GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    const bool done = page->SetObjectEndpoints(object, start, end, preview, startProps, preview, false, failed);
    return FinishObjectEdit(page, object, done, failed, preview, send);
}

bool CWBDoc::SetTransparentColorOnCurrentPage(CWBObject* object, POINT point, bool add, bool preview, bool send)
{
    CPage* page = GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    const bool done = page->SetObjectTransparentColor(object, point, add, preview, false, failed);
    return FinishObjectEdit(page, object, done, failed, preview, send);
}

// The value is handed to the page as the object's opacity just as it comes, with no range check at
// this level.
bool CWBDoc::ApplyEditBarValue(CWBObject* object, int opacity, bool preview, bool send)
{
    CPage* page = GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    const bool done = page->SetObjectOpacity(object, opacity, preview, false, failed);
    return FinishObjectEdit(page, object, done, failed, preview, send);
}

bool CWBDoc::CropObjectOnCurrentPage(CWBObject* object, const SWBPoint& offset, float widthChange, float heightChange,
    const SWBObjectProps* startProps, bool preview, bool send)
{
    CPage* page = GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    // The offset goes along twice, as x, y and as fx, fy, so the caller has to fill both pairs of
    // the point.
    const bool done = page->CropObject(object, offset.x, offset.y, offset.fx, offset.fy, widthChange, heightChange,
        preview, startProps, preview, false, failed);
    return FinishObjectEdit(page, object, done, failed, preview, send);
}

bool CWBDoc::ResizeObjectOnCurrentPage(CWBObject* object, const SWBPoint& offset, float widthChange, float heightChange,
    const SWBObjectProps* startProps, const SWBPoint& scale, bool preview, bool send)
{
    CPage* page = GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    // The size changes are passed both as whole numbers and exactly. lround takes the nearest
    // whole number, halves away from zero: 10.6 becomes 11 and -2.5 becomes -3, where a plain cast
    // would give 10 and -2.
    const bool done = page->ResizeObject(object, offset, static_cast<int>(std::lround(widthChange)),
        static_cast<int>(std::lround(heightChange)), widthChange, heightChange, preview, startProps, scale, preview,
        false, failed);
    return FinishObjectEdit(page, object, done, failed, preview, send);
}

bool CWBDoc::ScaleObjectOnCurrentPage(CWBObject* object, const SWBPoint& centre, double factor, bool allowSmall,
    const SWBObjectProps* startProps, bool preview, bool send)
{
    CPage* page = GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    const bool done
        = page->ScaleObject(object, centre, factor, preview, allowSmall, startProps, preview, false, failed);
    return FinishObjectEdit(page, object, done, failed, preview, send);
}

bool CWBDoc::RotateObjectOnCurrentPage(CWBObject* object, const SWBPoint& centre, int angleChange,
    const SWBObjectProps* startProps, bool preview, bool send)
{
    CPage* page = GetCurrentPage();
    if (!page || !object)
        return false;
    bool failed = false;
    const bool done = page->RotateObject(object, centre, angleChange, preview, startProps, false, failed);
    return FinishObjectEdit(page, object, done, failed, preview, send);
}

// One unlocked object is enough, however many locked ones are selected with it. A null page or an
// empty selection gives false.
bool CWBDoc::SelectionHasUnlockedObjects(const CPage* page)
{
    if (!page)
        return false;
    for (const CWBObject* object : page->GetSelection())
        if (!object->IsLocked())
            return true;
    return false;
}

// True means there was a selection and its deletion was asked of the page.
bool CWBDoc::DeleteSelectionOnCurrentPage()
{
    CPage* page = GetCurrentPage();
    if (!page || page->GetSelection().empty())
        return false;
    page->DeleteSelection();
    return true;
}

bool CWBDoc::ResetSelectedTransforms()
{
    CPage* page = GetCurrentPage();
    if (!page)
        return false;
    page->ResetSelectedTransforms();
    SetModifiedFlag(true);
    // Sent after the reset, so the listener is handed the objects in their new state, one call for
    // each selected object.
    if (GetMeetingState().inMeeting)
        for (CWBObject* object : page->GetSelection())
            GetChangeListener().OnObjectStateChanged(*object, page->GetPageId());
    return true;
}

void CWBDoc::PrintWithoutDialog()
{
    if (!m_host)
        return;
    // Set just around the command and taken back at once, so the limit to one page applies to this
    // print alone.
    m_printCurrentPageOnly = true;
    m_host->RunCommand(kCmdPrintDirect);
    m_printCurrentPageOnly = false;
}

bool CWBDoc::CanResetPictureTransform(bool allowed) const
{
    const CPage* page = GetCurrentPage();
    // The count has to be tested before front is called, which is undefined on an empty selection.
    // Two selected pictures are refused as well.
    if (!page || page->GetSelection().size() != 1)
        return false;
    const CWBObject* object = page->GetSelection().front();
    return allowed && object->GetType() == CWBObject::kTypeImage && object->IsTransformed();
}

void CWBDoc::InvalidateObjectById(uint32_t id, const RECT* rect, bool updateNow)
{
    for (int i = 0; i < m_pages.GetSize(); ++i) {
        CPage* page = m_pages.GetAt(i);
        if (!page)
            continue;
        if (CWBObject* object = page->FindObjectById(id)) {
            // Only the page that holds the object repaints it, whether or not that page is the
            // current one.
            page->InvalidateObjectArea(object, rect, updateNow, false);
            return;
        }
    }
}

// Asks first when there is a host; without one the page is cleared unasked. What the peers are
// sent depends on whether the page has a background image, and in both cases it goes out before
// the page is cleared here.
void CWBDoc::ClearCurrentPage()
{
    if (m_host && !m_host->AskYesNo(kIdsClearPage, CString(kClearPageQuestion)))
        return;
    BroadcastPlaybackEnd();
    CPage* page = GetCurrentPage();
    if (!page)
        return;
    // Sent while the page still holds its objects, so the views hear of the change before it
    // happens.
    UpdateAllViews(kHintPageContentChanging, 0);
    const int pageId = page->GetPageId();
    const bool inMeeting = GetMeetingState().inMeeting;
    if (page->GetBackgroundImageData()) {
        if (inMeeting) {
            // Locked objects stay on this page, so the peers are not told to delete them.
            const CWBArray& objects = page->GetObjects();
            // Runs from the last object down to index 1, so the object at index 0 is never
            // announced as deleted. With four objects and the one at index 2 locked, the peers are
            // told of 3 and then 1. This has to come before ClearPageById, because the ids are
            // read from the objects themselves.
            for (INT_PTR i = objects.GetSize() - 1; i >= 1; --i) {
                const CWBObject* object = objects.GetAt(i);
                if (object->IsLocked())
                    continue;
                const IModelChangeListener::SObjectRef gone { object->GetObjectId(), object->GetLayerId() };
                GetChangeListener().OnObjectsDeleted(pageId, { &gone, 1 });
            }
        }
        ClearPageById(pageId, false, false);
    } else {
        // Without a background image a single message covers the whole page, in place of one for
        // each object.
        if (inMeeting)
            m_meeting->Outbox().SendPageCleared(pageId);
        ClearPageById(pageId, true, false);
    }
}

// A page whose shown objects are all locked cannot be cleared, nor can any page while joined to
// another's meeting.
bool CWBDoc::CanClearCurrentPage() const
{
    const CPage* page = GetCurrentPage();
    if (!page || IsJoinedToOthersMeeting() || !page->HasUnlockedShownObject())
        return false;
    return !CPage::IsEmpty(page, false);
}

bool CWBDoc::ChangeZOrderOnCurrentPage(int mode)
{
    CPage* page = GetCurrentPage();
    // The false makes the page carry out the change; CanChangeZOrderOnCurrentPage passes true to
    // ask only. A mode that moves nothing returns false and leaves the modified flag untouched.
    if (!page || !page->ChangeZOrder(mode, false))
        return false;
    SetModifiedFlag(true);
    return true;
}

bool CWBDoc::CanChangeZOrderOnCurrentPage(int mode) const
{
    CPage* page = GetCurrentPage();
    // The tests run from left to right, so the page is asked about the mode only when something
    // unlocked is selected.
    return page && !page->GetSelection().empty() && SelectionHasUnlockedObjects(page) && page->ChangeZOrder(mode, true);
}

void CWBDoc::MapCurrentPageCommands()
{
    MapCommand(kCmdClearPage, [this] { ClearCurrentPage(); });
    MapUpdateCommandUI(kCmdClearPage, [this](CCmdUI* ui) { ui->Enable(CanClearCurrentPage()); });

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

    // Each row yields both the command and its menu state in the loop below, so a further mode
    // needs only a row here.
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
        const int mode = entry.mode;
        MapCommand(entry.command, [this, mode] { ChangeZOrderOnCurrentPage(mode); });
        MapUpdateCommandUI(entry.command, [this, mode](CCmdUI* ui) { ui->Enable(CanChangeZOrderOnCurrentPage(mode)); });
    }
}
