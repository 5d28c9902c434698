#pragma once
// CObjectBlock: memory for the page objects of a large document being read. Each object would
// otherwise come from the reading thread's own heap, which on a worker thread is new memory
// every time: a page fault every few objects, on a virtual machine the most of the reading's
// processor time. While a reading scope lives on a thread, page objects made there take their
// room from large pages of CLargePagePool instead. A block goes back to the pool once every
// object in it has been freed, on whichever thread frees the last. The scope also gives the
// object arrays made on its thread (the pages' lists of objects) their storage from the blocks.

#include <cstddef>

class CObjectBlock {
public:
    // Under the address sanitizer every object comes from the heap, where it watches each one.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kBlocksUsed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kBlocksUsed = false;
#else
    static constexpr bool kBlocksUsed = true;
#endif
#else
    static constexpr bool kBlocksUsed = true;
#endif

    // Room for an object of that many bytes: from the thread's reading scope when there is one,
    // else from the heap. Raises std::bad_alloc when neither has room.
    static void* Allocate(size_t bytes);
    // Frees what Allocate gave, on any thread.
    static void Free(void* pointer) noexcept;

    // While a scope lives, objects made on its thread take their room from blocks of its own.
    class CReadingScope {
    public:
        CReadingScope();
        ~CReadingScope();
        CReadingScope(const CReadingScope&) = delete;
        CReadingScope& operator=(const CReadingScope&) = delete;

    private:
        void* m_previous;
        const void* m_previousArrays;
    };
};
