// A received byte stream, split at a point chosen by the input, through the
// frame reader and every complete message through the record parsers the
// session and the server apply.
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetFrame.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <cstddef>
#include <cstdint>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t split = data[0] % size;
    std::span<const uint8_t> stream(data + 1, size - 1);
    static CNetFrameReader reader; // 8 KiB of state: not on the stack
    reader.Reset();
    auto onFrame = [](std::span<const uint8_t> m) {
        if (m.size() > kMaxMessageLength)
            __builtin_trap();
        switch (m[0]) {
        case msg::kMeetingList:
            (void)SNetMsgMeetingList::Parse(m);
            break;
        case msg::kPageList:
            (void)SNetMsgPageList::Parse(m);
            break;
        case msg::kUserInfo:
            (void)SNetMsgUserInfo::Parse(m);
            break;
        case msg::kHostMeeting:
            (void)SNetMsgHost::Parse(m);
            break;
        case msg::kJoinMeeting:
            (void)SNetMsgJoin::Parse(m);
            break;
        case msg::kStrokePoints:
            (void)SNetMsg58::Parse(m);
            break;
        case msg::kChat:
            (void)SNetMsg88::Parse(m);
            break;
        default:
            (void)ParseNumberText(m, 8);
            break;
        }
        return true;
    };
    const size_t first = std::min(split, stream.size());
    reader.Feed(stream.first(first), onFrame);
    reader.Feed(stream.subspan(first), onFrame);
    return 0;
}
