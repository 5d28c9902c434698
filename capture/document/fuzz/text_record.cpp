// A text box over hostile bytes: the first byte picks what the rest is. Even values: the text
// record at a chosen file version (face names of any length, markers, revisions), which must
// write again once read. Odd values: a received message 57 read into a snapshot and applied,
// then the same bytes as a tagged-property message: every item is length-checked before its
// value is read.
#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/fuzz/RecordRoundTrip.h"
#include "capture/model/WBText.h"
#include "common/meetingrecords/NetMsg59.h"

#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    const std::span<const uint8_t> rest(data + 1, size - 1);
    CWBText text;
    if ((selector & 1) == 0) {
        static const int kVersions[] = { 514, 515, 780, 781, 782, 783 };
        LoadAndStoreAgain(text, rest, kVersions[(selector >> 1) % std::size(kVersions)]);
        return 0;
    }
    // Each read from a buffer of exactly the message's length.
    const std::vector<uint8_t> message(rest.begin(), rest.end());
    if (const auto received = SReceivedRecords::Text(message))
        text.ApplyProps(received->props);
    if (const auto tagged = kavro::meetings::SNetObjectProps::Parse(message))
        text.ApplyReceivedProps(SReceivedRecords::Props(*tagged));
    text.GetHyperlink();
    return 0;
}
