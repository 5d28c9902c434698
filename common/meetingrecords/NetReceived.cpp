/*
 * Parses received messages whose layout depends on the type byte or the length, or that may carry
 * extra data at the end. Each parser returns nothing when the part it requires is missing;
 * optional parts that are not found keep their initial values. The regular layouts are left to the
 * SNetMsg parsers, and the remaining bytes are read here directly.
 */
#include "common/meetingrecords/NetDocumentMessages.h"

#include "platform/base/CodePage.h"

#include <algorithm>
#include <string_view>

namespace kavro::meetings {

std::optional<SNetTextReceived> SNetTextReceived::Parse(std::span<const uint8_t> message)
{
    if (message.size() < SNetMsg46::kMinSize)
        return std::nullopt;
    // Both types are read with the layout of a 46 first, whatever their type byte says.
    std::vector<uint8_t> whole(message.begin(), message.end());
    whole[0] = msg::kText;
    SNetTextReceived received;
    if (auto record = SNetMsg46::Parse(whole)) {
        received.record = std::move(*record);
        received.layerId = received.record.layerId;
    } else {
        // The second attempt parses under the other type and takes the text from the bytes after
        // the fixed part, up to a 0 or the message end. The outer layerId is not set on this path.
        whole[0] = msg::kText2;
        record = SNetMsg46::Parse(whole);
        if (!record)
            return std::nullopt;
        const auto text = message.subspan(SNetMsg46::kMinSize);
        const auto end = std::find(text.begin(), text.end(), uint8_t { 0 });
        record->text = AnsiToUtf16(
            std::string_view(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(end - text.begin())));
        received.record = std::move(*record);
    }
    // The type byte was overwritten for parsing, so the one that arrived is put back.
    received.record.type = message[0];
    return received;
}

std::optional<SNetPageAddress> SNetPageAddress::Parse(std::span<const uint8_t> message)
{
    // Nine bytes are the type and two 4-byte fields, so no read below can run short and Ok() needs
    // no check.
    if (message.size() < 9)
        return std::nullopt;
    CNetReader reader(message);
    SNetPageAddress address;
    if (message[0] == msg::kObjectEdit63 || message[0] == msg::kObjectsDeleted) {
        reader.u32(address.pageId);
    } else if (message[0] == msg::kObjectEdit60 || message[0] == msg::kObjectEdit61) {
        // Here the object id is at 1 and the page id at 5, both little-endian; the last branch
        // also reads its page id at 5, but big-endian.
        uint32_t objectId = 0;
        reader.u32le(objectId);
        reader.u32le(address.pageId);
        address.pictureObjectId = objectId;
    } else {
        reader.Skip(4);
        reader.u32(address.pageId);
    }
    return address;
}

std::optional<SNetPictureChunkReceived> SNetPictureChunkReceived::Parse(std::span<const uint8_t> message)
{
    auto header = SNetMsg60::Parse(message);
    if (!header)
        return std::nullopt;
    SNetPictureChunkReceived received;
    received.header = *header;
    const auto rest = message.subspan(kDataOffset);
    // This runs to the message end, so it also holds whatever follows the chunk, the layer id
    // included.
    received.rest.assign(rest.begin(), rest.end());
    const size_t layerAt = kDataOffset + header->chunkLength;
    // With a chunkLength of 100 the layer id is the four bytes from kDataOffset + 100, high byte
    // first.
    if (layerAt + 4 <= message.size())
        received.layerId = (uint32_t(message[layerAt]) << 24) | (uint32_t(message[layerAt + 1]) << 16)
            | (uint32_t(message[layerAt + 2]) << 8) | message[layerAt + 3];
    return received;
}

std::optional<SNetBackgroundSettingsReceived> SNetBackgroundSettingsReceived::Parse(std::span<const uint8_t> message)
{
    SNetBackgroundSettingsReceived received;
    // The exact length alone selects the short form, which leaves settings unassigned.
    if (message.size() == kShortSize) {
        CNetReader reader(message);
        uint32_t allBits = 0;
        uint8_t fit = 0;
        reader.u32(allBits);
        reader.u32(received.pageId);
        reader.u8(fit);
        if (!reader.Ok())
            return std::nullopt;
        received.fit = fit != 0;
        return received;
    }
    received.settings = SNetMsg67::Parse(message);
    if (!received.settings)
        return std::nullopt;
    received.pageId = received.settings->pageId;
    return received;
}

} // namespace kavro::meetings
