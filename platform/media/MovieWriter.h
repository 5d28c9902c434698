#pragma once
// CMovieWriter: encodes video frames and interleaved 16-bit sound into one
// movie file through FFmpeg's libraries. Video frames are placed by their
// frame index (time base 1 / frame rate), so a gap in the indices is a gap in
// the movie's time, not a change of speed. Sound is resampled to what the
// audio encoder accepts. Every call is safe from any thread: the recording's
// frame and sound threads write concurrently.

#include <QRect>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;
struct AVAudioFifo;

namespace kavro::media {

// One output kind: the container and the codecs FFmpeg names them by.
struct SMovieKind {
    std::string container; // "matroska", "avi", "asf", "swf", "flv"
    std::string videoCodec; // "libx264", "mpeg4", "wmv2", "flv"
    std::string audioCodec; // "libmp3lame", "pcm_s16le", "wmav2"
    bool operator==(const SMovieKind&) const = default;
};

struct SMovieWriterSettings {
    SMovieKind kind;
    int width = 640;
    int height = 480;
    double frameRate = 15.0;
    bool audio = false;
    int sampleRate = 44100; // of the sound handed to WriteAudio
    int channels = 2;
    int audioBitRate = 128000;
};

class CMovieWriter {
public:
    CMovieWriter();
    ~CMovieWriter();
    CMovieWriter(const CMovieWriter&) = delete;
    CMovieWriter& operator=(const CMovieWriter&) = delete;

    // Creates the file and writes its header; false (with LastError) when the
    // container or a codec is missing or the file cannot be written.
    bool Open(const std::string& path, const SMovieWriterSettings& settings);
    // One picture of any size and pixel format, scaled to the movie's size.
    // A negative stride reads the rows bottom-up. Indices must grow; a repeated
    // or older index is ignored.
    bool WriteVideo(const uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int width, int height,
        int64_t frameIndex);
    // Interleaved signed 16-bit samples at the settings' rate and channels.
    bool WriteAudio(const int16_t* samples, int frames);
    // Drains the encoders and writes the trailer. False when any write failed.
    bool Close();

    bool IsOpen() const { return m_format != nullptr; }
    const std::string& LastError() const { return m_error; }
    int64_t VideoFramesWritten() const { return m_videoFrames; }
    // Where a width x height picture goes in a frame of the movie's size: as
    // large as fits with its aspect kept, centred.
    static QRect FitInside(int width, int height, int frameWidth, int frameHeight);
    const SMovieWriterSettings& Settings() const { return m_settings; }

private:
    bool Fail(const std::string& what);
    bool OpenVideo();
    bool OpenAudio();
    bool EncodeAudioFromFifo(bool flush);
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    void Release();

    std::mutex m_mutex;
    SMovieWriterSettings m_settings;
    std::string m_error;
    bool m_failed = false;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_video = nullptr;
    AVStream* m_videoStream = nullptr;
    AVFrame* m_videoFrame = nullptr;
    SwsContext* m_sws = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_audioStream = nullptr;
    AVFrame* m_audioFrame = nullptr;
    SwrContext* m_swr = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_lastVideoIndex = -1;
    int64_t m_videoFrames = 0;
    int64_t m_audioSamples = 0;
};

} // namespace kavro::media
