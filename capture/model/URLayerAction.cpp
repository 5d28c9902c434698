/*
 * Undoes and redoes layer edits through a CLayerController made for each call. Simple edits are
 * replayed in either direction by one switch. A layer deletion must also carry the layer's
 * objects: Redo moves them from the page into m_held before the layer goes, and Undo restores the
 * layer first and then hands them back. Objects still in m_held belong to the action and are
 * deleted with it.
 */
#include "capture/model/URLayerAction.h"

#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/URAddDeleteObjectAction.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBObjectEvent.h"

bool CURLayerAction::Apply(bool undo)
{
    CPage* page = GetPage();
    if (!page || !page->GetDocument())
        return false;
    CLayerController layers(page->GetDocument());
    const int pageId = page->GetPageId();
    const int id = m_layer.id;
    switch (m_kind) {
    case kAdded:
        if (!undo)
            return layers.RestoreLayer(m_layer, m_belowId, pageId);
        // Only an empty layer goes: objects others drew on it since would go with it.
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i)
            if (page->GetObjects().GetAt(i)->GetLayerId() == id)
                return false;
        return layers.DeleteLayer(id, pageId, false);
    case kRenamed:
        return layers.RenameLayer(id, pageId, undo ? m_nameBefore : m_nameAfter, false);
    case kLocked:
        // No earlier value is stored: the flag has two states, so undo applies the opposite of
        // m_flagAfter.
        return layers.SetLayerLocked(id, undo ? !m_flagAfter : m_flagAfter, pageId, false);
    case kVisible:
        return layers.SetLayerVisible(id, undo ? !m_flagAfter : m_flagAfter, pageId, false);
    case kMovedUp:
    case kMovedDown:
        // Undo flips the direction: for kMovedUp the expression is true on redo and false on undo,
        // for kMovedDown the reverse.
        return layers.MoveLayer(id, (m_kind == kMovedUp) != undo, pageId, false);
    }
    return false;
}

CURLayerDeletedAction::~CURLayerDeletedAction()
{
    for (const SHeld& held : m_held)
        delete held.object;
}

void CURLayerDeletedAction::TakeObjects()
{
    CPage* page = GetPage();
    CWBArray& objects = page->GetObjects();
    // From the top down, so that what lies above each is an object that stays; put back from
    // the bottom up, each goes directly below it again.
    for (INT_PTR i = objects.GetSize() - 1; i >= 0; --i) {
        CWBObject* object = objects.GetAt(i);
        if (object->GetLayerId() != m_layer.id || object->GetType() == CWBObject::kTypeBackground)
            continue;
        // With A, B, C from bottom to top and B and C on the layer, C records -1 and, once C is
        // gone, so does B. Undo then puts B on top of A and C on top of B.
        const int32_t aboveId
            = i + 1 < objects.GetSize() ? static_cast<int32_t>(objects.GetAt(i + 1)->GetObjectId()) : -1;
        page->RemoveObjectForUndo(object);
        m_held.push_back({ object, aboveId });
    }
}

bool CURLayerDeletedAction::Undo()
{
    CPage* page = GetPage();
    if (!page || !page->GetDocument())
        return false;
    IPageDocumentLink* document = page->GetDocument();
    CLayerController layers(document);
    const int pageId = page->GetPageId();
    // The layer must exist before its objects return. If it cannot be restored, m_held is
    // untouched and the action still owns them.
    if (!layers.RestoreLayer(m_layer, m_belowId, pageId))
        return false;
    for (auto held = m_held.rbegin(); held != m_held.rend(); ++held) {
        RenewForeignId(*held->object);
        SWBObjectEvent event;
        event.code = SWBObjectEvent::kPutBackByUndo;
        held->object->OnObjectEvent(event);
        page->AddObject(held->object, false, 0, held->aboveId);
        page->InvalidateRect(held->object->GetDrawnExtent(), false, false);
        document->GetChangeListener().OnObjectRestored(
            IModelChangeListener::SChange::Of(*held->object), *held->object, *page);
        CURAddDeleteObjectAction::TellPlaceAndGroups(*page, *held->object);
    }
    // The page holds the objects now; entries left here would be deleted by the destructor while
    // still in use.
    m_held.clear();
    page->Replay().AfterObjectsChanged();
    // The meeting heard the layer as a new one: its lock and visibility follow as changes do.
    if (m_layer.locked)
        layers.SetLayerLocked(m_layer.id, true, pageId, false);
    if (!m_layer.visible)
        layers.SetLayerVisible(m_layer.id, false, pageId, false);
    if (m_wasActive)
        layers.SetActiveLayer(m_layer.id, pageId, false);
    return true;
}

bool CURLayerDeletedAction::Redo()
{
    CPage* page = GetPage();
    if (!page || !page->GetDocument())
        return false;
    CLayerController layers(page->GetDocument());
    const int pageId = page->GetPageId();
    const SLayerInfo* layer = page->GetLayers().FindLayer(m_layer.id);
    // Both checks come before any object is taken, so a refusal here leaves page and action
    // unchanged.
    if (!layer || !layers.CanEditLayer(m_layer.id, pageId))
        return false;
    // A peer may have changed the layer since it came back.
    m_layer = *layer;
    // The layer below and the active state are read while the layer still exists, because Undo
    // needs them to restore it.
    m_belowId = page->GetLayers().GetPreviousId(m_layer.id);
    m_wasActive = page->GetActiveLayerId() == m_layer.id;
    TakeObjects();
    return layers.DeleteLayer(m_layer.id, pageId, false);
}
