#pragma once
// CMovieSendWait: a movie placed during a meeting goes to the others with its first picture,
// which its player gives once a view shows the movie. That picture may come late or never: no
// view shows the movie (another page, out of sight), its player waits for a helper that other
// movies hold, the helper is slow on a busy machine or ends without a picture. A movie still
// waiting after kLongestWaitMs goes with the picture it shows meanwhile, which it keeps as its
// own until its player gives one: the others take a movie's picture only with the movie, so a
// later picture cannot follow it.

#include <cstdint>
#include <functional>
#include <vector>

class CPage;
class CWBFlashObject;

class CMovieSendWait {
public:
    // Long enough for a helper's start and first picture on a busy machine, short enough that
    // the others do not miss the movie for long.
    static constexpr uint32_t kLongestWaitMs = 3000;

    // findPage: the page with an id, or null; now: the clock in milliseconds.
    CMovieSendWait(std::function<CPage*(int pageId)> findPage, std::function<uint32_t()> now);
    ~CMovieSendWait();
    CMovieSendWait(const CMovieSendWait&) = delete;
    CMovieSendWait& operator=(const CMovieSendWait&) = delete;

    // The movie, on the page with that id, waits for its first picture from now on.
    void Hold(CWBFlashObject& movie, int pageId);
    // Sends the movies whose wait is over; forgets those that went with their picture or left
    // their page meanwhile. A timer calls it while movies wait.
    void SendOverdue();
    size_t GetCount() const { return m_waiting.size(); }
    void SetClock(std::function<uint32_t()> now) { m_now = std::move(now); }

private:
    struct SWaiting {
        int pageId;
        uint32_t objectId;
        uint32_t since;
    };
    void StopTimer();

    std::function<CPage*(int)> m_findPage;
    std::function<uint32_t()> m_now;
    std::vector<SWaiting> m_waiting;
    unsigned m_timer = 0;
};
