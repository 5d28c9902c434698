#pragma once
// IInboxMeeting: what the other participants' messages (CMeetingInbox) ask of and tell the
// document's meeting: its state, the chat, the host's clock, a newcomer's download and the
// archive's replies. Who is in the meeting has a port of its own (InboxPeople.h), as have the
// host's page messages (PageListMeeting.h). The meeting (CDocumentMeeting) implements them.

#include <cstdint>
#include <span>

struct SUserMessage;

class IInboxMeeting {
public:
    // --- the meeting's state
    virtual bool IsHosting() const = 0;
    virtual bool IsInMeeting() const = 0;
    // An archived meeting is being read: its messages were passed by its server.
    virtual bool IsReadingArchive() const = 0;
    // Rights, dismissals, page synchronisation, the page list and page sizes are the host's to change.
    virtual bool AcceptsHostOnlyMessages() const = 0;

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
