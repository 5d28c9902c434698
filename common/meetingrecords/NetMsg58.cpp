/*
 * Cuts a run of points into messages that each fit one frame. FromPoints makes one chunk per call,
 * sized by MaxPoints and narrowed to 16 bits by RoundCoordinate; between calls first must advance,
 * and remaining shrink, by the number of points returned.
 */
#include "common/meetingrecords/NetDocumentMessages.h"

#include <cmath>
#include <limits>

namespace kavro::meetings {

size_t SNetMsg58::MaxPoints(unsigned blockSizeKiB)
{
    size_t bytes = static_cast<size_t>(blockSizeKiB) * 1024;
    // One frame holds at most 8192 message bytes; larger blocks cannot travel.
    size_t n = bytes > 136 ? (bytes - 136) / 4 : 0;
    // A 1 KiB block gives (1024 - 136) / 4 = 222 points; a block of 0 gives none.
    return std::min(n, (8192 - kMinSize) / 4);
}

int16_t SNetMsg58::RoundCoordinate(double v)
{
    if (std::isnan(v))
        return 0;
    double r = std::round(v); // half away from zero
    // Clamped before the cast, because converting a double outside the int16_t range is undefined;
    // infinities end at the limits too.
    if (r > std::numeric_limits<int16_t>::max())
        return std::numeric_limits<int16_t>::max();
    if (r < std::numeric_limits<int16_t>::min())
        return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(r);
}

std::optional<SNetMsg58> SNetMsg58::FromPoints(uint32_t objectId, uint32_t pageId, std::span<const SPoint> points,
    size_t first, size_t remaining, bool last, unsigned blockSizeKiB)
{
    if (first > points.size())
        return std::nullopt;
    remaining = std::min(remaining, points.size() - first);
    if (remaining == 0)
        return std::nullopt;
    size_t n = std::min(remaining, MaxPoints(blockSizeKiB));
    if (n == 0)
        return std::nullopt;
    SNetMsg58 chunk;
    chunk.objectId = objectId;
    chunk.pageId = pageId;
    // Only the chunk that takes everything left is marked: 500 points at 222 a chunk go as 222,
    // 222 and 56, and the first two stay unmarked even when last is true.
    chunk.lastChunk = last && n == remaining;
    chunk.points.reserve(n);
    for (size_t i = first; i < first + n; ++i)
        chunk.points.emplace_back(RoundCoordinate(points[i].x), RoundCoordinate(points[i].y));
    return chunk;
}

} // namespace kavro::meetings
