#pragma once
// Common shape of every meeting message record: a record lists its fields
// once, in wire order, in a Fields(io) member; the same list then writes the
// record (CNetWriter) and reads it back with bounds checks (CNetReader).

#include "common/meetingrecords/NetReader.h"
#include "common/meetingrecords/NetWriter.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavro::meetings {

template <class Record> struct SNetRecord {
    // The whole message, type byte first.
    std::vector<uint8_t> Build() const
    {
        Record copy = static_cast<const Record&>(*this);
        CNetWriter writer(copy.type);
        copy.Fields(writer);
        return writer.Take();
    }

    // Nothing when the message is shorter than the record's fixed part or a
    // field does not fit. Lists are clamped to what the message holds.
    static std::optional<Record> Parse(std::span<const uint8_t> message)
    {
        if (message.size() < Record::kMinSize)
            return std::nullopt;
        Record record;
        record.type = message[0];
        CNetReader reader(message);
        record.Fields(reader);
        if (!reader.Ok())
            return std::nullopt;
        return record;
    }
};

// Reads or writes a list whose count field precedes it. On reading the count
// is clamped to the elements the rest of the message can hold.
template <class Count, class Io, class Vec, class Element>
void CountedList(Io& io, Vec& items, size_t elementSize, Element element)
{
    Count count = static_cast<Count>(items.size());
    if constexpr (sizeof(Count) == 2)
        io.u16(count);
    else
        io.u32(count);
    if constexpr (Io::kReading) {
        size_t n = std::min<size_t>(count, io.Fits(elementSize));
        items.assign(n, {});
    }
    for (auto& item : items)
        element(item);
}

} // namespace kavro::meetings
