/*
 * Builds and parses session messages that carry numbers as decimal text or lists of varying
 * length. The parsers keep what they could read before the first unusable character or cut record,
 * and they treat a count as an upper limit rather than a promise. The meeting list goes through
 * CNetWriter and CNetReader, while the messages made only of numbers assemble and scan their bytes
 * directly.
 */
#include "common/meetingrecords/NetSessionMessages.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace kavro::meetings {

std::u16string SNetMsgUserInfo::DecimalText(int64_t v)
{
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

int64_t SNetMsgUserInfo::ParseDecimal(const std::u16string& s)
{
    std::string narrow;
    // Characters beyond ASCII become '?', which ends the number. A bare cast would turn U+0131
    // into 0x31, the digit 1.
    for (char16_t c : s)
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    int64_t v = 0;
    // "12ab" gives 12. Without a leading number, or on overflow, from_chars leaves v at 0.
    std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    return v;
}

std::vector<uint8_t> SNetMsgMeetingList::Build() const
{
    CNetWriter w(msg::kMeetingList);
    w.text(SNetMsgUserInfo::DecimalText(static_cast<int64_t>(meetings.size())));
    for (const auto& m : meetings) {
        w.text(m.name);
        w.u8(m.marked);
        w.u8(m.listed);
        w.u8(0);
    }
    return w.Take();
}

std::optional<SNetMsgMeetingList> SNetMsgMeetingList::Parse(std::span<const uint8_t> message)
{
    if (message.size() < 2)
        return std::nullopt;
    CNetReader r(message);
    std::u16string countText;
    r.text(countText);
    int64_t count = SNetMsgUserInfo::ParseDecimal(countText);
    SNetMsgMeetingList list;
    // The message end stops the loop too, so a count of 1000000 in front of two records costs two
    // rounds.
    for (int64_t i = 0; i < count && !r.AtEnd(); ++i) {
        SNetListedMeeting m;
        r.text(m.name);
        r.u8(m.marked);
        r.u8(m.listed);
        r.Skip(1);
        if (!r.Ok())
            break; // a record cut by the message end is not taken
        list.meetings.push_back(std::move(m));
    }
    return list;
}

std::vector<uint8_t> SNetMsgDownloadCount::Build() const
{
    const std::string digits = std::to_string(count);
    std::vector<uint8_t> m { msg::kInitialDownload };
    m.insert(m.end(), digits.begin(), digits.end());
    m.push_back(0);
    return m;
}

SNetMsgDownloadCount SNetMsgDownloadCount::Parse(std::span<const uint8_t> message)
{
    SNetMsgDownloadCount record;
    for (size_t i = 1; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i) {
        record.count = record.count * 10 + (message[i] - '0');
        // Clamping after each digit keeps the next step within 32 bits: at most 99999999 goes in,
        // and times 10 plus 9 that is 999999999.
        if (record.count >= kMaxCount) {
            record.count = kMaxCount;
            break;
        }
    }
    return record;
}

std::vector<uint8_t> BuildClientVersion()
{
    // The literal is split because a \0 directly followed by 30400 would be read as the octal
    // escape \030.
    static constexpr char kVersion[] = "20300\0"
                                       "30400";
    std::vector<uint8_t> m(12);
    m[0] = msg::kClientVersion;
    // Two texts of 5 digits and the 0 between them fill positions 1 to 11; the second text ends
    // with the message.
    std::copy(kVersion, kVersion + 11, m.begin() + 1);
    return m;
}

std::vector<uint8_t> BuildNumberText(uint8_t type, std::span<const long> numbers)
{
    std::vector<uint8_t> m;
    m.reserve(16 * numbers.size() + 2);
    m.push_back(type);
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i)
            m.push_back(' ');
        std::string s = std::to_string(numbers[i]);
        m.insert(m.end(), s.begin(), s.end());
    }
    m.push_back(0);
    return m;
}

std::vector<long> ParseNumberText(std::span<const uint8_t> message, size_t count)
{
    std::vector<long> numbers;
    size_t pos = 1;
    // Past the end this gives a 0, which is no blank, sign or digit, so the scans below stop there
    // without bounds checks of their own.
    auto at = [&](size_t i) -> char { return i < message.size() ? static_cast<char>(message[i]) : '\0'; };
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (numbers.size() < count) {
        while (isSpace(at(pos)))
            ++pos;
        size_t start = pos;
        if (at(pos) == '-' || at(pos) == '+')
            ++pos;
        size_t digits = pos;
        while (at(pos) >= '0' && at(pos) <= '9')
            ++pos;
        // A sign alone is no number either. "12 7x 3" gives 12 and 7, then the x ends the scan.
        if (pos == digits)
            break;
        long v = 0;
        // from_chars accepts a minus but no plus, so a plus is stepped over.
        const char* first = reinterpret_cast<const char*>(message.data()) + start + (at(start) == '+' ? 1 : 0);
        auto [end, ec] = std::from_chars(first, reinterpret_cast<const char*>(message.data()) + pos, v);
        // On overflow from_chars leaves v at 0, so the nearest limit is put in its place.
        if (ec == std::errc::result_out_of_range)
            v = at(start) == '-' ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
        (void)end;
        numbers.push_back(v);
    }
    return numbers;
}

} // namespace kavro::meetings
