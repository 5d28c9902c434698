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
// conversions and SNetObjectProps reading the tags alike, goes through ItemAt: the list ends at a
// zero tag or at the first item that does not end within the message, so all readers see the
// same items and none reads or writes beyond the message's length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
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

// What a received 59 says about its object, read item by item the way a receiver always has:
// the message is converted to host order on a copy, values are taken from each item's data as
// they lie there, and of two items with the same tag the later one counts. An item too short for
// its value is passed over (except the text and the colour list, which may be empty).
struct SNetObjectProps {
    enum Tag : uint8_t {
        kTagOffset = 1, // two i32, tenths
        kTagScaleX = 2, // one i32, thousandths: the other scales follow it
        kTagAngle = 4, // one i32
        kTagScales = 5, // three i32, thousandths: x, y, width
        kTagMirrored = 6, // one byte
        kTagLocked = 7, // one byte
        kTagCrop = 8, // four i32, ten-thousandths
        kTagTransparency = 9, // one byte
        kTagColours = 10, // u32 each
        kTagOpacity = 11, // one byte
        kTagFill = 12, // one u32
        kTagBorder = 13, // one u32
        kTagText = 14, // narrow text
    };
    // No writer makes a longer colour list.
    static constexpr uint16_t kMaxColourBytes = 203;

    struct SScales {
        int32_t x = 0;
        std::optional<std::array<int32_t, 2>> yAndWidth; // none: a lone x
        bool operator==(const SScales&) const = default;
    };

    uint32_t objectId = 0;
    uint32_t pageId = 0;
    std::optional<bool> mirrored;
    std::optional<bool> locked;
    std::optional<std::array<int32_t, 2>> offset;
    std::optional<SScales> scales;
    std::optional<int32_t> angle;
    std::optional<std::array<int32_t, 4>> crop;
    std::optional<bool> transparency;
    std::optional<std::vector<uint32_t>> colours;
    std::optional<uint8_t> opacity;
    std::optional<uint32_t> fill;
    std::optional<uint32_t> border;
    std::optional<std::string> text;
    // A colour list of a length no writer makes is refused while transparency is on: set when
    // such a list follows an item that turned it on, or comes before any transparency item (then
    // the object's own setting decides).
    bool badColoursTransparent = false;
    bool badColoursBeforeTransparency = false;

    bool operator==(const SNetObjectProps&) const = default;

    // Nothing when the header is not there or the message is longer than a frame.
    static std::optional<SNetObjectProps> Parse(std::span<const uint8_t> message);
};

} // namespace kavro::meetings
