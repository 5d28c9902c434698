#pragma once
// CPointBlock: one block of memory that the point lists of a document being read share. A large
// document holds millions of points; reading them into one block asked of the system in large
// pages costs a handful of page faults instead of one for every few lists, and the block is let
// go when the last list reading from it goes. Lists read from a block copy their points out
// before they change them.

#include <cstddef>
#include <cstdint>
#include <memory>

class CPointBlock {
public:
    // A block for about that many bytes of points; null when the system gives none.
    static std::shared_ptr<CPointBlock> Create(size_t bytes);
    ~CPointBlock();
    CPointBlock(const CPointBlock&) = delete;
    CPointBlock& operator=(const CPointBlock&) = delete;

    // Room for count elements of that size and alignment, or null when the block is full.
    void* Take(size_t count, size_t size, size_t alignment);
    size_t GetCapacity() const { return m_capacity; }
    size_t GetUsed() const { return m_used; }

    // While a scope lives, point lists read on its thread take their room from the block.
    class CReadingScope {
    public:
        explicit CReadingScope(std::shared_ptr<CPointBlock> block);
        ~CReadingScope();
        CReadingScope(const CReadingScope&) = delete;
        CReadingScope& operator=(const CReadingScope&) = delete;

    private:
        std::shared_ptr<CPointBlock> m_previous;
    };
    // The block of the calling thread's reading scope, or null.
    static const std::shared_ptr<CPointBlock>& ForReading();

private:
    CPointBlock(void* mapping, size_t mappingSize, std::byte* start, size_t capacity);

    void* m_mapping;
    size_t m_mappingSize;
    std::byte* m_start;
    size_t m_capacity;
    size_t m_used = 0;
};
