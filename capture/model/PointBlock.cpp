/*
 * Hands out room by moving a pointer through the newest page and takes another page when that is
 * full. Single pieces are never returned: the pages go back together when the block goes. A
 * thread-local pointer, restored as nested scopes end, names the block for reading.
 */
#include "capture/model/PointBlock.h"

#include <algorithm>

namespace {

thread_local std::shared_ptr<CPointBlock> t_reading;

} // namespace

std::shared_ptr<CPointBlock> CPointBlock::Create(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    return std::shared_ptr<CPointBlock>(new CPointBlock((bytes + kPageBytes - 1) / kPageBytes));
}

CPointBlock::CPointBlock(size_t pageLimit)
    : m_pageLimit(pageLimit)
{
    // With the room reserved, adding a page already taken from the pool cannot fail and lose it.
    m_pages.reserve(pageLimit);
}

CPointBlock::~CPointBlock()
{
    for (void* page : m_pages)
        CLargePagePool::Give(page);
}

void* CPointBlock::Take(size_t count, size_t size, size_t alignment)
{
    // Dividing instead of multiplying keeps count * size from overflowing before it is checked.
    if (size == 0 || alignment == 0 || count > kPageBytes / size)
        return nullptr;
    const size_t bytes = count * size;
    const auto fit = [&]() -> std::byte* {
        if (!m_next)
            return nullptr;
        const auto address = reinterpret_cast<uintptr_t>(m_next);
        const auto aligned = (address + alignment - 1) / alignment * alignment;
        // The aligned address may lie beyond m_end; capping it makes left 0 instead of wrapping
        // round.
        const auto left = reinterpret_cast<uintptr_t>(m_end) - std::min(aligned, reinterpret_cast<uintptr_t>(m_end));
        if (bytes > left)
            return nullptr;
        std::byte* at = m_next + (aligned - address);
        m_next = at + bytes;
        return at;
    };
    if (std::byte* at = fit())
        return at;
    // The rest of the last page stays unused: lists are read in turn and seldom that large.
    if (m_pages.size() >= m_pageLimit)
        return nullptr;
    void* page = CLargePagePool::Take();
    if (!page)
        return nullptr;
    m_pages.push_back(page);
    m_next = static_cast<std::byte*>(page);
    m_end = m_next + kPageBytes;
    return fit();
}

CPointBlock::CReadingScope::CReadingScope(std::shared_ptr<CPointBlock> block)
    : m_previous(std::move(t_reading))
{
    t_reading = std::move(block);
}

CPointBlock::CReadingScope::~CReadingScope() { t_reading = std::move(m_previous); }

const std::shared_ptr<CPointBlock>& CPointBlock::ForReading() { return t_reading; }
