/*
 * Keeps the group tree of a page as a map from group id to parent id, with texts and noted layers
 * in side maps under the same ids. Lookups climb the parent links one step at a time and limit
 * their steps, so they end even on a looped map. Loading fills the map without judging its links;
 * CheckLoops tests those separately. Renumber moves the three maps and the objects' group ids to
 * new ids together.
 */
#include "capture/model/GroupMap.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/WBDocument.h"
#include "capture/model/WBObject.h"
#include "platform/base/Archive.h"

#include <algorithm>

namespace {
// Group texts entered the record with this file version.
constexpr int kGroupTextVersion = 774;
}

int32_t CGroupMap::GetParent(int32_t id) const
{
    if (id == 0)
        return 0;
    const auto it = m_parents.find(id);
    return it == m_parents.end() ? 0 : it->second;
}

// With 5 under 3 and 3 at top level, id 5 climbs to 3 and returns 3. In a loop the step limit ends
// the climb, and the result is merely some id on that loop.
int32_t CGroupMap::GetTopGroup(int32_t id) const
{
    // Bounded by the map's size so that a map damaged into a loop cannot hang the caller.
    for (size_t steps = 0; id != 0 && steps <= m_parents.size(); ++steps) {
        const int32_t parent = GetParent(id);
        if (parent == 0)
            return id;
        id = parent;
    }
    return id;
}

bool CGroupMap::IsInGroup(int32_t id, int32_t group) const
{
    // The id is compared before climbing, so a group counts as being in itself.
    for (size_t steps = 0; id != 0 && steps <= m_parents.size(); ++steps) {
        if (id == group)
            return true;
        id = GetParent(id);
    }
    return false;
}

CString CGroupMap::GetGroupText(int32_t id) const
{
    const auto it = m_texts.find(id);
    return it == m_texts.end() ? CString() : it->second;
}

void CGroupMap::SetGroupText(int32_t id, const CString& text)
{
    if (text.IsEmpty())
        m_texts.erase(id);
    else // links are short: a longer text (from a file or a peer) is cut to the objects' bound
        m_texts[id] = CString(text.view().substr(0, std::min(text.view().size(), CWBObject::kMaxHyperlinkLength)));
}

std::unique_ptr<SWBGroupProps> CGroupMap::CreateGroupProps(int32_t id) const
{
    auto props = std::make_unique<SWBGroupProps>();
    props->text = GetGroupText(id);
    return props;
}

// Only the group's own entries go; child groups and objects that name this id are not touched.
void CGroupMap::RemoveGroup(int32_t id)
{
    m_parents.erase(id);
    m_texts.erase(id);
    m_layers.erase(id);
}

void CGroupMap::RemoveAll()
{
    m_parents.clear();
    m_texts.clear();
    m_layers.clear();
}

CLayerSet CGroupMap::GetNotedLayers(int32_t id) const
{
    const auto it = m_layers.find(id);
    return it == m_layers.end() ? CLayerSet() : it->second;
}

bool CGroupMap::CheckLoops() const
{
    for (const auto& [id, parent] : m_parents) {
        if (parent == id)
            return false;
        // A parent must itself be a key of the map; 0 is exempt because it marks the top level.
        if (parent != 0 && m_parents.count(parent) == 0)
            return false;
        int32_t current = id;
        size_t steps = 0;
        while (current != 0) {
            // A chain without a loop visits each group at most once, so more steps than groups
            // proves a loop, such as 2 under 5 and 5 under 2.
            if (steps++ > m_parents.size())
                return false;
            // The lookup cannot throw: current starts as a key, and each later value is checked
            // below before it is used.
            current = m_parents.at(current);
            if (current != 0 && m_parents.count(current) == 0)
                return false;
        }
    }
    return true;
}

bool CGroupMap::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The count is 16 bits wide: a larger map cannot be stored.
        if (m_parents.size() > 0xFFFF)
            throw CArchiveException(CArchiveException::genericException);
        ar << static_cast<WORD>(m_parents.size());
        // Every group writes a text, empty if it has none, because the reader expects one per
        // group. A text whose id is not a group is not written.
        for (const auto& [id, parent] : m_parents)
            ar << id << parent << GetGroupText(id);
        return true;
    }
    m_parents.clear();
    const bool withTexts = DocumentLoadVersion >= kGroupTextVersion;
    WORD count = 0;
    ar >> count;
    for (WORD i = 0; i < count; ++i) {
        int32_t id = 0;
        int32_t parent = 0;
        ar >> id >> parent;
        m_parents.emplace(id, parent); // a repeated id keeps its first parent
        if (withTexts) {
            CString text;
            ar >> text;
            // Unlike the parent, the text of a repeated id comes from its last entry, and an empty
            // one there removes the earlier text.
            SetGroupText(id, text);
        }
    }
    // Ids 4, 7, 4 give a count of 3 but two entries, hence false; the whole record has still been
    // consumed.
    return m_parents.size() == count;
}

void CGroupMap::Renumber(std::span<CWBObject* const> objects, IWBDocument& document)
{
    if (m_parents.empty()) {
        for (CWBObject* object : objects)
            object->SetGroupId(0);
        return;
    }
    // All new ids are assigned before any link is translated, since a parent may have a higher id
    // than its child.
    std::map<int32_t, int32_t> newIds;
    for (const auto& entry : m_parents)
        newIds[entry.first] = static_cast<int32_t>(document.NewObjectId());

    std::map<int32_t, int32_t> parents;
    for (const auto& [id, parent] : m_parents) {
        const auto renamed = newIds.find(parent);
        // With 4 under 9, 9 at top level and new ids 20 and 21, the result is 20 under 21 and 21
        // under 0. The 0 stays because it is no key.
        parents[newIds[id]] = renamed == newIds.end() ? parent : renamed->second;
    }
    // Results are built in separate maps, so a new id equal to some old one cannot overwrite an
    // entry still to be translated. Texts and layers of ids that are not groups are dropped.
    std::map<int32_t, CString> texts;
    for (const auto& [id, text] : m_texts) {
        const auto renamed = newIds.find(id);
        if (renamed != newIds.end())
            texts[renamed->second] = text;
    }
    for (CWBObject* object : objects) {
        const auto renamed = newIds.find(object->GetGroupId());
        if (renamed != newIds.end())
            object->SetGroupId(renamed->second);
    }
    std::map<int32_t, CLayerSet> layers;
    for (const auto& [id, noted] : m_layers)
        if (const auto renamed = newIds.find(id); renamed != newIds.end())
            layers[renamed->second] = noted;
    m_parents = std::move(parents);
    m_texts = std::move(texts);
    m_layers = std::move(layers);
}
