/*
 * Covers the archive records that need more than a shared field list: a revocation made by
 * overwriting a built request, a ready-filled name query, and the parameters record, whose writer
 * and reader must keep the same layout.
 */
#include "common/meetingrecords/NetArchiveMessages.h"

#include "platform/base/CodePage.h"

#include <algorithm>

namespace kavro::meetings {

std::vector<uint8_t> SNetMsg160::BuildRevoke() const
{
    std::vector<uint8_t> bytes = Build();
    // Byte 0 is the type and byte 1 the publish flag, which stays as built; the mode is byte 2.
    bytes[2] = archive::kRevoke;
    std::fill(bytes.begin() + 3, bytes.end(), uint8_t { 0 });
    return bytes;
}

SNetMsg165 SNetMsg165::ByName(const std::u16string& name, std::time_t now)
{
    SNetMsg165 query;
    query.flags = archive::kByName | archive::kNameCaseSensitive;
    query.name = name;
    query.now = SNetPackedDate::FromTime(now);
    return query;
}

std::vector<uint8_t> SNetMsg170::Build() const
{
    CNetWriter writer(msg::kArchiveParameters);
    writer.u16(defaultDays);
    writer.u16(maximumDays);
    writer.zeros(4);
    std::string text = Utf16ToAnsi(conditions);
    // The cut comes before the length is written, so the length matches the bytes sent and fits 16
    // bits.
    text.resize(std::min(text.size(), archive::kMaxConditionsLength));
    writer.u16(static_cast<uint16_t>(text.size()));
    writer.raw(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return writer.Take();
}

std::optional<SNetMsg170> SNetMsg170::Parse(std::span<const uint8_t> message)
{
    if (message.size() < kMinSize)
        return std::nullopt;
    SNetMsg170 record;
    CNetReader reader(message);
    reader.u16(record.defaultDays);
    reader.u16(record.maximumDays);
    // Type 1, periods 4, zeros 4 and length 2 make 11 bytes before the text.
    if (message.size() < 11)
        return record;
    reader.Skip(4);
    uint16_t length = 0;
    reader.u16(length);
    // A stated length of 500 with 20 bytes left reads 20.
    const size_t n = std::min<size_t>({ length, reader.Remaining(), archive::kMaxConditionsLength });
    const auto* text = message.data() + (message.size() - reader.Remaining());
    record.conditions = AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(text), n));
    return record;
}

} // namespace kavro::meetings
