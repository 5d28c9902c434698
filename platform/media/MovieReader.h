#pragma once
// CMovieReader: opens a movie file (or movie bytes) through FFmpeg's libraries,
// says what it holds and decodes its pictures and sound. The bytes come from
// outside (any file the user hands over), so nothing in them is trusted:
// every failure is a false return, never a crash.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVIOContext;

namespace kavro::media {

struct SMovieInfo {
    double durationSeconds = 0.0;
    double frameRate = 0.0;
    int width = 0;
    int height = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    int sampleRate = 0;
    int channels = 0;
    // The picture decoder's short name ("flv", "h264", "mjpeg"...), empty without video.
    std::string videoCodec;
};

class CMovieReader {
public:
    CMovieReader();
    ~CMovieReader();
    CMovieReader(const CMovieReader&) = delete;
    CMovieReader& operator=(const CMovieReader&) = delete;

    bool Open(const std::string& path);
    // Reads the movie from memory; the bytes are copied.
    bool OpenBytes(const uint8_t* data, size_t size);
    bool OpenBytes(std::vector<uint8_t> bytes);
    // Before opening: only these container formats are tried (FFmpeg's names, comma-separated;
    // empty: any), and no sound is decoded.
    void SetAllowedFormats(std::string formats) { m_allowedFormats = std::move(formats); }
    void SetPicturesOnly(bool picturesOnly) { m_picturesOnly = picturesOnly; }
    // Before decoding: the sound is converted to this rate and channel count (0: the movie's own).
    void SetSoundFormat(int rate, int channels)
    {
        m_soundRate = rate;
        m_soundChannels = channels;
    }
    const SMovieInfo& Info() const { return m_info; }

    // Decodes the whole movie in order: each picture (with its frame index at
    // the movie's frame rate) and each piece of sound as interleaved signed
    // 16-bit samples at the movie's own rate and channels (or those set). A
    // handler that returns false ends the decoding (not a failure).
    // maxPictures bounds the work (0 = no bound).
    using PictureHandler = std::function<bool(const AVFrame& picture, int64_t index)>;
    using SoundHandler = std::function<bool(const int16_t* samples, int frames)>;
    bool Decode(const PictureHandler& onPicture, const SoundHandler& onSound, int64_t maxPictures = 0);
    // The same, each piece of sound with the time its first sample is heard, in seconds from the
    // first picture (NaN when the movie does not say).
    using TimedSoundHandler = std::function<bool(const int16_t* samples, int frames, double seconds)>;
    bool DecodeWithTimes(const PictureHandler& onPicture, const TimedSoundHandler& onSound, int64_t maxPictures = 0);

    // The picture at index (0-based), converted to 32-bit RGB; null when the
    // movie has fewer pictures.
    QImage PictureAt(int64_t index);

private:
    bool OpenContext();
    void Release();

    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    SMovieInfo m_info;
    std::string m_allowedFormats;
    bool m_picturesOnly = false;
    int m_soundRate = 0;
    int m_soundChannels = 0;

    static int ReadBytes(void* reader, uint8_t* buffer, int size);
    static int64_t SeekBytes(void* reader, int64_t offset, int whence);
};

// Converts a picture of the movie to 32-bit RGB at its own size.
QImage PictureToImage(const AVFrame& picture);

} // namespace kavro::media
