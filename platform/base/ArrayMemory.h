#pragma once
// Where the object arrays made on the calling thread take their storage. A reader that builds
// many long-lived arrays on a worker thread points it at memory of its own: the worker's own heap
// would be new memory, faulted in a page at a time. An array keeps the source it was made with,
// so its storage goes back there from any thread, and storage it takes later comes from that
// source's fallback on threads that point elsewhere.

#include <cstddef>
#include <new>

namespace kavro {

struct SArrayMemory {
    void* (*allocate)(size_t bytes); // raises std::bad_alloc when it has no room
    void (*free)(void* pointer) noexcept;
};

// The calling thread's source, or null for the heap.
const SArrayMemory* ThreadArrayMemory() noexcept;
// Sets the calling thread's source, which must outlive every array made with it (null for the
// heap), and returns the one it replaces.
const SArrayMemory* SetThreadArrayMemory(const SArrayMemory* memory) noexcept;

// An allocator that takes from the source of the thread it was made on.
template <class T> class CArrayMemoryAllocator {
public:
    using value_type = T;

    CArrayMemoryAllocator() noexcept
        : m_memory(ThreadArrayMemory())
    {
    }
    template <class U>
    CArrayMemoryAllocator(const CArrayMemoryAllocator<U>& other) noexcept
        : m_memory(other.Memory())
    {
    }

    T* allocate(size_t count)
    {
        if (count > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = count * sizeof(T);
        return static_cast<T*>(m_memory ? m_memory->allocate(bytes) : ::operator new(bytes));
    }
    void deallocate(T* pointer, size_t) noexcept
    {
        if (m_memory)
            m_memory->free(pointer);
        else
            ::operator delete(pointer);
    }

    const SArrayMemory* Memory() const noexcept { return m_memory; }
    template <class U> bool operator==(const CArrayMemoryAllocator<U>& other) const noexcept
    {
        return m_memory == other.Memory();
    }

private:
    const SArrayMemory* m_memory;
};

} // namespace kavro
