// The block a suite program publishes itself in is a mapping any program of the session may
// have written: it is read only when whole, and what reads must write back the same fields.
#include "common/InterAppComm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past it is seen.
    const std::vector<std::uint8_t> copy(data, data + size);
    const auto block = SInterAppMapBlock::Decode(copy.data(), copy.size());
    if (!block)
        return 0;
    const auto again = SInterAppMapBlock::Decode(block->Encode().data(), SInterAppMapBlock::kSize);
    if (!again || again->window != block->window)
        std::abort();
    return 0;
}
