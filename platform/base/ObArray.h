#pragma once
// CObArray: the class library's array of object pointers. It does not own its elements (an
// owner deletes them, for example with DeleteArrayElements). An index outside the array
// raises CInvalidArgException instead of touching memory outside it. Its storage comes from the
// source of the thread it was made on (ArrayMemory.h).

#include "platform/base/ArrayMemory.h"
#include "platform/base/Exceptions.h"
#include "platform/base/Object.h"

#include <vector>

class CObArray : public CObject {
public:
    CObArray() = default;
    CObArray(const CObArray&) = delete;
    CObArray& operator=(const CObArray&) = delete;

    INT_PTR GetSize() const noexcept { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetCount() const noexcept { return GetSize(); }
    INT_PTR GetUpperBound() const noexcept { return GetSize() - 1; }
    bool IsEmpty() const noexcept { return m_items.empty(); }

    CObject* GetAt(INT_PTR index) const { return m_items[Checked(index)]; }
    void SetAt(INT_PTR index, CObject* object) { m_items[Checked(index)] = object; }
    CObject* operator[](INT_PTR index) const { return GetAt(index); }
    CObject** GetData() noexcept { return m_items.data(); }

    INT_PTR Add(CObject* object)
    {
        m_items.push_back(object);
        return GetUpperBound();
    }
    // Room for count more elements: a known number of additions then makes one allocation.
    void Reserve(INT_PTR count)
    {
        if (count > 0)
            m_items.reserve(m_items.size() + static_cast<size_t>(count));
    }
    // index may equal the size (append); a larger one is an invalid argument.
    void InsertAt(INT_PTR index, CObject* object, INT_PTR count = 1)
    {
        if (index < 0 || index > GetSize() || count < 0)
            throw CInvalidArgException();
        m_items.insert(m_items.begin() + index, static_cast<size_t>(count), object);
    }
    void RemoveAt(INT_PTR index, INT_PTR count = 1)
    {
        if (index < 0 || count < 0 || index + count > GetSize())
            throw CInvalidArgException();
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }
    void RemoveAll() noexcept { m_items.clear(); }
    void SetSize(INT_PTR size)
    {
        if (size < 0)
            throw CInvalidArgException();
        m_items.resize(static_cast<size_t>(size), nullptr);
    }

    auto begin() const noexcept { return m_items.begin(); }
    auto end() const noexcept { return m_items.end(); }

private:
    size_t Checked(INT_PTR index) const
    {
        if (index < 0 || index >= GetSize())
            throw CInvalidArgException();
        return static_cast<size_t>(index);
    }

    std::vector<CObject*, kavro::CArrayMemoryAllocator<CObject*>> m_items;
};

// Deletes every object of the array and empties it.
inline void DeleteArrayElements(CObArray& array)
{
    for (CObject* object : array)
        delete object;
    array.RemoveAll();
}
