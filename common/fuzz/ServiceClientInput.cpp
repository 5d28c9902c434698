// What the device-service client reads from the service's pipes: the
// registration reply, replies to requests (every field it takes from one) and
// event records. A reply is taken only when well formed, and each field is
// read through the bounds-checked buffer.
#include "common/protocol/ProtocolBuffer.h"
#include "common/protocol/ServiceEventRecord.h"
#include "common/protocol/ServiceReply.h"

#include <cstdlib>

using namespace kavro::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    (void)ParseRegistrationReply(data, size);
    if (auto record = SServiceEventRecord::Decode(data, size)) {
        if (size != kEventRecordSize)
            std::abort();
        (void)record->IsCalibrated();
    }
    if (IsWellFormedReply(data, size)) {
        CProtocolBuffer reply(data, size);
        for (size_t offset = 4; offset < 32; offset += 4) {
            (void)reply.U32(offset);
            (void)reply.Double(offset);
        }
        auto length = reply.U32(8).value_or(0);
        (void)reply.Slice(12, length);
        (void)reply.Text(12, length);
    }
    return 0;
}
