// Every record parser on arbitrary message bytes; each parsed record must
// build back without reading outside what it holds.
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"
#include "common/meetingrecords/NetSessionMessages.h"
#include "common/meetingrecords/fuzz/ParseAndBuild.h"

#include <cstddef>
#include <cstdint>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> m(data, size);
    fuzz::ParseAndBuild<SNetMsgUserInfo, SNetMsgHost, SNetMsgJoin, SNetMsgMeetingList, SNetMsgPageList,
        SNetMsgUserIdList, SNetMsg16, SNetMsgPageAdded, SNetMsg46, SNetMsgObjectsDeleted, SNetMsg58, SNetMsg60,
        SNetMsg62, SNetMsg63, SNetMsgChunkHeader, SNetMsg67, SNetMsg83, SNetMsg88, SNetMsg89, SNetMsg91,
        SNetMsgLayerInfo, SNetMsgLayerName, SNetMsg146, SNetMsg147, SNetMsg149, SNetMsg153, SNetMsgPair6Ex,
        SNetMsgPair8>(m);
    (void)ParseNumberText(m, 8);
    (void)SNetMsgInactivityEnd::Parse(m);
    // The readers of received messages that are no plain records.
    (void)SNetObjectProps::Parse(m);
    (void)SNetTextReceived::Parse(m);
    (void)SNetPictureChunkReceived::Parse(m);
    (void)SNetPageAddress::Parse(m);
    (void)SNetBackgroundSettingsReceived::Parse(m);
    (void)SNetMsgDownloadCount::Parse(m).Build();
    // 59 converts in place, on a copy as a receiver would.
    std::vector<uint8_t> copy(m.begin(), m.end());
    SNetMsg59::ToHost(copy.data(), copy.size());
    SNetMsg59::ToNet(copy.data(), copy.size());
    return 0;
}
