#pragma once
// CLargePagePool: the large pages (2 MiB, aligned) that the point and object blocks of a document
// being read take, and where they go back once the document lets them go. A few are kept for the
// next reading instead of being unmapped. Memory the system takes anew costs far more than its
// zeroing on a virtual machine whose host took back the free memory: the host fills each page
// afresh, milliseconds a large page. Pages freed a moment ago come back cheaply only to the
// processor that freed them, so a reading on a worker paid that cost where the same reading on
// the thread that had closed the last document did not, by an amount that moved with what else
// ran on the machine. Kept pages are marked free for the system (MADV_FREE): it takes them back
// when it needs the memory and otherwise leaves them where they are.

#include <cstddef>

class CLargePagePool {
public:
    static constexpr size_t kPageBytes = size_t { 2 } << 20;
    // Large pages kept for the next reading at most: a document of some 20 million points.
    static constexpr size_t kKeptPages = 48;

    // One large page, aligned to its size and present, or null when the system gives none.
    static void* Take();
    // Gives back what Take gave, from any thread.
    static void Give(void* page) noexcept;
    // Pages kept now.
    static size_t KeptCount();
    // Unmaps every kept page (a process that knows it will read no more).
    static void Release() noexcept;
};
