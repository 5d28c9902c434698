#include "platform/gdi/EnhMetaHeader.h"

#include <cstring>

namespace {

constexpr size_t kHeaderSize = 88;
constexpr uint32_t kHeaderSignature = 0x464D4520; // " EMF"

uint32_t HeaderU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t HeaderI32(const uint8_t* p) { return static_cast<int32_t>(HeaderU32(p)); }

} // namespace

std::optional<SEnhMetaHeader> ReadEnhMetaHeader(const uint8_t* bytes, size_t count)
{
    if (!bytes || count < kHeaderSize)
        return std::nullopt;
    const uint32_t recordSize = HeaderU32(bytes + 4);
    if (HeaderU32(bytes) != 1 || HeaderU32(bytes + 40) != kHeaderSignature || recordSize < kHeaderSize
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
    h.totalBytes = HeaderU32(bytes + 48);
    h.devicePixelsX = HeaderI32(bytes + 72);
    h.devicePixelsY = HeaderI32(bytes + 76);
    h.deviceMillimetresX = HeaderI32(bytes + 80);
    h.deviceMillimetresY = HeaderI32(bytes + 84);
    return h;
}
