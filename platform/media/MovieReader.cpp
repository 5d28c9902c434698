/*
 * Reads a movie from a path or from bytes in memory through FFmpeg and hands its decoded pictures
 * and 16-bit sound to callbacks. Opening goes through one shared step that probes the streams,
 * picks the best video and audio stream and opens a decoder for each usable one. Decoding then
 * pulls packets in file order, sends each to its stream's decoder and drains the frames that come
 * out, until a callback says stop or the movie ends. Nothing here seeks by time, so a decoding
 * call goes on from where the demuxer stands. A movie in memory is read through two callbacks that
 * hold a pointer to the reader, which must therefore stay at its address while the movie is open.
 */
#include "platform/media/MovieReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kavro::media {

namespace {

    constexpr int kIoBufferSize = 32768;
    // Pictures larger than this are refused: a damaged header must not make the
    // decoder allocate gigabytes.
    constexpr int kMaxPictureSide = 16384;

    // Returns an opened decoder that the caller owns, or null when the codec is unknown or does
    // not open. Null is an ordinary answer: the stream then counts as absent and the other one may
    // still play.
    AVCodecContext* OpenDecoder(AVStream* stream)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return nullptr;
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context)
            return nullptr;
        if (avcodec_parameters_to_context(context, stream->codecpar) < 0
            || avcodec_open2(context, codec, nullptr) < 0) {
            avcodec_free_context(&context);
            return nullptr;
        }
        return context;
    }

} // namespace

CMovieReader::CMovieReader() = default;

CMovieReader::~CMovieReader() { Release(); }

// Brings the reader back to the unopened state, also from a half-finished opening, since each
// handle may be null. The bytes of a movie in memory are not dropped here.
void CMovieReader::Release()
{
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    // The format context reads through m_io, so it is closed first. A context marked with custom
    // input leaves m_io alone, which is why that is freed separately below.
    if (m_format)
        avformat_close_input(&m_format);
    if (m_io) {
        // FFmpeg may have replaced the buffer given at creation by another one, so the one the
        // context holds now is freed; freeing the context does not free it.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    m_videoIndex = -1;
    m_audioIndex = -1;
    m_info = {};
}

// Keeps m_position at or below the size of m_bytes, so the subtraction cannot wrap. The end must
// be reported as AVERROR_EOF, since FFmpeg does not take 0 bytes as the end.
int CMovieReader::ReadBytes(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<CMovieReader*>(opaque);
    const size_t left = self->m_bytes.size() - self->m_position;
    if (left == 0)
        return AVERROR_EOF;
    const size_t n = std::min(left, size_t(std::max(size, 0)));
    std::memcpy(buffer, self->m_bytes.data() + self->m_position, n);
    self->m_position += n;
    return int(n);
}

// Moves m_position and returns the new position, or -1 with the position unchanged. The very end
// is a valid target: with 100 bytes and the position at 40, an offset of 60 from there gives 100
// and the next read reports the end, while -50 gives -10 and is refused.
int64_t CMovieReader::SeekBytes(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CMovieReader*>(opaque);
    const int64_t size = int64_t(self->m_bytes.size());
    // A question for the size, not a move: the position must stay as it is.
    if (whence & AVSEEK_SIZE)
        return size;
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = int64_t(self->m_position);
        break;
    case SEEK_END:
        base = size;
        break;
    default:
        return -1;
    }
    // Bounding the offset by the size first keeps the addition below from overflowing.
    if (offset > size || offset < -size)
        return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > size)
        return -1;
    self->m_position = size_t(target);
    return target;
}

bool CMovieReader::Open(const std::string& path)
{
    Release();
    if (avformat_open_input(&m_format, path.c_str(), nullptr, nullptr) < 0) {
        m_format = nullptr;
        return false;
    }
    return OpenContext();
}

bool CMovieReader::OpenBytes(const uint8_t* data, size_t size)
{
    return OpenBytes(std::vector<uint8_t>(data, data + size));
}

// Takes the bytes over, so they live as long as FFmpeg may read them. They are stored before the
// input is opened, because opening already calls ReadBytes and SeekBytes.
bool CMovieReader::OpenBytes(std::vector<uint8_t> bytes)
{
    Release();
    m_bytes = std::move(bytes);
    m_position = 0;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    m_io = avio_alloc_context(
        buffer, kIoBufferSize, 0, this, &CMovieReader::ReadBytes, nullptr, &CMovieReader::SeekBytes);
    m_format = avformat_alloc_context();
    if (!m_io || !m_format) {
        Release();
        return false;
    }
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The format context frees this string itself, so it gets a copy made by FFmpeg's allocator.
    if (!m_allowedFormats.empty())
        m_format->format_whitelist = av_strdup(m_allowedFormats.c_str());
    if (avformat_open_input(&m_format, nullptr, nullptr, nullptr) < 0) {
        // A failed opening has already freed the context; Release then has only the input context
        // left to free.
        m_format = nullptr;
        Release();
        return false;
    }
    return OpenContext();
}

// Needs m_format opened. Succeeds when at least one stream has a decoder, so a movie with sound
// alone opens too.
bool CMovieReader::OpenContext()
{
    m_format->probesize = 5'000'000;
    if (avformat_find_stream_info(m_format, nullptr) < 0) {
        Release();
        return false;
    }
    // A negative result means there is no such stream, which the index checks here and in decoding
    // rely on.
    m_videoIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audioIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_videoIndex >= 0) {
        AVStream* stream = m_format->streams[m_videoIndex];
        const AVCodecParameters* par = stream->codecpar;
        if (par->width > 0 && par->height > 0 && par->width <= kMaxPictureSide && par->height <= kMaxPictureSide)
            m_video = OpenDecoder(stream);
        if (m_video) {
            m_info.hasVideo = true;
            m_info.width = par->width;
            m_info.height = par->height;
            // The average rate is preferred; the stream's base rate stands in when no average is
            // known. A rate of 30000/1001 becomes about 29.97, and 0 means unknown.
            AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            m_info.frameRate = rate.den > 0 ? av_q2d(rate) : 0.0;
            m_info.videoCodec = m_video->codec->name;
        }
    }
    if (m_audioIndex >= 0 && !m_picturesOnly) {
        AVStream* stream = m_format->streams[m_audioIndex];
        const int channels = stream->codecpar->ch_layout.nb_channels;
        if (channels > 0 && channels <= 8 && stream->codecpar->sample_rate > 0)
            m_audio = OpenDecoder(stream);
        if (m_audio) {
            m_info.hasAudio = true;
            m_info.sampleRate = m_audio->sample_rate;
            m_info.channels = channels;
        }
    }
    // The duration counts in units of AV_TIME_BASE, a millionth of a second: 2,500,000 gives 2.5
    // seconds. An unknown duration is negative and leaves the field as it was.
    if (m_format->duration > 0)
        m_info.durationSeconds = double(m_format->duration) / AV_TIME_BASE;
    return m_info.hasVideo || m_info.hasAudio;
}

bool CMovieReader::Decode(const PictureHandler& onPicture, const SoundHandler& onSound, int64_t maxPictures)
{
    // Stays empty when there is no sound handler, so that decoding skips the conversion instead of
    // calling an empty function.
    TimedSoundHandler timed;
    if (onSound)
        timed = [&onSound](const int16_t* samples, int frames, double) { return onSound(samples, frames); };
    return DecodeWithTimes(onPicture, timed, maxPictures);
}

// Returns false only when nothing is open; damaged packets are passed over and still end in true.
// A handler returning false stops the decoding, and a frame given to the picture handler is valid
// only during that call.
bool CMovieReader::DecodeWithTimes(
    const PictureHandler& onPicture, const TimedSoundHandler& onSound, int64_t maxPictures)
{
    if (!m_format)
        return false;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    // What the converter was made for.
    AVChannelLayout swrLayout {};
    int swrFormat = -1;
    int swrRate = 0;
    std::vector<int16_t> sound;
    int64_t pictures = 0;
    bool stop = false;
    // Turns times into picture indexes, so it must not be 0 even when the movie names no rate.
    const double fps = m_info.frameRate > 0 ? m_info.frameRate : 25.0;
    // Sound times count from the first picture, as picture indexes do.
    const auto streamStart = [&](int index) {
        const AVStream* stream = m_format->streams[index];
        return stream->start_time == AV_NOPTS_VALUE
            ? 0.0
            : double(std::max<int64_t>(stream->start_time, 0)) * av_q2d(stream->time_base);
    };
    const double origin = m_videoIndex >= 0 ? streamStart(m_videoIndex) : 0.0;

    // Takes out the frames the decoder has ready, as one packet may give none or several. Both
    // streams share the one frame, which is emptied after each use.
    auto drain = [&](AVCodecContext* codec, bool isVideo) {
        while (!stop && avcodec_receive_frame(codec, frame) == 0) {
            if (isVideo) {
                // The size was checked on opening, but a stream can change it between frames.
                if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxPictureSide
                    || frame->height > kMaxPictureSide)
                    continue;
                AVStream* stream = m_format->streams[m_videoIndex];
                int64_t index = pictures;
                // The index comes from the picture's time, rounded to the nearest; without a time
                // it is the count so far. At 25 pictures a second, times of 0, 0.04 and 0.12
                // seconds give 0, 1 and 3, so indexes may leave gaps. An unknown start time is a
                // huge negative number, which the maximum turns into 0.
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                    double seconds = double(frame->best_effort_timestamp - std::max<int64_t>(stream->start_time, 0))
                        * av_q2d(stream->time_base);
                    index = std::max<int64_t>(0, int64_t(seconds * fps + 0.5));
                }
                ++pictures;
                if (onPicture && !onPicture(*frame, index))
                    stop = true;
                // Counts pictures decoded, not indexes; 0 or less means no limit.
                if (maxPictures > 0 && pictures >= maxPictures)
                    stop = true;
            } else if (onSound) {
                // A damaged stream may name no channels, more than the converter takes, no rate, or
                // leave a plane out: such a frame is skipped rather than read.
                const int channels = frame->ch_layout.nb_channels;
                // Planar sound has one plane for each channel, interleaved sound a single one, so
                // this is how many pointers must be there.
                const int planes = av_sample_fmt_is_planar(AVSampleFormat(frame->format)) ? channels : 1;
                bool whole = channels >= 1 && channels <= 8 && frame->sample_rate > 0 && frame->nb_samples > 0
                    && frame->format >= 0 && frame->extended_data;
                for (int plane = 0; whole && plane < planes; ++plane)
                    whole = frame->extended_data[plane] != nullptr;
                if (!whole) {
                    av_frame_unref(frame);
                    continue;
                }
                // Its layout, rate or format may change between frames: the converter is made
                // again for each change, never fed planes it was not made for.
                const bool same = swr && swrFormat == frame->format && swrRate == frame->sample_rate
                    && av_channel_layout_compare(&swrLayout, &frame->ch_layout) == 0;
                if (!same) {
                    swr_free(&swr);
                    av_channel_layout_uninit(&swrLayout);
                    AVChannelLayout out;
                    av_channel_layout_default(&out, m_soundChannels > 0 ? m_soundChannels : channels);
                    const int outRate = m_soundRate > 0 ? m_soundRate : frame->sample_rate;
                    if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, outRate, &frame->ch_layout,
                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr)
                            < 0
                        || swr_init(swr) < 0 || av_channel_layout_copy(&swrLayout, &frame->ch_layout) < 0) {
                        // With no converter left, the next frame counts as changed and tries to
                        // make one again.
                        swr_free(&swr);
                        av_frame_unref(frame);
                        continue;
                    }
                    swrFormat = frame->format;
                    swrRate = frame->sample_rate;
                }
                // An upper bound that includes what the converter still holds from earlier frames;
                // the real count is what swr_convert returns.
                const int outMax = swr_get_out_samples(swr, frame->nb_samples);
                if (outMax <= 0) {
                    av_frame_unref(frame);
                    continue;
                }
                const int outRate = m_soundRate > 0 ? m_soundRate : frame->sample_rate;
                const int outChannels = m_soundChannels > 0 ? m_soundChannels : channels;
                // What the converter still holds is heard before this frame's samples.
                double seconds = std::numeric_limits<double>::quiet_NaN();
                // Without a timestamp the handler gets NaN. Otherwise, with the video starting at
                // 0.5 s, a frame at 0.75 s and 480 samples held at 48000 a second, the time is
                // 0.75 - 0.5 - 0.01 = 0.24 s.
                if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
                    const AVStream* stream = m_format->streams[m_audioIndex];
                    seconds = double(frame->best_effort_timestamp) * av_q2d(stream->time_base) - origin
                        - double(swr_get_delay(swr, outRate)) / outRate;
                }
                sound.resize(size_t(outMax) * outChannels);
                uint8_t* out[1] = { reinterpret_cast<uint8_t*>(sound.data()) };
                const int n = swr_convert(
                    swr, out, outMax, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                if (n > 0 && !onSound(sound.data(), n, seconds))
                    stop = true;
            }
            av_frame_unref(frame);
        }
    };

    while (!stop && av_read_frame(m_format, packet) >= 0) {
        if (packet->stream_index == m_videoIndex && m_video) {
            if (avcodec_send_packet(m_video, packet) >= 0)
                drain(m_video, true);
        } else if (packet->stream_index == m_audioIndex && m_audio) {
            if (avcodec_send_packet(m_audio, packet) >= 0)
                drain(m_audio, false);
        }
        av_packet_unref(packet);
    }
    // An empty packet tells the decoder that the stream is over, which brings out the pictures it
    // held back for reordering. It takes no further packets after that, so decoding from the start
    // again needs the movie opened anew.
    if (!stop && m_video) {
        avcodec_send_packet(m_video, nullptr);
        drain(m_video, true);
    }
    if (!stop && m_audio) {
        avcodec_send_packet(m_audio, nullptr);
        drain(m_audio, false);
    }
    swr_free(&swr);
    av_channel_layout_uninit(&swrLayout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return true;
}

// Counts decoded pictures from where the demuxer stands, not the time-based indexes, so gaps do
// not matter. The image is null when the movie ends before that picture.
QImage CMovieReader::PictureAt(int64_t index)
{
    QImage result;
    int64_t seen = 0;
    Decode(
        [&](const AVFrame& picture, int64_t) {
            if (seen++ == index) {
                result = PictureToImage(picture);
                return false;
            }
            return true;
        },
        nullptr);
    return result;
}

QImage PictureToImage(const AVFrame& picture)
{
    if (picture.width <= 0 || picture.height <= 0)
        return {};
    // The size stays the same and only the pixel format changes, so the cheapest scaling method
    // will do.
    SwsContext* sws = sws_getContext(picture.width, picture.height, AVPixelFormat(picture.format), picture.width,
        picture.height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    // swscale's vector code may write past a tightly sized row: convert into
    // its own padded buffer, then copy the rows.
    uint8_t* dst[4] = {};
    int dstStride[4] = {};
    if (av_image_alloc(dst, dstStride, picture.width + 64, picture.height + 2, AV_PIX_FMT_BGRA, 64) < 0) {
        sws_freeContext(sws);
        return {};
    }
    sws_scale(sws, picture.data, picture.linesize, 0, picture.height, dst, dstStride);
    sws_freeContext(sws);
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    // Row by row, since the two strides differ: a picture 100 wide copies 400 bytes a row and
    // leaves the padding behind.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), dst[0] + size_t(y) * dstStride[0], size_t(picture.width) * 4);
    av_freep(&dst[0]);
    return image;
}

} // namespace kavro::media
