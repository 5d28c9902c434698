#include "platform/gdi/EnhMetaHeader.h"

#include <cstring>

namespace {

constexpr size_t kHeaderSize = 88;
constexpr uint32_t kSignature = 0x464D4520; // " EMF"

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

} // namespace

std::optional<SEnhMetaHeader> ReadEnhMetaHeader(const uint8_t* bytes, size_t count)
{
    if (!bytes || count < kHeaderSize)
        return std::nullopt;
    const uint32_t recordSize = U32(bytes + 4);
    if (U32(bytes) != 1 || U32(bytes + 40) != kSignature || recordSize < kHeaderSize || recordSize > count)
        return std::nullopt;
    SEnhMetaHeader h;
    h.boundsLeft = I32(bytes + 8);
    h.boundsTop = I32(bytes + 12);
    h.boundsRight = I32(bytes + 16);
    h.boundsBottom = I32(bytes + 20);
    h.frameLeft = I32(bytes + 24);
    h.frameTop = I32(bytes + 28);
    h.frameRight = I32(bytes + 32);
    h.frameBottom = I32(bytes + 36);
    h.totalBytes = U32(bytes + 48);
    h.devicePixelsX = I32(bytes + 72);
    h.devicePixelsY = I32(bytes + 76);
    h.deviceMillimetresX = I32(bytes + 80);
    h.deviceMillimetresY = I32(bytes + 84);
    return h;
}
