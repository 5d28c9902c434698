#pragma once
// CInboundGuard: the one check every received record that touches a page's objects or layers
// passes before it applies. The inbox's table says how each type is judged; the guard reads
// what the record names through the record library (the objects and groups it names, the layer
// it puts something on) and refuses the whole record
// - when it puts anything on the private layer, or names a layer, object or group that lies on
//   it here: the private notes never left this program, so no one else may name them;
// - when its sender may not annotate: a record that makes something is its maker's own work (the
//   maker in the high half of the object's id), so an echo of this side's own work or the work
//   of one without the right stays out; a change of what lies here may come from anyone in the
//   meeting who may annotate, so it is refused only when nobody else may.
// The meeting server checks senders too (it knows who sent what), but that is not enough: a
// server is outside this program and may be any server, and it knows nothing of layers, so it
// relays a change of a private object under an id it has seen no object take (one below the
// highest counter of that maker) as it relays any other. User-interface thread only.

#include <cstdint>
#include <set>
#include <span>

class CPage;
class IInboxMeeting;
class IInboxPeople;

class CInboundGuard {
public:
    // How a type's records are judged.
    enum class ERule : uint8_t {
        kNone, // names no object or layer of a page
        kMakes, // puts its sender's own work on a page: a new object, a stroke's points and end
        kChanges, // changes what lies on a page (objects, groups, the background), whoever made it
        kLayers, // adds, changes, moves or deletes a page's layer
    };

    CInboundGuard(const IInboxMeeting& meeting, IInboxPeople& people)
        : m_meeting(meeting)
        , m_people(people)
    {
    }

    // Whether the record (type byte first) may apply to the page it names (null: no such page
    // here yet).
    bool Admits(ERule rule, std::span<const uint8_t> message, const CPage* page) const;

    // A stroke its sender tells whole again in place (it deleted it and sends it anew under its
    // id, perhaps one this side drew) is a change of a stroke here until its end arrives.
    void NoteRetold(uint32_t objectId) { m_retold.insert(objectId); }
    void EndRetold(uint32_t objectId) { m_retold.erase(objectId); }
    bool IsRetold(uint32_t objectId) const { return m_retold.count(objectId) != 0; }

private:
    static bool LiesOnPrivateLayer(const CPage& page, uint32_t id);
    // Whether the work of the object's maker may come from another participant.
    bool MakerMayAnnotate(uint32_t objectId) const;
    bool SomeoneElseMayAnnotate() const;

    const IInboxMeeting& m_meeting;
    IInboxPeople& m_people;
    std::set<uint32_t> m_retold;
};
