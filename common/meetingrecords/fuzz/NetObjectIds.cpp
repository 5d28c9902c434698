// The object ids, the layers and the speaker a document message names, read from arbitrary
// bytes: every id read lies within the message, and one that names no object is never handed on.
#include "common/meetingrecords/NetObjectIds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using kavro::meetings::SNetObjectIds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> message(data, size);
    size_t count = 0;
    SNetObjectIds::ForEach(message, [&](uint32_t id) {
        if (!SNetObjectIds::NamesObject(id))
            std::abort();
        ++count;
    });
    // Each id takes four bytes of the message.
    if (count * 4 > size)
        std::abort();
    if (SNetObjectIds::LayersOf(message).size() * 4 > size)
        std::abort();
    (void)SNetObjectIds::SpeakerOf(message);
    return 0;
}
