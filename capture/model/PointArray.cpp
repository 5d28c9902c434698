#include "capture/model/PointArray.h"

#include "capture/model/DocumentVersion.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"

#include <algorithm>
#include <cstdint>

const POINTF& CPointArray::GetAt(int index) const
{
    if (index < 0 || index >= GetSize())
        throw CInvalidArgException();
    return m_points[static_cast<size_t>(index)];
}

void CPointArray::SetAt(int index, POINTF point)
{
    if (index < 0 || index >= GetSize())
        throw CInvalidArgException();
    m_points[static_cast<size_t>(index)] = point;
}

int CPointArray::Add(float x, float y)
{
    m_points.push_back({ x, y });
    return GetSize() - 1;
}

int CPointArray::Append(const CPointArray& other)
{
    const int old = GetSize();
    m_points.insert(m_points.end(), other.m_points.begin(), other.m_points.end());
    return old;
}

void CPointArray::GetBounds(float& left, float& top, float& width, float& height) const
{
    if (m_points.empty()) {
        left = top = width = height = 0;
        return;
    }
    float minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
    for (const POINTF& p : m_points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    left = minX;
    top = minY;
    width = maxX - minX;
    height = maxY - minY;
}

namespace {

// Coordinates beyond 16 bits are clamped rather than wrapped into the opposite side.
int16_t ToStored(float v) { return static_cast<int16_t>(std::clamp(RoundToInt(v), -32768, 32767)); }

} // namespace

void CPointArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_points.size());
        for (const POINTF& p : m_points)
            ar << ToStored(p.x) << ToStored(p.y);
        return;
    }
    const bool wide = DocumentLoadVersion < 515;
    const DWORD_PTR count = ar.ReadCount();
    // Refuse a count the stream cannot hold before reserving room for it.
    ar.CheckRemaining(static_cast<ULONGLONG>(count) * (wide ? 8 : 4));
    m_points.clear();
    m_points.reserve(count);
    for (DWORD_PTR i = 0; i < count; ++i) {
        if (wide) {
            int32_t x, y;
            ar >> x >> y;
            m_points.push_back({ static_cast<float>(x), static_cast<float>(y) });
        } else {
            int16_t x, y;
            ar >> x >> y;
            m_points.push_back({ static_cast<float>(x), static_cast<float>(y) });
        }
    }
}

bool CPointArray::operator==(const CPointArray& other) const
{
    return std::equal(m_points.begin(), m_points.end(), other.m_points.begin(), other.m_points.end(),
        [](const POINTF& a, const POINTF& b) { return a.x == b.x && a.y == b.y; });
}
