// Feeds arbitrary bytes to the RTF reader; what it reads must also write and
// read again.
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SRtfReadLimits limits;
    limits.maxTextUnits = 1u << 16;
    if (auto content = CRtfReader::Read(bytes, limits)) {
        const std::string written = CRtfWriter::Write(*content);
        if (!CRtfReader::Read(written))
            __builtin_trap();
    }
    return 0;
}
