#pragma once
// CMeetingParticipants: the people of a document's meeting: one entry per participant (the
// own entry always among them) with its annotation right and host mark, the meeting-wide
// annotation lock, and the pointer each participant shows. The document keeps it; the
// participants list, the chat and the received-message checks read it.

#include "platform/base/String.h"

#include <cstdint>
#include <map>
#include <optional>

struct SParticipant {
    uint16_t userId = 0;
    bool mayAnnotate = true;
    bool own = false;
    bool host = false;
    CString name;
    CString location;
    CString comments;
    int64_t joinTime = 0;
};

// One chat entry; notices of joins and leaves have the sender "*****" and no recipient.
struct SUserMessage {
    CString sender;
    CString recipient;
    int64_t time = 0;
    bool own = false;
    bool toSeveral = false;
    bool priority = false;
    CString text;
};

struct SParticipantPointer {
    int kind = -1; // -1 hidden, 1 right, 2 left, 3 up, 4 down
    int x = -1;
    int y = -1;
    int pageId = -1; // the page the participant shows it on
    bool IsShown() const { return kind != -1 && !(x == -1 && y == -1); }
    bool operator==(const SParticipantPointer&) const = default;
};

class CMeetingParticipants {
public:
    // The lock modes: everyone may annotate, no one may, or each participant's own right.
    enum : int { kAllMayAnnotate = 0, kNoneMayAnnotate = 1, kEachOwnRight = -1 };

    CMeetingParticipants();

    SParticipant& Own();
    const SParticipant& Own() const;
    uint16_t OwnId() const { return m_ownId; }
    // Moves the own entry to the id the server gave.
    void SetOwnId(uint16_t userId);
    SParticipant* Find(uint16_t userId);
    const SParticipant* Find(uint16_t userId) const;
    // Adds or replaces another participant's entry; the own id is refused.
    bool Add(const SParticipant& participant);
    // A participant that leaves takes its pointer along.
    bool Remove(uint16_t userId);
    // Keeps only the own entry (and forgets every pointer and the meeting-wide rule).
    void RemoveOthers();
    const std::map<uint16_t, SParticipant>& All() const { return m_entries; }
    // The participant that announced itself as host, when known.
    std::optional<uint16_t> HostId() const;

    int GetLockMode() const { return m_lockMode; }
    void SetLockMode(int mode) { m_lockMode = mode; }
    // Gives the right to every participant without the host mark; the own entry too unless
    // this document hosts. It is also the rule a later newcomer starts with.
    void ApplyRightToAll(bool allowed, bool hosting);
    // Whether a participant who joins now may annotate: a newcomer's own program takes the
    // last meeting-wide rule from the meeting's history, whatever was given to one participant
    // since, so every program's list says the same of it.
    bool NewcomerMayAnnotate() const { return m_newcomerMayAnnotate; }
    // Whether objects of this user may be applied: the host always, a known participant by
    // its right; a user not (or no longer) in the meeting is judged by the lock mode alone.
    bool MayAnnotate(uint16_t userId) const;
    // Whether anyone in the meeting but this participant may annotate (a host always may), so
    // that a change relayed without its sender's name may be theirs; with nobody else known,
    // as someone unknown is judged.
    bool OthersMayAnnotate() const;
    bool IsLockedForAll() const;
    bool IsAllowedForAll() const;

    std::map<uint16_t, SParticipantPointer>& Pointers() { return m_pointers; }
    const std::map<uint16_t, SParticipantPointer>& Pointers() const { return m_pointers; }

    // The colour that marks the participant (a colour reference, low byte red).
    static uint32_t Colour(uint16_t userId);

private:
    std::map<uint16_t, SParticipant> m_entries;
    std::map<uint16_t, SParticipantPointer> m_pointers;
    uint16_t m_ownId = 0;
    int m_lockMode = kEachOwnRight;
    bool m_newcomerMayAnnotate = true;
};
