#pragma once
// CPointArray: a growable list of float points (stroke points, the eraser path) with its
// record: the count as the archive writes counts, then per point x and y as 16-bit integers
// (32-bit in files older than version 515).

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <vector>

class CArchive;

class CPointArray {
public:
    int GetSize() const { return static_cast<int>(m_points.size()); }
    bool IsEmpty() const { return m_points.empty(); }
    // Out-of-range indices raise CInvalidArgException.
    const POINTF& GetAt(int index) const;
    const POINTF& operator[](int index) const { return GetAt(index); }
    const POINTF* GetData() const { return m_points.data(); }
    void SetAt(int index, POINTF point);

    int Add(float x, float y);
    // An integer point converted to floats; returns its index.
    int AddPoint(int x, int y) { return Add(static_cast<float>(x), static_cast<float>(y)); }
    // Appends every point of the other list; returns the old count.
    int Append(const CPointArray& other);
    void RemoveAll() { m_points.clear(); }
    void Reserve(int count) { m_points.reserve(static_cast<size_t>(count > 0 ? count : 0)); }

    // Left, top, width and height of the points; all 0 for an empty list.
    void GetBounds(float& left, float& top, float& width, float& height) const;

    void Serialize(CArchive& ar);

    auto begin() const { return m_points.begin(); }
    auto end() const { return m_points.end(); }
    bool operator==(const CPointArray& other) const;

private:
    std::vector<POINTF> m_points;
};
