/*
 * Keeps messages in blocks that are filled in order and never rewritten, so a reader's cursor
 * stays valid while Append adds more. Each new block is charged whole to the history's own limit
 * and to the shared budget, if any. The charge follows the blocks when a history is moved and is
 * given back when they are released.
 */
#include "outside/meetingserver/MeetingHistory.h"

#include "common/meetingrecords/NetFrame.h"

#include <algorithm>
#include <utility>

namespace kavro::meetingserver {

bool CHistoryBudget::Take(size_t bytes)
{
    size_t used = m_used.load();
    // Subtracting from the limit keeps the sum from overflowing. A failed exchange reloads used,
    // so the limit is checked again against what other threads took.
    do
        if (bytes > m_limit || used > m_limit - bytes)
            return false;
    while (!m_used.compare_exchange_weak(used, used + bytes));
    return true;
}

CMeetingHistory::CMeetingHistory(CMeetingHistory&& other) noexcept
    : m_limit(other.m_limit)
    , m_shared(std::move(other.m_shared))
    , m_blocks(std::move(other.m_blocks))
    , m_used(std::move(other.m_used))
    , m_count(std::exchange(other.m_count, 0))
    , m_full(other.m_full)
{
    // The budget pointer moved too, so other's destructor gives nothing back and the blocks' bytes
    // are returned once.
    other.m_blocks.clear();
    other.m_used.clear();
}

CMeetingHistory& CMeetingHistory::operator=(CMeetingHistory&& other) noexcept
{
    if (this == &other)
        return *this;
    // Given back before the assignments below, since CostBytes counts the blocks still held here.
    if (m_shared)
        m_shared->Give(CostBytes());
    m_limit = other.m_limit;
    m_shared = std::move(other.m_shared);
    m_blocks = std::move(other.m_blocks);
    m_used = std::move(other.m_used);
    m_count = std::exchange(other.m_count, 0);
    m_full = other.m_full;
    other.m_blocks.clear();
    other.m_used.clear();
    return *this;
}

CMeetingHistory::~CMeetingHistory()
{
    if (m_shared)
        m_shared->Give(CostBytes());
}

bool CMeetingHistory::Append(std::span<const uint8_t> message)
{
    const size_t need = message.size() + 2;
    if (m_full || message.empty() || need > kBlockSize) {
        // An empty message is refused without closing the history to later ones.
        m_full = m_full || !message.empty();
        return false;
    }
    // A message never straddles blocks: with 262000 bytes used, one of 300 needs 302, passes
    // 262144 and starts a new block.
    if (m_blocks.empty() || m_used.back() + need > kBlockSize) {
        // The own limit is tested first, so a refusal there takes nothing from the shared budget.
        if (CostBytes() + kBlockSize > m_limit || (m_shared && !m_shared->Take(kBlockSize))) {
            m_full = true;
            return false;
        }
        m_blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlockSize));
        m_used.push_back(0);
    }
    uint8_t* at = m_blocks.back().get() + m_used.back();
    // High byte first: a length of 300 is stored as 1, 44.
    at[0] = static_cast<uint8_t>(message.size() >> 8);
    at[1] = static_cast<uint8_t>(message.size());
    std::copy(message.begin(), message.end(), at + 2);
    m_used.back() += need;
    ++m_count;
    return true;
}

size_t CMeetingHistory::AppendFrames(SCursor& at, size_t count, size_t budget, std::vector<uint8_t>& out) const
{
    size_t sent = 0;
    // The budget counts what out already held and is tested before each frame, so the last one may
    // go past it.
    while (sent < count && out.size() < budget && at.block < m_blocks.size()) {
        if (at.offset >= m_used[at.block]) {
            // The cursor stays at the end of the last block, where a later Append continues.
            if (at.block + 1 == m_blocks.size())
                break; // the reader is at the end
            ++at.block;
            at.offset = 0;
            continue;
        }
        const uint8_t* p = m_blocks[at.block].get() + at.offset;
        const size_t length = size_t(p[0]) << 8 | p[1];
        // The frame's own reserve is exact: grow geometrically here.
        if (out.capacity() < out.size() + length + 64)
            out.reserve(std::max(2 * out.capacity(), out.size() + length + 64));
        kavro::meetings::AppendNetFrame(out, std::span<const uint8_t>(p + 2, length));
        at.offset += 2 + length;
        ++sent;
    }
    return sent;
}

void CMeetingHistory::ForEach(const std::function<void(std::span<const uint8_t>)>& each) const
{
    for (size_t block = 0; block < m_blocks.size(); ++block) {
        const uint8_t* p = m_blocks[block].get();
        for (size_t at = 0; at < m_used[block];) {
            const size_t length = size_t(p[at]) << 8 | p[at + 1];
            each(std::span<const uint8_t>(p + at + 2, length));
            at += 2 + length;
        }
    }
}

} // namespace kavro::meetingserver
