#pragma once
// IReplayMeeting: what the replay of the writing order (CDocumentReplay) needs of the document's
// meeting: whether the host leads the participants' page, the synchronisation a replay may start
// and end, the participants' rights held while it runs, and the outbox its steps go out through.
// The meeting (CDocumentMeeting) implements it.

class CMeetingOutbox;

class IReplayMeeting {
public:
    virtual bool IsHosting() const = 0;
    virtual bool IsInMeeting() const = 0;
    // The page the participants follow; -1 while they do not.
    virtual int GetSyncPageId() const = 0;
    virtual void ToggleParticipantSync() = 0;
    virtual void HoldRightsForReplay() = 0;
    virtual void ReturnRightsAfterReplay() = 0;
    virtual CMeetingOutbox& Outbox() = 0;

protected:
    ~IReplayMeeting() = default;
};
