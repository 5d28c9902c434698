#pragma once
// The document messages of a meeting, kept for late joiners. Messages sit
// back to back in fixed blocks, each behind its 16-bit length, so a kept
// message costs its bytes and two more; the limit is held against the
// blocks' whole size, which is what the history really takes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kavro::meetingserver {

// Memory all the histories of a server may take together, so that many meetings cannot
// together take what one may not. Histories handed to the archive give theirs back on its
// thread, hence the atomic.
class CHistoryBudget {
public:
    explicit CHistoryBudget(size_t limitBytes)
        : m_limit(limitBytes)
    {
    }
    // False, taking nothing, when the bytes would go past the limit.
    bool Take(size_t bytes);
    void Give(size_t bytes) { m_used.fetch_sub(bytes); }
    size_t Used() const { return m_used.load(); }

private:
    const size_t m_limit;
    std::atomic<size_t> m_used { 0 };
};

class CMeetingHistory {
public:
    static constexpr size_t kBlockSize = 256u << 10;

    // Where a reader of the history stands.
    struct SCursor {
        size_t block = 0;
        size_t offset = 0;
    };

    // shared: the budget of all the server's histories, when there is one.
    explicit CMeetingHistory(size_t limitBytes, std::shared_ptr<CHistoryBudget> shared = nullptr)
        : m_limit(limitBytes)
        , m_shared(std::move(shared))
    {
    }
    CMeetingHistory(CMeetingHistory&& other) noexcept;
    CMeetingHistory& operator=(CMeetingHistory&& other) noexcept;
    ~CMeetingHistory();

    // False when the message would take the history past its limit (or
    // cannot be kept): it is not kept, and neither is anything after it, so
    // a late joiner never sees a history with holes.
    bool Append(std::span<const uint8_t> message);
    size_t Count() const { return m_count; }
    // Memory the kept messages hold.
    size_t CostBytes() const { return m_blocks.size() * kBlockSize; }
    bool Full() const { return m_full; }

    // Appends the frames of the messages from `at` to `out` until `out`
    // holds at least `budget` bytes or `count` messages went; returns how
    // many went.
    size_t AppendFrames(SCursor& at, size_t count, size_t budget, std::vector<uint8_t>& out) const;
    // Every kept message, in order.
    void ForEach(const std::function<void(std::span<const uint8_t>)>& each) const;

private:
    size_t m_limit;
    std::shared_ptr<CHistoryBudget> m_shared;
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    std::vector<size_t> m_used; // bytes used in each block
    size_t m_count = 0;
    bool m_full = false;
};

} // namespace kavro::meetingserver
