// The download port reads request heads from anyone who connects.
#include "outside/meetingserver/ArchiveDownloads.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const auto path = kavro::meetingserver::DownloadRequestPath(std::span<const std::uint8_t>(data, size));
    // A path is a piece of the request line, never more.
    if (path && (path->empty() || path->front() != '/' || path->size() > size))
        std::abort();
    return 0;
}
