// CPage: changes that the other participants of a meeting send. The meeting's inbox reads the
// records; a change that names an object or group that is not here changes nothing.

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/URAddDeleteObjectAction.h"
#include "capture/model/URChangeObjectAction.h"
#include "capture/model/URChangeZOrderAction.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBStroke.h"
#include "capture/model/WBText.h"

#include <algorithm>

bool CPage::ApplyReceivedDeletion(const std::vector<uint32_t>& objectIds)
{
    std::vector<uint32_t> ids;
    std::vector<IModelChangeListener::SObjectRef> deleted;
    for (uint32_t id : objectIds)
        if (const CWBObject* object = FindObjectById(id)) {
            ids.push_back(id);
            deleted.push_back({ id, object->GetLayerId() });
        }
    if (ids.empty())
        return false;
    // Deleted through the history: undo actions that still name the objects keep them alive.
    // Never inside a step this side has open: a stroke told whole again (deleted first) would
    // not find its deletion, and this side's undo would take the peer's deletion back with its
    // own edit.
    m_undo->BeginAside();
    DeleteObjects(static_cast<int>(ids.size()), ids.data(), true);
    m_undo->MarkPeerDeletions(ids);
    m_undo->EndAside();
    if (IModelChangeListener* changes = Changes())
        changes->OnObjectsDeleted(IModelChangeListener::SChange::Of(deleted), m_pageId, deleted);
    return true;
}

CWBStroke* CPage::ReturnRetoldStroke(uint32_t objectId, std::initializer_list<int32_t> types)
{
    // The history's newest actions first: every received stroke asks, and the page's objects
    // are searched one by one.
    CURAddDeleteObjectAction* deletion = m_undo->FindPeerDeletion(objectId);
    if (!deletion || FindObjectById(objectId))
        return nullptr;
    const CWBObject* object = deletion->GetObject();
    if (!object->IsStroke() || std::find(types.begin(), types.end(), object->GetType()) == types.end())
        return nullptr;
    return static_cast<CWBStroke*>(m_undo->ReturnPeerDeletion(*deletion));
}

bool CPage::AwaitsRetoldStroke(uint32_t objectId) const
{
    return m_undo->FindPeerDeletion(objectId) && !FindObjectById(objectId);
}

bool CPage::ApplyReceivedPlacement(uint32_t objectId, const RECT& rect, int32_t angle)
{
    CWBObject* object = FindObjectById(objectId);
    if (!object)
        return false;
    const int32_t type = object->GetType();
    if (type != CWBObject::kTypeImage && type != CWBObject::kTypeFlash)
        return false;
    // A turned-over rectangle is no placement any peer makes.
    if (rect.right < rect.left || rect.bottom < rect.top)
        return false;
    std::unique_ptr<SWBObjectProps> before;
    if (!IsUndoReplaying())
        before.reset(object->CreateProps());
    // The old place waits to be drawn until the object has left it: drawn at once, it showed
    // the object still lying there, beside its new place.
    InvalidateObject(object, -1, -1, false, false);
    object->SetPlacement(POINT { rect.left, rect.top }, rect, angle);
    InvalidateObject(object, -1, -1, true, false);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeObjectAction>(
            this, object, std::move(before), std::unique_ptr<SWBObjectProps>(object->CreateProps())));
    TellState(*object);
    return true;
}

bool CPage::ApplyReceivedOrder(uint32_t objectId, uint32_t lowerObjectId)
{
    const INT_PTR index = m_objects.FindIndexById(objectId);
    if (index < 0)
        return false;
    CWBObject* object = m_objects.GetAt(index);
    if (object->GetType() == CWBObject::kTypeBackground)
        return false;
    const int32_t lowerId = static_cast<int32_t>(lowerObjectId);
    INT_PTR target;
    if (lowerId == -1) {
        // The lowest of its layer: a page keeps each layer's objects together, so it goes below
        // the others of its layer, not below every layer's.
        target = GetBackground() ? 1 : 0;
        INT_PTR first = -1;
        INT_PTR last = -1;
        if (m_objects.FindLayerRange(object->GetLayerId(), false, first, last) && first >= 0)
            target = first < index ? first : index;
    } else {
        const INT_PTR lower = m_objects.FindIndexById(lowerObjectId);
        if (lower < 0 || lower == index)
            return false;
        // Directly above the neighbour, counted after the object left its place.
        target = lower < index ? lower + 1 : lower;
    }
    const int32_t aboveBefore = AboveIdOf(index);
    m_objects.RemoveAt(index);
    target = std::min<INT_PTR>(target, m_objects.GetSize());
    m_objects.InsertAt(target, object);
    InvalidateObject(object, -1, -1, false, false);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeZOrderAction>(this, object, aboveBefore, AboveIdOf(target)));
    SendObjectOrder(object);
    return true;
}

bool CPage::ApplyReceivedProps(uint32_t objectId, const SWBReceivedProps& props)
{
    CWBObject* object = FindObjectById(objectId);
    if (!object)
        return false;
    // As a placement: the old area is shown with the new one, once the object has changed.
    InvalidateObject(object, -1, -1, false, false);
    if (!object->ApplyReceivedProps(props))
        return false;
    if (object->IsText())
        FlushRedraw(true, false);
    else
        InvalidateObject(object, -1, -1, true, false);
    TellState(*object);
    return true;
}

CWBObject* CPage::SetObjectStateById(uint32_t id, int32_t value)
{
    CWBObject* object = FindObjectById(id);
    if (object)
        object->SetTimeStamp(value);
    return object;
}

bool CPage::ApplyReceivedLink(uint32_t objectId, const CString& link)
{
    if (CWBObject* object = FindObjectById(objectId))
        return SetObjectHyperlink(object, link, true);
    const auto group = static_cast<int32_t>(objectId);
    if (group == 0 || !m_groupMap->IsGroup(group))
        return false;
    SetGroupHyperlink(group, link, true);
    return true;
}

void CPage::AddReceivedPicture(CWBObject* picture)
{
    if (!picture)
        return;
    if (IModelChangeListener* changes = Changes())
        changes->OnPageEditStarting(m_pageId);
    m_objects.Add(picture);
    m_replay.AfterObjectsChanged();
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    FlushRedraw(true, false);
    if (!IsUndoReplaying())
        RecordAddDelete(picture, -1, true);
    if (IModelChangeListener* changes = Changes())
        changes->OnObjectAdded(IModelChangeListener::SChange::Of(*picture), *picture, *this);
}

void CPage::AddReceivedObject(CWBObject* object, bool drawNow)
{
    if (!object)
        return;
    AddObject(object, drawNow, 0, -1);
    if (IModelChangeListener* changes = Changes())
        changes->OnObjectAdded(IModelChangeListener::SChange::Of(*object), *object, *this);
}

bool CPage::ApplyReceivedState(CWBObject* object, const SWBObjectProps& props)
{
    if (!object)
        return false;
    // The old area is drawn again with the new one, once the object has left it.
    InvalidateObject(object, -1, -1, false, false);
    object->ApplyProps(props);
    if (object->IsText())
        static_cast<CWBText*>(object)->DropLayouts();
    InvalidateObject(object, -1, -1, false, false);
    TellState(*object);
    return true;
}
