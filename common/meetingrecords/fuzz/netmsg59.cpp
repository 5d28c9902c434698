// Received message-59 records: the conversions must stay inside the message whatever it holds,
// a well-formed message (every item inside it, a 0 tag ending the list) must come back
// unchanged from host order to network order, and the item reader that the objects use must
// see, after the conversion, exactly the items that the conversion walked.
#include "common/meetingrecords/NetMsg59.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool IsWellFormed(const uint8_t* data, size_t size)
{
    if (size < 10)
        return false;
    size_t pos = 9;
    while (pos < size && data[pos] != 0) {
        if (pos + 4 > size)
            return false;
        pos += 4 + ((static_cast<size_t>(data[pos + 2]) << 8) | data[pos + 3]);
    }
    return pos < size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kavro::meetings::SNetMsg59;
    // Exact-size heap copies, so the sanitizers see any access past the end.
    std::vector<uint8_t> outgoing(data, data + size);
    SNetMsg59::ToNet(outgoing.data(), outgoing.size());

    std::vector<uint8_t> message(data, data + size);
    SNetMsg59::ToHost(message.data(), message.size());
    std::vector<size_t> walked;
    for (auto item = SNetMsg59::ItemAt(data, size, SNetMsg59::kHeaderSize, true); item;
         item = SNetMsg59::ItemAt(data, size, item->End(), true))
        walked.push_back(item->End());
    std::vector<size_t> seen;
    SNetMsg59::ForEachItem(message.data(), message.size(), [&](const auto& item, const uint8_t* itemData) {
        if (item.End() > size || itemData != message.data() + item.dataOffset)
            std::abort();
        seen.push_back(item.End());
    });
    if (size >= SNetMsg59::kHeaderSize && seen != walked)
        std::abort();
    SNetMsg59::ToNet(message.data(), message.size());
    if (IsWellFormed(data, size) && std::memcmp(message.data(), data, size) != 0)
        std::abort();
    return 0;
}
