/*
 * Builds the transient objects that carry a group's hyperlink icon. BuildHyperlinkGroups climbs
 * from each object through its parent groups and grows one rectangle per group. Draw places the
 * icon by that rectangle, so the members must be added first.
 */
#include "capture/model/WBGroupObject.h"

#include "capture/model/GroupMap.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBDC.h"
#include "platform/base/RoundToInt.h"

#include <cstdlib>

#include <unordered_map>

CWBGroupObject::CWBGroupObject(int32_t groupId)
    : CWBObject(static_cast<uint32_t>(groupId), 0, 0, 0)
{
    m_rect.SetRectEmpty();
}

void CWBGroupObject::AddMember(const CWBObject& object)
{
    const CRect member = object.GetBoundingRect();
    // An empty rectangle is replaced, not joined, so the first member sets the position.
    if (m_rect.IsRectEmpty())
        m_rect = member;
    else
        m_rect.UnionRect(m_rect, member);
}

void CWBGroupObject::Draw(CWBDC* dc, CWBArray*, bool, int, int, bool showLinkMarks, bool, bool, double)
{
    if (!dc || !showLinkMarks || dc->IsVectorOutput() || m_hyperlink.IsEmpty())
        return;
    // The icon keeps 16 by 16 device pixels at every zoom.
    const SIZE windowExt = dc->GetWindowExt();
    const SIZE viewportExt = dc->GetViewportExt();
    // A window extent of 2000 over a viewport of 1000 turns 16 pixels into 32 units; abs drops the
    // sign of a flipped axis.
    const auto toLogical
        = [](int window, int viewport) { return viewport == 0 ? 16 : std::abs(RoundToInt(16.0 * window / viewport)); };
    dc->DrawHyperlinkIcon(
        &m_rect, toLogical(windowExt.cx, viewportExt.cx), toLogical(windowExt.cy, viewportExt.cy), true, false);
}

void CWBArray::BuildHyperlinkGroups(CHyperlinkGroupMap& out, const CGroupMap& groups, bool onlyLinked) const
{
    std::unordered_map<int32_t, CWBGroupObject*> made;
    for (INT_PTR i = GetSize() - 1; i >= 0; --i) {
        const CWBObject* object = GetAt(i);
        const int32_t type = object->GetType();
        if (type == CWBObject::kTypeBackground || type == CWBObject::kTypeEraserStroke)
            continue;
        // A chain longer than there are groups loops; it ends there.
        int steps = 0;
        // With 2 groups a looped chain ends after 3 rounds; a group met twice takes the same
        // rectangle again, which changes nothing.
        for (int32_t group = object->GetGroupId(); group != 0 && steps <= groups.GetCount();
             group = groups.GetParent(group), ++steps) {
            const CString text = groups.GetGroupText(group);
            // The climb goes on, since a parent may have a link where this group has none.
            if (onlyLinked && text.IsEmpty())
                continue;
            auto found = made.find(group);
            if (found == made.end()) {
                auto groupObject = std::make_unique<CWBGroupObject>(group);
                groupObject->SetHyperlink(text);
                found = made.emplace(group, groupObject.get()).first;
                // The walk runs from the top down, so the first member met is the topmost and
                // gives the key.
                out.emplace(object->GetObjectId(), std::move(groupObject));
            }
            found->second->AddMember(*object);
        }
    }
}
