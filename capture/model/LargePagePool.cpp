#include "capture/model/LargePagePool.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace {

struct SKeptPages {
    std::mutex lock;
    std::vector<void*> pages; // guarded by lock
};

SKeptPages& Kept()
{
    // Never destroyed: pages may come back from objects freed while the process ends. Room is
    // reserved once, so keeping a page never allocates.
    static SKeptPages* const kept = [] {
        auto* made = new SKeptPages;
        made->pages.reserve(CLargePagePool::kKeptPages);
        return made;
    }();
    return *kept;
}

void* MapLargePage()
{
    // Mapped with room to start on a large page's border, then trimmed to that page: only
    // aligned large pages are backed, and each page is unmapped on its own later.
    constexpr size_t kPage = CLargePagePool::kPageBytes;
    void* mapping = ::mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<std::byte*>(mapping);
    const auto address = reinterpret_cast<uintptr_t>(mapping);
    auto* start = reinterpret_cast<std::byte*>((address + kPage - 1) / kPage * kPage);
    if (start > base)
        ::munmap(base, static_cast<size_t>(start - base));
    if (start + kPage < base + 2 * kPage)
        ::munmap(start + kPage, static_cast<size_t>(base + 2 * kPage - (start + kPage)));
#if defined(MADV_HUGEPAGE)
    // A hint: where large pages are not to be had, small ones serve.
    ::madvise(start, kPage, MADV_HUGEPAGE);
#endif
    return start;
}

} // namespace

void* CLargePagePool::Take()
{
    void* page = nullptr;
    {
        SKeptPages& kept = Kept();
        std::lock_guard guard(kept.lock);
        if (!kept.pages.empty()) {
            page = kept.pages.back();
            kept.pages.pop_back();
        }
    }
    if (!page)
        page = MapLargePage();
    if (!page)
        return nullptr;
#if defined(MADV_POPULATE_WRITE)
    // The page in one call rather than a fault each where large pages are off, and a kept page
    // the system took back in the meantime made present again; an older kernel refuses it and
    // the page faults in as it is used.
    ::madvise(page, kPageBytes, MADV_POPULATE_WRITE);
#endif
    return page;
}

void CLargePagePool::Give(void* page) noexcept
{
    if (!page)
        return;
#if defined(MADV_FREE)
    // Before the page is in the list, where another thread could take it at once.
    ::madvise(page, kPageBytes, MADV_FREE);
#endif
    SKeptPages& kept = Kept();
    {
        std::lock_guard guard(kept.lock);
        if (kept.pages.size() < kKeptPages) {
            kept.pages.push_back(page);
            return;
        }
    }
    ::munmap(page, kPageBytes);
}

size_t CLargePagePool::KeptCount()
{
    SKeptPages& kept = Kept();
    std::lock_guard guard(kept.lock);
    return kept.pages.size();
}

void CLargePagePool::Release() noexcept
{
    std::vector<void*> pages;
    {
        SKeptPages& kept = Kept();
        std::lock_guard guard(kept.lock);
        pages.swap(kept.pages);
    }
    for (void* page : pages)
        ::munmap(page, kPageBytes);
}
