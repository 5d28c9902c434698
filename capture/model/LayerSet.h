#pragma once
// CLayerSet: the layers something on a page touches (a change, a group's members), each once.
// A page holds at most 20 layers, so the set keeps them in place; objects that name more layers
// than a page can hold (only a forged file or peer makes them) count as touching the shared
// layers too, so that nothing is taken for private that is not.

#include "capture/model/LayerList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

class CLayerSet {
public:
    CLayerSet() = default;
    CLayerSet(std::initializer_list<int32_t> layerIds)
    {
        for (int32_t id : layerIds)
            Add(id);
    }

    void Add(int32_t layerId)
    {
        if (Contains(layerId))
            return;
        if (m_count == m_ids.size()) {
            m_more = true;
            return;
        }
        m_ids[m_count++] = layerId;
    }
    void Add(const CLayerSet& other)
    {
        for (int32_t id : other.Ids())
            Add(id);
        m_more = m_more || other.m_more;
    }
    bool Contains(int32_t layerId) const
    {
        for (size_t i = 0; i < m_count; ++i)
            if (m_ids[i] == layerId)
                return true;
        return false;
    }
    bool IsEmpty() const { return m_count == 0 && !m_more; }
    std::span<const int32_t> Ids() const { return { m_ids.data(), m_count }; }

    // Only the private layer: nothing of it may leave the page's own program.
    bool IsPrivateOnly() const { return m_count == 1 && m_ids[0] == CLayerList::kPrivateLayer && !m_more; }
    // Any layer the meeting shares.
    bool TouchesShared() const { return m_more || m_count > (Contains(CLayerList::kPrivateLayer) ? 1u : 0u); }

    bool operator==(const CLayerSet& other) const
    {
        if (m_count != other.m_count || m_more != other.m_more)
            return false;
        for (int32_t id : Ids())
            if (!other.Contains(id))
                return false;
        return true;
    }

private:
    static constexpr size_t kCapacity = 20;
    std::array<int32_t, kCapacity> m_ids {};
    size_t m_count = 0;
    bool m_more = false;
};
