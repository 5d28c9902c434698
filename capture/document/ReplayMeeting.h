#pragma once
// IReplayMeeting: what the replay of the writing order (CDocumentReplay) needs of the document's
// meeting: whether the host leads the participants' page, the synchronisation a replay may start
// and end, the participants' rights held while it runs, and its steps sent to the participants.
// The meeting (CDocumentMeeting) implements it.

class IReplayMeeting {
public:
    virtual bool IsHosting() const = 0;
    virtual bool IsInMeeting() const = 0;
    // The page the participants follow; -1 while they do not.
    virtual int GetSyncPageId() const = 0;
    virtual void ToggleParticipantSync() = 0;
    virtual void HoldRightsForReplay() = 0;
    virtual void ReturnRightsAfterReplay() = 0;
    // The replay's steps as the participants see them: the page rewound, shown whole, one object
    // further on, or shown up to a position (a page with hidden layers).
    virtual void SendReplayRewound(int pageId) = 0;
    virtual void SendReplayWholePage(int pageId) = 0;
    virtual void SendReplayStepped(int pageId) = 0;
    virtual void SendReplayPosition(int pageId, int position) = 0;

protected:
    ~IReplayMeeting() = default;
};
