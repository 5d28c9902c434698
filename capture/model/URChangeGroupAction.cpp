/*
 * Writes a snapshot's hyperlink text to the group, or returns false when the snapshot is missing
 * or the page has no such group.
 */
#include "capture/model/URChangeGroupAction.h"

#include "capture/model/Page.h"

bool CURChangeGroupAction::Apply(const SWBGroupProps* props)
{
    CPage* page = GetPage();
    if (!props || !page->GetGroupMap().IsGroup(m_groupId))
        return false;
    page->InvalidateGroup(m_groupId, true, -1, -1, false);
    page->SetGroupHyperlink(m_groupId, props->text, false);
    page->InvalidateGroup(m_groupId, true, -1, -1, false);
    return true;
}
