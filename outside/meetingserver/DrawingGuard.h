#pragma once
// CDrawingGuard: one meeting's check of the object ids and participant ids its members' document
// messages carry. Receivers take an object's maker from its id and judge the message by the
// maker's right to annotate, since a relayed message does not say who sent it; the server knows.
// So a participant's message passes only when
// - a participant it says it speaks for (147) is itself;
// - it may annotate, when it names any object, its own included: receivers judge a change of an
//   object by whether anyone who may annotate could have sent it, so a late joiner reading the
//   history would apply what the host refused;
// - every object it names is its own, or one already made in the meeting; an object nobody made
//   yet under another's id would be drawing in that one's name, or taking an id its maker will use;
// - a page's background (64-67), which names no maker the receivers could judge, comes from one
//   that may annotate.
// Who may annotate follows what every receiver follows: a member's own record (2) asks for the
// right, granted while the host lets newcomers annotate; the host's 9 sets it for all and for
// newcomers, its 7 for one. A record sent again may give the right up but never take it back,
// and the server relays the record with the right it was granted. The host's messages always
// pass: its document holds objects of every earlier participant. Server thread only.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace kavro::meetingserver {

class CDrawingGuard {
public:
    // A participant's record (2): whether it asks to annotate. Returns the right it holds now,
    // which its relayed record must say, since receivers take the right from the record.
    bool OnUserInfo(uint16_t userId, bool asksToAnnotate);
    // The host's 7 and 9, once the server takes them.
    void OnRight(uint16_t userId, bool allowed);
    void OnRightToAll(bool allowed);
    void OnLeft(uint16_t userId);
    // Whether the sender's document message may go on; what it makes is noted when it does.
    bool Admit(uint16_t sender, bool host, std::span<const uint8_t> message);

private:
    bool MayAnnotate(uint16_t userId) const;
    void NoteMade(uint32_t id);

    bool m_newcomersMay = true;
    std::map<uint16_t, bool> m_mayAnnotate; // announced participants
    // The highest counter seen of each maker's objects (a maker's counter only grows until it
    // wraps round, after which every counter may be live); allocated at the first object.
    std::vector<uint16_t> m_made;
};

} // namespace kavro::meetingserver
