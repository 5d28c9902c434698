// The movie player helper's request header as the helper reads it from its standard input: taken
// only when whole and within the limits, and what is taken is written back byte for byte.
#include "platform/media/MovieStreamMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past it is seen.
    const std::vector<uint8_t> copy(data, data + size);
    const auto request = kavro::media::DecodeMovieRequestHeader(copy.data(), copy.size());
    if (!request)
        return 0;
    const std::string again = kavro::media::EncodeMovieRequestHeader(*request);
    if (again.size() > size || std::memcmp(again.data(), copy.data(), again.size()) != 0)
        std::abort();
    return 0;
}
