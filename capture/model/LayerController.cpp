/*
 * Applies layer commands from the user, and layer changes received from a meeting's peers, to a
 * page's layer list. A command finds its page, asks a permission test unless the change came from
 * the network, changes the page and reports through Changed; an undo step and a message to the
 * meeting follow where the case calls for them. Received deletes, moves and state changes check
 * their ids first and then use the same methods as the user's commands. Old values that undo needs
 * must be read before the page is changed. Meeting state is asked of the document when needed and
 * not held here.
 */
#include "capture/model/LayerController.h"

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/URLayerAction.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr int kPrivate = CLayerList::kPrivateLayer;
constexpr int kDefault = CLayerList::kDefaultLayer;

// The id of the layer directly after id in list order; -1 when id is last or absent.
int32_t NextLayerId(const CLayerList& layers, int32_t id)
{
    // The bound stops one short of the end, so the last layer has no successor. With layers 0, 3,
    // 4080, the layer after 3 is 4080 and the layer after 4080 is -1.
    for (int i = 0; i + 1 < layers.GetCount(); ++i)
        if (layers.GetAt(i).id == id)
            return layers.GetAt(i + 1).id;
    return -1;
}

// A person's layer change becomes a step of the page's undo history.
void RecordLayerStep(
    CPage& page, CURLayerAction::Kind kind, int layerId, const std::function<void(CURLayerAction&)>& fill)
{
    // Looked up after the change was made, so the step gets the record in its new state; whatever
    // the old state was must come in through fill. A layer that is not on the page records
    // nothing.
    const SLayerInfo* layer = page.GetLayers().FindLayer(layerId);
    if (!layer)
        return;
    auto action = std::make_unique<CURLayerAction>(&page, kind, *layer);
    fill(*action);
    page.GetUndoManager().Push(std::move(action));
}

} // namespace

CPage* CLayerController::GetPage(int pageId) const
{
    // A page that is not null therefore also proves that there is a document, which the commands
    // rely on when they use m_document without a test of their own.
    if (!m_document)
        return nullptr;
    // Page -1 is resolved anew at each call. Without m_pages it stays -1 and the result is null.
    if (pageId == -1)
        pageId = m_pages ? m_pages->GetCurrentPageId() : -1;
    return pageId == -1 ? nullptr : m_document->GetPageById(pageId);
}

bool CLayerController::IsParticipant() const
{
    // Uses m_document untested, as do the two methods below: callers must have checked it,
    // directly or by way of GetPage.
    const auto state = m_document->GetMeetingState();
    return state.inMeeting && !state.hosting;
}

bool CLayerController::IsPageSyncOn() const
{
    const auto state = m_document->GetMeetingState();
    return state.inMeeting && state.syncPageId != -1;
}

bool CLayerController::IsFollowingPresenter() const
{
    const auto state = m_document->GetMeetingState();
    // Asks for joined, not inMeeting, and does not look at hosting, so it is not simply the
    // opposite case of a host with page sync on.
    return state.joined && state.syncPageId != -1;
}

bool CLayerController::CanSwitchActiveLayer() const { return m_document && !IsFollowingPresenter(); }

bool CLayerController::CanLockLayer(int layerId, int pageId) const
{
    if (!m_document)
        return false;
    const auto state = m_document->GetMeetingState();
    // The private layer concerns nobody else, and outside a meeting or as its host there is nobody
    // to ask. The page is not looked up here; SetLayerLocked has found it before it asks.
    if (layerId == kPrivate || !state.inMeeting || state.hosting)
        return true;
    // A participant may lock only while not following a presenter's page.
    return GetPage(pageId) && !IsFollowingPresenter();
}

bool CLayerController::CanShowLayer(int layerId, int pageId) const
{
    if (!m_document)
        return false;
    const auto state = m_document->GetMeetingState();
    // Comes before the participant test because it binds the host too: while a page is being
    // synchronised, nobody may change whether the private layer is shown.
    if (layerId == kPrivate)
        return !(state.inMeeting && state.syncPageId != -1);
    if (IsParticipant())
        return GetPage(pageId) && !IsFollowingPresenter();
    return true;
}

bool CLayerController::CanChangeLayer(int layerId, int pageId, unsigned flags) const
{
    const CPage* page = GetPage(pageId);
    if (!page)
        return false;
    const CLayerList& layers = page->GetLayers();
    // The fixed layers count as well: with 19 layers one more is allowed, with 20 it is refused.
    if ((flags & kRoomForOneMore) && layers.GetCount() >= kMaxLayers)
        return false;
    if (flags & kMayAnnotate) {
        if (IsParticipant() && IsFollowingPresenter())
            return false;
        // This right is asked for outside a meeting too, so the document's state must grant it
        // there for layers to be editable.
        if (!m_document->GetMeetingState().canAnnotate)
            return false;
    }
    // CanAddLayer passes -1 because its layer does not exist yet. The flags below describe an
    // existing layer and are not looked at in that case.
    if (layerId == -1)
        return true;
    const SLayerInfo* layer = layers.FindLayer(layerId);
    if (!layer)
        return false;
    // Ownership binds participants only; the host, or a user outside a meeting, may change a layer
    // whoever owns it.
    if ((flags & kOwnLayer) && IsParticipant() && layer->owner != m_document->GetUserId())
        return false;
    if ((flags & kNotFixedLayer) && (layerId == kDefault || layerId == kPrivate))
        return false;
    // Keeps the default layer lowest: with 0, 3, 4080, layer 3 has layer 0 directly before it and
    // cannot go down. The next test keeps the private layer on top in the same way, so here layer
    // 3 cannot go up either.
    if ((flags & kCanMoveDown) && layers.GetPreviousId(layerId) == kDefault)
        return false;
    if ((flags & kCanMoveUp) && NextLayerId(layers, layerId) == kPrivate)
        return false;
    return true;
}

void CLayerController::Changed(int hint, int pageId)
{
    // The hint only decides the flag that says whether the active layer changed. The page id must
    // be the real one, which is why callers pass GetPageId() and not their own pageId, which may
    // be -1.
    m_document->GetChangeListener().OnLayersShownChanged(pageId, hint == kHintActiveLayer);
    m_document->GetChangeListener().OnPageModified(pageId);
}

void CLayerController::SendMoved(CPage& page, int layerId)
{
    m_document->GetChangeListener().OnLayerMoved(IModelChangeListener::SChange::OnLayer(layerId), page, layerId);
}

bool CLayerController::AddLayer(int pageId, const CString& name)
{
    CPage* page = GetPage(pageId);
    if (!page || !CanAddLayer(pageId))
        return false;
    // Both values are read before the new layer enters the list and becomes active, since either
    // event would change the answer. With 0, 1, 2, 4080 and layer 1 active, the next layer is 2,
    // so wasTopmost is false; with layer 2 active, the next is 4080 and it is true.
    const int previousActive = page->GetActiveLayerId();
    const bool wasTopmost = previousActive == kPrivate || NextLayerId(page->GetLayers(), previousActive) == kPrivate;
    const int layerId = page->CreateLayer(name);
    if (m_document->GetMeetingState().inMeeting) {
        // The layer is announced before its state and any move, since a peer refuses both for a
        // layer it does not know. The active state is sent here because SetActiveLayer tells it
        // only for a host with page sync on.
        SendLayerAdd(layerId, *page);
        SendLayerState(layerId, *page, IModelChangeListener::kLayerActive);
    }
    SetActiveLayer(layerId, page->GetPageId(), false);
    if (!wasTopmost && page->GetLayers().FindLayer(previousActive)) {
        // A new layer goes directly above the active one, where the user is working.
        page->MoveLayerBefore(layerId, previousActive);
        Changed(kHintLayers, page->GetPageId());
        if (m_document->GetMeetingState().inMeeting)
            SendMoved(*page, layerId);
    }
    // Read after the possible move, so that the undo step remembers the layer's final place.
    const int32_t below = page->GetLayers().GetPreviousId(layerId);
    RecordLayerStep(*page, CURLayerAction::kAdded, layerId, [below](CURLayerAction& a) { a.SetBelowId(below); });
    return true;
}

bool CLayerController::RenameLayer(int layerId, int pageId, const CString& name, bool fromNetwork)
{
    CPage* page = GetPage(pageId);
    if (!page || (!fromNetwork && !CanEditLayer(layerId, pageId)))
        return false;
    // The name is copied, not referenced, because the record belongs to the page and is about to
    // get the new name.
    const SLayerInfo* before = page->GetLayers().FindLayer(layerId);
    const CString oldName = before ? before->name : CString();
    page->RenameLayer(layerId, name);
    Changed(kHintLayers, page->GetPageId());
    if (!fromNetwork)
        RecordLayerStep(
            *page, CURLayerAction::kRenamed, layerId, [&](CURLayerAction& a) { a.SetNames(oldName, name); });
    // A new name goes out from whoever is in the meeting, unlike a lock or visibility change,
    // which only a host with page sync on sends.
    if (m_document->GetMeetingState().inMeeting)
        SendLayerState(layerId, *page, IModelChangeListener::kLayerName);
    return true;
}

bool CLayerController::DeleteLayer(int layerId, int pageId, bool fromNetwork)
{
    CPage* page = GetPage(pageId);
    if (!page || (!fromNetwork && !CanEditLayer(layerId, pageId)))
        return false;
    // A person's delete is a step of the page's history: its objects are held by the step, not
    // deleted, so that undo brings them back (a redo has taken them itself).
    std::unique_ptr<CURLayerDeletedAction> step;
    const SLayerInfo* layer = page->GetLayers().FindLayer(layerId);
    if (!fromNetwork && layer && !page->IsUndoReplaying()) {
        // Made before the delete: the layer's record, the layer below it and whether it was active
        // can no longer be read afterwards.
        step = std::make_unique<CURLayerDeletedAction>(
            page, *layer, page->GetLayers().GetPreviousId(layerId), page->GetActiveLayerId() == layerId);
        // Must come before page->DeleteLayer, so that the step already holds the objects when
        // their layer goes.
        step->TakeObjects();
    }
    page->DeleteLayer(layerId);
    // Done whichever layer was active. The default layer is a sure choice, as neither CanEditLayer
    // nor ApplyReceivedLayerDeleted lets it be deleted.
    page->SetActiveLayerId(kDefault);
    Changed(kHintActiveLayer, page->GetPageId());
    if (m_document->GetMeetingState().inMeeting)
        m_document->GetChangeListener().OnLayerDeleted(
            IModelChangeListener::SChange::OnLayer(layerId), page->GetPageId(), layerId);
    if (step)
        page->GetUndoManager().Push(std::move(step));
    return true;
}

bool CLayerController::SetLayerLocked(int layerId, bool locked, int pageId, bool fromNetwork)
{
    CPage* page = GetPage(pageId);
    if (!page || (!fromNetwork && !CanLockLayer(layerId, pageId)))
        return false;
    const SLayerInfo* before = page->GetLayers().FindLayer(layerId);
    // Compared before the flag is set. Locking a locked layer still updates the views, but leaves
    // no undo step that would do nothing.
    const bool changed = before && before->locked != locked;
    page->SetLayerLocked(layerId, locked);
    Changed(kHintLayers, page->GetPageId());
    if (!fromNetwork && changed)
        RecordLayerStep(*page, CURLayerAction::kLocked, layerId, [locked](CURLayerAction& a) { a.SetFlag(locked); });
    // A participant's own lock stays local; only the host's state is passed on, and only while
    // pages are synchronised.
    if (m_document->GetMeetingState().hosting && IsPageSyncOn())
        SendLayerState(layerId, *page, IModelChangeListener::kLayerLocked);
    return true;
}

bool CLayerController::SetLayerVisible(int layerId, bool visible, int pageId, bool fromNetwork)
{
    CPage* page = GetPage(pageId);
    if (!page || (!fromNetwork && !CanShowLayer(layerId, pageId)))
        return false;
    const SLayerInfo* before = page->GetLayers().FindLayer(layerId);
    // As with the lock, the old value decides whether there is anything to undo.
    const bool changed = before && before->visible != visible;
    page->SetLayerVisible(layerId, visible);
    Changed(kHintLayers, page->GetPageId());
    if (!fromNetwork && changed)
        RecordLayerStep(*page, CURLayerAction::kVisible, layerId, [visible](CURLayerAction& a) { a.SetFlag(visible); });
    if (m_document->GetMeetingState().hosting && IsPageSyncOn())
        SendLayerState(layerId, *page, IModelChangeListener::kLayerVisibility);
    return true;
}

bool CLayerController::SetActiveLayer(int layerId, int pageId, bool fromNetwork)
{
    CPage* page = GetPage(pageId);
    if (!page || (!fromNetwork && !CanSwitchActiveLayer()))
        return false;
    // Choosing the active layer is no step of the undo history.
    page->SetActiveLayerId(layerId);
    Changed(kHintActiveLayer, page->GetPageId());
    if (m_document->GetMeetingState().hosting && IsPageSyncOn())
        SendLayerState(layerId, *page, IModelChangeListener::kLayerActive);
    return true;
}

bool CLayerController::MoveLayer(int layerId, bool up, int pageId, bool fromNetwork)
{
    CPage* page = GetPage(pageId);
    if (!page || (!fromNetwork && !CanMoveLayer(layerId, up, pageId)))
        return false;
    page->MoveLayer(layerId, up);
    Changed(kHintLayers, page->GetPageId());
    // Nothing to fill in: the kind of the action already holds the direction.
    if (!fromNetwork)
        RecordLayerStep(
            *page, up ? CURLayerAction::kMovedUp : CURLayerAction::kMovedDown, layerId, [](CURLayerAction&) {});
    if (m_document->GetMeetingState().inMeeting)
        SendMoved(*page, layerId);
    return true;
}

bool CLayerController::MoveLayerBefore(int layerId, int targetId, int pageId)
{
    // Neither tests permission nor records a step, so callers must have settled both.
    CPage* page = GetPage(pageId);
    if (!page)
        return false;
    page->MoveLayerBefore(layerId, targetId);
    Changed(kHintLayers, page->GetPageId());
    if (m_document->GetMeetingState().inMeeting)
        SendMoved(*page, layerId);
    return true;
}

bool CLayerController::RestoreLayer(const SLayerInfo& layer, int belowId, int pageId)
{
    CPage* page = GetPage(pageId);
    // The order matters: page->AddLayer changes the page and so runs only once the page and the
    // permission are certain. If it refuses, nothing has been told to anyone.
    if (!page || !CanAddLayer(pageId) || !page->AddLayer(layer))
        return false;
    if (belowId != -1 && page->GetLayers().FindLayer(belowId))
        page->MoveLayerBefore(layer.id, belowId);
    Changed(kHintLayers, page->GetPageId());
    if (m_document->GetMeetingState().inMeeting) {
        // The addition carries no place in the list, so the move follows it, and in this order
        // because a move of an unknown layer is refused.
        SendLayerAdd(layer.id, *page);
        SendMoved(*page, layer.id);
    }
    return true;
}

void CLayerController::ResendAllLayers()
{
    if (!m_document)
        return;
    const auto state = m_document->GetMeetingState();
    if (!state.hosting || !state.inMeeting || state.syncPageId == -1)
        return;
    std::vector<CPage*> pages;
    // The master page is added by itself because GetAllPages leaves it out; the search below keeps
    // a page from being sent twice.
    if (CPage* master = m_document->GetPageById(CPage::kMasterPageId))
        pages.push_back(master);
    for (CPage* page : m_pages ? m_pages->GetAllPages() : std::vector<CPage*> {})
        if (page && std::find(pages.begin(), pages.end(), page) == pages.end())
            pages.push_back(page);
    for (CPage* page : pages) {
        // Hidden directly on the page, without permission test or undo step. CanShowLayer then
        // keeps it from being shown again while page sync is on.
        page->SetLayerVisible(kPrivate, false);
        const CLayerList& layers = page->GetLayers();
        for (int i = 0; i < layers.GetCount(); ++i) {
            const int id = layers.GetAt(i).id;
            // The active layer is sent with 11 and the others with 3; the two differ only in the
            // bit of value 8.
            SendLayerState(id, *page, id == page->GetActiveLayerId() ? 11 : 3);
        }
    }
    // Views are told once after the loop, with -1 in place of a page id, as the change spans
    // several pages.
    m_document->GetChangeListener().OnLayersShownChanged(-1, false);
}

void CLayerController::SendLayerAdd(int layerId, CPage& page)
{
    const SLayerInfo* layer = page.GetLayers().FindLayer(layerId);
    // The default layer is on every page: it is never announced.
    if (!layer || layerId == kDefault)
        return;
    m_document->GetChangeListener().OnLayerAdded(IModelChangeListener::SChange::OnLayer(layerId), page, layerId);
}

void CLayerController::SendLayerState(int layerId, CPage& page, uint16_t flags)
{
    const SLayerInfo* layer = page.GetLayers().FindLayer(layerId);
    if (!layer)
        return;
    m_document->GetChangeListener().OnLayerChanged(
        IModelChangeListener::SChange::OnLayer(layerId), page, layerId, flags);
}

bool CLayerController::ApplyReceivedLayerDeleted(int pageId, int layerId)
{
    if (!m_document)
        return false;
    // The fixed layers are never deleted (the inbox keeps peers off the private one).
    const CPage* page = GetPage(pageId);
    // Page -1 is refused although GetPage can resolve it: it would mean the page shown here, not
    // one the peer named.
    if (!page || pageId == -1 || layerId == kDefault || !page->GetLayers().FindLayer(layerId))
        return false;
    return DeleteLayer(layerId, pageId, true);
}

bool CLayerController::ApplyReceivedLayerMoved(int pageId, int layerId, int targetId)
{
    if (!m_document)
        return false;
    const CPage* page = GetPage(pageId);
    // The default layer may be the target, which puts the layer directly above it, but may not
    // itself be moved.
    if (!page || pageId == -1 || layerId == kDefault || !page->GetLayers().FindLayer(layerId)
        || !page->GetLayers().FindLayer(targetId))
        return false;
    return MoveLayerBefore(layerId, targetId, pageId);
}

bool CLayerController::ApplyReceivedLayerAdded(int pageId, const SLayerInfo& layer)
{
    if (!m_document)
        return false;
    CPage* page = pageId == -1 ? nullptr : GetPage(pageId);
    if (!page)
        return false;
    if (layer.id == -1)
        return false; // a peer names its layer; it never asks for a free id of ours
    const bool added = page->AddLayer(layer);
    if (added && m_document->GetMeetingState().inMeeting)
        SendLayerAdd(layer.id, *page);
    // Runs whatever AddLayer returned; the return value still tells whether the layer was new.
    SetActiveLayer(layer.id, pageId, true);
    return added;
}

bool CLayerController::ApplyReceivedLayerState(int pageId, int layerId, const SReceivedLayerState& state)
{
    if (!m_document)
        return false;
    CPage* page = pageId == -1 ? nullptr : GetPage(pageId);
    if (!page || !page->GetLayers().FindLayer(layerId))
        return false;
    // A value that is not set leaves that property alone. Page and layer were found above, so the
    // results of these calls are not needed.
    if (state.locked)
        SetLayerLocked(layerId, *state.locked, pageId, true);
    if (state.visible)
        SetLayerVisible(layerId, *state.visible, pageId, true);
    if (state.name)
        RenameLayer(layerId, pageId, *state.name, true);
    if (state.makeActive)
        SetActiveLayer(layerId, pageId, true);
    return true;
}
