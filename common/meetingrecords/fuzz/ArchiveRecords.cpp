// The archive service's records and the archived meeting's file on arbitrary
// bytes, as the server reads requests and the capture program reads replies
// and downloads: nothing may be read out of bounds, and each parsed record
// must build back.
#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetArchiveMessages.h"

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
    Try<SNetMsg160>(m);
    Try<SNetMsg161>(m);
    Try<SNetMsg162>(m);
    Try<SNetMsg163>(m);
    Try<SNetMsg164>(m);
    Try<SNetMsg165>(m);
    Try<SNetMsg166>(m);
    Try<SNetMsg167>(m);
    Try<SNetMsg168>(m);
    Try<SNetMsg169>(m);
    Try<SNetMsg170>(m);
    Try<SArchiveChunkHeader>(m);
    size_t total = 0;
    CMeetingArchiveFile::Read(m, [&](std::span<const uint8_t> message) { total += message.size(); });
    return total > size ? 1 : 0;
}
