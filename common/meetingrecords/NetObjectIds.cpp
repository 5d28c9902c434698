#include "common/meetingrecords/NetObjectIds.h"

#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <array>

namespace kavro::meetings {

const SNetObjectIds::SLayout* SNetObjectIds::Table()
{
    static const std::array<SLayout, 256> table = [] {
        std::array<SLayout, 256> t {};
        // The object (or group) a message is about, at 1: shapes, texts, strokes and their points
        // and ends, tagged properties, placements, time stamps and links.
        for (uint8_t type : { msg::kShapeNew, msg::kShapeChanged, msg::kText, msg::kText2, msg::kStrokeStart,
                 msg::kStrokeStart48, msg::kStrokeStart49, msg::kStrokePoint, msg::kStrokeEnd, msg::kBoardStrokeStart,
                 msg::kBoardStrokePoint, msg::kBoardStrokeEnd, msg::kStrokePoints, msg::kObjectProps,
                 msg::kObjectEdit62, msg::kObjectTime, msg::kObjectLink })
            t[type].fields[0] = 1;
        t[msg::kObjectEdit60] = SLayout { { 1, 0 }, true, 0, 0, 0 };
        t[msg::kObjectEdit61] = SLayout { { 1, 0 }, true, 0, 0, 0 };
        // 63: the object below (at 5) and the object placed above it (at 11).
        t[msg::kObjectEdit63].fields[0] = 5;
        t[msg::kObjectEdit63].fields[1] = 11;
        // 56: the page, then the deleted objects behind their u32 count.
        t[msg::kObjectsDeleted] = SLayout { { 0, 0 }, false, 5, 4, 9 };
        // 152: a group (at 9) and its parent group (at 13); 153: a group and its members behind
        // their u16 count.
        t[msg::kPageValuePair] = SLayout { { 9, 13 }, false, 0, 0, 0 };
        t[msg::kObjectList] = SLayout { { 9, 0 }, false, 13, 2, 15 };
        return t;
    }();
    return table.data();
}

std::optional<uint32_t> SNetObjectIds::Read(std::span<const uint8_t> message, size_t at, bool littleEndian)
{
    if (message.size() < at + 4)
        return std::nullopt;
    const uint8_t* b = message.data() + at;
    if (littleEndian)
        return uint32_t { b[0] } | (uint32_t { b[1] } << 8) | (uint32_t { b[2] } << 16) | (uint32_t { b[3] } << 24);
    return (uint32_t { b[0] } << 24) | (uint32_t { b[1] } << 16) | (uint32_t { b[2] } << 8) | uint32_t { b[3] };
}

std::vector<uint32_t> SNetObjectIds::LayersOf(std::span<const uint8_t> message)
{
    std::vector<uint32_t> layers;
    const auto add = [&layers](std::optional<uint32_t> layer) {
        if (layer)
            layers.push_back(*layer);
    };
    if (message.empty())
        return layers;
    switch (message[0]) {
    case msg::kShapeNew:
        add(Read(message, 9, false));
        break;
    case msg::kText:
        if (const auto text = SNetTextReceived::Parse(message))
            add(text->layerId);
        break;
    case msg::kStrokeStart:
    case msg::kStrokeStart48:
    case msg::kStrokeStart49:
    case msg::kBoardStrokeStart:
        // The layer ends the record; a shorter start names none.
        if (message.size() >= SNetMsgPair6Ex::kMinSize)
            add(Read(message, 26, false));
        break;
    case msg::kObjectEdit60:
    case msg::kObjectEdit61:
        if (const auto chunk = SNetPictureChunkReceived::Parse(message))
            add(chunk->layerId);
        break;
    case msg::kLayerAdded:
    case msg::kLayerDeleted:
    case msg::kLayerState:
        add(Read(message, 9, false));
        break;
    case msg::kLayerMoved:
        add(Read(message, 9, false));
        add(Read(message, 13, false));
        break;
    default:
        break;
    }
    return layers;
}

std::optional<uint32_t> SNetObjectIds::SpeakerOf(std::span<const uint8_t> message)
{
    if (message.empty() || message[0] != msg::kParticipantView)
        return std::nullopt;
    return Read(message, 1, false);
}

} // namespace kavro::meetings
