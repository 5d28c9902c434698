// The archive service's records and the archived meeting's file on arbitrary
// bytes, as the server reads requests and the capture program reads replies
// and downloads: nothing may be read out of bounds, and each parsed record
// must build back.
#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "common/meetingrecords/fuzz/ParseAndBuild.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> m(data, size);
    fuzz::ParseAndBuild<SNetMsg160, SNetMsg161, SNetMsg162, SNetMsg163, SNetMsg164, SNetMsg165, SNetMsg166, SNetMsg167,
        SNetMsg168, SNetMsg169, SNetMsg170, SArchiveChunkHeader>(m);
    size_t total = 0;
    CMeetingArchiveFile::Read(m, [&](std::span<const uint8_t> message) { total += message.size(); });
    // The messages handed on lie inside the file: together they are never longer.
    if (total > size)
        std::abort();
    return 0;
}
