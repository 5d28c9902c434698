// CPage: the edits of a page's objects, each recorded in the page's undo history.

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/PageObjectEnumerator.h"
#include "capture/model/URAddDeleteObjectAction.h"
#include "capture/model/URChangeObjectAction.h"
#include "capture/model/URChangeZOrderAction.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBObjectEvent.h"
#include "capture/model/WBStroke.h"
#include "capture/model/WBText.h"

#include <algorithm>
#include <cmath>

namespace {

// Undo and redo are off without a document, in a meeting another participant leads, and
// without the right to annotate.
bool UndoIsOff(const IPageDocumentLink* document)
{
    if (!document)
        return true;
    const IPageDocumentLink::SMeetingState state = document->GetMeetingState();
    // Having joined a meeting is enough to turn undo off, whatever the right to annotate says.
    return state.joined || !state.canAnnotate;
}

constexpr int kEventLeavingPage = 306;
// A scale factor this close to 1 counts as no change: 1.00005 is ignored, 1.001 is applied.
constexpr double kNoScale = 0.0001;

std::unique_ptr<SWBObjectProps> Snapshot(const CWBObject* object)
{
    // The caller owns the properties. Edits take one set before and one after the change, and the
    // undo action keeps both.
    return std::unique_ptr<SWBObjectProps>(object->CreateProps());
}

} // namespace

// --- undo forwarding

bool CPage::IsUndoReplaying() const { return m_undo->IsReplaying(); }
// Every BeginUndoGroup needs its EndUndoGroup; what is recorded in between is taken back as one
// step.
void CPage::BeginUndoGroup() { m_undo->BeginGroup(); }
void CPage::EndUndoGroup() { m_undo->EndGroup(); }
void CPage::TrimUndoMarks(int n) { m_undo->TrimMarks(n); }
bool CPage::Undo() { return m_undo->Undo(); }
bool CPage::Redo() { return m_undo->Redo(); }

bool CPage::OnUpdateUndo() const
{
    // Tells only whether the command is available. Undo and Redo themselves do not repeat this
    // test.
    if (UndoIsOff(m_document))
        return false;
    return m_undo->CanUndo();
}

bool CPage::OnUpdateRedo(bool editBarShown) const
{
    // An open edit bar blocks redo but not undo.
    if (UndoIsOff(m_document) || editBarShown)
        return false;
    return m_undo->CanRedo();
}

void CPage::Record(std::unique_ptr<CUndoRedoAction> action)
{
    // Replaying an action runs the same edit methods again; recording them would add to the
    // history while it is being walked. The action is then simply dropped.
    if (!IsUndoReplaying())
        m_undo->Push(std::move(action));
}

void CPage::RecordAddDelete(CWBObject* object, int32_t aboveId, bool isAdd)
{
    // Returns without touching the object, so a caller that deletes during replay must free it
    // itself, as ReplaceStroke and DeleteObjectByIdWithUndo do.
    if (IsUndoReplaying())
        return;
    // For a deletion the object must already be off the page, since it may be freed here; the
    // caller must not use it afterwards. For an addition without an action it stays with the page.
    if (auto action = CURAddDeleteObjectAction::Create(this, object, aboveId, isAdd))
        m_undo->Push(std::move(action));
    else if (!isAdd)
        delete object; // a delete nobody can undo: the object has no owner left
}

// Names a place by its upper neighbour: with ids 7, 8, 9 the answer for index 0 is 8, and for
// index 2, the top, it is -1. An index outside the list also gives -1. Unlike an index, an id
// stays right when objects below are added or removed.
int32_t CPage::AboveIdOf(INT_PTR index) const
{
    if (index < 0 || index + 1 >= m_objects.GetSize())
        return -1;
    return static_cast<int32_t>(m_objects.GetAt(index + 1)->GetObjectId());
}

// Null without a document, so each use has to test it.
IModelChangeListener* CPage::Changes() const { return m_document ? &m_document->GetChangeListener() : nullptr; }

// --- adding and removing

void CPage::AddObject(CWBObject* object, bool drawNow, int, int32_t belowId)
{
    if (!object)
        return;
    if (IModelChangeListener* changes = Changes())
        changes->OnPageEditStarting(m_pageId);
    // Taken before the insertion, as the object count it is compared with is about to grow.
    const bool wasAtEnd = m_replay.Position() >= GetObjectCount();
    // belowId names the object the new one goes beneath: with ids 7, 8, 9 and belowId 8 it is
    // inserted at index 1, and 8 moves up. For -1 or an unknown id the object goes on top.
    const INT_PTR below = belowId == -1 ? -1 : m_objects.FindIndexById(static_cast<uint32_t>(belowId));
    INT_PTR index;
    if (below < 0) {
        index = m_objects.Add(object);
    } else {
        m_objects.InsertAt(below, object);
        index = below;
    }
    // The replay moves to its end so that the new object is within the drawn range; otherwise
    // DrawCore's limit could leave it out.
    m_replay.Place(GetObjectCount());
    if (drawNow)
        DrawObjectNow(object);
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    m_replay.NotifyRange();
    // If the replay stood earlier, this call has also brought the objects after that position into
    // view, and drawing the new one alone would not show them.
    if (!wasAtEnd)
        FlushRedraw(true, false);
    // Recorded after the insertion, so that the neighbour above is read from the object's final
    // place.
    if (!IsUndoReplaying())
        RecordAddDelete(object, AboveIdOf(index), true);
}

// Takes the object off the page without freeing it: the caller becomes its owner. Returns the area
// to redraw, or an empty rectangle when the object is not on this page.
CRect CPage::RemoveObjectForUndo(CWBObject* object)
{
    const INT_PTR index = m_objects.IndexOf(object);
    if (index < 0)
        return CRect();
    // The selection holds plain pointers, so it must let go of the object before the page does.
    RemoveFromSelection(object);
    const CRect extent = object->GetDrawnExtent();
    m_objects.RemoveAt(index);
    return extent;
}

void CPage::AddTextBox(CWBText* text)
{
    if (!text)
        return;
    // Added first, so the listener receives a text box that already has its place on the page.
    AddObject(text, true, 0, -1);
    if (IModelChangeListener* changes = Changes())
        changes->OnTextBoxAdded(IModelChangeListener::SChange::Of(*text), *text, *this);
}

void CPage::StoreTextEdit(CWBText* text, const STextEditResult& result)
{
    if (!text)
        return;
    // Invalidated once with the old extent and once more after the edit with the new one, since
    // the text may shrink as well as grow.
    InvalidateObject(text, -1, -1, false, false);
    // Must be taken before ApplyEditResult; the second set follows the revision and layout
    // changes, so that both sides of the undo action are complete.
    std::unique_ptr<SWBObjectProps> before(text->CreateProps());
    text->ApplyEditResult(result);
    text->SetRevision(CWBText::kCurrentRevisionMajor, CWBText::kCurrentRevisionMinor);
    // The next drawing lays the new text out at the zoom it is drawn at.
    text->DropLayouts();
    std::unique_ptr<SWBObjectProps> after(text->CreateProps());
    m_undo->Push(std::make_unique<CURChangeObjectAction>(this, text, std::move(before), std::move(after)));
    InvalidateObject(text, -1, -1, false, false);
    TellState(*text);
}

// Swaps one stroke for the pieces left of it, at the same place in the drawing order. The page
// takes over the pieces in every case, and the removal and the additions form one undo step.
void CPage::ReplaceStroke(uint32_t id, CWBObject* const* pieces, int count)
{
    const INT_PTR index = m_objects.FindIndexById(id);
    if (index < 0) {
        for (int i = 0; i < count; ++i)
            delete pieces[i]; // the pieces were handed over: nothing else will free them
        return;
    }
    if (IModelChangeListener* changes = Changes()) {
        if (m_replay.Position() < GetObjectCount())
            changes->OnPageEditStarting(m_pageId);
        changes->OnPageModified(m_pageId);
    }
    CWBObject* stroke = m_objects.GetAt(index);
    CRect area = stroke->GetDrawnExtent();
    // The whole selection goes, so no pointer to the replaced stroke can remain in it.
    m_selection.clear();
    const bool record = !IsUndoReplaying();
    if (record)
        BeginUndoGroup();
    // Read before the removal, while the stroke still has an upper neighbour in the list.
    const int32_t above = AboveIdOf(index);
    m_objects.RemoveAt(index);
    // Ownership of the stroke passes to the undo action, or ends in the delete during replay.
    // Either way the stroke must not be used below; its extent was saved in area for that reason.
    if (record)
        RecordAddDelete(stroke, above, false);
    else
        delete stroke;
    for (int i = 0; i < count; ++i) {
        CWBObject* piece = pieces[i];
        if (!piece)
            continue;
        // A null piece is skipped but still counts in i, so the place is capped at the end of the
        // list. Pieces a, null, b for a topmost stroke at index 2: a goes to 2, b would go to 4
        // and lands at 3.
        const INT_PTR at = std::min<INT_PTR>(index + i, m_objects.GetSize());
        m_objects.InsertAt(at, piece);
        area |= piece->GetDrawnExtent();
        if (record)
            RecordAddDelete(piece, AboveIdOf(at), true);
    }
    m_replay.Place(GetObjectCount());
    InvalidateRect(area, false, false);
    if (record)
        EndUndoGroup();
}

bool CPage::DeleteObjectByIdWithUndo(uint32_t id, CRect& bounds)
{
    // The caller gets an empty rectangle when the id is unknown, never a leftover value.
    bounds.SetRectEmpty();
    const INT_PTR index = m_objects.FindIndexById(id);
    if (index < 0)
        return false;
    CWBObject* object = m_objects.GetAt(index);
    bounds = object->GetDrawnExtent();
    RemoveFromSelection(object);
    SWBObjectEvent event;
    event.code = kEventLeavingPage;
    event.values[2] = 1.0f;
    // Sent while the object is still on the page and alive; after the removal it may already be
    // freed.
    object->OnObjectEvent(event);
    const int32_t above = AboveIdOf(index);
    m_objects.RemoveAt(index);
    // During replay nothing takes the object over, so it is freed here; otherwise RecordAddDelete
    // becomes responsible for it.
    if (IsUndoReplaying())
        delete object;
    else
        RecordAddDelete(object, above, false);
    // One object fewer means one step less to replay: position 10 becomes 9, and 0 stays 0.
    m_replay.Place(std::max(0, m_replay.Position() - 1));
    m_replay.NotifyRange();
    return true;
}

void CPage::DeleteObjects(int count, const uint32_t* ids, bool invalidate)
{
    // Leaves before the group opens, so an empty request does not touch the undo history.
    if (count <= 0 || !ids)
        return;
    CRect area;
    BeginUndoGroup();
    for (int i = 0; i < count; ++i) {
        CRect bounds;
        // Unknown ids are passed over and the rest still go. The extents are joined so that one
        // invalidation covers all of them.
        if (DeleteObjectByIdWithUndo(ids[i], bounds))
            area |= bounds;
    }
    EndUndoGroup();
    if (invalidate && !area.IsRectEmpty())
        InvalidateRect(area, false, false);
}

void CPage::DeleteSelection()
{
    if (m_selection.empty())
        return;
    // Ids and layers are copied first for two reasons: each deletion takes its object out of
    // m_selection, which would upset a loop over it, and the listener is told about objects that
    // are no longer on the page.
    std::vector<uint32_t> ids;
    std::vector<IModelChangeListener::SObjectRef> deleted;
    for (const CWBObject* object : m_selection) {
        // Locked objects stay on the page and stay selected.
        if (object->IsLocked())
            continue;
        ids.push_back(object->GetObjectId());
        deleted.push_back({ object->GetObjectId(), object->GetLayerId() });
    }
    DeleteObjects(static_cast<int>(ids.size()), ids.data(), true);
    if (!deleted.empty())
        if (IModelChangeListener* changes = Changes())
            changes->OnObjectsDeleted(IModelChangeListener::SChange::Of(deleted), m_pageId, deleted);
}

CWBArray& CPage::GetCutBuffer()
{
    // One buffer for all pages, made on first use, so objects cut on one page can be pasted on
    // another.
    static CWBArray buffer;
    return buffer;
}

void CPage::DeleteSelectionCommand()
{
    CWBArray& buffer = GetCutBuffer();
    // The previous contents go even if nothing is cut this time.
    buffer.DeleteAll();
    // Locked objects stay on the page, so they are not cut either: pasting must not make a
    // second copy of something that was never removed.
    for (const CWBObject* object : m_selection)
        if (!object->IsLocked())
            if (CWBObject* clone = object->Clone(0)) {
                // The buffer outlives the document the objects came from: it keeps none.
                if (clone->IsBitmap())
                    static_cast<CWBBitmapBase*>(clone)->SetDocument(nullptr);
                buffer.Add(clone);
            }
    // Comes after the copying, because it empties the selection of the objects it removes.
    DeleteSelection();
}

void CPage::PasteCutBuffer()
{
    const CWBArray& buffer = GetCutBuffer();
    // Pastes copies and leaves the buffer as it is, so the same cut can be pasted again. Objects
    // go on top in buffer order, each recorded by its own AddObject.
    for (INT_PTR i = 0; i < buffer.GetSize(); ++i) {
        const uint32_t id = m_document ? m_document->NewObjectId() : buffer.GetAt(i)->GetObjectId();
        CWBObject* clone = buffer.GetAt(i)->Clone(id);
        if (!clone)
            continue;
        // The buffer's bitmaps hold no document, so each copy is given that of the page it lands
        // on.
        if (clone->IsBitmap())
            static_cast<CWBBitmapBase*>(clone)->SetDocument(m_document);
        clone->Offset(0, 0, nullptr);
        AddObject(clone, true, 0, -1);
        if (IModelChangeListener* changes = Changes())
            changes->OnObjectAdded(IModelChangeListener::SChange::Of(*clone), *clone, *this);
    }
    if (IModelChangeListener* changes = Changes())
        changes->OnObjectsPasted(m_pageId);
}

void CPage::RemoveAllObjects(bool removeBackground, bool removeLocked)
{
    int stayed = 0;
    // Runs from the top down, so that removing index i does not shift the objects still to be
    // visited.
    for (INT_PTR i = m_objects.GetSize() - 1; i >= 0; --i) {
        CWBObject* object = m_objects.GetAt(i);
        bool keep = !removeLocked && object->IsLocked();
        // Only a background at the very bottom is spared; one higher up is removed like any other
        // object unless it is locked and locked objects stay.
        if (i == 0 && !removeBackground && object->GetType() == CWBObject::kTypeBackground)
            keep = true;
        if (keep) {
            ++stayed;
            continue;
        }
        RemoveFromSelection(object);
        m_objects.RemoveAt(i);
        delete object;
    }
    // The replay ends at the number of objects left: with 20 objects of which 3 stay, at 3.
    m_replay.Place(stayed);
    if (!m_preview) {
        // The objects were freed, not handed to undo actions, so older actions must not be
        // replayed on them.
        m_undo->Clear();
        m_replay.NotifyRange();
        FlushRedraw(true, false);
    }
}

// --- geometry and property edits

template <class Edit>
bool CPage::EditWithUndo(CWBObject* object, EEditStep step, bool skipPreviews, bool& failed, Edit edit)
{
    // The common frame of most property edits: invalidate, snapshot, edit, invalidate, record,
    // tell. A null object answers false without setting failed; an edit that answers false sets
    // it.
    failed = false;
    if (!object)
        return false;
    // While the mouse is still tracking, only the edit itself runs, with no invalidation, undo
    // entry or message; those wait for a later step.
    const bool tracking = step == EEditStep::kTrack;
    std::unique_ptr<SWBObjectProps> before;
    if (!tracking) {
        // Marks the old place for redrawing while the object still has its old extent. The call
        // after the edit covers the new place.
        InvalidateObject(object, -1, -1, false, skipPreviews);
        if (!IsUndoReplaying())
            before = Snapshot(object);
    }
    const bool answer = edit();
    if (!answer)
        failed = true;
    if (tracking)
        return answer;
    InvalidateObject(object, -1, -1, false, skipPreviews);
    // Recorded whatever the edit answered, so a refused edit also leaves an entry. During replay
    // no snapshot was taken and nothing is recorded.
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeObjectAction>(this, object, std::move(before), Snapshot(object)));
    // Listeners hear only of a finished, successful edit; other steps are recorded without being
    // told.
    if (answer && step == EEditStep::kDone)
        TellState(*object);
    return answer;
}

bool CPage::SetObjectEndpoints(CWBObject* object, const SWBPoint& start, const SWBPoint& end, bool testOnly,
    const SWBObjectProps* startProps, EEditStep step, bool skipPreviews, bool& failed)
{
    failed = false;
    // Four zero coordinates mean that no endpoints were given: nothing changes, and it does not
    // count as a failure.
    if (start.fx == 0 && start.fy == 0 && end.fx == 0 && end.fy == 0)
        return false;
    const CRect bounds(0, 0, GetWidth(true), GetHeight(true));
    return EditWithUndo(object, step, skipPreviews, failed,
        [&] { return object->SetEndpoints(start, end, testOnly, bounds, startProps); });
}

bool CPage::FlipObject(
    CWBObject* object, int command, float axisOrCentreX, float centreY, EEditStep step, bool skipPreviews, bool& failed)
{
    const CRect bounds(0, 0, GetWidth(true), GetHeight(true));
    // Commands 0 and 1 lock and unlock, 2 and 3 flip, 4 and 5 turn. The range check matters
    // because the default branch below takes whatever is left as a turn.
    if (command < 0 || command > 5) {
        failed = true;
        return false;
    }
    return EditWithUndo(object, step, skipPreviews, failed, [&] {
        switch (command) {
        case 0:
        case 1:
            object->SetLocked(command == 0);
            return true;
        case 2:
        case 3:
            // The same float parameter is the flip axis here and the centre's x for a turn;
            // centreY is ignored when flipping.
            return object->Flip(command == 2, axisOrCentreX, false, bounds);
        default: {
            SWBPoint centre;
            centre.fx = axisOrCentreX;
            centre.fy = centreY;
            // The point carries its position twice, exact and rounded to whole units, and both are
            // filled: 10.6 gives fx 10.6 and x 11.
            centre.x = static_cast<int>(std::lround(axisOrCentreX));
            centre.y = static_cast<int>(std::lround(centreY));
            return object->Rotate(centre, command == 4 ? -9000 : 9000, false, bounds, nullptr);
        }
        }
    });
}

bool CPage::SetObjectTransparentColor(
    CWBObject* object, POINT point, bool add, EEditStep step, bool skipPreviews, bool& failed)
{
    return EditWithUndo(object, step, skipPreviews, failed, [&] { return object->SetTransparentColorAt(point, add); });
}

bool CPage::SetObjectOpacity(CWBObject* object, int opacity, EEditStep step, bool skipPreviews, bool& failed)
{
    return EditWithUndo(object, step, skipPreviews, failed, [&] {
        // Values outside the range are moved to its nearest end: 130 is stored as 100 and -5 as 0.
        // The edit therefore always reports success.
        object->SetOpacity(std::clamp(opacity, 0, 100));
        return true;
    });
}

void CPage::ResetSelectedTransforms()
{
    // One step of Edit > Undo: a reset that could not be taken back would lose the person's
    // crop, colours and opacity, and undoing an older edit afterwards would bring back a mix.
    BeginUndoGroup();
    for (CWBObject* object : m_selection) {
        bool failed = false;
        // Each object gets its own action and its own message; the surrounding group turns the
        // actions into one step.
        EditWithUndo(object, EEditStep::kDone, false, failed, [object] {
            object->ResetTransform(nullptr);
            return true;
        });
    }
    EndUndoGroup();
}

bool CPage::ResizeObject(CWBObject* object, const SWBPoint& offset, int widthChange, int heightChange,
    float fWidthChange, float fHeightChange, bool testOnly, const SWBObjectProps* startProps, const SWBPoint& scale,
    EEditStep step, bool skipPreviews, bool& failed)
{
    const CRect bounds(0, 0, GetWidth(true), GetHeight(true));
    // testOnly only reaches the object's Resize. Whether the edit is invalidated and recorded
    // depends on step alone, so a caller that merely tests should pass kTrack as well.
    return EditWithUndo(object, step, skipPreviews, failed, [&] {
        return object->Resize(
            offset, widthChange, heightChange, fWidthChange, fHeightChange, testOnly, bounds, startProps, scale);
    });
}

bool CPage::CropObject(CWBObject* object, int dx, int dy, float fdx, float fdy, float widthChange, float heightChange,
    bool testOnly, const SWBObjectProps* startProps, EEditStep step, bool skipPreviews, bool& failed)
{
    const CRect bounds(0, 0, GetWidth(true), GetHeight(true));
    // The same split holds as in ResizeObject: step decides about undo, testOnly about the object.
    return EditWithUndo(object, step, skipPreviews, failed,
        [&] { return object->CropBy(dx, dy, fdx, fdy, widthChange, heightChange, testOnly, bounds, startProps); });
}

bool CPage::ScaleObject(CWBObject* object, const SWBPoint& centre, double factor, bool testOnly, bool allowSmall,
    const SWBObjectProps* startProps, EEditStep step, bool skipPreviews, bool& failed)
{
    // Set here because the early return below never reaches EditWithUndo, which would otherwise
    // clear it.
    failed = false;
    if (std::fabs(factor - 1.0) <= kNoScale)
        return false;
    const CRect bounds(0, 0, GetWidth(true), GetHeight(true));
    return EditWithUndo(object, step, skipPreviews, failed,
        [&] { return object->Scale(centre, factor, testOnly, allowSmall, bounds, startProps); });
}

bool CPage::RotateObject(CWBObject* object, const SWBPoint& centre, int angleChange, EEditStep step,
    const SWBObjectProps* startProps, bool skipPreviews, bool& failed)
{
    failed = false;
    if (!object)
        return false;
    const CRect bounds(0, 0, GetWidth(true), GetHeight(true));
    // The snapshot comes before the invalidation here; a turn tracked is only tested.
    const bool testOnly = step == EEditStep::kTrack;
    std::unique_ptr<SWBObjectProps> before;
    if (!testOnly && !IsUndoReplaying())
        before = Snapshot(object);
    if (!testOnly)
        InvalidateObject(object, -1, -1, false, skipPreviews);
    const bool answer = object->Rotate(centre, angleChange, testOnly, bounds, startProps);
    // Also set while tracking, so the caller learns that the angle being tried is not possible.
    failed = !answer;
    if (testOnly)
        return answer;
    InvalidateObject(object, -1, -1, false, skipPreviews);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeObjectAction>(this, object, std::move(before), Snapshot(object)));
    if (answer && step == EEditStep::kDone)
        TellState(*object);
    return answer;
}

bool CPage::SetObjectHyperlink(CWBObject* object, const CString& text, bool fromPeer)
{
    if (!object)
        return false;
    // A link has no tracking phase, so each call outside a replay is recorded, even if the text
    // stays the same.
    std::unique_ptr<SWBObjectProps> before;
    if (!IsUndoReplaying())
        before = Snapshot(object);
    object->SetHyperlink(text.GetString());
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeObjectAction>(this, object, std::move(before), Snapshot(object)));
    InvalidateObject(object, -1, -1, false, false);
    if (IModelChangeListener* changes = Changes()) {
        // Has to live until the listener has been told, since it marks the notification as coming
        // from a peer. A local edit hands it no listener.
        const CChangeOriginScope origin(fromPeer ? changes : nullptr, EChangeOrigin::kPeer);
        changes->OnObjectLinkChanged(IModelChangeListener::SChange::Of(*object), *object, m_pageId, text);
    }
    return true;
}

bool CPage::SetObjectHyperlinkById(uint32_t id, const CString& text, bool fromPeer)
{
    // An id that FindObjectById answers with null ends in false, without any notification.
    return SetObjectHyperlink(FindObjectById(id), text, fromPeer);
}

// --- z-order

void CPage::SendObjectOrder(const CWBObject* object)
{
    if (!m_document)
        return;
    // Looks for the nearest lower object of the same layer. With A on layer 1, X on layer 2 and B
    // on layer 1, the answer for B is A. Backgrounds are passed over, and -1 means that nothing of
    // the layer lies below.
    const INT_PTR index = m_objects.IndexOf(object);
    int32_t lower = -1;
    for (INT_PTR i = index - 1; i >= 0; --i) {
        const CWBObject* below = m_objects.GetAt(i);
        if (below->GetLayerId() == object->GetLayerId() && below->GetType() != CWBObject::kTypeBackground) {
            lower = static_cast<int32_t>(below->GetObjectId());
            break;
        }
    }
    m_document->GetChangeListener().OnObjectOrderChanged(
        IModelChangeListener::SChange::Of(*object), *object, m_pageId, lower);
}

void CPage::MoveObject(int from, int to)
{
    const INT_PTR count = m_objects.GetSize();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    CWBObject* object = m_objects.GetAt(from);
    // The old neighbour must be read before the removal; undo puts the object back beneath it.
    const int32_t aboveBefore = AboveIdOf(from);
    m_objects.RemoveAt(from);
    // to counts in the list without the object: moving index 0 of 1, 2, 3, 4 to 2 gives 2, 3, 1,
    // 4. The recorded neighbours are then 2 before and 4 after.
    m_objects.InsertAt(to, object);
    InvalidateObject(object, -1, -1, false, false);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeZOrderAction>(this, object, aboveBefore, AboveIdOf(to)));
    SendObjectOrder(object);
}

bool CPage::RestoreZOrder(CWBObject* object, int32_t aboveId)
{
    // Works only during undo or redo; a move made directly goes through MoveObject, which records
    // it.
    if (!IsUndoReplaying() || GetObjectCount() < 2 || !object)
        return false;
    INT_PTR first = -1;
    INT_PTR last = -1;
    if (!m_objects.FindLayerRange(object->GetLayerId(), false, first, last))
        return false;
    const INT_PTR index = m_objects.IndexOf(object);
    if (index < 0)
        return false;
    // All checks come before the removal, so a refused call leaves the object where it was.
    if (aboveId != -1 && m_objects.FindIndexById(static_cast<uint32_t>(aboveId)) < 0)
        return false;
    m_objects.RemoveAt(index);
    if (aboveId == -1)
        m_objects.Add(object);
    else
        m_objects.InsertAt(m_objects.FindIndexById(static_cast<uint32_t>(aboveId)), object);
    InvalidateObject(object, -1, -1, false, false);
    SendObjectOrder(object);
    return true;
}

bool CPage::ChangeZOrder(int command, bool testOnly)
{
    // Moves the unlocked selected objects within their own layers. With testOnly the page is left
    // alone and the answer says whether anything would move.
    if (m_selection.empty() || command < kZOrderToFront || command > kZOrderBackward)
        return false;
    bool moved = false;
    for (int l = 0; l < m_layers.GetCount(); ++l) {
        const int32_t layerId = m_layers.GetAt(l).id;
        std::vector<CWBObject*> collected;
        for (CWBObject* object : m_selection)
            if (object->GetLayerId() == layerId && !object->IsLocked())
                collected.push_back(object);
        if (collected.empty())
            continue;
        INT_PTR first = -1;
        INT_PTR last = -1;
        if (!m_objects.FindLayerRange(layerId, false, first, last))
            return moved;
        // When the selection fills the layer's whole range there is nothing to pass. The size is
        // compared first, so the search through the range runs only when it can succeed.
        if (static_cast<INT_PTR>(collected.size()) >= last - first + 1) {
            bool all = true;
            for (INT_PTR i = first; i <= last && all; ++i)
                all = std::find(collected.begin(), collected.end(), m_objects.GetAt(i)) != collected.end();
            if (all)
                return moved;
        }
        // Objects move in the direction of travel, the foremost first, so that none has to pass
        // another selected one.
        const bool descending = command == kZOrderToFront || command == kZOrderForward;
        SortByZOrder(descending, collected);
        const auto isCollected
            = [&](const CWBObject* o) { return std::find(collected.begin(), collected.end(), o) != collected.end(); };
        const bool group = !testOnly && !IsUndoReplaying();
        if (group)
            BeginUndoGroup();
        for (size_t k = 0; k < collected.size(); ++k) {
            // Looked up anew each time, since earlier moves in this loop have shifted the indices.
            const INT_PTR c = m_objects.IndexOf(collected[k]);
            INT_PTR target = c;
            const auto kk = static_cast<INT_PTR>(k);
            if (command == kZOrderToFront) {
                // Each later object lands one place lower, which keeps their order. In A, B, C, D,
                // E with B and D selected, D goes to 4 and then B to 3, giving A, C, E, B, D.
                target = last - kk;
            } else if (command == kZOrderToBack) {
                target = first + kk;
            } else {
                const INT_PTR step = command == kZOrderForward ? 1 : -1;
                const INT_PTR edge = command == kZOrderForward ? last : first;
                // An object at the edge of its layer, or right behind another selected one, stays
                // put. A selected block at the edge thus keeps its order and does not rotate. The
                // edge test also keeps c + step inside the range.
                if (c == edge || isCollected(m_objects.GetAt(c + step)))
                    continue;
                target = c + step;
                const CWBObject* skipped = m_objects.GetAt(target);
                if (skipped->GetGroupId() != 0) {
                    // Compared by topmost group, so members of nested groups count as one. Moving
                    // A forward in A, G1, G2, B goes past both members and gives G1, G2, A, B.
                    const int32_t top = m_groupMap->GetTopGroup(skipped->GetGroupId());
                    // Skip the rest of the neighbour's group too, so that groups stay together.
                    while (target != edge) {
                        const CWBObject* next = m_objects.GetAt(target + step);
                        if (next->GetLayerId() != layerId)
                            break;
                        const bool sameGroup
                            = next->GetGroupId() != 0 && m_groupMap->GetTopGroup(next->GetGroupId()) == top;
                        // Selected objects in the way are stepped over as well; only an unselected
                        // object outside the group ends the walk.
                        if (!sameGroup && !isCollected(next))
                            break;
                        target += step;
                    }
                }
            }
            if (target != c) {
                if (!testOnly)
                    MoveObject(static_cast<int>(c), static_cast<int>(target));
                moved = true;
            }
        }
        if (group)
            EndUndoGroup();
    }
    return moved;
}

// --- strokes being drawn

void CPage::StartStroke(CWBStroke* stroke, const SWBPoint& first, bool drawNow)
{
    if (!stroke)
        return;
    // Listeners learn of the stroke and its first point before it joins the page and before
    // AddObject sends its own messages.
    if (IModelChangeListener* changes = Changes())
        changes->OnStrokeStarted(IModelChangeListener::SChange::Of(*stroke), *stroke, m_pageId, first);
    AddObject(stroke, drawNow, 0, -1);
}

void CPage::TellState(const CWBObject& object)
{
    if (IModelChangeListener* changes = Changes())
        changes->OnObjectStateChanged(IModelChangeListener::SChange::Of(object), object, m_pageId);
}

// --- stroke edits without undo

bool CPage::AppendStrokePoints(uint32_t id, const CPointArray& points, bool draw)
{
    CWBStroke* stroke = nullptr;
    // Searches from the top, where a stroke still being drawn usually lies. An object with this id
    // that is not a stroke does not count, and the call then answers false.
    for (INT_PTR i = m_objects.GetSize() - 1; i >= 0 && !stroke; --i)
        if (m_objects.GetAt(i)->GetObjectId() == id)
            stroke = dynamic_cast<CWBStroke*>(m_objects.GetAt(i));
    if (!stroke || points.IsEmpty())
        return false;
    // The number of points shown before the new ones arrive tells DrawReceivedStroke where the
    // undrawn part begins, so it has to be read before AddPoints.
    const int shown = stroke->GetDisplayPoints().GetSize();
    stroke->AddPoints(points, 0, -1);
    if (m_redraw.IsImmediate() && draw)
        DrawReceivedStroke(stroke, shown, false);
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    return true;
}

void CPage::SetSelectedPenWidth(uint32_t width)
{
    CRect area;
    std::vector<CWBObject*> changed;
    for (CWBObject* object : m_selection) {
        auto* stroke = dynamic_cast<CWBStroke*>(object);
        // Highlighter strokes keep their width here; SetSelectedHighlighterWidth handles them.
        if (!stroke || !object->IsStroke() || object->GetType() == CWBObject::kTypeHighlightStroke)
            continue;
        // Extents from before and after are joined, as a thinner pen leaves old pixels to clear.
        // UpdateBounds has to run in between, or the second extent would still reflect the old
        // width. No undo action is recorded.
        area |= stroke->GetDrawnExtent();
        stroke->SetWidth(width);
        stroke->UpdateBounds();
        area |= stroke->GetDrawnExtent();
        changed.push_back(stroke);
    }
    if (!area.IsRectEmpty())
        InvalidateRectInViews(area, true);
    TellStrokesAgain(std::move(changed));
}

void CPage::SetSelectedHighlighterWidth(uint32_t width)
{
    CRect area;
    std::vector<CWBObject*> changed;
    for (CWBObject* object : m_selection) {
        auto* stroke = dynamic_cast<CWBStroke*>(object);
        // The counterpart of SetSelectedPenWidth: it takes only highlighter strokes and follows
        // the same steps.
        if (!stroke || object->GetType() != CWBObject::kTypeHighlightStroke)
            continue;
        area |= stroke->GetDrawnExtent();
        stroke->SetWidth(width);
        stroke->UpdateBounds();
        area |= stroke->GetDrawnExtent();
        changed.push_back(stroke);
    }
    if (!area.IsRectEmpty())
        InvalidateRectInViews(area, true);
    TellStrokesAgain(std::move(changed));
}

void CPage::TellStrokesAgain(std::vector<CWBObject*> strokes)
{
    IModelChangeListener* changes = Changes();
    if (!changes)
        return;
    // Bottom first: each one's lower neighbour then already lies in its place for the others.
    std::sort(strokes.begin(), strokes.end(),
        [this](const CWBObject* a, const CWBObject* b) { return m_objects.IndexOf(a) < m_objects.IndexOf(b); });
    for (CWBObject* object : strokes) {
        // The cast is unchecked: callers may pass only objects they have already found to be
        // CWBStroke.
        changes->OnStrokePenChanged(
            IModelChangeListener::SChange::Of(*object), static_cast<const CWBStroke&>(*object), *this);
        // Taken whole again, it owes the others what an object put back by undo does.
        CURAddDeleteObjectAction::TellPlaceAndGroups(*this, *object);
    }
}

bool CPage::RecolorBoardStrokes(
    bool setWidths, bool setColours, const uint32_t widths[4], const uint32_t colours[4], bool fromPeer)
{
    // Both arrays are required even when only one is applied, because both are copied into the
    // settings sent at the end.
    if ((!setWidths && !setColours) || GetObjectCount() == 0 || !widths || !colours)
        return false;
    bool changed = false;
    for (CObject* item : m_objects) {
        auto* stroke = dynamic_cast<CWBStroke*>(static_cast<CWBObject*>(item));
        if (!stroke || stroke->GetType() != CWBObject::kTypeBoardStroke)
            continue;
        // Another participant's settings never reach the private notes.
        if (fromPeer && stroke->GetLayerId() == CLayerList::kPrivateLayer)
            continue;
        if (stroke->GetPenKind() == CWBStroke::kPenNone) {
            // A stroke of no known sleeve is classified by its colour, once.
            const uint32_t c = stroke->GetColour();
            uint16_t slot = CWBStroke::kPenNone;
            // A colour matches a slot by its fixed value or by the slot's new colour. The first
            // match wins, so if two slots share a colour the earlier one takes the stroke.
            if (c == 0x000000 || c == colours[0])
                slot = CWBStroke::kPenBlack;
            else if (c == 0x0000FF || c == colours[1])
                slot = CWBStroke::kPenRed;
            else if (c == 0xFF0000 || c == colours[2])
                slot = CWBStroke::kPenBlue;
            else if (c == 0x009600 || c == colours[3])
                slot = CWBStroke::kPenGreen;
            stroke->SetPenKind(slot);
            changed = true;
        }
        // The slot order black, red, blue, green is the order of both arrays, so a stroke with the
        // blue pen takes widths[2] and colours[2].
        int index;
        switch (stroke->GetPenKind()) {
        case CWBStroke::kPenBlack:
            index = 0;
            break;
        case CWBStroke::kPenRed:
            index = 1;
            break;
        case CWBStroke::kPenBlue:
            index = 2;
            break;
        case CWBStroke::kPenGreen:
            index = 3;
            break;
        default:
            // A stroke that matched no slot keeps its width and colour.
            continue;
        }
        if (setWidths)
            stroke->SetWidth(widths[index]);
        if (setColours)
            stroke->SetColour(colours[index]);
        stroke->UpdateBounds();
        changed = true;
    }
    // Without any touched stroke there is no message and no redraw, and the caller gets false.
    if (!changed)
        return false;
    if (IModelChangeListener* changes = Changes()) {
        // Marks the message as a peer's change for as long as this block lasts.
        const CChangeOriginScope origin(fromPeer ? changes : nullptr, EChangeOrigin::kPeer);
        IModelChangeListener::SMarkerSettings settings;
        std::copy(widths, widths + 4, settings.widths.begin());
        std::copy(colours, colours + 4, settings.colours.begin());
        settings.widthsSet = setWidths;
        settings.coloursSet = setColours;
        changes->OnMarkerSettingsChanged(IModelChangeListener::SChange::OfPage(), m_pageId, settings);
    }
    FlushRedraw(true, false);
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    return true;
}

// --- publishing

void CPage::PublishLayersAndGroups()
{
    // Tells the listener the whole page from scratch, and the order matters: layers first, then
    // groups, then objects, then the groups' members, so that each message refers only to things
    // already told.
    for (int i = 0; i < m_layers.GetCount(); ++i) {
        const SLayerInfo& layer = m_layers.GetAt(i);
        IModelChangeListener* changes = Changes();
        if (!changes)
            continue;
        // The default layer is not announced as new; only its lock, visibility and, if it is the
        // active one, activity are sent.
        if (layer.id == CLayerList::kDefaultLayer) {
            using Change = IModelChangeListener;
            const unsigned state = Change::kLayerLocked | Change::kLayerVisibility;
            changes->OnLayerChanged(Change::SChange::OnLayer(layer.id), *this, layer.id,
                layer.id == m_activeLayerId ? state | Change::kLayerActive : state);
        } else {
            changes->OnLayerAdded(IModelChangeListener::SChange::OnLayer(layer.id), *this, layer.id);
        }
    }
    // Renumbers before any object is told, so listeners only hear the new ids.
    AssignNewObjectIds(true);
    for (const auto& [group, parent] : m_groupMap->GetParents()) {
        SendPageValuePair(group, parent);
        const CString text = m_groupMap->GetGroupText(group);
        if (!text.IsEmpty())
            if (IModelChangeListener* changes = Changes())
                changes->OnGroupLinkChanged(GroupChange(group), m_pageId, group, text);
    }
    if (IModelChangeListener* changes = Changes())
        for (CObject* item : m_objects)
            changes->OnObjectAdded(IModelChangeListener::SChange::Of(*static_cast<CWBObject*>(item)),
                *static_cast<CWBObject*>(item), *this);
    // Waits until the objects have been told, because membership refers to them.
    for (const auto& [group, parent] : m_groupMap->GetParents())
        SendGroupMembers(group);
    // Recorded actions name neighbours by ids from before the renumbering, so they can no longer
    // be replayed.
    m_undo->Clear();
}

// --- copying another page

void CPage::CopyObjectsFrom(const CPage* source, bool newIds, bool copyBackground)
{
    if (!source || IsEmpty(source, true))
        return;
    // The background needs the picture support of the document; only objects are copied here.
    (void)copyBackground;
    // Reads the whole source, without clip, replay limit or layer filter. Each run becomes a new
    // layer of this page, even when two runs come from the same layer.
    const CPageObjectEnumerator enumerator(*source, nullptr, -1, -1);
    for (int r = 0; r < enumerator.GetRunCount(); ++r) {
        const CPageObjectEnumerator::SRun& run = enumerator.GetRun(r);
        std::vector<const CWBObject*> items;
        for (int i = run.first; i <= run.last; ++i) {
            const CWBObject* item = enumerator.GetItem(i);
            // Only the source's own objects: its backgrounds and master page stay behind.
            if (item->GetType() != CWBObject::kTypeBackground && source->GetObjects().IndexOf(item) >= 0)
                items.push_back(item);
        }
        if (items.empty())
            continue;
        // May be null when the source's list does not know the layer; the run then gets the name
        // used for the default layer.
        const SLayerInfo* sourceLayer = source->GetLayers().FindLayer(run.layerId);
        SLayerInfo layer;
        layer.id = -1;
        if (run.layerId == CLayerList::kPrivateLayer)
            layer.name = m_document ? m_document->LoadString(kIdsPrivateLayerCopy) : CString(u"PrivMasterPage");
        else if (run.layerId == CLayerList::kDefaultLayer || !sourceLayer)
            layer.name = m_document ? m_document->LoadString(kIdsDefaultLayerCopy) : CString(u"DefMasterPage");
        else
            layer.name = sourceLayer->name;
        // The copy belongs to the current user only when new ids are wanted and there is a
        // document; otherwise the owner is 0.
        layer.owner = newIds && m_document ? m_document->GetUserId() : 0;
        const int32_t layerId = m_layers.GetNextFreeId();
        layer.id = layerId;
        // If the layer cannot be added, its objects are left out, since they would have no layer
        // to belong to.
        if (!m_layers.AddLayer(layer))
            continue;
        for (const CWBObject* item : items) {
            const uint32_t id = newIds && m_document ? m_document->NewObjectId() : item->GetObjectId();
            CWBObject* copy = item->Clone(id);
            if (!copy)
                continue;
            copy->SetLayerId(layerId);
            // Goes straight into the list: no undo action, listener message or drawing, unlike
            // AddObject.
            m_objects.Add(copy);
        }
    }
    // The direct additions bypassed the replay bookkeeping, so its index is discarded first and
    // the position then set to the end, which makes all copies visible.
    m_objects.InvalidateReplayIndex();
    m_replay.Place(GetObjectCount());
}

void CPage::InitializeFrom(const CPage* source, bool defaultBackground, bool createBackground, bool renumber,
    bool newIds, bool copyBackground, bool copyObjects)
{
    // Comes before the copying, so it renumbers only what is already on the page; the copies keep
    // the ids CopyObjectsFrom gives them.
    if (renumber)
        AssignNewObjectIds(true);
    if (!source) {
        (void)defaultBackground;
        (void)createBackground; // the default background is made by the document's picture support
        return;
    }
    if (copyObjects)
        CopyObjectsFrom(source, newIds, copyBackground);
}
