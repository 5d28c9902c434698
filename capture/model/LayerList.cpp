/*
 * Keeps a page's layers in one vector whose order is the drawing order, and reads and writes them
 * as a record. The methods find a layer by id through IndexOf, a plain search from the front, so
 * an index holds only until the list next changes. Adding and moving keep the user's layers
 * between the two fixed ones, while reading takes the stored order as it is and then adds a fixed
 * layer that is absent.
 */
#include "capture/model/LayerList.h"

#include "platform/base/Archive.h"

#include <algorithm>

bool SLayerInfo::IsEqual(const SLayerInfo& other) const
{
    // Owner and extra value count here although Serialize does not store them, so a layer read
    // back can differ from the one written.
    return id == other.id && name == other.name && owner == other.owner && extraValue == other.extraValue
        && locked == other.locked && spare == other.spare && visible == other.visible;
}

void SLayerInfo::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << id << name << static_cast<BYTE>(locked ? 1 : 0) << static_cast<BYTE>(spare ? 1 : 0)
           << static_cast<BYTE>(visible ? 1 : 0);
        return;
    }
    BYTE lockedByte = 0;
    BYTE spareByte = 0;
    BYTE visibleByte = 0;
    // The flags are read as whole bytes first, so any value other than 0 counts as true.
    ar >> id >> name >> lockedByte >> spareByte >> visibleByte;
    locked = lockedByte != 0;
    spare = spareByte != 0;
    visible = visibleByte != 0;
}

int CLayerList::IndexOf(int32_t id) const
{
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (m_layers[i].id == id)
            return static_cast<int>(i);
    return -1;
}

const SLayerInfo* CLayerList::FindLayer(int32_t id) const
{
    const int i = IndexOf(id);
    // The pointer leads into the vector: adding, removing or moving layers can make it invalid or
    // leave it on another layer.
    return i < 0 ? nullptr : &m_layers[static_cast<size_t>(i)];
}

SLayerInfo* CLayerList::FindLayer(int32_t id)
{
    const int i = IndexOf(id);
    return i < 0 ? nullptr : &m_layers[static_cast<size_t>(i)];
}

int32_t CLayerList::GetNextFreeId() const
{
    int32_t highest = 0;
    for (const SLayerInfo& layer : m_layers)
        if (layer.id != kPrivateLayer)
            highest = std::max(highest, layer.id);
    return highest + 1;
}

int32_t CLayerList::GetPreviousId(int32_t id) const
{
    const int i = IndexOf(id);
    // Covers both the first layer (0) and an absent one (-1).
    return i <= 0 ? -1 : m_layers[static_cast<size_t>(i - 1)].id;
}

bool CLayerList::HasHiddenLayer() const
{
    return std::any_of(m_layers.begin(), m_layers.end(), [](const SLayerInfo& l) { return !l.visible; });
}

void CLayerList::SetOwnerOfAll(uint16_t owner)
{
    for (SLayerInfo& layer : m_layers)
        layer.owner = owner;
}

bool CLayerList::AddLayer(SLayerInfo record)
{
    if (record.id == -1)
        record.id = GetNextFreeId();
    else if (IndexOf(record.id) >= 0)
        return false;
    // Inserting at the private layer's index pushes that layer up by one, so it stays last: 0, 1,
    // 4080 with a new layer 2 becomes 0, 1, 2, 4080.
    const int privateIndex = IndexOf(kPrivateLayer);
    if (privateIndex < 0)
        m_layers.push_back(std::move(record));
    else
        m_layers.insert(m_layers.begin() + privateIndex, std::move(record));
    return true;
}

int32_t CLayerList::CreateLayer(const CString& name, uint16_t owner)
{
    SLayerInfo record;
    record.id = GetNextFreeId();
    record.name = name;
    record.owner = owner;
    const int32_t id = record.id;
    AddLayer(std::move(record));
    return id;
}

bool CLayerList::RemoveLayer(int32_t id)
{
    const int i = IndexOf(id);
    if (i < 0)
        return false;
    m_layers.erase(m_layers.begin() + i);
    return true;
}

void CLayerList::SwapLayers(int32_t a, int32_t b)
{
    const int ia = IndexOf(a);
    const int ib = IndexOf(b);
    if (ia < 0 || ib < 0)
        return;
    std::swap(m_layers[static_cast<size_t>(ia)], m_layers[static_cast<size_t>(ib)]);
}

bool CLayerList::MoveLayer(int32_t id, bool up)
{
    const int i = IndexOf(id);
    if (i < 0)
        return false;
    // The list runs from bottom to top, so up means a higher index.
    const int neighbour = up ? i + 1 : i - 1;
    if (neighbour < 0 || neighbour >= GetCount())
        return false;
    // With 0, 3, 4080, layer 3 finds a fixed layer on either side and stays where it is.
    const int32_t neighbourId = m_layers[static_cast<size_t>(neighbour)].id;
    if (neighbourId == kDefaultLayer || neighbourId == kPrivateLayer)
        return false;
    std::swap(m_layers[static_cast<size_t>(i)], m_layers[static_cast<size_t>(neighbour)]);
    return true;
}

void CLayerList::MoveLayerBefore(int32_t id, int32_t target)
{
    // Has to come first: once the layer was taken out, the search for the target would fail and
    // the layer would land at the front.
    if (id == target)
        return;
    const int from = IndexOf(id);
    if (from < 0 || IndexOf(target) < 0)
        return;
    SLayerInfo moved = std::move(m_layers[static_cast<size_t>(from)]);
    m_layers.erase(m_layers.begin() + from);
    // Searched again because the erase may have shifted it. Moving 1 to target 3 in 0, 1, 2, 3,
    // 4080 leaves 0, 2, 3, 4080, where 3 has gone from index 3 to 2; inserting at 3 gives 0, 2, 3,
    // 1, 4080.
    const int targetIndex = IndexOf(target);
    m_layers.insert(m_layers.begin() + targetIndex + 1, std::move(moved));
}

void CLayerList::EnsureDefaultLayers()
{
    // Default before private, so an empty list becomes 0, 4080.
    if (IndexOf(kDefaultLayer) < 0) {
        SLayerInfo record;
        record.id = kDefaultLayer;
        m_layers.push_back(record);
    }
    if (IndexOf(kPrivateLayer) < 0) {
        SLayerInfo record;
        record.id = kPrivateLayer;
        m_layers.push_back(record);
    }
}

void CLayerList::EnsureDefaultLayersIfEmpty()
{
    if (m_layers.empty())
        EnsureDefaultLayers();
}

void CLayerList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The record's count is 16 bits wide; a longer list cannot be stored.
        if (m_layers.size() > 0xFFFF)
            throw CArchiveException(CArchiveException::genericException);
        ar << static_cast<WORD>(m_layers.size());
        for (SLayerInfo& layer : m_layers)
            layer.Serialize(ar);
        return;
    }
    WORD count = 0;
    ar >> count;
    // At its size at once, with room for the default layers: one allocation instead of a growth
    // at every record. A record takes at least 8 bytes (id, name's length, three flags), so a
    // false count is refused before it asks for room.
    ar.CheckRemaining(static_cast<ULONGLONG>(count) * 8);
    m_layers.reserve(m_layers.size() + count + 2);
    for (WORD i = 0; i < count; ++i) {
        SLayerInfo layer;
        layer.Serialize(ar);
        // Appended directly and not through AddLayer, which would place records before the private
        // layer and refuse a repeated id.
        m_layers.push_back(std::move(layer));
    }
    EnsureDefaultLayers();
}

bool CLayerList::operator==(const CLayerList& other) const
{
    // Order counts, and since both ends are given, lists of different length are unequal.
    return std::equal(m_layers.begin(), m_layers.end(), other.m_layers.begin(), other.m_layers.end(),
        [](const SLayerInfo& a, const SLayerInfo& b) { return a.IsEqual(b); });
}
