#pragma once
// The model tests' fake documents with the meeting's road added: the real outbox, behind its
// private-layer entry, hears the model's changes ahead of every other subscriber (as in the
// document) and the road records each message it sends, whole.

#include "capture/model/WBDocument.h"
#include "capture/model/tests/PageTestFakes.h"
#include "capture/outbox/MeetingOutbox.h"
#include "capture/outbox/PrivateLayerFilter.h"

#include <cstdint>
#include <vector>

namespace outbox_test {

using Packets = std::vector<std::vector<uint8_t>>;

// The type bytes of the messages, in order (-1 for an empty one).
inline std::vector<int> TypesOf(const Packets& packets)
{
    std::vector<int> types;
    for (const auto& p : packets)
        types.push_back(p.empty() ? -1 : p[0]);
    return types;
}

// A meeting road that keeps each message sent, whole, and its type byte: open, to a server that
// takes stroke points in batches, unless the test says otherwise.
class CRecordingRoad : public IMeetingRoad {
public:
    void SendPacket(const void* data, int size, bool) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        types.push_back(size > 0 ? bytes[0] : 0);
        packets.emplace_back(bytes, bytes + size);
    }
    bool IsMeetingOpen() const override { return open; }
    int32_t GetServerVersion() const override { return version; }
    std::vector<int> PacketTypes() const { return TypesOf(packets); }

    bool open = true;
    int32_t version = kBatchingServerVersion;
    std::vector<uint8_t> types; // the type byte of each message (0 for an empty one)
    Packets packets; // every message sent, whole
};

// A page document in a meeting's road.
class CMeetingPageDocument : public page_test::CFakePageDocument, public CRecordingRoad {
public:
    CMeetingPageDocument() { ahead.Subscribe(outboxEntry); }
    // As the document's road: open only in a meeting.
    bool IsMeetingOpen() const override { return meeting.inMeeting; }

    CMeetingOutbox outbox { *this };
    CPrivateLayerFilter outboxEntry { outbox };
};

// A document for objects outside a page, in a meeting's road that is always open.
class CMeetingDocument : public IWBDocument, public CRecordingRoad {
public:
    // The model's changes take the document's road: the outbox's entry, then the outbox.
    IModelChangeListener& GetChangeListener() override { return outboxEntry; }
    uint32_t NewObjectId() override { return ++counter; }
    uint32_t GetElapsedMs() const override { return elapsed; }
    int GetActiveLayerOfPage(int) const override { return activeLayer; }

    CMeetingOutbox outbox { *this };
    CPrivateLayerFilter outboxEntry { outbox };
    uint32_t counter = 0x00010000;
    uint32_t elapsed = 1234;
    int activeLayer = 0;
};

} // namespace outbox_test
