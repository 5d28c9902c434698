// The timing log's block is shared with every suite program of the session;
// its count and string references are read, never trusted.
#include "common/SystemLog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    for (const auto& e : CSystemLog::ReadEntries(data, size))
        (void)CSystemLog::FormatEntry(e);
    return 0;
}
