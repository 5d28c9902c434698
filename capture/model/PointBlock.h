#pragma once
// CPointBlock: memory that the point lists of a document being read share. A large document
// holds millions of points; reading them into large pages (from CLargePagePool) costs a handful of
// page faults instead of one for every few lists, and the pages go back to the pool when the last
// list reading from them goes. Lists read from a block copy their points out before they change
// them.

#include "capture/model/LargePagePool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CPointBlock {
public:
    // A block for about that many bytes of points (whole large pages, taken as they are needed);
    // null for none.
    static std::shared_ptr<CPointBlock> Create(size_t bytes);
    ~CPointBlock();
    CPointBlock(const CPointBlock&) = delete;
    CPointBlock& operator=(const CPointBlock&) = delete;

    // Room for count elements of that size and alignment, or null when the block is full, the
    // system gives no more pages, or the room asked for is larger than a large page.
    void* Take(size_t count, size_t size, size_t alignment);
    size_t GetCapacity() const { return m_pageLimit * kPageBytes; }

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
    static constexpr size_t kPageBytes = CLargePagePool::kPageBytes;

    explicit CPointBlock(size_t pageLimit);

    size_t m_pageLimit;
    std::vector<void*> m_pages; // taken from the pool, given back when the block goes
    std::byte* m_next = nullptr; // free room in the last page
    std::byte* m_end = nullptr;
};
