/*
 * Counts refused joins in two tables, one by name hash and address, one by address alone, and
 * locks an entry for one window when its count reaches the limit. MayGuess only reads the tables;
 * CountWrong adds a refusal to both. Each reads the clock once, so both tables are judged at the
 * same moment.
 */
#include "outside/meetingserver/JoinGuesses.h"

#include <algorithm>

namespace kavro::meetingserver {

namespace {
    // Addresses (and names) whose refusals are counted at once.
    constexpr size_t kMaxCounts = 10000;

    size_t NameKey(const std::u16string& name) { return std::hash<std::u16string> {}(name); }
} // namespace

CJoinGuesses::CJoinGuesses(SLimits limits, std::function<Clock::time_point()> now)
    : m_limits(limits)
    , m_now(std::move(now))
{
}

bool CJoinGuesses::MayGuess(const std::string& address, const std::u16string& name)
{
    const Clock::time_point now = m_now();
    if (auto it = m_byAddress.find(address); it != m_byAddress.end() && Locked(it->second, now))
        return false;
    auto it = m_byName.find({ NameKey(name), address });
    return it == m_byName.end() || !Locked(it->second, now);
}

void CJoinGuesses::Count(SCount& count, int limit, Clock::time_point now) const
{
    // A refusal during the lock changes nothing, so further guesses do not prolong it.
    if (Locked(count, now))
        return;
    // The window runs from its first refusal and does not slide with later ones.
    if (count.failures == 0 || now - count.since >= m_limits.window) {
        count.failures = 0;
        count.since = now;
    }
    // With a limit of 60, the 60th refusal locks and clears the count, so another 60 are needed
    // after the lock.
    if (++count.failures >= limit) {
        count.failures = 0;
        count.lockedUntil = now + m_limits.window;
    }
}

bool CJoinGuesses::MayAdd(size_t size, Clock::time_point now)
{
    if (size < kMaxCounts)
        return true;
    const auto spent = [&](const SCount& c) { return !Locked(c, now) && now - c.since >= m_limits.window; };
    std::erase_if(m_byName, [&](const auto& entry) { return spent(entry.second); });
    std::erase_if(m_byAddress, [&](const auto& entry) { return spent(entry.second); });
    return m_byName.size() < kMaxCounts && m_byAddress.size() < kMaxCounts;
}

void CJoinGuesses::CountWrong(const std::string& address, const std::u16string& name)
{
    const Clock::time_point now = m_now();
    const std::pair<size_t, std::string> key { NameKey(name), address };
    if (m_byName.count(key) || MayAdd(m_byName.size(), now))
        Count(m_byName[key], m_limits.perName, now);
    if (m_byAddress.count(address) || MayAdd(m_byAddress.size(), now))
        Count(m_byAddress[address], m_limits.perAddress, now);
}

void CJoinGuesses::ForgetName(const std::u16string& name)
{
    const size_t key = NameKey(name);
    // The name's count goes for every address; the counts by address alone stay.
    std::erase_if(m_byName, [&](const auto& entry) { return entry.first.first == key; });
}

} // namespace kavro::meetingserver
