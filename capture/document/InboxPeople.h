#pragma once
// IInboxPeople: what the other participants' messages about who is in the meeting (CMeetingInbox)
// ask of and tell the document's meeting: its participants and their rights, the notices of who
// came and went, a dismissal, a participant's pointer. The meeting (CDocumentMeeting) implements it.

#include <cstdint>

class CMeetingParticipants;
struct SParticipant;

class IInboxPeople {
public:
    virtual CMeetingParticipants& Participants() = 0;
    // Whether a participant's note came while this participant was joining (those it finds
    // there are no news); each such note is taken once.
    virtual bool TakeQuietNote() = 0;
    // "Joined" or "left" in the chat, with the participant's name and place.
    virtual void AddNotice(unsigned id, const SParticipant& who) = 0;
    // The participants changed: the host's lock for everyone follows when someone came or
    // went, and the windows hear of it.
    virtual void OnParticipantsChanged(bool cameOrWent) = 0;
    // The host tells a newcomer how its clock stands now.
    virtual void SendSessionTimes() = 0;
    // The host dismissed this participant: the pump ends the meeting once the batch is applied.
    virtual void NoteDismissed() = 0;
    virtual void SetParticipantPointer(uint16_t userId, int kind, int x, int y, int pageId, bool quiet) = 0;

protected:
    ~IInboxPeople() = default;
};
