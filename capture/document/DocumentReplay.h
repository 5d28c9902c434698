#pragma once
// CDocumentReplay: replay of the writing order. Every page shows its objects up to a replay
// position; replay moves that position one step per timer tick, over the current page or over
// all pages as one range, and while the host leads a meeting every step goes to the
// participants, whose annotation is held for as long as the replay runs. The document owns it
// and forwards its replay members here. User-interface thread only.

#include <cstdint>
#include <span>

class CPage;
class IReplayDocument;
class IHostReplayBar;
class IReplayMeeting;

class CDocumentReplay {
public:
    CDocumentReplay(IReplayDocument& doc, IReplayMeeting& meeting, IHostReplayBar* host);
    ~CDocumentReplay();
    CDocumentReplay(const CDocumentReplay&) = delete;
    CDocumentReplay& operator=(const CDocumentReplay&) = delete;

    // A page tells its replay range; in all-pages mode it becomes a part of the document's.
    void SetRange(int pageId, int lowest, int highest, int current);
    void SetSpeed(double stepsPerSecond);
    double GetSpeed() const { return m_speed; }
    // The timer's period for the speed (whole milliseconds, at least 1).
    unsigned GetTickMs() const;
    void SetLoop(bool loop) { m_loop = loop; }
    bool IsLoop() const { return m_loop; }
    void SetPaused(bool paused) { m_paused = paused; }
    void SetAllPages(bool allPages);
    bool IsAllPages() const { return m_allPages; }
    bool IsPlaying() const { return m_playing; }
    int GetLast() const { return m_last; }
    int GetPosition() const { return m_position; }
    // Moves replay to a play-bar position (document-wide in all-pages mode).
    void SetPosition(int position);
    void PlayStop();
    // One replay step; the timer calls it, tests call it directly.
    void OnTimer();
    void Rewind();
    void ToEnd();
    void Stop();
    void KillTimer();
    // Stops replay when it runs; in a meeting the host leads, the others see the page complete.
    void BroadcastEnd();
    // 72, 73, 80 and 82: the host's replay steps; false when the message names nothing here.
    bool ApplyReceived(std::span<const uint8_t> message);

private:
    // The host leads the meeting's pages: replay steps go to the participants.
    bool IsSynchronised() const;
    // The step count of a page in all-pages mode.
    static int StepsOfPage(CPage* page);
    void StartTimer();

    IReplayDocument& m_doc;
    IReplayMeeting& m_meeting;
    IHostReplayBar* m_host;
    bool m_playing = false;
    bool m_paused = false;
    bool m_stoppedByUser = false;
    bool m_allPages = false;
    bool m_loop = false;
    double m_speed = 1.0;
    int m_last = 0;
    int m_position = 0;
    bool m_syncStartedByReplay = false;
    unsigned m_timer = 0;
};
