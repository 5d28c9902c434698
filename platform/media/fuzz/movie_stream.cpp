// The player's reader of the helper's answer over hostile bytes, fed in pieces of changing size:
// it must never write outside a picture nor allocate beyond its limit.
#include "platform/media/MovieStreamMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    kavro::media::CMovieStreamReader reader(QSize(64, 48));
    size_t at = 1;
    size_t piece = 1 + data[0] % 13;
    while (at < size) {
        const size_t taken = reader.Feed(data + at, std::min(piece, size - at));
        at += taken;
        if (reader.HasPicture()) {
            int64_t index = 0;
            reader.TakePicture(index);
        } else if (taken == 0) {
            break;
        }
        piece = piece * 7 % 31 + 1;
    }
    return 0;
}
