#include "outside/meetingserver/DrawingGuard.h"

#include "common/meetingrecords/NetMsgTypes.h"
#include "common/meetingrecords/NetObjectIds.h"

#include <algorithm>

namespace kavro::meetingserver {

using kavro::meetings::SNetObjectIds;

bool CDrawingGuard::OnUserInfo(uint16_t userId, bool asksToAnnotate)
{
    // A newcomer starts with what the host allows newcomers; a known member keeps what the host
    // last set, which its own record cannot raise. Receivers hold every record to the newcomers'
    // rule, so the right of one the host let annotate alone ends with its record, here as there.
    const auto it = m_mayAnnotate.try_emplace(userId, m_newcomersMay).first;
    it->second = it->second && m_newcomersMay && asksToAnnotate;
    return it->second;
}

void CDrawingGuard::OnRight(uint16_t userId, bool allowed)
{
    if (auto it = m_mayAnnotate.find(userId); it != m_mayAnnotate.end())
        it->second = allowed;
}

void CDrawingGuard::OnRightToAll(bool allowed)
{
    m_newcomersMay = allowed;
    for (auto& [id, may] : m_mayAnnotate)
        may = allowed;
}

void CDrawingGuard::OnLeft(uint16_t userId) { m_mayAnnotate.erase(userId); }

bool CDrawingGuard::MayAnnotate(uint16_t userId) const
{
    const auto it = m_mayAnnotate.find(userId);
    return it != m_mayAnnotate.end() && it->second;
}

void CDrawingGuard::NoteMade(uint32_t id)
{
    if (m_made.empty())
        m_made.assign(size_t { 1 } << 16, 0);
    uint16_t& highest = m_made[SNetObjectIds::MakerOf(id)];
    highest = std::max(highest, SNetObjectIds::CounterOf(id));
}

bool CDrawingGuard::Admit(uint16_t sender, bool host, std::span<const uint8_t> message)
{
    if (host) {
        SNetObjectIds::ForEach(message, [&](uint32_t id) { NoteMade(id); });
        return true;
    }
    if (const auto speaker = SNetObjectIds::SpeakerOf(message); speaker && *speaker != sender)
        return false;
    namespace msg = kavro::meetings::msg;
    if (message[0] >= msg::kFileChunk64 && message[0] <= msg::kPictureProps && !MayAnnotate(sender))
        return false;
    // Its own work is the right's to allow too: a receiver cannot tell who sent a change (a late
    // joiner reading the history would take one of the host's), so it must not pass here.
    bool admitted = true;
    SNetObjectIds::ForEach(message, [&](uint32_t id) {
        const uint16_t maker = SNetObjectIds::MakerOf(id);
        const bool made = maker == sender || (!m_made.empty() && SNetObjectIds::CounterOf(id) <= m_made[maker]);
        if (!made || !MayAnnotate(sender))
            admitted = false;
    });
    if (admitted)
        SNetObjectIds::ForEach(message, [&](uint32_t id) {
            if (SNetObjectIds::MakerOf(id) == sender)
                NoteMade(id);
        });
    return admitted;
}

} // namespace kavro::meetingserver
