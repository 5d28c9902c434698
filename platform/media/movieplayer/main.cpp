// KavroMoviePlayer: decodes one movie into pictures.
//
//   KavroMoviePlayer < request > answer stream
//
// The request and the answer are those of platform/media/MovieStreamMessages.h. The player
// starts clean, limits its processor time and memory, reads the request, and only then,
// confined to computing (platform/sandbox: no file, no network, no executable memory), hands the
// movie to the decoders. It writes pictures as fast as its reader
// takes them, so a paused movie costs nothing. Status 0 after the whole answer; 1 when the movie
// could not be read or the reader went away; 2 when the request was not read; 3 when the
// confinement could not be entered.

#include "platform/base/FdIo.h"
#include "platform/media/movieplayer/MovieAnswer.h"
#include "platform/sandbox/HelperSandbox.h"

extern "C" {
#include <libavutil/log.h>
}

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>
#include <vector>

int main()
{
    kavro::CleanHelperStart();
    // A movie plays for as long as it lasts: the processor bound is generous, the memory one not.
    kavro::LimitHelperResources({ 3600, 1ull << 30 });
    // A reader that went away ends the writing with an error, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    av_log_set_level(AV_LOG_QUIET);
    uint8_t header[kavro::media::kMovieRequestHeaderBytes];
    if (!kavro::ReadFully(0, header, sizeof header))
        _exit(2);
    const auto request = kavro::media::DecodeMovieRequestHeader(header, sizeof header);
    if (!request)
        _exit(2);
    std::vector<uint8_t> movie(request->movieBytes);
    if (!kavro::ReadFully(0, movie.data(), movie.size()))
        _exit(2);
    if (!kavro::RestrictHelperCalls())
        _exit(3);
    bool written = true;
    const bool answered = kavro::media::AnswerMovieRequest(*request, std::move(movie),
        [&](std::string_view bytes) { return written = written && kavro::WriteFully(1, bytes.data(), bytes.size()); });
    // _exit: nothing after the answer runs under the filter (exit handlers, leak checks).
    _exit(answered && written ? 0 : 1);
}
