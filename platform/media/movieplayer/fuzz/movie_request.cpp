// The movie player helper's whole road over hostile movie bytes: opening, decoding and scaling
// must never read out of bounds or crash, and the answer must stay one its reader accepts.
#include "platform/media/movieplayer/MovieAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    // Three bytes steer the request and the rest is the movie, which is empty at size 3.
    if (size < 3)
        return 0;
    kavro::media::SMovieRequest request;
    request.startPicture = data[0] % 4;
    // Bounds run from 1 to 1021 (1 + 255 * 4), so neither is zero.
    request.maxWidth = 1 + data[1] * 4;
    request.maxHeight = 1 + data[2] * 4;
    std::vector<uint8_t> movie(data + 3, data + size);
    request.movieBytes = uint32_t(movie.size());
    // Takes the request's bounds because MovieAnswerSize never exceeds them; it lives across
    // writes, as records form one stream.
    kavro::media::CMovieStreamReader reader(QSize(int(request.maxWidth), int(request.maxHeight)));
    int pictures = 0;
    kavro::media::AnswerMovieRequest(request, std::move(movie), [&](std::string_view bytes) {
        const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
        size_t left = bytes.size();
        while (left > 0) {
            const size_t taken = reader.Feed(at, left);
            at += taken;
            left -= taken;
            if (reader.HasPicture()) {
                int64_t index = 0;
                reader.TakePicture(index);
                ++pictures;
            } else if (reader.HasSound()) {
                int64_t first = 0;
                reader.TakeSound(first);
            } else if (taken == 0) {
                // Stops only when no byte was taken and nothing finished is waiting; otherwise the
                // loop would spin.
                break;
            }
        }
        if (reader.State() == kavro::media::CMovieStreamReader::EState::Damaged)
            std::abort();
        // The sixth picture returns false, which ends decoding early; the end record is still
        // written and checked here.
        return pictures < 6;
    });
    return 0;
}
