// Any status line an HTTP proxy may answer a tunnel request with.
#include "capture/meetings/MeetingTransport.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace kavro::meetings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    int code = -1;
    std::string status;
    if (CMeetingTransport::ParseProxyReply(reply, code, status) && (code < 0 || status.size() > reply.size()))
        __builtin_trap();
    return 0;
}
