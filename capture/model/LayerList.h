#pragma once
// CLayerList: a page's layers in drawing order, bottom first. Layer 0 (the default layer)
// comes first and layer 4080 (the private layer, never shared in a meeting) comes last; the
// user's own layers lie between them. Objects name their layer by id, so ids stay unique.

#include "platform/base/ArrayMemory.h"
#include "platform/base/String.h"

#include <cstdint>
#include <vector>

class CArchive;

struct SLayerInfo {
    int32_t id = 0;
    CString name;
    uint16_t owner = 0; // meeting user id of the participant that owns the layer
    uint16_t extraValue = 0; // travels in the layer-add message only
    bool locked = false;
    bool spare = false; // kept in the file and read back, used by nothing else
    bool visible = true;

    bool IsEqual(const SLayerInfo& other) const;
    // The layer record: id, name, then the locked, spare and visible bytes. Owner and extra
    // value are not stored.
    void Serialize(CArchive& ar);
};

class CLayerList {
public:
    static constexpr int32_t kDefaultLayer = 0;
    static constexpr int32_t kPrivateLayer = 4080;

    const SLayerInfo* FindLayer(int32_t id) const;
    SLayerInfo* FindLayer(int32_t id);
    int GetCount() const { return static_cast<int>(m_layers.size()); }
    // Layers in list order; index must be within 0..count-1.
    const SLayerInfo& GetAt(int index) const { return m_layers.at(static_cast<size_t>(index)); }

    // 1 + the highest id other than the private layer's; 1 for an empty list.
    int32_t GetNextFreeId() const;
    // The id of the layer directly before id; -1 when id is first or absent.
    int32_t GetPreviousId(int32_t id) const;
    bool HasHiddenLayer() const;
    void SetOwnerOfAll(uint16_t owner);

    // Id -1 takes GetNextFreeId; an existing id is refused. The layer goes directly before
    // the private layer, or at the end when there is none.
    bool AddLayer(SLayerInfo record);
    int32_t CreateLayer(const CString& name, uint16_t owner);
    bool RemoveLayer(int32_t id);
    // Exchanges the contents of two records; their places in the list stay.
    void SwapLayers(int32_t a, int32_t b);
    // Swaps with the next (up) or previous layer, never past the default or private layer.
    bool MoveLayer(int32_t id, bool up);
    // Moves id to directly after target.
    void MoveLayerBefore(int32_t id, int32_t target);
    void EnsureDefaultLayers();
    void EnsureDefaultLayersIfEmpty();
    void RemoveAll() { m_layers.clear(); }

    // The layer-list record: a 16-bit count, then the layer records. Reading appends to the
    // list and then ensures the default layers.
    void Serialize(CArchive& ar);

    bool operator==(const CLayerList& other) const;

private:
    int IndexOf(int32_t id) const;

    // Storage from the source of the thread the list was made on: a page read in the background
    // takes it from the reading's blocks, as it does its list of objects.
    std::vector<SLayerInfo, kavro::CArrayMemoryAllocator<SLayerInfo>> m_layers;
};
