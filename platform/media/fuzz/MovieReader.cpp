// Movie bytes from outside: opening, probing and decoding a few pictures and
// their sound must never read out of bounds or crash.
#include "platform/media/MovieReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kavro::media::CMovieReader reader;
    if (!reader.OpenBytes(data, size))
        return 0;
    int sound = 0;
    reader.Decode([](const AVFrame&, int64_t) { return true; },
        [&](const int16_t*, int frames) { return (sound += frames) < 100000; }, 8);
    return 0;
}
