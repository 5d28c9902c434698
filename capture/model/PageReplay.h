#pragma once
// CPageReplay: how much of a page's writing order shows while it is replayed: the objects below
// the position show, the rest wait their turn. An edit that adds or removes objects shows them
// all again; the document's replay moves the position. The range and the page's clock go to
// the page's change listener, and objects left out hear that they are not shown.

class CPage;

class CPageReplay {
public:
    explicit CPageReplay(CPage& page)
        : m_page(page)
    {
    }
    CPageReplay(const CPageReplay&) = delete;
    CPageReplay& operator=(const CPageReplay&) = delete;

    int Position() const { return m_position; }
    // The position within the objects there are.
    int Limit() const;
    bool IsPastStart() const;
    bool IsBeforeEnd() const;

    // Back to the background alone (nothing on a page without one).
    void Rewind();
    void ShowAll();
    // One object more; false when every object shows.
    bool StepForward();
    // Shows the objects below the position (a negative one shows every object) and repaints
    // each object that came or went.
    void SetPosition(int position);
    // Tells the range and the current step, and the objects not shown that they are not.
    void NotifyRange();
    // The page's clock starts again from 0 for a replay.
    void StartTimer();
    // After the objects changed: every object shows and the range is told again.
    void AfterObjectsChanged();
    // The position alone, for an edit that tells the range itself or has no one to tell.
    void Place(int position) { m_position = position; }

private:
    CPage& m_page;
    int m_position = 0;
};
