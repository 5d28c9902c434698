#pragma once
// Where a movie player sends its movie's sound: the sound server (CMovieSound), or a test's.
// All calls come from the player's thread.

#include <cstdint>
#include <vector>

namespace kavro::media {

class IMovieSoundSink {
public:
    virtual ~IMovieSoundSink() = default;
    // Sound for the frames from firstFrame on (frames of the sound's rate, counted from the
    // movie's first picture); interleaved 16-bit samples.
    virtual void Queue(std::vector<int16_t> samples, int64_t firstFrame) = 0;
    // The picture shown now starts at the sound's frame `frame`; the sound runs on from it for at
    // most `until` frames, the time until the next picture is due.
    virtual void ShowPicture(int64_t frame, int64_t until) = 0;
    // Playing or paused; a pause silences the sound at once.
    virtual void SetPlaying(bool playing) = 0;
    // Drops all sound queued: the movie starts again elsewhere.
    virtual void Reset() = 0;
};

} // namespace kavro::media
