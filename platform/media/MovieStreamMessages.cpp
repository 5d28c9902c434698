/*
 * Turns movie requests and the answering stream of pictures and sound into bytes, and the stream
 * back into images and samples. Numbers travel low byte first, whatever the host. The reader is a
 * state machine: the info block comes first, then tagged headers, and a picture or sound header
 * opens a body whose size follows from what was already accepted. A full body holds the reader
 * still until TakePicture or TakeSound fetches it. Bytes enter through Feed, or the caller writes
 * into PictureSpace or SoundSpace and reports the count with Advance.
 */
#include "platform/media/MovieStreamMessages.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kavro::media {

namespace {

    constexpr char kRequestMagic[4] = { 'K', 'M', 'V', 'Q' };
    constexpr char kInfoMagic[4] = { 'K', 'M', 'V', 'A' };
    // Magic 4, width, height and rate 4 each, playable 1: 4 + 12 + 1 = 17. It must match what
    // EncodeMovieStreamInfo writes.
    constexpr size_t kInfoBytes = 17;
    constexpr char kPictureTag = 'P';
    constexpr char kEndTag = 'E';
    // The header sizes count the tag byte: here 1 + 4 for the index.
    constexpr size_t kPictureHeaderBytes = 5;
    constexpr char kSoundFormatTag = 'F';
    constexpr size_t kSoundFormatBytes = 6;
    constexpr char kSoundTag = 'S';
    constexpr size_t kSoundHeaderBytes = 9;
    constexpr uint32_t kMinSoundRate = 8000;
    constexpr uint32_t kMaxSoundRate = 96000;
    constexpr uint32_t kMaxFrameRateMilli = 240'000;

    void PutU32(std::string& out, uint32_t value)
    {
        // 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }

    uint32_t GetU32(const uint8_t* data)
    {
        // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never
        // lands in a sign bit.
        return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    }

    // Does not check the length: at + 4 must lie within data. The reader's callers hold a complete
    // header by then.
    uint32_t GetU32(const std::string& data, size_t at)
    {
        return GetU32(reinterpret_cast<const uint8_t*>(data.data()) + at);
    }

} // namespace

std::string EncodeMovieRequestHeader(const SMovieRequest& request)
{
    // Magic plus five numbers, 24 bytes; movieBytes is only the length, the movie's own bytes are
    // not appended.
    std::string out(kRequestMagic, 4);
    PutU32(out, 1); // version
    PutU32(out, request.startPicture);
    PutU32(out, request.maxWidth);
    PutU32(out, request.maxHeight);
    PutU32(out, request.movieBytes);
    return out;
}

std::optional<SMovieRequest> DecodeMovieRequestHeader(const uint8_t* data, size_t size)
{
    // The pointer and size are tested first, since the later tests read the data. Bytes beyond the
    // header are ignored.
    if (!data || size < kMovieRequestHeaderBytes || std::memcmp(data, kRequestMagic, 4) != 0 || GetU32(data + 4) != 1)
        return std::nullopt;
    SMovieRequest request;
    request.startPicture = GetU32(data + 8);
    request.maxWidth = GetU32(data + 12);
    request.maxHeight = GetU32(data + 16);
    request.movieBytes = GetU32(data + 20);
    const auto sideOk = [](uint32_t side) { return side >= 1 && side <= uint32_t(kMaxMoviePictureSide); };
    if (!sideOk(request.maxWidth) || !sideOk(request.maxHeight) || request.movieBytes == 0
        || request.movieBytes > kMaxPlayedMovieBytes)
        return std::nullopt;
    return request;
}

std::string EncodeMovieStreamInfo(const SMovieStreamInfo& info)
{
    std::string out(kInfoMagic, 4);
    PutU32(out, uint32_t(info.width));
    PutU32(out, uint32_t(info.height));
    // Sent in thousandths of a picture per second, the 0.5 rounding to nearest: 29.97 becomes
    // 29970.
    PutU32(out, uint32_t(std::clamp(info.frameRate, 0.0, 240.0) * 1000.0 + 0.5));
    out.push_back(info.playable ? 1 : 0);
    return out;
}

std::string EncodeMoviePictureHeader(uint32_t index)
{
    std::string out(1, kPictureTag);
    PutU32(out, index);
    return out;
}

std::string EncodeMovieStreamEnd() { return std::string(1, kEndTag); }

std::string EncodeMovieSoundFormat(const SMovieSoundFormat& format)
{
    std::string out(1, kSoundFormatTag);
    PutU32(out, uint32_t(format.rate));
    out.push_back(static_cast<char>(format.channels));
    return out;
}

std::string EncodeMovieSound(uint32_t firstFrame, const int16_t* samples, uint32_t frames, int channels)
{
    std::string out(1, kSoundTag);
    PutU32(out, firstFrame);
    PutU32(out, frames);
    // A negative channel count gives an empty body. Otherwise samples must hold frames * channels
    // values: 2 stereo frames make 9 + 8 = 17 bytes.
    const size_t count = size_t(frames) * size_t(std::max(channels, 0));
    out.reserve(out.size() + count * 2);
    for (size_t i = 0; i < count; ++i) {
        const auto sample = static_cast<uint16_t>(samples[i]);
        out.push_back(static_cast<char>(sample & 0xFF));
        out.push_back(static_cast<char>(sample >> 8));
    }
    return out;
}

CMovieStreamReader::CMovieStreamReader(QSize limit)
    : m_limit(limit.boundedTo(QSize(kMaxMoviePictureSide, kMaxMoviePictureSide)))
{
}

// The size grows once the tag is known: 1 while the header is empty, then 5 for a picture. The end
// tag and unknown tags stay at 1, so TakeHeader judges them at once.
size_t CMovieStreamReader::HeaderSize() const
{
    if (m_state == EState::Info)
        return kInfoBytes;
    if (m_header.empty())
        return 1;
    switch (m_header[0]) {
    case kPictureTag:
        return kPictureHeaderBytes;
    case kSoundFormatTag:
        return kSoundFormatBytes;
    case kSoundTag:
        return kSoundHeaderBytes;
    default:
        return 1;
    }
}

// Bytes missing until the next step, so a caller can read just that many. Zero means a finished
// picture or sound waits to be taken, or the stream is over.
size_t CMovieStreamReader::Wanted() const
{
    switch (m_state) {
    case EState::Info:
    case EState::PictureHeader:
        return HeaderSize() - m_header.size();
    case EState::PictureRows:
        return m_pictureReady ? 0 : size_t(m_picture.sizeInBytes()) - m_rowBytesDone;
    case EState::SoundSamples:
        return m_soundReady ? 0 : m_sound.size() * sizeof(int16_t) - m_soundBytesDone;
    case EState::Ended:
    case EState::Damaged:
        break;
    }
    return 0;
}

// Needs a complete header. It checks the values before the state moves on; on false, Feed marks
// the stream damaged.
bool CMovieStreamReader::TakeHeader()
{
    if (m_state == EState::Info) {
        if (std::memcmp(m_header.data(), kInfoMagic, 4) != 0)
            return false;
        SMovieStreamInfo info;
        const uint32_t width = GetU32(m_header, 4);
        const uint32_t height = GetU32(m_header, 8);
        const uint32_t rate = GetU32(m_header, 12);
        const auto playable = static_cast<uint8_t>(m_header[16]);
        // Compared while still unsigned: a huge width would turn negative as an int and slip under
        // the limit.
        if (width < 1 || height < 1 || width > uint32_t(m_limit.width()) || height > uint32_t(m_limit.height())
            || rate < 1 || rate > kMaxFrameRateMilli || playable > 1)
            return false;
        info.width = int(width);
        info.height = int(height);
        info.frameRate = rate / 1000.0;
        info.playable = playable == 1;
        m_info = info;
        m_state = EState::PictureHeader;
        return true;
    }
    if (m_header[0] == kEndTag) {
        m_state = EState::Ended;
        return true;
    }
    if (m_header[0] == kSoundFormatTag || m_header[0] == kSoundTag)
        return TakeSoundHeader();
    if (m_header[0] != kPictureTag)
        return false;
    // Held in 64 bits so that a large index stays positive. Indexes may skip but not repeat: after
    // 3, 5 is accepted and 3 is not.
    const int64_t index = GetU32(m_header, 1);
    // Pictures come in order, and a movie that cannot play sends its first picture only.
    if (index <= m_lastIndex || (!m_info->playable && m_lastIndex >= 0))
        return false;
    if (m_picture.isNull() || m_picture.width() != m_info->width || m_picture.height() != m_info->height)
        m_picture = QImage(m_info->width, m_info->height, QImage::Format_ARGB32);
    // The image is also null when its memory could not be had.
    if (m_picture.isNull())
        return false;
    m_pictureIndex = index;
    m_lastIndex = index;
    m_rowBytesDone = 0;
    m_state = EState::PictureRows;
    return true;
}

bool CMovieStreamReader::TakeSoundHeader()
{
    if (m_header[0] == kSoundFormatTag) {
        // Said once, before any sound, by a movie that plays.
        const uint32_t rate = GetU32(m_header, 1);
        const auto channels = static_cast<uint8_t>(m_header[5]);
        if (m_soundFormat || !m_info->playable || rate < kMinSoundRate || rate > kMaxSoundRate || channels < 1
            || channels > 2)
            return false;
        m_soundFormat = SMovieSoundFormat { int(rate), int(channels) };
        // The format has no body, so the state stays and another tagged header follows.
        return true;
    }
    const int64_t first = GetU32(m_header, 1);
    const uint32_t frames = GetU32(m_header, 5);
    // Pieces may leave gaps but not overlap: after 480 frames from 0, the next must start at 480
    // or later.
    if (!m_soundFormat || frames < 1 || frames > kMaxMovieSoundPieceFrames || first < m_soundNext)
        return false;
    m_sound.assign(size_t(frames) * size_t(m_soundFormat->channels), 0);
    m_soundFirst = first;
    // The 64-bit sum cannot wrap, even for a first frame near the 32-bit limit.
    m_soundNext = first + frames;
    m_soundBytesDone = 0;
    m_state = EState::SoundSamples;
    return true;
}

// Returns how many bytes it used. Fewer than size means a finished body must be taken before the
// rest is fed again, or the stream has ended or is damaged.
size_t CMovieStreamReader::Feed(const uint8_t* data, size_t size)
{
    size_t taken = 0;
    while (taken < size) {
        if (m_state == EState::Info || m_state == EState::PictureHeader) {
            const size_t n = std::min(HeaderSize() - m_header.size(), size - taken);
            m_header.append(reinterpret_cast<const char*>(data + taken), n);
            taken += n;
            // Reached after a lone tag byte too, as HeaderSize has just grown; a header cut off by
            // the end of the input is kept for the next call.
            if (m_header.size() < HeaderSize())
                continue;
            if (!TakeHeader()) {
                m_state = EState::Damaged;
                return taken;
            }
            // Cleared only now, because TakeHeader reads it; the next header must start empty.
            m_header.clear();
            continue;
        }
        uint8_t* space = m_state == EState::SoundSamples ? SoundSpace() : PictureSpace();
        if (!space)
            return taken;
        const size_t n = std::min(Wanted(), size - taken);
        std::memcpy(space, data + taken, n);
        Advance(n);
        taken += n;
    }
    return taken;
}

// Points at the first missing byte, so ask again after each Advance. Write at most Wanted() bytes
// there.
uint8_t* CMovieStreamReader::PictureSpace()
{
    if (m_state != EState::PictureRows || m_pictureReady)
        return nullptr;
    // 32-bit lines are never padded: the rows lie one after the other.
    return m_picture.bits() + m_rowBytesDone;
}

uint8_t* CMovieStreamReader::SoundSpace()
{
    if (m_state != EState::SoundSamples || m_soundReady)
        return nullptr;
    return reinterpret_cast<uint8_t*>(m_sound.data()) + m_soundBytesDone;
}

// A count beyond Wanted() is cut to it, so the progress never passes the end of the body.
void CMovieStreamReader::Advance(size_t count)
{
    if (m_state == EState::SoundSamples && !m_soundReady) {
        m_soundBytesDone += std::min(count, Wanted());
        if (m_soundBytesDone == m_sound.size() * sizeof(int16_t))
            m_soundReady = true;
        return;
    }
    if (m_state != EState::PictureRows || m_pictureReady)
        return;
    m_rowBytesDone += std::min(count, Wanted());
    if (m_rowBytesDone == size_t(m_picture.sizeInBytes()))
        m_pictureReady = true;
}

// Without a finished picture, index is left untouched and the image is null.
QImage CMovieStreamReader::TakePicture(int64_t& index)
{
    if (!m_pictureReady)
        return {};
    index = m_pictureIndex;
    m_pictureReady = false;
    m_state = EState::PictureHeader;
    // The next picture gets an image of its own: the one handed out may be kept.
    QImage picture = std::move(m_picture);
    // Null makes TakeHeader allocate afresh for the next picture.
    m_picture = QImage();
    return picture;
}

std::vector<int16_t> CMovieStreamReader::TakeSound(int64_t& firstFrame)
{
    if (!m_soundReady)
        return {};
    firstFrame = m_soundFirst;
    m_soundReady = false;
    m_state = EState::PictureHeader;
    std::vector<int16_t> samples = std::move(m_sound);
    m_sound.clear();
    // The samples came little-endian.
    if constexpr (std::endian::native == std::endian::big) {
        for (int16_t& sample : samples) {
            const auto bits = static_cast<uint16_t>(sample);
            // Swaps the two bytes: 0x3412 becomes 0x1234.
            sample = static_cast<int16_t>(uint16_t(bits << 8 | bits >> 8));
        }
    }
    return samples;
}

} // namespace kavro::media
