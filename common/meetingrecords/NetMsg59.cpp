/*
 * Builds, converts and reads messages made of a fixed header and a list of tagged items. A sender
 * calls Build and then ToNet; Parse runs ToHost on its own copy and collects the values it knows.
 * Conversion is not idempotent: the direction tells Convert how to read the length fields, so each
 * message must be converted exactly once each way.
 */
#include "common/meetingrecords/NetMsg59.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kavro::meetings {

namespace {

    // Fields lie at odd offsets such as 1 and 5, so they are copied out with memcpy; a cast
    // pointer would be misaligned.
    template <typename T> T Load(const uint8_t* p)
    {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    template <typename T> void Store(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

    // Host order <-> big-endian; the same swap serves both directions.
    template <typename T> void SwapInPlace(uint8_t* p)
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
        size_t end = SNetMsg59::kHeaderSize;
        for (auto item = SNetMsg59::ItemAt(message, length, end, lengthIsNetwork); item;
             item = SNetMsg59::ItemAt(message, length, end, lengthIsNetwork)) {
            // ItemAt has already decoded the length into the view, so swapping the field here does
            // not disturb the data offset or End() used below.
            SwapInPlace<uint16_t>(message + item->dataOffset - 2);
            // The smaller count keeps the swaps inside the item: a kFourU32 item with only 10 data
            // bytes has two values converted, and its last 2 bytes stay as they are.
            const size_t values = std::min<size_t>(SNetMsg59::ValueCount(item->kind), item->dataLength / 4);
            for (size_t i = 0; i < values; ++i)
                SwapInPlace<uint32_t>(message + item->dataOffset + 4 * i);
            end = item->End();
        }
        // What follows the last whole item stays unconverted; its length field, read in the other
        // byte order, could pass for an item. The list is ended there so that no reader sees it.
        if (end < length)
            message[end] = 0;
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

std::optional<SNetMsg59ItemView> SNetMsg59::ItemAt(
    const uint8_t* message, size_t length, size_t pos, bool lengthIsNetwork)
{
    // The order matters: pos is checked against length before message[pos] is read, and the
    // subtraction cannot wrap once pos is known to be smaller. The 4 bytes are tag, kind and
    // length.
    if (!message || pos < kHeaderSize || pos >= length || message[pos] == 0 || length - pos < 4)
        return std::nullopt;
    const uint8_t* lengthField = message + pos + 2;
    const uint16_t dataLength
        = lengthIsNetwork ? static_cast<uint16_t>((lengthField[0] << 8) | lengthField[1]) : Load<uint16_t>(lengthField);
    // With length 20 and an item at 9, 20 - 9 - 4 leaves room for 7 data bytes; a declared 8 ends
    // the list.
    if (length - pos - 4 < dataLength)
        return std::nullopt;
    return SNetMsg59ItemView { message[pos], message[pos + 1], pos + 4, dataLength };
}

std::vector<uint8_t> SNetMsg59::Build(uint32_t objectId, uint32_t pageId, std::span<const SNetMsg59Item> items)
{
    if (items.empty())
        return {};
    // Starts at 10, the header and the closing 0 byte; one item with 8 data bytes brings it to 22.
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
        // An empty vector may hand out a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (!item.data.empty())
            std::memcpy(message.data() + pos + 4, item.data.data(), item.data.size());
        pos += 4 + item.data.size();
    }
    return message; // the last byte stays 0 and ends the list
}

void SNetMsg59::ToNet(uint8_t* message, size_t length) { Convert(message, length, false); }

void SNetMsg59::ToHost(uint8_t* message, size_t length) { Convert(message, length, true); }

std::optional<SNetObjectProps> SNetObjectProps::Parse(std::span<const uint8_t> message)
{
    if (message.size() < SNetMsg59::kHeaderSize || message.size() > SNetMsg59::kMaxLength)
        return std::nullopt;
    // ToHost writes into the buffer, and the caller's bytes are read-only.
    std::vector<uint8_t> copy(message.begin(), message.end());
    SNetMsg59::ToHost(copy.data(), copy.size());
    SNetObjectProps props;
    props.objectId = Load<uint32_t>(copy.data() + 1);
    props.pageId = Load<uint32_t>(copy.data() + 5);
    // Holds the latest transparency value met so far, so the colour check below depends on the
    // order of the items.
    std::optional<bool> transparencySeen;
    SNetMsg59::ForEachItem(copy.data(), copy.size(), [&](const SNetMsg59ItemView& item, const uint8_t* data) {
        const size_t n = item.dataLength;
        // The tag alone decides how the data are read. The kind only decided what ToHost swapped,
        // so an item of another kind is still taken, with its bytes as that kind left them.
        switch (item.tag) {
        case kTagMirrored:
            if (n >= 1)
                props.mirrored = data[0] != 0;
            break;
        case kTagLocked:
            if (n >= 1)
                props.locked = data[0] != 0;
            break;
        case kTagOffset:
            if (n >= 8)
                props.offset = std::array<int32_t, 2> { Load<int32_t>(data), Load<int32_t>(data + 4) };
            break;
        case kTagScaleX:
            // Replaces the whole scales value, so y and width from an earlier kTagScales item are
            // dropped.
            if (n >= 4)
                props.scales = SScales { Load<int32_t>(data), std::nullopt };
            break;
        case kTagScales:
            if (n >= 12)
                props.scales = SScales { Load<int32_t>(data),
                    std::array<int32_t, 2> { Load<int32_t>(data + 4), Load<int32_t>(data + 8) } };
            break;
        case kTagAngle:
            if (n >= 4)
                props.angle = Load<int32_t>(data);
            break;
        case kTagCrop:
            if (n >= 16)
                props.crop = std::array<int32_t, 4> { Load<int32_t>(data), Load<int32_t>(data + 4),
                    Load<int32_t>(data + 8), Load<int32_t>(data + 12) };
            break;
        case kTagTransparency:
            if (n >= 1) {
                props.transparency = data[0] != 0;
                transparencySeen = props.transparency;
            }
            break;
        case kTagColours: {
            // The limit of 203 is not itself a multiple of 4, so the longest regular list is 200
            // bytes, or 50 colours. The flags are not cleared by a later regular list.
            if (n % 4 != 0 || n > kMaxColourBytes) {
                if (!transparencySeen)
                    props.badColoursBeforeTransparency = true;
                else if (*transparencySeen)
                    props.badColoursTransparent = true;
            }
            std::vector<uint32_t> colours;
            // Whole values only: 10 bytes give two colours and the last 2 bytes are ignored. A
            // list with no data still sets colours, to an empty vector, which differs from no
            // colour item.
            for (size_t at = 0; at + 4 <= n; at += 4)
                colours.push_back(Load<uint32_t>(data + at));
            props.colours = std::move(colours);
            break;
        }
        case kTagOpacity:
            if (n >= 1)
                props.opacity = data[0];
            break;
        case kTagFill:
            if (n >= 4)
                props.fill = Load<uint32_t>(data);
            break;
        case kTagBorder:
            if (n >= 4)
                props.border = Load<uint32_t>(data);
            break;
        case kTagText:
            // The item's length bounds the text, so zero bytes inside it are kept and no
            // terminator is needed.
            props.text = std::string(reinterpret_cast<const char*>(data), n);
            break;
        // Unknown tags are skipped without failing the message, and the walk goes on at the next
        // item.
        default:
            break;
        }
    });
    return props;
}

} // namespace kavro::meetings
