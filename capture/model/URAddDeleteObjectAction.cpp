/*
 * Takes one object off its page and puts it back as an addition or deletion is undone and redone.
 * Ownership travels with it: TakeOff sets m_ownsObject, PutBack and ReturnToPage clear it, and
 * each refuses to run when the flag already stands its way. The destructor deletes the object only
 * while the flag is set, so an object on the page is left alone.
 */
#include "capture/model/URAddDeleteObjectAction.h"

#include "capture/model/GroupMap.h"
#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/WBObject.h"
#include "capture/model/WBObjectEvent.h"

std::unique_ptr<CURAddDeleteObjectAction> CURAddDeleteObjectAction::Create(
    CPage* page, CWBObject* object, int32_t aboveId, bool isAdd)
{
    if (!object)
        return nullptr;
    const int32_t type = object->GetType();
    if (object->IsStroke() || type == CWBObject::kTypeText || type == CWBObject::kTypeShape)
        return std::make_unique<CURAddDeleteStrokeObjectAction>(page, object, aboveId, isAdd);
    if (type == CWBObject::kTypeImage || type == CWBObject::kTypeFlash)
        return std::make_unique<CURAddDeleteImageObjectAction>(page, object, aboveId, isAdd);
    return nullptr;
}

// A delete action owns its object from the start, so the object must already be off the page;
// otherwise page and action would both hold it.
CURAddDeleteObjectAction::CURAddDeleteObjectAction(CPage* page, CWBObject* object, int32_t aboveId, bool isAdd)
    : CUndoRedoAction(page)
    , m_object(object)
    , m_aboveId(aboveId)
    , m_isAdd(isAdd)
    , m_ownsObject(!isAdd)
{
}

CURAddDeleteObjectAction::~CURAddDeleteObjectAction()
{
    if (m_ownsObject)
        delete m_object;
}

bool CURAddDeleteObjectAction::MergeWith(List& list, List::iterator first, List::iterator last)
{
    if (m_isAdd)
        return false;
    // Objects are matched by pointer, so a changed id does not matter. The iterator is invalid
    // after the erase, hence the immediate return.
    for (auto it = first; it != last; ++it) {
        CURAddDeleteObjectAction* other = (*it)->GetAddDeleteInfo();
        if (other && other->m_isAdd && other->m_object == m_object) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

void CURAddDeleteObjectAction::OnObjectIdChanged(uint32_t from, uint32_t to) { FollowId(m_aboveId, from, to); }

bool CURAddDeleteObjectAction::TakeOff()
{
    CPage* page = GetPage();
    // An object already off the page (or never the page's) cannot be taken off again.
    if (m_ownsObject || page->GetObjects().IndexOf(m_object) < 0)
        return false;
    page->FlushRedraw(false, false);
    m_ownsObject = true;
    page->ClearSelection(true);
    const CRect extent = page->RemoveObjectForUndo(m_object);
    if (!extent.IsRectEmpty())
        page->InvalidateRect(extent, false, false);
    if (IPageDocumentLink* document = page->GetDocument()) {
        // The id is read before RenewForeignId runs below, so the deletion names the object as it
        // was on the page.
        const IModelChangeListener::SObjectRef gone { m_object->GetObjectId(), m_object->GetLayerId() };
        document->GetChangeListener().OnObjectsDeleted(
            IModelChangeListener::SChange::Of(*m_object), page->GetPageId(), { &gone, 1 });
    }
    page->Replay().AfterObjectsChanged();
    RenewForeignId(*m_object);
    return true;
}

bool CURAddDeleteObjectAction::PutBack()
{
    if (!m_ownsObject)
        return false;
    CPage* page = GetPage();
    page->FlushRedraw(false, false);
    m_ownsObject = false;
    // This comes before the object is added and reported, so page and listener both see the id it
    // will keep.
    RenewForeignId(*m_object);
    SWBObjectEvent event;
    event.code = SWBObjectEvent::kPutBackByUndo;
    m_object->OnObjectEvent(event);
    OnObjectRestored();
    if (IPageDocumentLink* document = page->GetDocument()) {
        document->GetChangeListener().OnObjectRestored(IModelChangeListener::SChange::Of(*m_object), *m_object, *page);
        // Place and groups refer to the object, so they are sent only after the listener has
        // reported it.
        TellPlaceAndGroups(*page, *m_object);
    }
    page->Replay().AfterObjectsChanged();
    return true;
}

CWBObject* CURAddDeleteObjectAction::ReturnToPage()
{
    if (!m_ownsObject)
        return nullptr;
    m_ownsObject = false;
    OnObjectRestored();
    return m_object;
}

void CURAddDeleteObjectAction::TellPlaceAndGroups(CPage& page, const CWBObject& object)
{
    page.SendObjectOrder(&object);
    // Group id 0 means the object is in no group.
    if (const int32_t group = object.GetGroupId(); group != 0)
        page.SendGroupChain(group);
}

// PutBack and ReturnToPage both clear m_ownsObject before calling this, as the page holds the
// object from here on.
void CURAddDeleteObjectAction::OnObjectRestored()
{
    CPage* page = GetPage();
    page->AddObject(m_object, false, 0, m_aboveId);
    // Back on the page, it is painted where it is drawn.
    page->InvalidateRect(m_object->GetDrawnExtent(), false, false);
}
