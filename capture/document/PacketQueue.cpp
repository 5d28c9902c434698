/*
 * Stores messages back to back in m_bytes, with an offset and size for each in m_entries. Removing
 * or popping only updates the index and the totals; the bytes stay until Push compacts the store
 * or the queue is cleared. A span from Span() points into the store, so a later Push can
 * invalidate it.
 */
#include "capture/document/PacketQueue.h"

#include <algorithm>
#include <cstring>

CPacketQueue::CPacketQueue(size_t byteLimit, size_t countLimit)
    : m_byteLimit(byteLimit)
    , m_countLimit(countLimit)
{
}

bool CPacketQueue::Push(std::span<const uint8_t> message)
{
    // An empty message could not be told from a removed one, which has size 0.
    if (message.empty() || message.size() > UINT32_MAX)
        return false;
    const size_t cost = message.size() + kEntryOverhead;
    // Both limits count live messages only; a 20-byte message costs 28.
    if (m_live >= m_countLimit || m_heldBytes + cost > m_byteLimit)
        return false;
    // The store's front holds bytes of messages already applied; it is given back once it
    // is the larger part.
    if (m_head > 0 && m_head * 2 >= m_entries.size())
        Compact();
    const size_t offset = m_bytes.size();
    if (offset + message.size() > UINT32_MAX)
        return false;
    m_bytes.insert(m_bytes.end(), message.begin(), message.end());
    m_entries.push_back({ static_cast<uint32_t>(offset), static_cast<uint32_t>(message.size()) });
    ++m_live;
    m_heldBytes += cost;
    return true;
}

std::span<uint8_t> CPacketQueue::Span(size_t position)
{
    if (position >= Slots())
        return {};
    const SEntry& entry = m_entries[m_head + position];
    return { m_bytes.data() + entry.offset, entry.size };
}

void CPacketQueue::Remove(size_t position)
{
    if (position >= Slots())
        return;
    SEntry& entry = m_entries[m_head + position];
    // A second removal would otherwise take the overhead and the live count off twice.
    if (entry.size == 0)
        return;
    m_heldBytes -= entry.size + kEntryOverhead;
    entry.size = 0;
    --m_live;
}

void CPacketQueue::PopFront(size_t count)
{
    count = std::min(count, Slots());
    // Runs before m_head moves, because positions count from it.
    for (size_t i = 0; i < count; ++i)
        Remove(i);
    m_head += count;
    if (m_head == m_entries.size())
        Clear();
}

void CPacketQueue::Clear()
{
    m_bytes.clear();
    m_entries.clear();
    m_head = 0;
    m_live = 0;
    m_heldBytes = 0;
}

void CPacketQueue::Compact()
{
    if (m_head >= m_entries.size()) {
        Clear();
        return;
    }
    const size_t cut = m_entries[m_head].offset;
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_head));
    // Offsets are rebased to the new front: with a cut of 100, offset 140 becomes 40.
    for (SEntry& entry : m_entries)
        entry.offset -= static_cast<uint32_t>(cut);
    m_head = 0;
}
