#pragma once
// The movie player helper's work: decodes the movie of a request and writes the answer stream
// of platform/media/MovieStreamMessages.h. Only Flash video and SWF containers are opened; every
// picture is brought to the answer's size and the sound to 16-bit samples of at most two channels
// before they are written.

#include "platform/media/MovieStreamMessages.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kavro::media {

// write returns false when the reader has gone: the answer stops there. False when the movie
// could not be opened (an answer saying so has still been written).
bool AnswerMovieRequest(
    const SMovieRequest& request, std::vector<uint8_t> movie, const std::function<bool(std::string_view)>& write);

// The size pictures of width × height are sent at: brought down to fit the request's bounds,
// keeping their shape, never enlarged, at least 1 × 1.
QSize MovieAnswerSize(int width, int height, const SMovieRequest& request);

} // namespace kavro::media
