/*
 * Decodes the fixed part of an enhanced metafile's header and, separately, walks the record chain
 * to check that sizes and offsets stay inside the buffer. The walk begins with the header reader,
 * whose limits on the record size make the later reads and subtractions valid, then checks the
 * header's own offsets before it looks at the next record. Nothing is kept between calls, and the
 * buffer is only read.
 */
#include "platform/gdi/EnhMetaHeader.h"

#include "platform/base/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 88;
constexpr uint32_t kHeaderSignature = 0x464D4520; // " EMF"
constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEndOfFile = 14;
constexpr size_t kHeaderWithPixelFormatSize = 100; // the header extension that carries the pixel format fields
constexpr size_t kPixelFormatDescriptorSize = 40;
constexpr size_t kEndOfFileSize = 20;

int32_t HeaderI32(const uint8_t* p) { return static_cast<int32_t>(LoadLE32(p)); }

// Needs at least 96 readable bytes and a headerSize no larger than count; EnhMetaRecordsWithin
// establishes both first. Sums are made in 64 bits so that 32-bit fields cannot wrap.
bool HeaderFieldsWithin(const uint8_t* bits, size_t count, size_t headerSize)
{
    if (headerSize % 4 != 0 || LoadLE32(bits + 48) > count)
        return false;
    const uint64_t descriptionLength = LoadLE32(bits + 60);
    const uint64_t descriptionOffset = LoadLE32(bits + 64);
    // The description counts 16-bit characters, hence the factor 2 and the even offset: 10
    // characters at offset 100 need a header of at least 120 bytes.
    if (descriptionLength != 0
        && (descriptionOffset < kHeaderSize || descriptionOffset % 2 != 0
            || descriptionOffset + 2 * descriptionLength > headerSize))
        return false;
    if (descriptionOffset > headerSize)
        return false;
    // A shorter header leaves these fields to whatever follows it; they are read all the same.
    const uint64_t pixelFormatSize = LoadLE32(bits + 88);
    const uint64_t pixelFormatOffset = LoadLE32(bits + 92);
    const uint64_t pixelFormatLimit = headerSize >= kHeaderWithPixelFormatSize ? headerSize : count;
    // A descriptor announced as shorter than 40 bytes still claims 40: at offset 100 with size 0,
    // the limit must be at least 140.
    if (pixelFormatOffset != 0
        && pixelFormatOffset + std::max<uint64_t>(pixelFormatSize, kPixelFormatDescriptorSize) > pixelFormatLimit)
        return false;
    return true;
}

} // namespace

std::optional<SEnhMetaHeader> ReadEnhMetaHeader(const uint8_t* bytes, size_t count)
{
    if (!bytes || count < kHeaderSize)
        return std::nullopt;
    const uint32_t recordSize = LoadLE32(bytes + 4);
    if (LoadLE32(bytes) != 1 || LoadLE32(bytes + 40) != kHeaderSignature || recordSize < kHeaderSize
        || recordSize > count)
        return std::nullopt;
    SEnhMetaHeader h;
    h.boundsLeft = HeaderI32(bytes + 8);
    h.boundsTop = HeaderI32(bytes + 12);
    h.boundsRight = HeaderI32(bytes + 16);
    h.boundsBottom = HeaderI32(bytes + 20);
    h.frameLeft = HeaderI32(bytes + 24);
    h.frameTop = HeaderI32(bytes + 28);
    h.frameRight = HeaderI32(bytes + 32);
    h.frameBottom = HeaderI32(bytes + 36);
    h.totalBytes = LoadLE32(bytes + 48);
    h.devicePixelsX = HeaderI32(bytes + 72);
    h.devicePixelsY = HeaderI32(bytes + 76);
    h.deviceMillimetresX = HeaderI32(bytes + 80);
    h.deviceMillimetresY = HeaderI32(bytes + 84);
    return h;
}

bool EnhMetaRecordsWithin(const uint8_t* bits, size_t count)
{
    if (!bits || !ReadEnhMetaHeader(bits, count) || count < kHeaderWithPixelFormatSize || LoadLE32(bits) != kEmrHeader)
        return false;
    const size_t headerSize = LoadLE32(bits + 4);
    if (!HeaderFieldsWithin(bits, count, headerSize))
        return false;
    // A record's size is checked against the bytes left before it is added, so offset never passes
    // count and the unsigned subtraction cannot wrap. The minimum size of 8 keeps the walk moving.
    for (size_t offset = headerSize; count - offset >= 8;) {
        const uint32_t type = LoadLE32(bits + offset);
        const size_t size = LoadLE32(bits + offset + 4);
        if (size < 8 || size % 4 != 0 || size > count - offset)
            return false;
        if (type == kEmrEndOfFile) {
            if (size < kEndOfFileSize)
                return false;
            const uint64_t paletteEntries = LoadLE32(bits + offset + 8);
            const uint64_t paletteOffset = LoadLE32(bits + offset + 12);
            // Entries take 4 bytes and the offset counts from the record's start: 2 entries at
            // offset 16 need a size of at least 24.
            return paletteEntries == 0 || paletteOffset + 4 * paletteEntries <= size;
        }
        offset += size;
    }
    return false; // no end-of-file record
}
