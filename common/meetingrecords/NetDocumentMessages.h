#pragma once
// Records of the document messages that participants exchange through the
// server. Field meanings beyond ids belong to the object model; these records
// fix positions, widths and byte order. Offsets in the comments count from
// the type byte.

#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <string>
#include <utility>

namespace kavro::meetings {

// 8: participants to drop.
struct SNetMsgUserIdList : SNetRecord<SNetMsgUserIdList> {
    static constexpr size_t kMinSize = 3;
    uint8_t type = msg::kDropParticipants;
    std::vector<uint32_t> userIds;
    template <class Io> void Fields(Io& io)
    {
        CountedList<uint16_t>(io, userIds, 4, [&](uint32_t& id) { io.u32(id); });
    }
};

// 9: 0 locks, 1 unlocks annotation by all; 38: presenter page request.
struct SNetMsgByte : SNetRecord<SNetMsgByte> {
    static constexpr size_t kMinSize = 2;
    uint8_t type = 0;
    uint8_t value = 0;
    template <class Io> void Fields(Io& io) { io.u8(value); }
};

// 16, 17: a shape object.
struct SNetMsg16 : SNetRecord<SNetMsg16> {
    static constexpr size_t kMinSize = 35;
    uint8_t type = msg::kShapeNew;
    uint32_t objectId = 0;
    uint32_t pageId = 0;
    uint32_t layerId = 0;
    uint32_t objectValue = 0;
    uint8_t shapeKind = 0;
    uint8_t subKind = 0;
    uint8_t flag1 = 0;
    uint8_t flag2 = 0;
    uint32_t styleValue = 0;
    uint16_t styleValue2 = 0;
    std::array<uint16_t, 4> endPoints {};
    template <class Io> void Fields(Io& io)
    {
        io.u32(objectId);
        io.u32(pageId);
        io.u32(layerId);
        io.u32(objectValue);
        io.u8(shapeKind);
        io.u8(subKind);
        io.u8(flag1);
        io.u8(flag2);
        io.u32(styleValue);
        io.u16(styleValue2);
        for (auto& v : endPoints)
            io.u16(v);
    }
};

// 40: page added or replaced; the second page id only when present.
struct SNetMsgPageAdded : SNetRecord<SNetMsgPageAdded> {
    static constexpr size_t kMinSize = 5;
    uint8_t type = msg::kPageAdded;
    uint32_t pageId = 0;
    std::optional<uint32_t> secondPageId;
    template <class Io> void Fields(Io& io)
    {
        io.u32(pageId);
        if constexpr (Io::kReading) {
            if (io.Remaining() >= 4) {
                uint32_t v;
                io.u32(v);
                secondPageId = v;
            }
        } else if (secondPageId) {
            io.u32(*secondPageId);
        }
    }
};

// Font description inside 46 and 57 (60 bytes).
struct SNetFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::u16string faceName; // 32-byte field
    template <class Io> void Fields(Io& io)
    {
        io.i32(height);
        io.i32(width);
        io.i32(escapement);
        io.i32(orientation);
        io.i32(weight);
        io.u8(italic);
        io.u8(underline);
        io.u8(strikeOut);
        io.u8(charSet);
        io.u8(outPrecision);
        io.u8(clipPrecision);
        io.u8(quality);
        io.u8(pitchAndFamily);
        io.fixedText(faceName, 32);
    }
};

// 46: a text object (with its text and layer); 57: the second text record
// (fixed part only).
struct SNetMsg46 : SNetRecord<SNetMsg46> {
    static constexpr size_t kMinSize = 105;
    uint8_t type = msg::kText;
    std::array<uint32_t, 8> values {}; // object id, page id, six object values
    SNetFont font;
    uint32_t flags = 0; // at 101
    std::u16string text; // 46 only
    uint32_t layerId = 0; // 46 only
    template <class Io> void Fields(Io& io)
    {
        for (auto& v : values)
            io.u32(v);
        io.zeros(8);
        font.Fields(io);
        io.u32(flags);
        if (type == msg::kText) {
            io.text(text);
            io.u32(layerId);
        }
    }
};

// A received 46 or 57, read the lenient way a receiver reads both: as a 46 when the text and a
// layer id follow the fixed part; otherwise the fixed part alone, its text running to the first
// zero or to the message end, and no layer.
struct SNetTextReceived {
    SNetMsg46 record;
    std::optional<uint32_t> layerId;
    static std::optional<SNetTextReceived> Parse(std::span<const uint8_t> message);
};

// 56: objects deleted.
struct SNetMsgObjectsDeleted : SNetRecord<SNetMsgObjectsDeleted> {
    static constexpr size_t kMinSize = 9;
    uint8_t type = msg::kObjectsDeleted;
    uint32_t pageId = 0;
    std::vector<uint32_t> objectIds;
    template <class Io> void Fields(Io& io)
    {
        io.u32(pageId);
        CountedList<uint32_t>(io, objectIds, 4, [&](uint32_t& id) { io.u32(id); });
    }
};

// 58: a chunk of stroke points.
struct SNetMsg58 : SNetRecord<SNetMsg58> {
    static constexpr size_t kMinSize = 12;
    uint8_t type = msg::kStrokePoints;
    uint32_t objectId = 0;
    uint32_t pageId = 0;
    bool lastChunk = false;
    std::vector<std::pair<int16_t, int16_t>> points;
    template <class Io> void Fields(Io& io)
    {
        uint16_t count = static_cast<uint16_t>(points.size());
        io.u32(objectId);
        io.u32(pageId);
        io.u16(count);
        uint8_t last = lastChunk ? 1 : 0;
        io.u8(last);
        lastChunk = last == 1;
        if constexpr (Io::kReading)
            points.assign(std::min<size_t>(count, io.Fits(4)), {});
        for (auto& p : points) {
            io.i16(p.first);
            io.i16(p.second);
        }
    }

    struct SPoint {
        double x = 0;
        double y = 0;
    };
    // The most points one chunk holds for a block size in KiB.
    static size_t MaxPoints(unsigned blockSizeKiB);
    // The next chunk of a stroke: points [first, first + n) with
    // n = min(remaining, MaxPoints); nothing when no point remains. The last
    // chunk flag is set when `last` is set and this chunk takes the rest.
    static std::optional<SNetMsg58> FromPoints(uint32_t objectId, uint32_t pageId, std::span<const SPoint> points,
        size_t first, size_t remaining, bool last, unsigned blockSizeKiB);
    // Rounds half away from zero into 16 bits (clamped, never wrapped).
    static int16_t RoundCoordinate(double v);
};

// 60, 61 (40 bytes) and 62 (22 bytes): object edits.
struct SNetMsg62Part {
    uint32_t objectId = 0; // at 1
    uint32_t pageId = 0; // at 5
    uint8_t movieFlag = 0; // at 9: 1 a Flash movie (60, 61); 0 in 62
    std::array<uint16_t, 4> rect {}; // at 10: left, right, top, bottom
    uint32_t angle = 0; // at 18
    template <class Io> void Fields(Io& io)
    {
        io.u32(objectId);
        io.u32(pageId);
        io.u8(movieFlag);
        for (auto& v : rect)
            io.u16(v);
        io.u32(angle);
    }
};

struct SNetMsg62 : SNetRecord<SNetMsg62> {
    static constexpr size_t kMinSize = 22;
    uint8_t type = msg::kObjectEdit62;
    SNetMsg62Part part;
    template <class Io> void Fields(Io& io) { part.Fields(io); }
};

// The head of 60 and 61: the same fields as 62's, but in the sender's own (little-endian)
// order, as every peer writes and reads them.
struct SNetMsg60Part {
    uint32_t objectId = 0; // at 1
    uint32_t pageId = 0; // at 5
    uint8_t movieFlag = 0; // at 9: 1 a Flash movie
    std::array<uint16_t, 4> rect {}; // at 10: left, right, top, bottom
    uint32_t angle = 0; // at 18
    template <class Io> void Fields(Io& io)
    {
        io.u32le(objectId);
        io.u32le(pageId);
        io.u8(movieFlag);
        for (auto& v : rect)
            io.u16le(v);
        io.u32le(angle);
    }
};

struct SNetMsg60 : SNetRecord<SNetMsg60> {
    static constexpr size_t kMinSize = 40;
    uint8_t type = msg::kObjectEdit60;
    SNetMsg60Part part;
    uint8_t initialSize[4] {}; // at 22: two u16 in the sender's order, passed as they are
    uint32_t totalSize = 0; // at 26
    uint16_t chunkCount = 0; // at 30
    uint16_t chunkIndex = 0; // at 32
    uint32_t offset = 0; // at 34
    uint16_t chunkLength = 0; // at 38
    // The picture's size when it was made (width, height), in the order every peer writes it
    // (little-endian); a reset of the picture returns to it.
    std::array<uint16_t, 2> InitialSize() const
    {
        return { static_cast<uint16_t>(initialSize[0] | initialSize[1] << 8),
            static_cast<uint16_t>(initialSize[2] | initialSize[3] << 8) };
    }
    void SetInitialSize(uint16_t width, uint16_t height)
    {
        initialSize[0] = static_cast<uint8_t>(width);
        initialSize[1] = static_cast<uint8_t>(width >> 8);
        initialSize[2] = static_cast<uint8_t>(height);
        initialSize[3] = static_cast<uint8_t>(height >> 8);
    }
    template <class Io> void Fields(Io& io)
    {
        part.Fields(io);
        io.raw(initialSize);
        io.u32(totalSize);
        io.u16(chunkCount);
        io.u16(chunkIndex);
        io.u32(offset);
        io.u16(chunkLength);
    }
};

// 60, 61 as received: the fixed part, every byte after it (the chunk's data, when the message
// holds them all), and the layer id that follows the data when the message holds it too.
struct SNetPictureChunkReceived {
    static constexpr size_t kDataOffset = 40;
    SNetMsg60 header;
    std::vector<uint8_t> rest;
    std::optional<uint32_t> layerId;
    static std::optional<SNetPictureChunkReceived> Parse(std::span<const uint8_t> message);
};

// The page a page change names, read before its whole record so that the page can be found
// first: the u32 at 5 for most types, at 1 for 56 and 63; at 5 in the sender's own little-endian
// order for 60 and 61, which also name the object they carry (at 1, in the same order).
struct SNetPageAddress {
    uint32_t pageId = 0;
    std::optional<uint32_t> pictureObjectId; // 60 and 61
    // None for a message shorter than 9 bytes.
    static std::optional<SNetPageAddress> Parse(std::span<const uint8_t> message);
};

// 63: object edit.
struct SNetMsg63 : SNetRecord<SNetMsg63> {
    static constexpr size_t kMinSize = 15;
    uint8_t type = msg::kObjectEdit63;
    uint32_t pageId = 0; // at 1
    uint32_t lowerObjectId = 0; // at 5; 0xFFFFFFFF none
    uint16_t count = 0; // at 9
    uint32_t objectId = 0; // at 11
    template <class Io> void Fields(Io& io)
    {
        io.u32(pageId);
        io.u32(lowerObjectId);
        io.u16(count);
        io.u32(objectId);
    }
};

// 64, 65: one chunk of a page background's picture (64 a bitmap, 65 a metafile).
struct SNetMsgChunkHeader : SNetRecord<SNetMsgChunkHeader> {
    static constexpr size_t kMinSize = 24;
    uint8_t type = msg::kFileChunk64;
    uint32_t allBits = 0xFFFFFFFF;
    uint32_t pageId = 0;
    uint8_t fitFlag = 0xFF; // at 9: 0 stretch, otherwise fit
    uint32_t totalSize = 0; // at 10
    uint16_t chunkCount = 0; // at 14
    uint16_t chunkIndex = 0; // at 16
    uint32_t offset = 0; // at 18
    uint16_t chunkLength = 0; // at 22
    std::vector<uint8_t> data;
    template <class Io> void Fields(Io& io)
    {
        io.u32(allBits);
        io.u32(pageId);
        io.u8(fitFlag);
        io.u32(totalSize);
        io.u16(chunkCount);
        io.u16(chunkIndex);
        io.u32(offset);
        io.u16(chunkLength);
        if constexpr (Io::kReading)
            data.resize(io.Remaining());
        io.raw(data.data(), data.size());
    }
};

// 67: a page's background settings.
struct SNetMsg67 : SNetRecord<SNetMsg67> {
    static constexpr size_t kMinSize = 35;
    uint8_t type = msg::kPictureProps;
    uint32_t allBits = 0xFFFFFFFF;
    uint32_t pageId = 0;
    uint8_t mark = 0xFF;
    uint8_t pictureOpacity = 0; // at 10
    uint8_t placement = 0; // at 11
    uint8_t fillOn = 0; // at 12
    uint8_t gridOn = 0; // at 13
    uint8_t fillKind = 0; // at 14
    std::array<uint32_t, 3> colours {}; // at 15, 19, 23: fill, gradient top, gradient bottom
    uint8_t gridStyle = 0; // at 27
    uint32_t gridColour = 0; // at 28
    uint16_t gridLineWidth = 0; // at 32
    uint8_t gridOpacity = 0; // at 34
    template <class Io> void Fields(Io& io)
    {
        io.u32(allBits);
        io.u32(pageId);
        io.u8(mark);
        io.u8(pictureOpacity);
        io.u8(placement);
        io.u8(fillOn);
        io.u8(gridOn);
        io.u8(fillKind);
        for (auto& v : colours)
            io.u32(v);
        io.u8(gridStyle);
        io.u32(gridColour);
        io.u16(gridLineWidth);
        io.u8(gridOpacity);
    }
};

// 67 as received: the whole record, or the 10-byte form that says only whether the picture fits
// the page (its byte at 9); the page id is at 5 in both.
struct SNetBackgroundSettingsReceived {
    static constexpr size_t kShortSize = 10;
    uint32_t pageId = 0;
    std::optional<SNetMsg67> settings; // the whole record
    bool fit = false; // the short form's choice
    // Nothing for a message of neither form.
    static std::optional<SNetBackgroundSettingsReceived> Parse(std::span<const uint8_t> message);
};

// 83: undo batch mark on a page.
struct SNetMsg83 : SNetRecord<SNetMsg83> {
    static constexpr size_t kMinSize = 6;
    uint8_t type = msg::kUndoBatchMark;
    uint32_t pageId = 0;
    uint8_t value = 0;
    template <class Io> void Fields(Io& io)
    {
        io.u32(pageId);
        io.u8(value);
    }
};

// 88: chat message.
struct SNetMsg88 : SNetRecord<SNetMsg88> {
    static constexpr size_t kMinSize = 10;
    static constexpr uint16_t kToAll = 0xFFFF;
    enum : uint8_t { kToSeveral = 1, kPriority = 2, kChatDisabled = 4, kChatEnabled = 8 };
    uint8_t type = msg::kChat;
    uint16_t addressee = kToAll;
    uint16_t sender = 0;
    uint8_t flags = 0;
    uint32_t time = 0;
    std::u16string text;
    template <class Io> void Fields(Io& io)
    {
        io.u16(addressee);
        io.u16(sender);
        io.u8(flags);
        io.u32(time);
        if constexpr (Io::kReading) {
            if (!io.AtEnd())
                io.text(text); // the second 0 byte is not needed to read it
        } else {
            io.text(text);
            io.zeros(1);
        }
    }
};

// 89: the document's time. The fields at 1 and 11 travel little-endian.
struct SNetMsg89 : SNetRecord<SNetMsg89> {
    static constexpr size_t kMinSize = 19;
    uint8_t type = msg::kDocumentTime;
    uint32_t documentTime = 0;
    uint32_t meetingStart = 0; // at 5
    uint16_t one = 1; // at 9, always 1
    uint32_t elapsedMs = 0;
    uint32_t senderTickSeconds = 0;
    template <class Io> void Fields(Io& io)
    {
        io.u32le(documentTime);
        io.u32(meetingStart);
        io.u16(one);
        io.u32le(elapsedMs);
        io.u32(senderTickSeconds);
    }
};

// 91: the four sleeve marker settings.
struct SNetMsg91 : SNetRecord<SNetMsg91> {
    static constexpr size_t kMinSize = 36;
    uint8_t type = msg::kMarkerSettings;
    uint32_t zero1 = 0;
    uint32_t pageId = 0; // at 5
    uint8_t entryCount = 4;
    uint8_t applyColours = 0; // at 10
    uint8_t applyWidths = 0; // at 11
    std::array<std::pair<uint16_t, uint32_t>, 4> entries {}; // width, colour of each sleeve
    template <class Io> void Fields(Io& io)
    {
        io.u32(zero1);
        io.u32(pageId);
        io.u8(entryCount);
        io.u8(applyColours);
        io.u8(applyWidths);
        for (auto& e : entries) {
            io.u16(e.first);
            io.u32(e.second);
        }
    }
};

// 136: layer added.
struct SNetMsgLayerInfo : SNetRecord<SNetMsgLayerInfo> {
    static constexpr size_t kMinSize = 19;
    uint8_t type = msg::kLayerAdded;
    uint32_t zero = 0;
    uint32_t pageId = 0;
    uint32_t layerId = 0;
    uint16_t owner = 0;
    uint8_t locked = 0;
    uint8_t visible = 1;
    uint16_t extraValue = 0; // at 17
    std::u16string name;
    template <class Io> void Fields(Io& io)
    {
        io.u32(zero);
        io.u32(pageId);
        io.u32(layerId);
        io.u16(owner);
        io.u8(locked);
        io.u8(visible);
        io.u16(extraValue);
        if constexpr (Io::kReading) {
            if (io.AtEnd())
                return; // a name cut off entirely reads as empty
        }
        io.text(name);
    }
};

// 138: layer state; the name only with flag 4.
struct SNetMsgLayerName : SNetRecord<SNetMsgLayerName> {
    static constexpr size_t kMinSize = 17;
    enum : uint16_t { kLockState = 1, kVisibility = 2, kName = 4, kMakeActive = 8 };
    uint8_t type = msg::kLayerState;
    uint32_t zero = 0; // at 1
    uint32_t pageId = 0;
    uint32_t layerId = 0;
    uint16_t flags = 0;
    uint8_t locked = 0;
    uint8_t visible = 1;
    std::u16string name;
    template <class Io> void Fields(Io& io)
    {
        io.u32(zero);
        io.u32(pageId);
        io.u32(layerId);
        io.u16(flags);
        io.u8(locked);
        io.u8(visible);
        if (flags & kName)
            io.text(name);
    }
};

// 146: passed to the views.
struct SNetMsg146 : SNetRecord<SNetMsg146> {
    static constexpr size_t kMinSize = 11;
    uint8_t type = msg::kViewHint;
    uint8_t raw1[2] {};
    std::array<uint16_t, 4> values {};
    template <class Io> void Fields(Io& io)
    {
        io.raw(raw1);
        for (auto& v : values)
            io.u16(v);
    }
};

// 147: the page and position a participant views.
struct SNetMsg147 : SNetRecord<SNetMsg147> {
    static constexpr size_t kMinSize = 18;
    uint8_t type = msg::kParticipantView;
    uint32_t userId = 0;
    uint32_t currentPageId = 0; // at 5; 0xFFFFFFFF none
    uint16_t pointerKind = 0; // at 9: 0xFFFF hidden, 1 right, 2 left, 3 up, 4 down
    uint32_t colour = 0; // at 11: red, green, blue in 24 bits, low byte first
    uint16_t x = 0; // at 14
    uint16_t y = 0; // at 16
    template <class Io> void Fields(Io& io)
    {
        io.u32(userId);
        io.u32(currentPageId);
        io.u16(pointerKind);
        io.u24le(colour);
        io.u16(x);
        io.u16(y);
    }
};

// 149: an object's link text.
struct SNetMsg149 : SNetRecord<SNetMsg149> {
    static constexpr size_t kMinSize = 10;
    uint8_t type = msg::kObjectLink;
    uint32_t objectId = 0;
    uint32_t pageId = 0;
    std::u16string link;
    template <class Io> void Fields(Io& io)
    {
        io.u32(objectId);
        io.u32(pageId);
        io.text(link);
    }
};

// 153: object list message.
struct SNetMsg153 : SNetRecord<SNetMsg153> {
    static constexpr size_t kMinSize = 15;
    uint8_t type = msg::kObjectList;
    uint32_t unfilled = 0; // at 1, not filled by senders
    uint32_t pageId = 0; // at 5
    uint32_t groupId = 0; // at 9
    std::vector<uint32_t> items;
    template <class Io> void Fields(Io& io)
    {
        io.u32(unfilled);
        io.u32(pageId);
        io.u32(groupId);
        CountedList<uint16_t>(io, items, 4, [&](uint32_t& v) { io.u32(v); });
    }
};

// Records that are one of the shared shapes:
//   3 SNetMsgShort (user id)            7 SNetMsgByteShort (allowed, user id)
//   39, 66, 82, 145 SNetMsgPair        41, 42, 72, 73, 80, 81, 90, 130..133 SNetMsgLong
//   47, 48, 49, 52 SNetMsgPair6Ex      50, 51, 53, 54, 139, 152 SNetMsgPair4
//   134, 137, 148 SNetMsgTriple        144 SNetMsgPair4
using SNetMsg134 = SNetMsgTriple;
using SNetMsg144 = SNetMsgPair4;
using SNetMsg145 = SNetMsgPair;
using SNetMsg148 = SNetMsgTriple;

} // namespace kavro::meetings
