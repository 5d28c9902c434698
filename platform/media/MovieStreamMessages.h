#pragma once
// The messages between a movie player and its helper program (KavroMoviePlayer). The player
// sends a request: a header and the movie's bytes. The helper answers with a stream of records:
// first what the movie is (the size of the pictures it will send, their rate, whether the movie
// plays), then, when the movie has sound, the sound's rate and channels; then one record per
// picture, 32-bit RGB at that size, between them the sound in pieces (16-bit samples, each piece
// with the frame of the sound it starts at, counted from the first picture), and an end record.
// The helper is fed untrusted bytes, so everything it answers is checked as strictly as the
// movie itself.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavro::media {

// Pictures are never larger than this on either side, whatever the movie claims.
constexpr int kMaxMoviePictureSide = 4096;
// Movies larger than this are not played (their bytes go to the helper whole).
constexpr uint32_t kMaxPlayedMovieBytes = 256u << 20;
constexpr size_t kMovieRequestHeaderBytes = 24;
// A piece of sound holds at most this many frames (a frame: one sample of each channel).
constexpr uint32_t kMaxMovieSoundPieceFrames = 8192;

struct SMovieRequest {
    uint32_t startPicture = 0; // pictures before it are decoded but not sent
    uint32_t maxWidth = 0; // the pictures are brought down to fit, keeping their shape
    uint32_t maxHeight = 0;
    uint32_t movieBytes = 0; // the movie's bytes follow the header
};

std::string EncodeMovieRequestHeader(const SMovieRequest& request);
// Null when the header is damaged or asks for more than the limits above.
std::optional<SMovieRequest> DecodeMovieRequestHeader(const uint8_t* data, size_t size);

struct SMovieStreamInfo {
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    // false: the helper cannot play the movie; it sends at most its first picture.
    bool playable = false;
};

std::string EncodeMovieStreamInfo(const SMovieStreamInfo& info);

// The sound's format: rate 8000..96000 frames a second, 1 or 2 channels.
struct SMovieSoundFormat {
    int rate = 0;
    int channels = 0;
    bool operator==(const SMovieSoundFormat&) const = default;
};

std::string EncodeMovieSoundFormat(const SMovieSoundFormat& format);
// A whole piece of sound: frames × channels interleaved samples (1..kMaxMovieSoundPieceFrames
// frames) starting at the sound's frame firstFrame.
std::string EncodeMovieSound(uint32_t firstFrame, const int16_t* samples, uint32_t frames, int channels);
// A picture record's header; the picture's rows follow, width × 4 bytes each.
std::string EncodeMoviePictureHeader(uint32_t index);
std::string EncodeMovieStreamEnd();

// Reads the helper's answer as it arrives, in pieces of any size. Pictures are written straight
// into images of the announced size, so nothing the helper says makes the reader allocate more
// than one picture (and one bounded piece of sound).
class CMovieStreamReader {
public:
    enum class EState { Info, PictureHeader, PictureRows, SoundSamples, Ended, Damaged };

    // What the answer may announce at most (the request's own limits).
    explicit CMovieStreamReader(QSize limit = QSize(kMaxMoviePictureSide, kMaxMoviePictureSide));

    // Takes bytes; returns how many it took. It takes none once a picture or a piece of sound is
    // complete and not yet taken (TakePicture, TakeSound), so a reader of a pipe stops reading
    // while pictures wait.
    size_t Feed(const uint8_t* data, size_t size);
    EState State() const { return m_state; }
    bool HasInfo() const { return m_info.has_value(); }
    const SMovieStreamInfo& Info() const { return *m_info; }
    bool HasPicture() const { return m_pictureReady; }
    // The complete picture and its index; the reader goes on with the next record.
    QImage TakePicture(int64_t& index);
    // The sound's format, when the movie has sound.
    const std::optional<SMovieSoundFormat>& SoundFormat() const { return m_soundFormat; }
    bool HasSound() const { return m_soundReady; }
    // The complete piece of sound (interleaved samples) and the frame it starts at; pieces come
    // in order and never overlap.
    std::vector<int16_t> TakeSound(int64_t& firstFrame);
    // How many bytes the reader wants next (0 while a picture waits or the answer is over).
    size_t Wanted() const;
    // While a picture's pixels (or a piece of sound's samples) are read: where the next bytes
    // go, at most Wanted() of them, so a pipe can be read straight into the picture; Advance then
    // takes them. Null otherwise.
    uint8_t* PictureSpace();
    uint8_t* SoundSpace();
    void Advance(size_t count);

private:
    QSize m_limit;
    EState m_state = EState::Info;
    std::optional<SMovieStreamInfo> m_info;
    std::string m_header; // the record header gathered so far
    QImage m_picture;
    int64_t m_pictureIndex = -1;
    int64_t m_lastIndex = -1;
    size_t m_rowBytesDone = 0; // bytes of the picture already written
    bool m_pictureReady = false;
    std::optional<SMovieSoundFormat> m_soundFormat;
    std::vector<int16_t> m_sound;
    int64_t m_soundFirst = 0;
    int64_t m_soundNext = 0; // the first frame the next piece may start at
    size_t m_soundBytesDone = 0;
    bool m_soundReady = false;

    size_t HeaderSize() const;
    bool TakeHeader();
    bool TakeSoundHeader();
};

} // namespace kavro::media
