/*
 * Keeps page ranges just as they were added and works out the distinct pages on demand. GetCount
 * and GetOrdinal both go through Merged, which builds a sorted list without overlaps on each call,
 * while Contains, GetBounds and Serialize read the raw list.
 */
#include "capture/model/PageRange.h"

#include "platform/base/Archive.h"

#include <algorithm>
#include <limits>

CPageRange::CPageRange(int32_t first, int32_t last) { Add(first, last); }

// Nothing is checked here: a reversed range such as 5 to 3 is stored and saved, but it contains no
// page and Merged leaves it out.
void CPageRange::Add(int32_t first, int32_t last) { m_ranges.push_back({ first, last }); }

const SPageRangeSingle& CPageRange::GetAt(int index) const
{
    if (index < 0 || index >= GetSize())
        throw CInvalidArgException();
    return m_ranges[static_cast<size_t>(index)];
}

bool CPageRange::Contains(int32_t page) const
{
    return std::any_of(
        m_ranges.begin(), m_ranges.end(), [page](const auto& r) { return r.first <= page && page <= r.last; });
}

bool CPageRange::GetBounds(int32_t& lowest, int32_t& highest) const
{
    if (m_ranges.empty()) {
        lowest = highest = std::numeric_limits<int32_t>::min();
        return false;
    }
    lowest = m_ranges.front().first;
    highest = m_ranges.front().last;
    for (const auto& r : m_ranges) {
        lowest = std::min(lowest, r.first);
        highest = std::max(highest, r.last);
    }
    return true;
}

std::vector<SPageRangeSingle> CPageRange::Merged() const
{
    std::vector<SPageRangeSingle> sorted;
    for (const auto& r : m_ranges) {
        if (r.first <= r.last)
            sorted.push_back(r);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SPageRangeSingle> merged;
    // Sorting by first means a range can join only the last merged one: 5-7, 1-3 and 4-4 become
    // 1-7. The max keeps 1-10 whole when 2-4 follows.
    for (const auto& r : sorted) {
        // Adjacent ranges join too; the widening is done in 64 bits so INT32_MAX cannot wrap.
        if (!merged.empty() && static_cast<int64_t>(r.first) <= static_cast<int64_t>(merged.back().last) + 1)
            merged.back().last = std::max(merged.back().last, r.last);
        else
            merged.push_back(r);
    }
    return merged;
}

int CPageRange::GetCount() const
{
    // Counting interval lengths rather than walking page by page keeps huge ranges cheap.
    int64_t count = 0;
    for (const auto& r : Merged())
        count += static_cast<int64_t>(r.last) - r.first + 1;
    // The sum can pass the int range, as a single range may span 2^32 pages, so it is capped.
    return static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int>::max()));
}

// Adds up the ranges below the page: with 2-4 and 8-9, page 8 has three pages before it and gets
// 4. Page 6 stops at the range starting with 8 and gives -1.
int CPageRange::GetOrdinal(int32_t page) const
{
    int64_t before = 0;
    for (const auto& r : Merged()) {
        if (page < r.first)
            break;
        if (page <= r.last)
            return static_cast<int>(std::min<int64_t>(
                before + (page - static_cast<int64_t>(r.first)) + 1, std::numeric_limits<int>::max()));
        before += static_cast<int64_t>(r.last) - r.first + 1;
    }
    return -1;
}

void CPageRange::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_ranges.size());
        for (const auto& r : m_ranges)
            ar << r.first << r.last;
        return;
    }
    const DWORD_PTR count = ar.ReadCount();
    // Each pair takes 8 bytes, so the count is held against the remaining data before the old list
    // is cleared and memory reserved.
    ar.CheckRemaining(8ull * count);
    m_ranges.clear();
    m_ranges.reserve(count);
    for (DWORD_PTR i = 0; i < count; ++i) {
        SPageRangeSingle r;
        ar >> r.first >> r.last;
        m_ranges.push_back(r);
    }
}
