#include "capture/model/ObjectBlock.h"

#include "capture/model/LargePagePool.h"
#include "platform/base/ArrayMemory.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace {

// One large page of the pool.
constexpr size_t kObjectBlockBytes = CLargePagePool::kPageBytes;
// Before each object: the block it lies in, or null for the heap; objects stay 16-byte aligned.
constexpr size_t kObjectHeaderBytes = 16;
// Larger objects come from the heap: a block is for the many small ones.
constexpr size_t kLargestBlockObject = kObjectBlockBytes / 8;

struct SObjectBlock {
    // The objects in it, and one while it is a scope's block to take from.
    std::atomic<size_t> references { 1 };
    void* page = nullptr; // from the pool
    std::byte* next = nullptr;
    std::byte* end = nullptr;
};

SObjectBlock* NewObjectBlock()
{
    void* page = CLargePagePool::Take();
    if (!page)
        return nullptr;
    auto* block = new (std::nothrow) SObjectBlock;
    if (!block) {
        CLargePagePool::Give(page);
        return nullptr;
    }
    block->page = page;
    block->next = static_cast<std::byte*>(page);
    block->end = block->next + kObjectBlockBytes;
    return block;
}

void DropObjectBlockReference(SObjectBlock* block) noexcept
{
    if (block && block->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        CLargePagePool::Give(block->page);
        delete block;
    }
}

struct SObjectScopeState {
    SObjectBlock* block = nullptr;
};

thread_local SObjectScopeState* t_objectScope = nullptr;

// Arrays keep their source for life: this one is never destroyed.
const kavro::SArrayMemory kBlockArrays { &CObjectBlock::Allocate, &CObjectBlock::Free };

} // namespace

void* CObjectBlock::Allocate(size_t bytes)
{
    const size_t total = (bytes + kObjectHeaderBytes + 15) / 16 * 16;
    SObjectScopeState* scope = t_objectScope;
    if (kBlocksUsed && scope && total <= kLargestBlockObject) {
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
    , m_previousArrays(kavro::ThreadArrayMemory())
{
    t_objectScope = new SObjectScopeState;
    if (kBlocksUsed)
        kavro::SetThreadArrayMemory(&kBlockArrays);
}

CObjectBlock::CReadingScope::~CReadingScope()
{
    kavro::SetThreadArrayMemory(static_cast<const kavro::SArrayMemory*>(m_previousArrays));
    DropObjectBlockReference(t_objectScope->block);
    delete t_objectScope;
    t_objectScope = static_cast<SObjectScopeState*>(m_previous);
}
