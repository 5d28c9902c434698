// Message frames come from any process of the session over the endpoint socket.
#include "platform/system/MessageEndpoint.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    kavro::FrameDataLength(data, size);
    auto frame = kavro::ParseMessageFrame(data, size);
    if (frame) {
        auto again = kavro::EncodeMessageFrame(frame->message, frame->isSent);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            std::abort();
    }
    return 0;
}
