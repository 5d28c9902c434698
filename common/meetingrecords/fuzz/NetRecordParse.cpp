// Every record parser on arbitrary message bytes; each parsed record must
// build back without reading outside what it holds.
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <cstddef>
#include <cstdint>

using namespace kavro::meetings;

namespace {

template <class R> void Try(std::span<const uint8_t> m)
{
    if (auto r = R::Parse(m))
        (void)r->Build();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> m(data, size);
    Try<SNetMsgUserInfo>(m);
    Try<SNetMsgHost>(m);
    Try<SNetMsgJoin>(m);
    Try<SNetMsgMeetingList>(m);
    Try<SNetMsgPageList>(m);
    Try<SNetMsgUserIdList>(m);
    Try<SNetMsg16>(m);
    Try<SNetMsgPageAdded>(m);
    Try<SNetMsg46>(m);
    Try<SNetMsgObjectsDeleted>(m);
    Try<SNetMsg58>(m);
    Try<SNetMsg60>(m);
    Try<SNetMsg62>(m);
    Try<SNetMsg63>(m);
    Try<SNetMsgChunkHeader>(m);
    Try<SNetMsg67>(m);
    Try<SNetMsg83>(m);
    Try<SNetMsg88>(m);
    Try<SNetMsg89>(m);
    Try<SNetMsg91>(m);
    Try<SNetMsgLayerInfo>(m);
    Try<SNetMsgLayerName>(m);
    Try<SNetMsg146>(m);
    Try<SNetMsg147>(m);
    Try<SNetMsg149>(m);
    Try<SNetMsg153>(m);
    Try<SNetMsgPair6Ex>(m);
    Try<SNetMsgPair8>(m);
    (void)ParseNumberText(m, 8);
    (void)SNetMsgInactivityEnd::Parse(m);
    // 59 converts in place, on a copy as a receiver would.
    std::vector<uint8_t> copy(m.begin(), m.end());
    SNetMsg59::ToHost(copy.data(), copy.size());
    SNetMsg59::ToNet(copy.data(), copy.size());
    return 0;
}
