// Requests come from any program of the user that connects to the service.
#include "common/protocol/ServiceReply.h"
#include "common/protocol/ServiceRequest.h"

#include <cstdlib>

using namespace kavro::protocol;

// Feeds arbitrary bytes to the decoder and aborts when a decoded field exceeds its limit, or when
// the failure reply for a refused request has a header size that differs from its length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto request = DecodeServiceRequest(data, size);
    // The calibration block is the larger of the two data fields, so its limit bounds both.
    if (request.name.size() > kMaxSettingNameLength || request.text.size() > kMaxCalibrationStringLength
        || request.data.size() > kCalibrationBlockSize)
        std::abort();
    if (request.problem != RequestProblem::None) {
        auto reply = BuildBadRequestReply(request.code);
        if (!IsWellFormedReply(reply.Data(), reply.Size()))
            std::abort();
    }
    return 0;
}
