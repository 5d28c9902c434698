#pragma once
// CGroupMap: a page's groups. Objects name the group they belong to directly; the map knows,
// for every group, its parent group (0 = top level) and its hyperlink text. Groups nest, and
// following parents from any group must end at a top-level group.

#include "capture/model/LayerSet.h"
#include "capture/model/ObjectBlock.h"
#include "platform/base/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>

class CArchive;
class CWBObject;
class IWBDocument;

// What undo keeps of a group: its hyperlink text.
struct SWBGroupProps {
    CString text;

    virtual ~SWBGroupProps() = default;
    virtual bool IsEqual(const SWBGroupProps& other) const { return text == other.text; }
};

class CGroupMap {
public:
    // Each page has one, made with the page: a page read in the background takes it from the
    // reading's blocks as it does the page.
    static void* operator new(size_t bytes) { return CObjectBlock::Allocate(bytes); }
    static void operator delete(void* pointer) noexcept { CObjectBlock::Free(pointer); }

    // The parent of a group; 0 for id 0, a top-level group and an id that is not a group.
    int32_t GetParent(int32_t id) const;
    // Follows parents up to the group without parent; id itself when it has none.
    int32_t GetTopGroup(int32_t id) const;
    // True when id or one of its ancestors is group (false for id 0).
    bool IsInGroup(int32_t id, int32_t group) const;
    bool IsGroup(int32_t id) const { return m_parents.count(id) != 0; }
    CString GetGroupText(int32_t id) const;
    // A non-empty text is stored; an empty one removes the entry.
    void SetGroupText(int32_t id, const CString& text);
    std::unique_ptr<SWBGroupProps> CreateGroupProps(int32_t id) const;

    void SetParent(int32_t id, int32_t parent) { m_parents[id] = parent; }
    void RemoveGroup(int32_t id);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_parents.size()); }
    const std::map<int32_t, int32_t>& GetParents() const { return m_parents; }
    const std::map<int32_t, CString>& GetTexts() const { return m_texts; }
    // The layers the group's members lay on when they were last looked for (kept only while
    // the program runs), so that a group whose members are gone is still known by them.
    void NoteLayers(int32_t id, const CLayerSet& layers) { m_layers[id] = layers; }
    CLayerSet GetNotedLayers(int32_t id) const;

    // The consistency test of a freshly read map: no self-parent, no dangling parent, and
    // every chain reaches a top-level group.
    bool CheckLoops() const;

    // The group-map record: a 16-bit count, then per group in ascending id its id, its parent
    // and (from version 774) its hyperlink text. Storing always returns true; loading returns
    // false when an id repeated in the record.
    bool Serialize(CArchive& ar);

    // Gives every group a new id from the document, in ascending order of the old ids, and
    // carries parents, texts and the objects' group ids over to the new ids.
    void Renumber(std::span<CWBObject* const> objects, IWBDocument& document);

    bool operator==(const CGroupMap& other) const { return m_parents == other.m_parents && m_texts == other.m_texts; }

private:
    std::map<int32_t, int32_t> m_parents;
    std::map<int32_t, CString> m_texts;
    std::map<int32_t, CLayerSet> m_layers;
};
