#pragma once
// CPageRange: inclusive page ranges (1-based) chosen for saving, printing, exporting or
// sending, in the order they were added. Ranges may overlap and need not be sorted.

#include "platform/base/Object.h"

#include <cstdint>
#include <vector>

class CArchive;

struct SPageRangeSingle {
    int32_t first = -1;
    int32_t last = -1;
};

class CPageRange : public CObject {
public:
    CPageRange() = default;
    CPageRange(int32_t first, int32_t last);

    void Add(int32_t first, int32_t last);
    int GetSize() const { return static_cast<int>(m_ranges.size()); }
    const SPageRangeSingle& GetAt(int index) const;
    void RemoveAll() { m_ranges.clear(); }

    bool Contains(int32_t page) const;
    // The smallest first and largest last; false (both INT32_MIN) for an empty list.
    bool GetBounds(int32_t& lowest, int32_t& highest) const;
    // The number of distinct pages selected; overlaps count once.
    int GetCount() const;
    // The 1-based position of the page among the selected pages in ascending order; -1 when
    // it is not selected.
    int GetOrdinal(int32_t page) const;

    // Count word, then the pairs of 32-bit first and last.
    void Serialize(CArchive& ar) override;

private:
    // The ranges merged and sorted, without empty ones.
    std::vector<SPageRangeSingle> Merged() const;

    std::vector<SPageRangeSingle> m_ranges;
};
