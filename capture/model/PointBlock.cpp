#include "capture/model/PointBlock.h"

#include <algorithm>
#include <sys/mman.h>

namespace {

constexpr size_t kLargePage = size_t { 2 } << 20;

thread_local std::shared_ptr<CPointBlock> t_reading;

} // namespace

std::shared_ptr<CPointBlock> CPointBlock::Create(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    // Room for a large page's alignment: the system backs only aligned large pages.
    const size_t capacity = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    const size_t mappingSize = capacity + kLargePage;
    void* mapping = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(mapping);
    auto* start = reinterpret_cast<std::byte*>((address + kLargePage - 1) / kLargePage * kLargePage);
#if defined(MADV_HUGEPAGE)
    // A hint: where large pages are not to be had, small ones serve.
    ::madvise(start, capacity, MADV_HUGEPAGE);
#endif
    return std::shared_ptr<CPointBlock>(new CPointBlock(mapping, mappingSize, start, capacity));
}

CPointBlock::CPointBlock(void* mapping, size_t mappingSize, std::byte* start, size_t capacity)
    : m_mapping(mapping)
    , m_mappingSize(mappingSize)
    , m_start(start)
    , m_capacity(capacity)
{
}

CPointBlock::~CPointBlock() { ::munmap(m_mapping, m_mappingSize); }

void* CPointBlock::Take(size_t count, size_t size, size_t alignment)
{
    const size_t at = (m_used + alignment - 1) / alignment * alignment;
    if (count > (m_capacity - std::min(at, m_capacity)) / size)
        return nullptr;
    m_used = at + count * size;
    return m_start + at;
}

CPointBlock::CReadingScope::CReadingScope(std::shared_ptr<CPointBlock> block)
    : m_previous(std::move(t_reading))
{
    t_reading = std::move(block);
}

CPointBlock::CReadingScope::~CReadingScope() { t_reading = std::move(m_previous); }

const std::shared_ptr<CPointBlock>& CPointBlock::ForReading() { return t_reading; }
