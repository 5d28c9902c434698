// The atom table is a file any process of the session may have left damaged.
#include "platform/system/SessionAtoms.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto entries = kavro::CSessionAtoms::Parse(data, size);
    if (entries) {
        auto bytes = kavro::CSessionAtoms::Serialize(*entries);
        auto again = kavro::CSessionAtoms::Parse(bytes.data(), bytes.size());
        if (!again || *again != *entries)
            std::abort();
    }
    return 0;
}
