#pragma once
// Message 59: tagged properties of one object.
//
//   offset 0  u8  type 59
//          1  u32 object id
//          5  u32 page id
//          9  items, each: u8 tag, u8 value kind, u16 data length m, m data bytes
//             a 0 byte ends the list
//
// Multi-byte fields travel big-endian. Inside an item's data the value kind says what is
// converted: kinds 1 and 3 hold one u32, 2 two, 4 three, 6 four; kind 5 (bytes) and any other
// kind are left as they are.
//
// Build lays the message out in host order; ToNet converts it in place before sending and
// ToHost converts a received one in place before it is read. Every walk over the items, the
// conversions and the objects reading their tags alike, goes through ItemAt: the list ends at a
// zero tag or at the first item that does not end within the message, so all readers see the
// same items and none reads or writes beyond the message's length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavro::meetings {

struct SNetMsg59Item {
    uint8_t tag = 0;
    uint8_t kind = 0;
    std::vector<uint8_t> data; // in host order
};

// One item as it lies in a message: its data are the bytes [dataOffset, dataOffset + dataLength).
struct SNetMsg59ItemView {
    uint8_t tag = 0;
    uint8_t kind = 0;
    size_t dataOffset = 0;
    uint16_t dataLength = 0;
    size_t End() const { return dataOffset + dataLength; }
};

struct SNetMsg59 {
    static constexpr uint8_t kType = 59;
    static constexpr size_t kHeaderSize = 9;
    // Frames carry 16-bit lengths.
    static constexpr size_t kMaxLength = 0xFFFF;

    enum Kind : uint8_t { kOneU32 = 1, kTwoU32 = 2, kOneU32b = 3, kThreeU32 = 4, kBytes = 5, kFourU32 = 6 };

    // The message in host order, 10 + the sum of (4 + data length) bytes; empty when there are
    // no items, an item has the tag 0 (it would end the list) or the message would not fit a
    // frame.
    static std::vector<uint8_t> Build(uint32_t objectId, uint32_t pageId, std::span<const SNetMsg59Item> items);

    static void ToNet(uint8_t* message, size_t length);
    static void ToHost(uint8_t* message, size_t length);

    // How many 32-bit values an item of this kind holds.
    static size_t ValueCount(uint8_t kind);

    // The item that starts at pos, or nothing when the list ends there. lengthIsNetwork says in
    // which order the item's length field is held.
    static std::optional<SNetMsg59ItemView> ItemAt(
        const uint8_t* message, size_t length, size_t pos, bool lengthIsNetwork = false);

    // Calls visit(item, data) for every item of a message in host order.
    template <class Visit> static void ForEachItem(const uint8_t* message, size_t length, Visit&& visit)
    {
        if (!message)
            return;
        for (auto item = ItemAt(message, length, kHeaderSize); item; item = ItemAt(message, length, item->End()))
            visit(*item, message + item->dataOffset);
    }
};

} // namespace kavro::meetings
