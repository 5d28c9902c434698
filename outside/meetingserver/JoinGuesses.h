#pragma once
// CJoinGuesses: the wrong meeting passwords (and names that run no meeting) the server counts per
// client address, so neither a password nor the names of unlisted meetings can be found by
// trying. Many people share one address (a school's network, a terminal server): one person's
// typing must not lock the others out, so the counts per address only stop what no group of
// people types: many refusals for one name, or for any names, within one window. The count per
// connection (a connection refused a few times is closed) is the server's own, and comes first.
// Server thread only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace kavro::meetingserver {

class CJoinGuesses {
public:
    using Clock = std::chrono::steady_clock;

    struct SLimits {
        // Refusals for one meeting name from one address within `window` before that address
        // takes no guesses at the name for `window`.
        int perName = 60;
        // Refusals for any names from one address within `window` before it takes no guesses
        // at any name for `window` (a sweep of names).
        int perAddress = 200;
        std::chrono::milliseconds window { 60000 };
    };

    explicit CJoinGuesses(SLimits limits, std::function<Clock::time_point()> now = Clock::now);

    // Whether the address may guess at the name now.
    bool MayGuess(const std::string& address, const std::u16string& name);
    // Counts a refusal of the address for the name.
    void CountWrong(const std::string& address, const std::u16string& name);
    // A meeting of the name ended: a later one starts with no guesses counted.
    void ForgetName(const std::u16string& name);

private:
    struct SCount {
        int failures = 0;
        Clock::time_point since {}; // the window's start
        Clock::time_point lockedUntil {};
    };
    // Counts one refusal; false once the count is locked.
    void Count(SCount& count, int limit, Clock::time_point now) const;
    static bool Locked(const SCount& count, Clock::time_point now) { return count.lockedUntil > now; }
    // Past the table's size the counts whose window and lock passed are forgotten, and while
    // none has, new addresses go uncounted: a full table must not keep the right people out
    // (each connection still has its own limit).
    bool MayAdd(size_t size, Clock::time_point now);

    SLimits m_limits;
    std::function<Clock::time_point()> m_now;
    std::map<std::pair<size_t, std::string>, SCount> m_byName; // the name's hash, the address
    std::map<std::string, SCount> m_byAddress;
};

} // namespace kavro::meetingserver
