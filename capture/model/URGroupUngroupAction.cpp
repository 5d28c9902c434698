/*
 * Groups or releases a remembered set of objects, storing only their ids and looking each one up
 * on the page at every undo or redo.
 */
#include "capture/model/URGroupUngroupAction.h"

#include "capture/model/Page.h"
#include "capture/model/WBObject.h"

CURGroupUngroupAction::CURGroupUngroupAction(
    CPage* page, const std::vector<CWBObject*>& objects, int32_t groupId, bool isGroup)
    : CUndoRedoAction(page)
    , m_groupId(groupId)
    , m_isGroup(isGroup)
{
    for (const CWBObject* object : objects)
        m_ids.push_back(object->GetObjectId());
}

bool CURGroupUngroupAction::Apply(bool group)
{
    CPage* page = GetPage();
    std::vector<CWBObject*> objects;
    // Every member is looked up before anything is grouped or released, so a failed lookup leaves
    // the page as it was.
    for (uint32_t id : m_ids) {
        CWBObject* object = page->FindObjectById(id);
        if (!object)
            return false; // a member is gone: grouping the rest would not be what was undone
        objects.push_back(object);
    }
    if (group)
        page->GroupObjects(objects, m_groupId);
    else
        page->Ungroup(objects);
    page->ClearSelection(true);
    return true;
}
