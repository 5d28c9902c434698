#pragma once
// CMovieSound: the sound of a movie on a page, played through the sound server in step with the
// movie's pictures. The movie player tells it which picture shows since when; a thread of its
// own writes the sound that belongs to that moment to the sound server's output (the samples
// come from the movie helper's answer, decoded in the helper's confinement, never here). When
// the pictures stop (a pause, or a picture late) the sound stops with them; a pause drops what
// the output still held, so it is silent at once, and the sound goes on from the paused picture.
// The output opens when the movie first plays; without a sound server the movie plays silent.

#include "platform/media/MovieSoundSink.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kavro::media {

// Where the sound goes: the sound server's playback, or a test's.
class IMovieSoundDevice {
public:
    virtual ~IMovieSoundDevice() = default;
    // Interleaved 16-bit samples; may wait while the output is full. False when it failed.
    virtual bool Write(const int16_t* samples, size_t frames) = 0;
    // Frames written and not yet heard.
    virtual int64_t LatencyFrames() = 0;
    // Drops what was written and not yet heard.
    virtual void Flush() = 0;
};

class CMovieSound : public IMovieSoundSink {
public:
    // Opens the output on the sound's thread; null when there is none.
    using DeviceFactory = std::function<std::unique_ptr<IMovieSoundDevice>(int rate, int channels)>;
    // The sound server's playback; null when no server answers (none is started for it).
    static std::unique_ptr<IMovieSoundDevice> OpenSoundServer(int rate, int channels);

    // rate 8000..96000, channels 1 or 2; by default the sound server's output.
    CMovieSound(int rate, int channels, DeviceFactory openDevice = {});
    ~CMovieSound() override;
    CMovieSound(const CMovieSound&) = delete;
    CMovieSound& operator=(const CMovieSound&) = delete;

    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }

    void Queue(std::vector<int16_t> samples, int64_t firstFrame) override;
    void ShowPicture(int64_t frame, int64_t until) override;
    void SetPlaying(bool playing) override;
    void Reset() override;

    // Frames queued and not yet written (tests, and to bound what waits).
    int64_t QueuedFrames() const;
    // The output could not be opened: the movie plays silent.
    bool IsSilent() const;

private:
    struct SChunk {
        int64_t first = 0;
        std::vector<int16_t> samples;
        int64_t End(int channels) const { return first + int64_t(samples.size()) / channels; }
    };
    void Run();
    // The sound frame the listener should hear now, by the picture shown; under the lock.
    int64_t NowFrame(std::chrono::steady_clock::time_point now) const;
    // Fills out with the frames [from, from + count) from the queue, silence where none came.
    void Gather(int64_t from, size_t count, std::vector<int16_t>& out);
    // Drops the queued sound that ends before the frame.
    void DropBefore(int64_t frame);

    const int m_rate;
    const int m_channels;
    DeviceFactory m_openDevice;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<SChunk> m_queue;
    int64_t m_queuedFrames = 0;
    bool m_playing = false;
    bool m_flush = false;
    bool m_stop = false;
    bool m_silent = false;
    int64_t m_pictureFrame = -1; // the sound frame of the picture shown, -1 before one
    int64_t m_pictureUntil = 0; // frames it may run past it
    std::chrono::steady_clock::time_point m_pictureAt {};
    int64_t m_written = -1; // the frame the next write starts at; -1: from the picture
    std::thread m_thread;
};

} // namespace kavro::media
