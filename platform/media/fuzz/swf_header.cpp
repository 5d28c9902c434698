/*
 * Runs arbitrary bytes through ReadSwfHeader and ignores the result; only a crash shows.
 */
#include "platform/media/FlashHeaderReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SFlashMovieHeader header;
    ReadSwfHeader(std::span<const uint8_t>(data, size), header);
    return 0;
}
