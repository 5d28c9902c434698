// The enhanced-metafile header reader over hostile bytes: never reads past them, and a header it
// accepts lies within them.
#include "platform/gdi/EnhMetaHeader.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> copy(data, data + size);
    const auto header = ReadEnhMetaHeader(copy.data(), copy.size());
    if (header && copy.size() < 88)
        std::abort();
    return 0;
}
