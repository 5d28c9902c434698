#pragma once
// The ring through which the event thread of a device-service connection hands
// pen samples to the UI thread: a pen message carries a pointer to its slot in
// wParam, as the pen messages of this suite always have. A UI thread that falls
// a whole ring behind would find the slot rewritten by a newer sample, so each
// write also gets a ticket, carried in the upper 32 bits of the message's
// lParam (the lower 32 bits keep the record's own lParam). Read() hands out a
// copy only while the slot still holds the sample of that ticket; a stale
// message yields nothing rather than half of a new sample.
//
// One writer thread; any number of reader threads.

#include "common/DeviceServiceConnection.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class CPenSampleRing {
public:
    static constexpr int kSize = 5000;

    struct SPosted {
        std::uint64_t wParam = 0; // the slot's sample
        std::uint32_t ticket = 0; // never 0
    };

    CPenSampleRing();
    CPenSampleRing(const CPenSampleRing&) = delete;
    CPenSampleRing& operator=(const CPenSampleRing&) = delete;

    // Copies the sample into the next slot.
    SPosted Write(const SPenSample& sample);
    // The sample of slot index (tests look at what the slot holds now); null
    // outside the ring. Reading through it races with the writer.
    const SPenSample* Entry(int index) const;

    // The lParam of a pen message: the ticket above the record's own value.
    static std::int64_t MessageLParam(std::uint32_t recordLParam, std::uint32_t ticket);
    // The record's own lParam of a pen message.
    static std::uint32_t RecordLParam(std::int64_t lParam) { return static_cast<std::uint32_t>(lParam); }
    // The ticket of a pen message (0 for one without).
    static std::uint32_t Ticket(std::int64_t lParam)
    {
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(lParam) >> 32);
    }

    // The sample of a pen message of a ring's writer, when its slot has not
    // been rewritten since the message was posted; nullopt for a stale one or
    // one without a ticket. wParam must come from Write.
    static std::optional<SPenSample> Read(std::uint64_t wParam, std::int64_t lParam);

private:
    // The sample comes first, so a pointer to it is a pointer to its slot.
    struct SSlot {
        SPenSample sample;
        std::uint32_t ticket = 0;
        std::mutex lock;
    };

    std::unique_ptr<SSlot[]> m_slots;
    int m_next = 0;
    std::uint32_t m_lastTicket = 0;
};
