#include "platform/media/movieplayer/MovieAnswer.h"

#include "platform/media/MovieReader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace kavro::media {

namespace {

    // Decoders whose pictures are stills (the bitmaps an SWF file holds), not a movie.
    bool IsStillCodec(const std::string& name)
    {
        static const char* const kStills[] = { "mjpeg", "jpegls", "rawvideo", "png", "bmp", "gif", "tiff" };
        return std::find(std::begin(kStills), std::end(kStills), name) != std::end(kStills);
    }

    class CScaler {
    public:
        explicit CScaler(QSize size)
            : m_size(size)
        {
            // swscale's vector code may write past a tightly sized row: a padded buffer.
            if (av_image_alloc(m_data, m_stride, size.width() + 64, size.height() + 2, AV_PIX_FMT_BGRA, 64) < 0)
                m_data[0] = nullptr;
        }
        ~CScaler()
        {
            sws_freeContext(m_context);
            av_freep(&m_data[0]);
        }
        CScaler(const CScaler&) = delete;
        CScaler& operator=(const CScaler&) = delete;

        // The picture's rows at the answer's size, or false.
        bool Scale(const AVFrame& picture)
        {
            if (!m_data[0] || picture.width <= 0 || picture.height <= 0)
                return false;
            m_context = sws_getCachedContext(m_context, picture.width, picture.height, AVPixelFormat(picture.format),
                m_size.width(), m_size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!m_context)
                return false;
            return sws_scale(m_context, picture.data, picture.linesize, 0, picture.height, m_data, m_stride)
                == m_size.height();
        }
        std::string_view Row(int y) const
        {
            return { reinterpret_cast<const char*>(m_data[0]) + size_t(y) * size_t(m_stride[0]),
                size_t(m_size.width()) * 4 };
        }

    private:
        QSize m_size;
        SwsContext* m_context = nullptr;
        uint8_t* m_data[4] = {};
        int m_stride[4] = {};
    };

    // Cuts the decoded sound into the answer's pieces, each at its frame counted from the first
    // picture: sound before the first picture sent is left out, pieces never overlap, and sound
    // without a time goes on where the last piece ended.
    class CSoundPieces {
    public:
        CSoundPieces(SMovieSoundFormat format, int64_t startFrame, const std::function<bool(std::string_view)>& write)
            : m_format(format)
            , m_next(startFrame)
            , m_write(write)
        {
        }

        bool Take(const int16_t* samples, int frames, double seconds)
        {
            int64_t first = m_next;
            if (std::isfinite(seconds) && std::abs(seconds) < 1e9) {
                first = std::llround(seconds * m_format.rate);
                // Times rounded a frame or two apart from where the last piece ended still join it.
                if (std::abs(first - m_next) <= m_format.rate / 1000)
                    first = m_next;
            }
            int64_t skip = std::clamp<int64_t>(m_next - first, 0, frames);
            for (int64_t at = skip; at < frames;) {
                const int64_t from = first + at;
                const auto count = uint32_t(std::min<int64_t>(frames - at, kMaxMovieSoundPieceFrames));
                if (from + count > int64_t(UINT32_MAX))
                    return true; // past what the answer can number: the rest plays silent
                if (!m_write(
                        EncodeMovieSound(uint32_t(from), samples + at * m_format.channels, count, m_format.channels)))
                    return false;
                at += count;
                m_next = from + count;
            }
            return true;
        }

    private:
        SMovieSoundFormat m_format;
        int64_t m_next;
        const std::function<bool(std::string_view)>& m_write;
    };

} // namespace

QSize MovieAnswerSize(int width, int height, const SMovieRequest& request)
{
    if (width <= 0 || height <= 0)
        return QSize(1, 1);
    const double scale = std::min({ 1.0, double(request.maxWidth) / width, double(request.maxHeight) / height });
    return QSize(std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale))))
        .boundedTo(QSize(int(request.maxWidth), int(request.maxHeight)));
}

bool AnswerMovieRequest(
    const SMovieRequest& request, std::vector<uint8_t> movie, const std::function<bool(std::string_view)>& write)
{
    CMovieReader reader;
    reader.SetAllowedFormats("flv,swf");
    const bool opened = reader.OpenBytes(std::move(movie));
    const SMovieInfo& movieInfo = reader.Info();
    SMovieStreamInfo info;
    info.frameRate = movieInfo.frameRate >= 1.0 && movieInfo.frameRate <= 240.0 ? movieInfo.frameRate : 25.0;
    const bool hasPictures = opened && movieInfo.hasVideo && movieInfo.width <= kMaxMoviePictureSide
        && movieInfo.height <= kMaxMoviePictureSide;
    info.playable = hasPictures && !IsStillCodec(movieInfo.videoCodec);
    const QSize size = hasPictures ? MovieAnswerSize(movieInfo.width, movieInfo.height, request) : QSize(1, 1);
    info.width = size.width();
    info.height = size.height();
    if (!write(EncodeMovieStreamInfo(info)))
        return opened;
    // A movie that plays brings its sound, at its own rate, in at most two channels.
    std::optional<CSoundPieces> sound;
    if (info.playable && movieInfo.hasAudio) {
        const SMovieSoundFormat format { std::clamp(movieInfo.sampleRate, 8000, 96000),
            std::min(movieInfo.channels, 2) };
        reader.SetSoundFormat(format.rate, format.channels);
        if (!write(EncodeMovieSoundFormat(format)))
            return opened;
        const auto startFrame = int64_t(std::ceil(double(request.startPicture) * format.rate / info.frameRate));
        sound.emplace(format, startFrame, write);
    }
    if (hasPictures) {
        CScaler scaler(size);
        std::string record; // one write a picture
        int64_t last = -1;
        reader.DecodeWithTimes(
            [&](const AVFrame& picture, int64_t decodedIndex) {
                // Indexes from damaged time stamps may repeat: the answer's always grow.
                const int64_t index = std::max(decodedIndex, last + 1);
                if (index > int64_t(UINT32_MAX))
                    return false;
                last = index;
                if (index < int64_t(request.startPicture) && info.playable)
                    return true;
                if (!scaler.Scale(picture))
                    return true;
                record = EncodeMoviePictureHeader(uint32_t(index));
                for (int y = 0; y < size.height(); ++y)
                    record.append(scaler.Row(y));
                if (!write(record))
                    return false;
                // A movie that cannot play shows its first picture only.
                return info.playable;
            },
            [&](const int16_t* samples, int frames, double seconds) {
                return !sound || sound->Take(samples, frames, seconds);
            });
    }
    write(EncodeMovieStreamEnd());
    return opened;
}

} // namespace kavro::media
