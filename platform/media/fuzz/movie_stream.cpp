// The player's reader of the helper's answer over hostile bytes, fed in pieces of changing size,
// now through Feed, now straight into the picture's or the sound's place as the player reads its
// pipe: it must never write outside a picture or a piece of sound nor allocate beyond its limit,
// and the sound it hands on comes in order.
#include "platform/media/MovieStreamMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    kavro::media::CMovieStreamReader reader(QSize(64, 48));
    size_t at = 1;
    size_t piece = 1 + data[0] % 13;
    const bool direct = data[0] & 0x80;
    int64_t soundNext = 0;
    while (at < size) {
        size_t taken = 0;
        uint8_t* space = reader.PictureSpace();
        if (!space)
            space = reader.SoundSpace();
        if (direct && space) {
            taken = std::min({ piece, size - at, reader.Wanted() });
            std::memcpy(space, data + at, taken);
            reader.Advance(taken);
        } else {
            taken = reader.Feed(data + at, std::min(piece, size - at));
        }
        at += taken;
        if (reader.HasPicture()) {
            int64_t index = 0;
            reader.TakePicture(index);
        } else if (reader.HasSound()) {
            int64_t first = -1;
            const auto samples = reader.TakeSound(first);
            const int channels = reader.SoundFormat() ? reader.SoundFormat()->channels : 0;
            if (first < soundNext || channels < 1 || samples.empty() || samples.size() % size_t(channels) != 0)
                std::abort();
            soundNext = first + int64_t(samples.size()) / channels;
        } else if (taken == 0) {
            break;
        }
        piece = piece * 7 % 31 + 1;
    }
    return 0;
}
