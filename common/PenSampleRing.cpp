#include "common/PenSampleRing.h"

#include <type_traits>

static_assert(std::is_standard_layout_v<SPenSample>);

CPenSampleRing::CPenSampleRing()
    : m_slots(new SSlot[kSize])
{
}

CPenSampleRing::SPosted CPenSampleRing::Write(const SPenSample& sample)
{
    // Tickets wrap after 2^32 samples; 0 is kept for "no ticket". A reader
    // lagging exactly 2^32 samples behind is not a case worth a wider field.
    if (++m_lastTicket == 0)
        m_lastTicket = 1;
    SSlot& slot = m_slots[m_next];
    m_next = m_next + 1 == kSize ? 0 : m_next + 1;
    {
        std::lock_guard lock(slot.lock);
        slot.sample = sample;
        slot.ticket = m_lastTicket;
    }
    // A standard-layout slot starts with its first member: the sample's address is the slot's.
    static_assert(std::is_standard_layout_v<SSlot>);
    return { reinterpret_cast<std::uintptr_t>(&slot.sample), m_lastTicket };
}

const SPenSample* CPenSampleRing::Entry(int index) const
{
    return index >= 0 && index < kSize ? &m_slots[index].sample : nullptr;
}

std::int64_t CPenSampleRing::MessageLParam(std::uint32_t recordLParam, std::uint32_t ticket)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ticket) << 32) | recordLParam);
}

std::optional<SPenSample> CPenSampleRing::Read(std::uint64_t wParam, std::int64_t lParam)
{
    const std::uint32_t ticket = Ticket(lParam);
    if (wParam == 0 || ticket == 0)
        return std::nullopt;
    auto* slot = reinterpret_cast<SSlot*>(static_cast<std::uintptr_t>(wParam));
    std::lock_guard lock(slot->lock);
    if (slot->ticket != ticket)
        return std::nullopt;
    return slot->sample;
}
