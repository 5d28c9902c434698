#pragma once
// Where the document messages name objects and the participant they speak for, one table for
// every type, so that whoever checks them against the sender it knows (the server) reads them
// one way. An object id carries its maker's user id in its high half and the maker's counter in
// its low half; the counter starts at 1, so a low half of 0 and a high half of 0xFFFF (-1 "none",
// -2 "the background", -32 "the master page") name no object.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavro::meetings {

struct SNetObjectIds {
    static uint16_t MakerOf(uint32_t id) { return static_cast<uint16_t>(id >> 16); }
    static uint16_t CounterOf(uint32_t id) { return static_cast<uint16_t>(id); }
    static bool NamesObject(uint32_t id) { return CounterOf(id) != 0 && MakerOf(id) != 0xFFFF; }

    // Calls `each(id)` for every object id the message names, in order: the ids of fixed fields
    // that lie within the message and the ids of its list as far as the message holds them
    // (receivers clamp a list's count so too). Values that name no object are left out.
    template <class Each> static void ForEach(std::span<const uint8_t> message, Each&& each)
    {
        if (message.empty())
            return;
        const SLayout& layout = Table()[message[0]];
        for (uint8_t at : layout.fields)
            if (at != 0)
                Visit(message, at, layout.littleEndian, each);
        if (layout.listCountAt == 0 || message.size() < size_t { layout.listCountAt } + layout.listCountSize)
            return;
        size_t count = 0;
        for (size_t i = 0; i < layout.listCountSize; ++i)
            count = (count << 8) | message[layout.listCountAt + i];
        for (size_t i = 0; i < count; ++i)
            if (!Visit(message, layout.listAt + 4 * i, false, each))
                break;
    }

    // The layers a message names: the layer a new object goes on (16, 46, 47-49, 52, and the chunk
    // of 60 or 61 that holds it) and the layers a layer message is about (136-139; 139 also the
    // layer it goes behind), read as the receivers read them: a field the message does not hold
    // names nothing.
    static std::vector<uint32_t> LayersOf(std::span<const uint8_t> message);

    // The user id a message says it comes from (147's, u32 at 1); none for other types and for
    // a message too short to hold it.
    static std::optional<uint32_t> SpeakerOf(std::span<const uint8_t> message);

private:
    struct SLayout {
        uint8_t fields[2] {}; // offsets of single ids (0: none)
        bool littleEndian = false; // 60 and 61 carry theirs in the sender's own order
        uint8_t listCountAt = 0; // a count of ids (0: no list)
        uint8_t listCountSize = 0; // its bytes: 4 in 56, 2 in 153
        uint8_t listAt = 0; // where the listed ids start
    };
    static const SLayout* Table();
    static std::optional<uint32_t> Read(std::span<const uint8_t> message, size_t at, bool littleEndian);
    template <class Each> static bool Visit(std::span<const uint8_t> message, size_t at, bool littleEndian, Each& each)
    {
        const std::optional<uint32_t> id = Read(message, at, littleEndian);
        if (id && NamesObject(*id))
            each(*id);
        return id.has_value();
    }
};

} // namespace kavro::meetings
