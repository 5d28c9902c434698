#pragma once
// IInboxMeeting: what the other participants' messages (CMeetingInbox) ask of and tell the
// document's meeting: its state, its people and their notices, the chat, the host's clock, a
// newcomer's download and the archive's replies. The host's page messages have a port of their
// own (PageListMeeting.h). The meeting (CDocumentMeeting) implements it.

#include <cstdint>
#include <span>

class CMeetingParticipants;
struct SParticipant;
struct SUserMessage;

class IInboxMeeting {
public:
    // --- the meeting's state
    virtual bool IsHosting() const = 0;
    virtual bool IsInMeeting() const = 0;
    // An archived meeting is being read: its messages were passed by its server.
    virtual bool IsReadingArchive() const = 0;
    // Rights, dismissals, page synchronisation and the page list are the host's to change.
    virtual bool AcceptsHostOnlyMessages() const = 0;

    // --- people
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

    // --- chat
    virtual void SetChatDisabled(bool disabled) = 0;
    // A message sent at hostSeconds on the host's clock: shown once that clock is known.
    virtual void ReceiveChat(SUserMessage message, uint32_t hostSeconds) = 0;

    // --- the host's clock
    virtual void SetMeetingStart(uint32_t hostSeconds) = 0;
    // How the host's steady clock stands now, in seconds.
    virtual void SetHostClock(uint32_t hostSeconds) = 0;

    // --- a participant's download of the meeting's history, and the archive
    virtual void BeginInitialDownload(uint32_t count) = 0;
    virtual void EndInitialDownload() = 0;
    // To the archive dialog that waits for it.
    virtual void DispatchArchiveReply(std::span<const uint8_t> message) = 0;

protected:
    ~IInboxMeeting() = default;
};
