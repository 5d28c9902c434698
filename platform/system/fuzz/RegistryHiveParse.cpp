// Hive files are read from disk, where anything may have been left.
#include "platform/system/RegistryHive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto hive = kavro::CRegistryHive::Parse(data, size);
    if (hive) {
        // What parses must write back to bytes that parse to the same hive.
        auto bytes = hive->Serialize();
        auto again = kavro::CRegistryHive::Parse(bytes.data(), bytes.size());
        if (!again || !(*again == *hive))
            std::abort();
    }
    return 0;
}
