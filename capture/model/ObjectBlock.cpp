#include "capture/model/ObjectBlock.h"

#include <atomic>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {

// One large page: the system gives it in one fault (or in one call, where large pages are off).
constexpr size_t kObjectBlockBytes = size_t { 2 } << 20;
// Before each object: the block it lies in, or null for the heap; objects stay 16-byte aligned.
constexpr size_t kObjectHeaderBytes = 16;
// Larger objects come from the heap: a block is for the many small ones.
constexpr size_t kLargestBlockObject = kObjectBlockBytes / 8;

// Under the address sanitizer every object comes from the heap, where it watches each one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kObjectBlocksUsed = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kObjectBlocksUsed = false;
#else
constexpr bool kObjectBlocksUsed = true;
#endif
#else
constexpr bool kObjectBlocksUsed = true;
#endif

struct SObjectBlock {
    // The objects in it, and one while it is a scope's block to take from.
    std::atomic<size_t> references { 1 };
    void* mapping = nullptr;
    size_t mappingSize = 0;
    std::byte* next = nullptr;
    std::byte* end = nullptr;
};

SObjectBlock* NewObjectBlock()
{
    // Mapped with room to start on a large page's border: only aligned large pages are backed.
    const size_t mappingSize = 2 * kObjectBlockBytes;
    void* mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(mapping);
    auto* start
        = reinterpret_cast<std::byte*>((address + kObjectBlockBytes - 1) / kObjectBlockBytes * kObjectBlockBytes);
#if defined(MADV_HUGEPAGE)
    ::madvise(start, kObjectBlockBytes, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    // Hints both: where large pages are not to be had, the small ones come in one call rather
    // than a fault each; an older kernel refuses it and faults as usual.
    ::madvise(start, kObjectBlockBytes, MADV_POPULATE_WRITE);
#endif
    auto* block = new (std::nothrow) SObjectBlock;
    if (!block) {
        ::munmap(mapping, mappingSize);
        return nullptr;
    }
    block->mapping = mapping;
    block->mappingSize = mappingSize;
    block->next = start;
    block->end = start + kObjectBlockBytes;
    return block;
}

void DropObjectBlockReference(SObjectBlock* block) noexcept
{
    if (block && block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::munmap(block->mapping, block->mappingSize);
        delete block;
    }
}

struct SObjectScopeState {
    SObjectBlock* block = nullptr;
};

thread_local SObjectScopeState* t_objectScope = nullptr;

} // namespace

void* CObjectBlock::Allocate(size_t bytes)
{
    const size_t total = (bytes + kObjectHeaderBytes + 15) / 16 * 16;
    SObjectScopeState* scope = t_objectScope;
    if (kObjectBlocksUsed && scope && total <= kLargestBlockObject) {
        SObjectBlock* block = scope->block;
        if (!block || static_cast<size_t>(block->end - block->next) < total) {
            SObjectBlock* fresh = NewObjectBlock();
            if (fresh) {
                DropObjectBlockReference(block);
                scope->block = block = fresh;
            }
        }
        if (block && static_cast<size_t>(block->end - block->next) >= total) {
            std::byte* header = block->next;
            block->next += total;
            block->references.fetch_add(1, std::memory_order_relaxed);
            *reinterpret_cast<SObjectBlock**>(header) = block;
            return header + kObjectHeaderBytes;
        }
    }
    auto* header = static_cast<std::byte*>(::operator new(total));
    *reinterpret_cast<SObjectBlock**>(header) = nullptr;
    return header + kObjectHeaderBytes;
}

void CObjectBlock::Free(void* pointer) noexcept
{
    if (!pointer)
        return;
    std::byte* header = static_cast<std::byte*>(pointer) - kObjectHeaderBytes;
    SObjectBlock* block = *reinterpret_cast<SObjectBlock**>(header);
    if (block)
        DropObjectBlockReference(block);
    else
        ::operator delete(header);
}

CObjectBlock::CReadingScope::CReadingScope()
    : m_previous(t_objectScope)
{
    t_objectScope = new SObjectScopeState;
}

CObjectBlock::CReadingScope::~CReadingScope()
{
    DropObjectBlockReference(t_objectScope->block);
    delete t_objectScope;
    t_objectScope = static_cast<SObjectScopeState*>(m_previous);
}
