// The stand-in web site's request-head reader.
#include "outside/website/StandInWebSite.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ParseRequestTarget(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
