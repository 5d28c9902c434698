// CPage: grouping of objects, group hyperlinks and the group messages of a meeting.

#include "capture/model/Page.h"
#include "capture/model/PageDocumentLink.h"
#include "capture/model/URChangeGroupAction.h"
#include "capture/model/URGroupUngroupAction.h"
#include "capture/model/UndoRedoManager.h"
#include "capture/model/WBGroupObject.h"

#include <algorithm>
#include <set>
#include <string>

// Returns 0 both for a null object and for one outside any group, so callers can pass either and
// read 0 as "not grouped".
int32_t CPage::GetTopGroupOf(const CWBObject* object) const
{
    if (!object || object->GetGroupId() == 0)
        return 0;
    return m_groupMap->GetTopGroup(object->GetGroupId());
}

// Although const, this refreshes the layers noted in the group map as a side effect. Objects in
// nested groups count too, because membership is tested with IsInGroup and not by comparing ids.
CLayerSet CPage::GetGroupLayers(int32_t groupId) const
{
    CLayerSet layers;
    if (groupId == 0)
        return layers;
    for (const CObject* item : m_objects) {
        const auto* object = static_cast<const CWBObject*>(item);
        if (m_groupMap->IsInGroup(object->GetGroupId(), groupId))
            layers.Add(object->GetLayerId());
    }
    // With no object left in the group, the last noted layers are the answer, so a change about an
    // emptied group can still name where it lay. An empty result is not noted, as it would
    // overwrite that memory.
    if (layers.IsEmpty())
        return m_groupMap->GetNotedLayers(groupId);
    m_groupMap->NoteLayers(groupId, layers);
    return layers;
}

std::map<int32_t, CLayerSet> CPage::GetAllGroupLayers() const
{
    std::map<int32_t, CLayerSet> layers;
    for (const auto& [group, parent] : m_groupMap->GetParents())
        layers.emplace(group, GetGroupLayers(group));
    return layers;
}

// Unknown groups and empty sets are skipped; an empty set would wipe a note that GetGroupLayers
// may still need to fall back on.
void CPage::NoteGroupLayers(const std::map<int32_t, CLayerSet>& layers)
{
    for (const auto& [group, noted] : layers)
        if (m_groupMap->IsGroup(group) && !noted.IsEmpty())
            m_groupMap->NoteLayers(group, noted);
}

// Registers the new group as top-level but does not announce its parent; the caller sends that
// with SendPageValuePair once the group has its contents.
int32_t CPage::NewGroupId(int32_t preferred)
{
    int32_t id = preferred;
    // Groups and objects share one range of ids, so a preferred id is kept only if it is non-zero
    // and neither a group nor an object of the page has it.
    if (id == 0 || m_groupMap->IsGroup(id) || FindObjectById(static_cast<uint32_t>(id)))
        id = m_document ? static_cast<int32_t>(m_document->NewObjectId()) : 0;
    if (id == 0) {
        // Without a document: the next id above every group and object of the page.
        int32_t highest = 0;
        for (const auto& [group, parent] : m_groupMap->GetParents())
            highest = std::max(highest, group);
        for (CObject* item : m_objects)
            highest = std::max(highest, static_cast<int32_t>(static_cast<CWBObject*>(item)->GetObjectId()));
        // With groups 4 and 9 and a highest object id of 12, the new id is 13.
        id = highest + 1;
    }
    m_groupMap->SetParent(id, 0);
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    return id;
}

// Puts ungrouped objects straight into the new group and nests existing groups whole, leaving
// their inner structure alone. Records no undo step; that is left to callers such as
// GroupSelection.
int32_t CPage::GroupObjects(const std::vector<CWBObject*>& objects, int32_t preferred)
{
    const int32_t group = NewGroupId(preferred);
    std::vector<int32_t> nested;
    for (CWBObject* object : objects) {
        if (object->IsFlash())
            continue;
        if (object->GetGroupId() == 0) {
            object->SetGroupId(group);
            continue;
        }
        const int32_t top = m_groupMap->GetTopGroup(object->GetGroupId());
        // For A without a group and B and C both in group 7, new group 20 takes A directly and B
        // makes 20 the parent of 7. For C the top group is then already 20, so 7 is neither nested
        // twice nor 20 made its own parent.
        if (top != group) {
            m_groupMap->SetParent(top, group);
            nested.push_back(top);
        }
    }
    // Told once its members are in it, so that the change names the layers they lie on.
    SendPageValuePair(group, 0);
    for (int32_t top : nested)
        SendPageValuePair(top, group);
    SendGroupMembers(group);
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    return group;
}

// Dissolves only the outermost group of each object: groups nested directly in it become top-level
// and keep their members. What was released is remembered for RegroupLastUngrouped, replacing the
// memory of the previous call even if nothing is released now. Returns the group's id if exactly
// one was dissolved, otherwise 0.
int32_t CPage::Ungroup(const std::vector<CWBObject*>& objects)
{
    std::set<int32_t> released;
    for (const CWBObject* object : objects)
        if (const int32_t top = GetTopGroupOf(object))
            released.insert(top);
    for (int32_t group : released) {
        // Must come before RemoveGroup, while the map still holds the group and its text.
        if (!m_groupMap->GetGroupText(group).IsEmpty())
            InvalidateGroup(group, true, -1, -1, false);
        m_groupMap->RemoveGroup(group);
        SendPageValuePair(group, -1);
    }
    m_ungroupedGroups.clear();
    m_ungroupedGroupParents.clear();
    // Collected first, because SetParent below changes the map that this loop walks. The lookup
    // needs the children's entries to still name the removed group as their parent.
    std::vector<int32_t> children;
    for (const auto& [group, parent] : m_groupMap->GetParents())
        if (released.count(parent))
            children.push_back(group);
    for (int32_t child : children) {
        m_ungroupedGroups.push_back(child);
        // The former parent has to be read before SetParent overwrites it with 0. The two lists
        // run in parallel, one entry per child group.
        m_ungroupedGroupParents.push_back(m_groupMap->GetParent(child));
        m_groupMap->SetParent(child, 0);
        SendPageValuePair(child, 0);
    }
    m_ungroupedObjects.clear();
    m_ungroupedObjectGroups.clear();
    std::vector<IModelChangeListener::SObjectRef> freed;
    for (CObject* item : m_objects) {
        auto* object = static_cast<CWBObject*>(item);
        // Matches direct members only; an object in a nested group keeps its group id. The id is
        // saved before it is reset, at the same index as the object's id.
        if (released.count(object->GetGroupId())) {
            freed.push_back({ object->GetObjectId(), object->GetLayerId() });
            m_ungroupedObjects.push_back(object->GetObjectId());
            m_ungroupedObjectGroups.push_back(object->GetGroupId());
            object->SetGroupId(0);
        }
    }
    if (!freed.empty())
        if (IModelChangeListener* changes = Changes())
            changes->OnGroupMembersChanged(IModelChangeListener::SChange::Of(freed), m_pageId, 0, freed);
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    return released.size() == 1 ? *released.begin() : 0;
}

// Grouping needs at least two selected objects, all on one layer, that do not already share a top
// group. Two objects in groups 6 and 7 qualify, unless both groups lie in the same outer group.
bool CPage::OnUpdateGroup() const
{
    if (m_selection.size() < 2)
        return false;
    const int32_t layer = m_selection.front()->GetLayerId();
    const int32_t top = GetTopGroupOf(m_selection.front());
    bool oneGroup = top != 0;
    for (const CWBObject* object : m_selection) {
        if (object->GetLayerId() != layer)
            return false;
        if (GetTopGroupOf(object) != top)
            oneGroup = false;
    }
    // An ungrouped first object leaves oneGroup false from the start, so a selection without any
    // groups can be grouped.
    return !oneGroup;
}

bool CPage::OnUpdateUngroup() const
{
    if (m_selection.size() < 2)
        return false;
    return std::any_of(
        m_selection.begin(), m_selection.end(), [](const CWBObject* object) { return object->GetGroupId() != 0; });
}

void CPage::GroupSelection(int extraSteps)
{
    if (!OnUpdateGroup())
        return;
    // A copy, so that the grouping and the undo action work on the same list even if m_selection
    // changes in between.
    const std::vector<CWBObject*> selection = m_selection;
    const int32_t group = GroupObjects(selection, 0);
    if (!IsUndoReplaying()) {
        Record(std::make_unique<CURGroupUngroupAction>(this, selection, group, true));
        // The count covers the action just recorded plus the caller's extraSteps earlier ones,
        // making them a single undo step.
        if (extraSteps > 0)
            TrimUndoMarks(extraSteps + 1);
    }
    INT_PTR first = -1;
    INT_PTR last = -1;
    if (!m_objects.FindGroupRange(*m_groupMap, group, first, last))
        return;
    int members = 0;
    for (INT_PTR i = first; i <= last; ++i)
        if (m_groupMap->IsInGroup(m_objects.GetAt(i)->GetGroupId(), group))
            ++members;
    // The members already lie without gaps: four members at positions 2 to 5 fill the range, so
    // nothing has to move.
    if (members == last - first + 1)
        return;
    // Objects between the members go below them, so that the group draws as one; each move
    // is its own z-order action, joined to the grouping's step.
    INT_PTR place = first;
    int moves = 0;
    for (INT_PTR i = first; i <= last; ++i) {
        const CWBObject* object = m_objects.GetAt(i);
        if (m_groupMap->IsInGroup(object->GetGroupId(), group))
            continue;
        // For A x B y C from position 2, where x and y are outsiders, x moves from 3 to 2 and y
        // from 5 to 3, giving x y A B C. Each move goes downwards and shifts only positions up to
        // i, so the loop can go on with i + 1, and the outsiders keep their order.
        MoveObject(static_cast<int>(i), static_cast<int>(place));
        ++place;
        ++moves;
    }
    if (moves > 0 && !IsUndoReplaying())
        TrimUndoMarks(moves + 1);
}

void CPage::UngroupSelection()
{
    if (!OnUpdateUngroup())
        return;
    const std::vector<CWBObject*> selection = m_selection;
    // The id is 0 when the selection spanned several top groups, so the action also receives the
    // selection itself.
    const int32_t group = Ungroup(selection);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURGroupUngroupAction>(this, selection, group, false));
}

void CPage::SetGroupHyperlink(int32_t groupId, const CString& text, bool fromPeer)
{
    if (groupId == 0)
        return;
    // The state before the change must be captured ahead of SetGroupText; the undo action gets it
    // along with a second snapshot taken afterwards. During a replay neither is needed, as nothing
    // is recorded.
    std::unique_ptr<SWBGroupProps> before;
    if (!IsUndoReplaying())
        before = m_groupMap->CreateGroupProps(groupId);
    m_groupMap->SetGroupText(groupId, text);
    if (IModelChangeListener* changes = Changes())
        changes->OnPageModified(m_pageId);
    if (!IsUndoReplaying())
        Record(std::make_unique<CURChangeGroupAction>(
            this, groupId, std::move(before), m_groupMap->CreateGroupProps(groupId)));
    InvalidateGroup(groupId, true, -1, -1, false);
    if (IModelChangeListener* changes = Changes()) {
        // The scope has to be alive during the listener call, so that a change received from a
        // peer is reported with that origin; for a local change it gets no listener.
        const CChangeOriginScope origin(fromPeer ? changes : nullptr, EChangeOrigin::kPeer);
        changes->OnGroupLinkChanged(GroupChange(groupId), m_pageId, groupId, text);
    }
}

// Handles two cases: objects that are all ungrouped form a new group, and objects that are all
// direct members of one group form a subgroup inside it. A mixture of groups, or of grouped and
// ungrouped objects, is left unchanged.
void CPage::GroupObjectSet(const std::vector<CWBObject*>& objects)
{
    if (objects.empty())
        return;
    const bool noneGrouped = std::all_of(
        objects.begin(), objects.end(), [](const CWBObject* object) { return object->GetGroupId() == 0; });
    if (noneGrouped) {
        GroupObjects(objects, 0);
        return;
    }
    const int32_t shared = objects.front()->GetGroupId();
    const bool allInShared = std::all_of(
        objects.begin(), objects.end(), [&](const CWBObject* object) { return object->GetGroupId() == shared; });
    if (shared == 0 || !allInShared)
        return;
    // A subgroup makes sense only if something else stays in the shared group. If group 5 holds A,
    // B and C, passing A and B nests them in a new group under 5, while passing all three changes
    // nothing.
    bool outsider = false;
    for (CObject* item : m_objects) {
        const auto* object = static_cast<CWBObject*>(item);
        if (std::find(objects.begin(), objects.end(), object) == objects.end()
            && m_groupMap->IsInGroup(object->GetGroupId(), shared))
            outsider = true;
    }
    if (!outsider)
        return;
    const int32_t nested = m_document ? static_cast<int32_t>(m_document->NewObjectId()) : NewGroupId(0);
    m_groupMap->SetParent(nested, shared);
    // The objects join before the messages go out, since the parent message takes its layers from
    // the members found at that moment.
    for (CWBObject* object : objects)
        object->SetGroupId(nested);
    SendPageValuePair(nested, shared);
    SendGroupMembers(nested);
}

bool CPage::CanRegroup() const
{
    int present = 0;
    // The id 0 marks an entry already used up. The count rises only for objects still on the page,
    // and the search stops at the second one.
    for (uint32_t id : m_ungroupedObjects)
        if (id != 0 && FindObjectById(id) && ++present >= 2)
            return true;
    return false;
}

// Rebuilds the groups dissolved by the last Ungroup under new ids, first from their loose objects
// and then from their nested groups. Objects deleted since are skipped. The memory is cleared at
// the end, so a second call does nothing.
void CPage::RegroupLastUngrouped()
{
    // If any member is selected, the selection grows to the whole group, including objects in
    // nested groups, since the comparison is by top group.
    const auto extendSelection = [this](int32_t group, const std::vector<CWBObject*>& members) {
        const bool anySelected
            = std::any_of(members.begin(), members.end(), [this](const CWBObject* o) { return IsSelected(o); });
        if (!anySelected)
            return;
        for (CObject* item : m_objects) {
            auto* object = static_cast<CWBObject*>(item);
            if (GetTopGroupOf(object) == group)
                AddToSelection(object, false);
        }
    };
    int32_t lastGroup = 0;
    std::vector<int32_t> formerGroups;
    // Collects each former group once, in the order of first appearance, so that objects from
    // different groups are not merged into one.
    for (int32_t g : m_ungroupedObjectGroups)
        if (g != 0 && std::find(formerGroups.begin(), formerGroups.end(), g) == formerGroups.end())
            formerGroups.push_back(g);
    for (int32_t former : formerGroups) {
        std::vector<CWBObject*> members;
        for (size_t i = 0; i < m_ungroupedObjects.size(); ++i) {
            if (m_ungroupedObjectGroups[i] != former)
                continue;
            if (CWBObject* object = FindObjectById(m_ungroupedObjects[i]))
                members.push_back(object);
            m_ungroupedObjects[i] = 0;
        }
        if (members.empty())
            continue;
        lastGroup = GroupObjects(members, m_document ? static_cast<int32_t>(m_document->NewObjectId()) : 0);
        extendSelection(lastGroup, members);
    }
    m_ungroupedObjects.clear();
    m_ungroupedObjectGroups.clear();
    std::vector<int32_t> formerParents;
    for (int32_t p : m_ungroupedGroupParents)
        if (p != 0 && std::find(formerParents.begin(), formerParents.end(), p) == formerParents.end())
            formerParents.push_back(p);
    bool madeGroup = false;
    std::vector<int32_t> regrouped;
    for (int32_t former : formerParents) {
        for (size_t i = 0; i < m_ungroupedGroups.size(); ++i) {
            const int32_t group = m_ungroupedGroups[i];
            // A nested group is taken back only if it still exists and is still top-level; one
            // that has since been placed in another group stays there.
            if (m_ungroupedGroupParents[i] != former || !m_groupMap->IsGroup(group)
                || m_groupMap->GetParent(group) != 0)
                continue;
            // Reached when no loose objects were regrouped, for example when the dissolved group
            // held only groups 6 and 7. The new group is made on the first usable child, so none
            // is left empty if there is no such child.
            if (lastGroup == 0) {
                lastGroup = NewGroupId(0);
                madeGroup = true;
            }
            if (group == lastGroup)
                continue;
            m_groupMap->SetParent(group, lastGroup);
            regrouped.push_back(group);
        }
    }
    // A group made here is told once the groups it takes in lie in it, on their layers.
    if (madeGroup)
        SendPageValuePair(lastGroup, 0);
    for (int32_t group : regrouped)
        SendPageValuePair(group, lastGroup);
    m_ungroupedGroups.clear();
    m_ungroupedGroupParents.clear();
}

void CPage::RemoveLinksToPage(int pageId)
{
    std::u16string target = u"gotopage://";
    for (char c : std::to_string(pageId))
        target.push_back(static_cast<char16_t>(c));
    const auto linksThere = [&](const CString& link) {
        const std::u16string& text = link.str();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (text.rfind(target, 0) != 0)
            return false;
        // "gotopage://3" must not match a link to page 31.
        return text.size() == target.size() || text[target.size()] < u'0' || text[target.size()] > u'9';
    };
    for (CObject* item : m_objects) {
        auto* object = static_cast<CWBObject*>(item);
        if (linksThere(object->GetHyperlink()))
            object->SetHyperlink(u"");
    }
    // Groups are gathered before any text is changed, because SetGroupText alters the map being
    // walked.
    std::vector<int32_t> groups;
    for (const auto& [group, text] : m_groupMap->GetTexts())
        if (linksThere(text))
            groups.push_back(group);
    for (int32_t group : groups)
        m_groupMap->SetGroupText(group, CString());
}

IModelChangeListener::SChange CPage::GroupChange(int32_t groupId) const
{
    IModelChangeListener::SChange change;
    change.layers = GetGroupLayers(groupId);
    return change;
}

// Announces b as the parent of group a, where 0 means top-level and -1 means removed. The layers
// are worked out at the time of the call, so members should be in place before it.
void CPage::SendPageValuePair(int32_t a, int32_t b)
{
    if (IModelChangeListener* changes = Changes())
        changes->OnGroupParentChanged(GroupChange(a), m_pageId, a, b);
}

// Lists direct members only; nested groups need their own call. A group without direct members
// sends nothing.
void CPage::SendGroupMembers(int32_t groupId)
{
    std::vector<IModelChangeListener::SObjectRef> members;
    for (CObject* item : m_objects) {
        const auto* object = static_cast<CWBObject*>(item);
        if (object->GetGroupId() == groupId)
            members.push_back({ object->GetObjectId(), object->GetLayerId() });
    }
    if (!members.empty())
        if (IModelChangeListener* changes = Changes())
            changes->OnGroupMembersChanged(IModelChangeListener::SChange::Of(members), m_pageId, groupId, members);
}

// Announces the group and each of its ancestors from the inside out, then the group's own members.
// For group 9 inside top-level group 5 the pairs are (9, 5) and (5, 0). The walk ends only because
// parent chains contain no loop, which ApplyGroupParent guards.
void CPage::SendGroupChain(int32_t groupId)
{
    for (int32_t g = groupId; g != 0; g = m_groupMap->GetParent(g))
        SendPageValuePair(g, m_groupMap->GetParent(g));
    SendGroupMembers(groupId);
}

// Returns false, with the selection and the map untouched, if the pair is refused. The ids 0 and
// -1 cannot name a group, as they stand for "no parent" and "removed". Removing a group does not
// reset its members' group ids here; ApplyGroupMembers with group 0 does that.
bool CPage::ApplyGroupParent(int32_t group, int32_t parent, bool keepSelection)
{
    if (group == 0 || group == -1)
        return false;
    // A parent that is the group itself or lies below it would make the chain a loop.
    if (parent != 0 && parent != -1 && (parent == group || m_groupMap->IsInGroup(parent, group)))
        return false;
    if (!keepSelection)
        ClearSelection(true);
    if (parent == -1)
        m_groupMap->RemoveGroup(group);
    else
        m_groupMap->SetParent(group, parent);
    SendPageValuePair(group, parent);
    return true;
}

// Adds the listed objects to the group without releasing members that are not listed. Ids not
// found on the page are skipped and left out of the message, which is sent even if no object was
// found.
bool CPage::ApplyGroupMembers(int32_t group, const std::vector<uint32_t>& objectIds)
{
    // Members only of a group this page knows (0 releases them).
    if (group != 0 && !m_groupMap->IsGroup(group))
        return false;
    ClearSelection(true);
    std::vector<IModelChangeListener::SObjectRef> members;
    for (uint32_t id : objectIds)
        if (CWBObject* object = FindObjectById(id)) {
            object->SetGroupId(group);
            members.push_back({ object->GetObjectId(), object->GetLayerId() });
        }
    if (IModelChangeListener* changes = Changes())
        changes->OnGroupMembersChanged(IModelChangeListener::SChange::Of(members), m_pageId, group, members);
    return true;
}

int32_t CPage::FindGroupAt(POINT point, CWBDC* dc) const
{
    // Only groups with a text can carry a link mark, so a page without any avoids building the
    // hyperlink groups.
    if (m_groupMap->GetTexts().empty())
        return 0;
    CHyperlinkGroupMap groups;
    m_objects.BuildHyperlinkGroups(groups, *m_groupMap, true);
    int32_t found = 0;
    for (const auto& [key, group] : groups)
        if (group->HitTestHyperlinkMark(point, dc))
            found = static_cast<int32_t>(group->GetObjectId());
    return found;
}
