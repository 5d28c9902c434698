#pragma once
// Records of the session-level messages, which the session and the meeting
// server send and consume themselves.

#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace kavro::meetings {

// 2: participant information.
struct SNetMsgUserInfo : SNetRecord<SNetMsgUserInfo> {
    static constexpr size_t kMinSize = 5;
    uint8_t type = msg::kUserInfo;
    uint16_t userId = 0;
    uint8_t marker = kMarker; // at 3: a participant's note
    uint8_t kind = kAnnotates; // at 4: 'W' for one who may annotate
    std::u16string name;
    std::u16string address;
    bool host = false;
    std::u16string comments;
    int64_t sentTime = 0; // seconds, travels as decimal text

    static constexpr uint8_t kMarker = 'C';
    static constexpr uint8_t kAnnotates = 'W';

    template <class Io> void Fields(Io& io)
    {
        io.u16(userId);
        io.u8(marker);
        io.u8(kind);
        io.text(name);
        io.zeros(1);
        io.text(address);
        uint8_t mark = host ? '+' : ' ';
        io.u8(mark);
        host = mark == '+';
        io.text(comments);
        std::u16string seconds = DecimalText(sentTime);
        io.text(seconds);
        sentTime = ParseDecimal(seconds);
    }

    static std::u16string DecimalText(int64_t v);
    static int64_t ParseDecimal(const std::u16string& s);
};

// 96: host a meeting.
struct SNetMsgHost : SNetRecord<SNetMsgHost> {
    static constexpr size_t kMinSize = 9;
    uint8_t type = msg::kHostMeeting;
    std::u16string meetingName;
    std::u16string password;
    uint8_t publish = 0;
    bool requestLatestVersion = true;

    template <class Io> void Fields(Io& io)
    {
        io.text(meetingName);
        io.text(password);
        io.u8(publish);
        uint8_t latest[4];
        std::fill(std::begin(latest), std::end(latest), requestLatestVersion ? 0xFF : 0x00);
        io.raw(latest);
        requestLatestVersion = latest[0] == 0xFF;
        io.zeros(1);
    }
};

// 190: the owner's secret. A capture program that starts the meeting server for its own meeting
// hands the server a secret privately and sends it back on its connection before it hosts, so
// that server takes its meeting alone.
struct SNetMsgLocalOwner : SNetRecord<SNetMsgLocalOwner> {
    static constexpr size_t kSecretSize = 32;
    static constexpr size_t kMinSize = 1 + kSecretSize;
    uint8_t type = msg::kLocalOwner;
    uint8_t secret[kSecretSize] {};

    template <class Io> void Fields(Io& io) { io.raw(secret); }
};

// 97: join a meeting.
struct SNetMsgJoin : SNetRecord<SNetMsgJoin> {
    static constexpr size_t kMinSize = 3;
    uint8_t type = msg::kJoinMeeting;
    std::u16string meetingName;
    std::u16string password;

    template <class Io> void Fields(Io& io)
    {
        io.text(meetingName);
        io.text(password);
    }
};

// One meeting of the list (SMEETING_INFO on the wire).
struct SNetListedMeeting {
    std::u16string name;
    uint8_t marked = 0; // flag A
    uint8_t listed = 0; // flag B
};

// 101: the published meetings. Records are read only as far as the message
// holds them, whatever the count says.
struct SNetMsgMeetingList {
    std::vector<SNetListedMeeting> meetings;

    std::vector<uint8_t> Build() const;
    static std::optional<SNetMsgMeetingList> Parse(std::span<const uint8_t> message);
};

// 102: the client version, 12 bytes.
std::vector<uint8_t> BuildClientVersion();

// 10, 12, 99, 103: numbers as decimal text, separated by blanks, then a 0.
std::vector<uint8_t> BuildNumberText(uint8_t type, std::span<const long> numbers);
// Reads up to `count` numbers the way the format "%ld %ld ..." would: it
// stops at the first field that is not a number; the rest stay 0. The
// result's size() tells how many fields were read.
std::vector<long> ParseNumberText(std::span<const uint8_t> message, size_t count);

// 43: a participant's download of the meeting's history begins; the count of the messages that
// follow, as decimal text (digits only; a count beyond 100000000 is taken as that).
struct SNetMsgDownloadCount {
    static constexpr uint32_t kMaxCount = 100'000'000;
    uint32_t count = 0;
    std::vector<uint8_t> Build() const;
    static SNetMsgDownloadCount Parse(std::span<const uint8_t> message);
};

// 105: the meeting ended for inactivity; an optional byte tells it was archived.
struct SNetMsgInactivityEnd {
    bool archived = false;
    std::vector<uint8_t> Build() const { return { msg::kEndedForInactivity, static_cast<uint8_t>(archived ? 1 : 0) }; }
    static SNetMsgInactivityEnd Parse(std::span<const uint8_t> message)
    {
        return { message.size() >= 2 && message[1] == 1 };
    }
};

// 129: the page ids a participant is to receive.
struct SNetMsgPageList : SNetRecord<SNetMsgPageList> {
    static constexpr size_t kMinSize = 3;
    uint8_t type = msg::kPageList;
    std::vector<int32_t> pageIds;

    template <class Io> void Fields(Io& io)
    {
        CountedList<uint16_t>(io, pageIds, 4, [&](int32_t& id) { io.i32(id); });
    }
};

// 179: the answer to the TLS probe; absent byte reads as 0.
inline bool TlsProbeReplySupportsTls(std::span<const uint8_t> message)
{
    return message.size() >= 2 && message[1] != 0;
}

} // namespace kavro::meetings
