// What a helper writes to its question channel: whatever an exploited helper chooses, in pieces
// of any size. No question is ever longer than allowed, and once one was, nothing more is taken.
#include "platform/system/HelperRun.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    kavro::CHelperQuestions questions;
    // The first byte cuts the rest into pieces, as reads from the socket would.
    const size_t piece = size > 0 ? data[0] % 64 + 1 : 1;
    bool fits = true;
    for (size_t at = size > 0 ? 1 : 0; at < size; at += piece) {
        const size_t length = at + piece <= size ? piece : size - at;
        const bool fed = questions.Feed(std::string_view(reinterpret_cast<const char*>(data) + at, length));
        if (!fits && fed)
            std::abort();
        fits = fed;
        while (auto question = questions.Next())
            if (question->size() > kavro::kMaxHelperQuestion || question->find('\n') != std::string::npos)
                std::abort();
    }
    return 0;
}
