/*
 * Builds a message from a header, a list of tagged items and a closing zero byte, and converts its
 * integers between host and network order in place. Build writes host order, so ToNet has to run
 * once before the bytes go out, and ToHost once on received bytes before they are read. Both share
 * one walk over the items. On a little-endian host, running the same direction twice would swap
 * the header back and misread the item lengths.
 */
#include "capture/meetings/records/NetMsg59.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kavro::meetings {

namespace {

// Copies instead of casting the pointer, because fields sit at odd offsets such as 1 and 5.
template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// Host order <-> big-endian; the same swap serves both directions.
template <typename T>
void SwapInPlace(uint8_t* p)
{
    if constexpr (std::endian::native == std::endian::little)
        std::reverse(p, p + sizeof(T));
}

// Walks the items and converts each one; lengthIsNetwork says whether an item's length field
// has to be converted before it can be read.
void Convert(uint8_t* message, size_t length, bool lengthIsNetwork)
{
    if (!message || length < SNetMsg59::kHeaderSize)
        return;
    SwapInPlace<uint32_t>(message + 1);
    SwapInPlace<uint32_t>(message + 5);
    size_t pos = SNetMsg59::kHeaderSize;
    while (pos + 4 <= length && message[pos] != 0) {
        uint8_t* lengthField = message + pos + 2;
        uint16_t dataLength = Load<uint16_t>(lengthField);
        // Coming from the network the field is still big-endian: bytes 01 02 mean 258. It is read
        // before the swap below changes it.
        if (lengthIsNetwork)
            dataLength = static_cast<uint16_t>((lengthField[0] << 8) | lengthField[1]);
        const size_t end = pos + 4 + dataLength;
        // An item that claims more data than is left ends the walk with its own bytes untouched;
        // the items before it stay converted.
        if (end > length)
            break;
        SwapInPlace<uint16_t>(lengthField);
        // Swaps only values that are wholly there: kThreeU32 with 8 data bytes converts two.
        const size_t values = std::min<size_t>(SNetMsg59::ValueCount(message[pos + 1]), dataLength / 4);
        for (size_t i = 0; i < values; ++i)
            SwapInPlace<uint32_t>(message + pos + 4 + 4 * i);
        pos = end;
    }
}

} // namespace

size_t SNetMsg59::ValueCount(uint8_t kind)
{
    switch (kind) {
    case kOneU32:
    case kOneU32b:
        return 1;
    case kTwoU32:
        return 2;
    case kThreeU32:
        return 3;
    case kFourU32:
        return 4;
    default:
        return 0;
    }
}

std::vector<uint8_t> SNetMsg59::Build(uint32_t objectId, uint32_t pageId, std::span<const SNetMsg59Item> items)
{
    if (items.empty())
        return {};
    // The extra byte is the closing zero, which is why an item may not use tag 0.
    size_t total = kHeaderSize + 1;
    for (const auto& item : items) {
        if (item.tag == 0 || item.data.size() > 0xFFFF)
            return {};
        total += 4 + item.data.size();
        if (total > kMaxLength)
            return {};
    }
    std::vector<uint8_t> message(total, 0);
    message[0] = kType;
    Store(message.data() + 1, objectId);
    Store(message.data() + 5, pageId);
    size_t pos = kHeaderSize;
    for (const auto& item : items) {
        message[pos] = item.tag;
        message[pos + 1] = item.kind;
        Store(message.data() + pos + 2, static_cast<uint16_t>(item.data.size()));
        if (!item.data.empty())
            std::memcpy(message.data() + pos + 4, item.data.data(), item.data.size());
        pos += 4 + item.data.size();
    }
    return message; // the last byte stays 0 and ends the list
}

void SNetMsg59::ToNet(uint8_t* message, size_t length)
{
    Convert(message, length, false);
}

void SNetMsg59::ToHost(uint8_t* message, size_t length)
{
    Convert(message, length, true);
}

} // namespace kavro::meetings
