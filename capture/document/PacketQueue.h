#pragma once
// CPacketQueue: the meeting messages a document has received and not yet applied, in arrival
// order. Messages are kept back to back in one byte store with a small index, so a burst of
// tiny stroke-point messages costs little beyond its bytes. The queue is bounded: a peer that
// sends faster than the document applies cannot make it grow without limit, and a message
// that does not fit is refused.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CPacketQueue {
public:
    // Bytes held, counting each message's index entry as well.
    static constexpr size_t kDefaultByteLimit = size_t(160) << 20;
    static constexpr size_t kDefaultCountLimit = 4'000'000;
    static constexpr size_t kEntryOverhead = 8;

    CPacketQueue(size_t byteLimit = kDefaultByteLimit, size_t countLimit = kDefaultCountLimit);

    // Copies the message (type byte first); false, and nothing kept, when it is empty or the
    // queue would pass one of its limits.
    bool Push(std::span<const uint8_t> message);
    // Live messages waiting (removed ones not counted).
    size_t Size() const { return m_live; }
    bool IsEmpty() const { return m_live == 0; }
    size_t HeldBytes() const { return m_heldBytes; }

    // Positions count from the front of the queue as it is now, removed messages included;
    // Span() of a removed message is empty.
    size_t Slots() const { return m_entries.size() - m_head; }
    std::span<uint8_t> Span(size_t position);
    // Marks one message removed; the front advances past removed messages.
    void Remove(size_t position);
    // Drops the first `count` slots (applied or removed).
    void PopFront(size_t count);
    void Clear();

private:
    struct SEntry {
        uint32_t offset;
        uint32_t size; // 0: removed
    };
    void Compact();

    size_t m_byteLimit;
    size_t m_countLimit;
    std::vector<uint8_t> m_bytes;
    std::vector<SEntry> m_entries;
    size_t m_head = 0;
    size_t m_live = 0;
    size_t m_heldBytes = 0;
};
