#pragma once
// CPointArray: a growable list of float points (stroke points, the eraser path) with its
// record: the count as the archive writes counts, then per point x and y as 16-bit integers
// (32-bit in files older than version 515).
//
// Points read from a file are whole numbers within 16 bits, and so are many drawn with the
// mouse: while every point is such a one, the list keeps them in 16-bit pairs, four bytes a
// point instead of eight (a large document holds millions). The first point that needs a float
// turns the whole list into floats. Either way a point reads as a POINTF. A list read while a
// point block is set for reading (a document being opened) keeps its 16-bit pairs in that block,
// shared with the other lists read from it, until it changes them. A list can also hand its points
// to memory that its copies share (a recovery copy takes the whole document that way): copying it
// then copies no point, and a list that changes them takes its own copy first. Shared points are
// never written, so a copy may be read on another thread while the list goes on changing.

#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

class CArchive;
class CPointBlock;

class CPointArray {
public:
    struct SCompactPoint {
        int16_t x;
        int16_t y;
    };

    // Reads points by value, whichever form the list keeps.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = POINTF;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = POINTF;

        const_iterator() = default;
        POINTF operator*() const { return m_list->GetAt(static_cast<int>(m_index)); }
        POINTF operator[](difference_type n) const { return m_list->GetAt(static_cast<int>(m_index + n)); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_index;
            return old;
        }
        const_iterator& operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_index += n;
            return *this;
        }
        const_iterator operator+(difference_type n) const { return const_iterator(m_list, m_index + n); }
        const_iterator operator-(difference_type n) const { return const_iterator(m_list, m_index - n); }
        difference_type operator-(const const_iterator& other) const { return m_index - other.m_index; }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
        auto operator<=>(const const_iterator& other) const { return m_index <=> other.m_index; }

    private:
        friend class CPointArray;
        const_iterator(const CPointArray* list, difference_type index)
            : m_list(list)
            , m_index(index)
        {
        }
        const CPointArray* m_list = nullptr;
        difference_type m_index = 0;
    };

    int GetSize() const { return static_cast<int>(m_compact ? SmallCount() : WideCount()); }
    bool IsEmpty() const { return GetSize() == 0; }
    // Out-of-range indices raise CInvalidArgException.
    POINTF GetAt(int index) const
    {
        if (index < 0 || index >= GetSize())
            ThrowOutOfRange();
        if (m_compact) {
            const SCompactPoint p = Small()[index];
            return { static_cast<float>(p.x), static_cast<float>(p.y) };
        }
        return Wide()[index];
    }
    POINTF operator[](int index) const { return GetAt(index); }
    void SetAt(int index, POINTF point);

    int Add(float x, float y);
    // An integer point converted to floats; returns its index.
    int AddPoint(int x, int y) { return Add(static_cast<float>(x), static_cast<float>(y)); }
    // Appends every point of the other list; returns the old count.
    int Append(const CPointArray& other);
    // Empties the list and gives its memory back.
    void RemoveAll();
    // Moves the points into memory that the list's copies share.
    void Share();
    void Reserve(int count);

    // Left, top, width and height of the points; all 0 for an empty list.
    void GetBounds(float& left, float& top, float& width, float& height) const;

    void Serialize(CArchive& ar);

    // The points as floats from first on, appended to out as x, y pairs.
    void AppendCoordinates(std::vector<float>& out, int first = 0) const;
    // Whether the list keeps its points in 16-bit pairs.
    bool IsCompact() const { return m_compact; }
    // Whether the points lie in a point block or memory shared with other lists.
    bool IsInBlock() const { return m_block != nullptr; }
    // Bytes the points take.
    size_t GetPointBytes() const
    {
        return (m_block ? m_sharedCount : m_small.capacity()) * sizeof(SCompactPoint)
            + (m_points.capacity() + m_sharedWideCount) * sizeof(POINTF);
    }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, GetSize()); }
    bool operator==(const CPointArray& other) const;

private:
    [[noreturn]] static void ThrowOutOfRange();
    // Whether the point keeps its value in a 16-bit pair.
    static bool FitsCompact(float x, float y);
    // Turns the list into floats of its own.
    void Widen();
    // The 16-bit pairs, wherever they lie.
    const SCompactPoint* Small() const { return m_block ? m_shared : m_small.data(); }
    size_t SmallCount() const { return m_block ? m_sharedCount : m_small.size(); }
    // The float points, wherever they lie.
    const POINTF* Wide() const { return m_block ? m_sharedWide : m_points.data(); }
    size_t WideCount() const { return m_block ? m_sharedWideCount : m_points.size(); }
    // Copies points that lie in shared memory into the list's own memory, before they change.
    void OwnSmall();
    void OwnWide();

    bool m_compact = true;
    std::vector<SCompactPoint> m_small;
    std::shared_ptr<const void> m_block; // keeps m_shared or m_sharedWide alive
    const SCompactPoint* m_shared = nullptr;
    size_t m_sharedCount = 0;
    std::vector<POINTF> m_points;
    const POINTF* m_sharedWide = nullptr;
    size_t m_sharedWideCount = 0;
};
