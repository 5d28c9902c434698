/*
 * Keeps one entry per participant in a map keyed by user id, with the own entry stored under
 * m_ownId from construction on. Own() relies on that entry being there, so Add and Remove refuse
 * its id, RemoveOthers puts it back and SetOwnId moves it to its new key. Questions about
 * annotation combine two sources: the flags of the entries and the lock mode, which is set
 * separately and which ApplyRightToAll leaves alone.
 */
#include "capture/document/MeetingParticipants.h"

#include <array>

CMeetingParticipants::CMeetingParticipants()
{
    SParticipant own;
    own.own = true;
    m_entries.emplace(0, own);
}

SParticipant& CMeetingParticipants::Own() { return m_entries.at(m_ownId); }

const SParticipant& CMeetingParticipants::Own() const { return m_entries.at(m_ownId); }

void CMeetingParticipants::SetOwnId(uint16_t userId)
{
    // A copy, because Own() refers into the map and the erase ends that entry. An entry already
    // under the new id is overwritten.
    SParticipant own = Own();
    m_entries.erase(m_ownId);
    own.userId = userId;
    m_entries[userId] = own;
    m_ownId = userId;
}

SParticipant* CMeetingParticipants::Find(uint16_t userId)
{
    auto it = m_entries.find(userId);
    return it == m_entries.end() ? nullptr : &it->second;
}

const SParticipant* CMeetingParticipants::Find(uint16_t userId) const
{
    auto it = m_entries.find(userId);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CMeetingParticipants::Add(const SParticipant& participant)
{
    if (participant.userId == m_ownId)
        return false;
    SParticipant entry = participant;
    // Cleared whatever the caller passed, so that ApplyRightToAll does not take this entry for the
    // own one.
    entry.own = false;
    m_entries[entry.userId] = entry;
    return true;
}

bool CMeetingParticipants::Remove(uint16_t userId)
{
    if (userId == m_ownId)
        return false;
    // The pointer goes even when no entry has this id; the result tells of the entry alone.
    m_pointers.erase(userId);
    return m_entries.erase(userId) > 0;
}

void CMeetingParticipants::RemoveOthers()
{
    SParticipant own = Own();
    m_entries.clear();
    m_entries[m_ownId] = own;
    m_pointers.clear();
    m_newcomerMayAnnotate = true;
}

std::optional<uint16_t> CMeetingParticipants::HostId() const
{
    // The map is ordered by id, so with several host marks the lowest id is returned.
    for (const auto& [id, entry] : m_entries)
        if (entry.host)
            return id;
    return std::nullopt;
}

void CMeetingParticipants::ApplyRightToAll(bool allowed, bool hosting)
{
    m_newcomerMayAnnotate = allowed;
    for (auto& [id, entry] : m_entries) {
        if (entry.host || (hosting && entry.own))
            continue;
        entry.mayAnnotate = allowed;
    }
}

bool CMeetingParticipants::MayAnnotate(uint16_t userId) const
{
    if (const SParticipant* entry = Find(userId))
        return entry->host || entry->mayAnnotate;
    // kEachOwnRight lets an unknown user through as well, since there is no entry to ask.
    return m_lockMode != kNoneMayAnnotate;
}

bool CMeetingParticipants::OthersMayAnnotate() const
{
    bool anyone = false;
    for (const auto& [id, entry] : m_entries) {
        if (id == m_ownId)
            continue;
        anyone = true;
        if (entry.host || entry.mayAnnotate)
            return true;
    }
    // Reached with someone else present, this gives false: none of them had the right.
    return !anyone && m_lockMode != kNoneMayAnnotate;
}

bool CMeetingParticipants::IsLockedForAll() const
{
    if (m_lockMode == kAllMayAnnotate)
        return false;
    if (m_lockMode == kNoneMayAnnotate)
        return true;
    // Stays false when every entry is a host. Under kEachOwnRight such a meeting is then neither
    // locked nor allowed for all.
    bool any = false;
    for (const auto& [id, entry] : m_entries) {
        if (entry.host)
            continue;
        any = true;
        if (entry.mayAnnotate)
            return false;
    }
    return any;
}

bool CMeetingParticipants::IsAllowedForAll() const
{
    if (m_lockMode == kAllMayAnnotate)
        return true;
    if (m_lockMode == kNoneMayAnnotate)
        return false;
    bool any = false;
    for (const auto& [id, entry] : m_entries) {
        if (entry.host)
            continue;
        any = true;
        if (!entry.mayAnnotate)
            return false;
    }
    return any;
}

uint32_t CMeetingParticipants::Colour(uint16_t userId)
{
    static constexpr std::array<uint32_t, 7> kFirst
        = { 0x3333FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF00F0, 0xFF3333, 0xCCCCCC };
    static constexpr std::array<uint32_t, 49> kRest = { 0x000099, 0x003399, 0x006633, 0x0066FF, 0x009999, 0x00CC33,
        0x00CCFF, 0x00FFCC, 0x333366, 0x636633, 0x6366FF, 0x339999, 0x33CC33, 0x33CCFF, 0x33FF99, 0x660099, 0x663333,
        0x6633FF, 0x666699, 0x669933, 0x6699FF, 0x66CC99, 0x66FF33, 0x66FFFF, 0x990099, 0x993333, 0x9933FF, 0x996699,
        0x999933, 0x9999FF, 0x99CC99, 0x99FF33, 0x99FFFF, 0xCC0099, 0xCC3333, 0xCC33FF, 0xCC6699, 0xCC9933, 0xCC99FF,
        0xCCCC99, 0xCCFF66, 0xFF0000, 0xFF00CC, 0xFF33CC, 0xFF6666, 0xFF9900, 0xFF99CC, 0xFFCC66, 0xFFFF33 };
    // Ids 0 to 6 take kFirst. Id 7 takes kRest[7], id 49 wraps to kRest[0], and id 56 shares
    // kRest[7] with id 7.
    return userId < kFirst.size() ? kFirst[userId] : kRest[userId % kRest.size()];
}
