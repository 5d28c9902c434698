/*
 * Turns pictures and 16-bit sound into one movie file with FFmpeg. Open builds the container,
 * encoders and converters, and writes the header; pictures are then scaled to YUV 4:2:0, while
 * sound passes through a resampler and a fifo that cuts it into encoder-sized frames. Both paths
 * meet in Encode, which hands finished packets to the container, and Close drains whatever is
 * still held before the trailer. Open, WriteVideo, WriteAudio and Close take the one mutex, which
 * is not recursive, so the private helpers rely on it and must not call them. The first failure is
 * latched and stops further writing until the next Open.
 */
#include "platform/media/MovieWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kavro::media {

namespace {

    std::string ErrorText(int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        return text;
    }

    // The sample rates an encoder takes inside a container: Flash containers
    // carry MP3 only at 11.025, 22.05 and 44.1 kHz.
    std::vector<int> AllowedRates(const AVCodec* codec, const std::string& container)
    {
        // An empty result means no restriction: ClosestRate then keeps the wanted rate.
        std::vector<int> rates;
        // FFmpeg ends this list with a zero, and leaves the pointer null when the encoder names no
        // rates.
        if (codec->supported_samplerates)
            for (const int* r = codec->supported_samplerates; *r; ++r)
                rates.push_back(*r);
        if (container == "flv" || container == "swf") {
            std::vector<int> flash { 11025, 22050, 44100 };
            if (rates.empty())
                return flash;
            std::erase_if(rates, [&](int r) { return std::find(flash.begin(), flash.end(), r) == flash.end(); });
        }
        return rates;
    }

    // Keeps the wanted rate if it is allowed, else takes the nearest. With 11025, 22050 and 44100
    // allowed, 48000 becomes 44100, only 3900 away. On a tie the earlier entry wins.
    int ClosestRate(const std::vector<int>& allowed, int wanted)
    {
        if (allowed.empty() || std::find(allowed.begin(), allowed.end(), wanted) != allowed.end())
            return wanted;
        return *std::min_element(
            allowed.begin(), allowed.end(), [&](int a, int b) { return std::abs(a - wanted) < std::abs(b - wanted); });
    }

} // namespace

CMovieWriter::CMovieWriter() = default;

// A movie still open is finished here as by an explicit Close. The second Release then finds only
// null pointers and does nothing.
CMovieWriter::~CMovieWriter()
{
    if (m_format)
        Close();
    Release();
}

// Keeps only the first message, since later errors usually follow from it. The result is always
// false, so a caller can return it directly.
bool CMovieWriter::Fail(const std::string& what)
{
    if (!m_failed)
        m_error = what;
    m_failed = true;
    return false;
}

bool CMovieWriter::Open(const std::string& path, const SMovieWriterSettings& settings)
{
    std::lock_guard lock(m_mutex);
    // Encoders report their set-up at length; only errors belong in the log.
    av_log_set_level(AV_LOG_ERROR);
    Release();
    m_failed = false;
    m_error.clear();
    m_settings = settings;
    // 4:2:0 video needs even sizes; an odd region loses its last row or column.
    m_settings.width = std::max(2, settings.width & ~1);
    // 481 becomes 480; the lower bound matters for a side of 1, which the mask alone would turn
    // into 0.
    m_settings.height = std::max(2, settings.height & ~1);
    m_settings.frameRate = std::clamp(settings.frameRate, 1.0, 120.0);
    m_lastVideoIndex = -1;
    m_videoFrames = 0;
    m_audioSamples = 0;

    int rc = avformat_alloc_output_context2(&m_format, nullptr, m_settings.kind.container.c_str(), path.c_str());
    if (rc < 0 || !m_format) {
        m_format = nullptr;
        return Fail("no container " + m_settings.kind.container);
    }
    m_packet = av_packet_alloc();
    // Both streams must exist before the header is written, because the header describes them. The
    // encoders also open before the file does, so a missing codec leaves an existing file at the
    // path untouched.
    if (!OpenVideo() || (m_settings.audio && !OpenAudio())) {
        Release();
        return false;
    }
    // Formats with this flag do their own input and output and must not be given a file handle;
    // Close and Release make the same test.
    if (!(m_format->oformat->flags & AVFMT_NOFILE)) {
        rc = avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            Fail("cannot write " + path + ": " + ErrorText(rc));
            Release();
            return false;
        }
    }
    // The muxer may replace the streams' time bases here, which is why Encode rescales each
    // packet's times.
    rc = avformat_write_header(m_format, nullptr);
    if (rc < 0) {
        Fail("cannot write the header: " + ErrorText(rc));
        Release();
        return false;
    }
    return true;
}

bool CMovieWriter::OpenVideo()
{
    const AVCodec* codec = avcodec_find_encoder_by_name(m_settings.kind.videoCodec.c_str());
    if (!codec)
        return Fail("no video encoder " + m_settings.kind.videoCodec);
    m_videoStream = avformat_new_stream(m_format, nullptr);
    m_video = avcodec_alloc_context3(codec);
    if (!m_videoStream || !m_video)
        return Fail("out of memory");
    // The codec's time base needs a whole rate, so 29.97 becomes 30 and a frame index counts
    // thirtieths of a second.
    const int fps = int(std::lround(m_settings.frameRate));
    m_video->width = m_settings.width;
    m_video->height = m_settings.height;
    m_video->time_base = AVRational { 1, fps };
    m_video->framerate = AVRational { fps, 1 };
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    // At most two seconds between key frames, which bounds how far a player must decode after a
    // seek: 30 pictures at 15 a second.
    m_video->gop_size = fps * 2;
    if (m_settings.kind.videoCodec == "libx264") {
        // Fast enough for a full-HD screen on one core, with little loss.
        av_opt_set(m_video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(m_video->priv_data, "crf", "20", 0);
    } else {
        // Other encoders work at a fixed quantizer of 3, given in FFmpeg's lambda units. The bit
        // rate is a quarter bit per pixel: 640 x 480 at 15 a second gives 1152000.
        m_video->flags |= AV_CODEC_FLAG_QSCALE;
        m_video->global_quality = FF_QP2LAMBDA * 3;
        m_video->bit_rate = int64_t(m_settings.width) * m_settings.height * fps / 4;
    }
    // Some containers keep the codec's headers in their own header instead of in the packets. The
    // encoder must know this before it is opened.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(m_video, codec, nullptr);
    if (rc < 0)
        return Fail("cannot open the video encoder: " + ErrorText(rc));
    // Copied only after opening, since opening fills in the codec's extra data that the
    // container's header needs.
    avcodec_parameters_from_context(m_videoStream->codecpar, m_video);
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = m_video->framerate;
    m_videoFrame = av_frame_alloc();
    m_videoFrame->format = m_video->pix_fmt;
    m_videoFrame->width = m_video->width;
    m_videoFrame->height = m_video->height;
    if (av_frame_get_buffer(m_videoFrame, 0) < 0)
        return Fail("out of memory");
    return true;
}

bool CMovieWriter::OpenAudio()
{
    const AVCodec* codec = avcodec_find_encoder_by_name(m_settings.kind.audioCodec.c_str());
    if (!codec)
        return Fail("no audio encoder " + m_settings.kind.audioCodec);
    m_audioStream = avformat_new_stream(m_format, nullptr);
    m_audio = avcodec_alloc_context3(codec);
    if (!m_audioStream || !m_audio)
        return Fail("out of memory");
    const int channels = std::clamp(m_settings.channels, 1, 2);
    // The clamped count is stored back because WriteAudio and Close size their conversion buffers
    // by it.
    m_settings.channels = channels;
    // The encoder's first listed format is taken, which may be planar or floating point; the
    // resampler below bridges it from interleaved 16-bit input.
    m_audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    m_audio->sample_rate = ClosestRate(AllowedRates(codec, m_settings.kind.container), m_settings.sampleRate);
    av_channel_layout_default(&m_audio->ch_layout, channels);
    m_audio->bit_rate = m_settings.audioBitRate;
    m_audio->time_base = AVRational { 1, m_audio->sample_rate };
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(m_audio, codec, nullptr);
    if (rc < 0)
        return Fail("cannot open the audio encoder: " + ErrorText(rc));
    avcodec_parameters_from_context(m_audioStream->codecpar, m_audio);
    m_audioStream->time_base = m_audio->time_base;

    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, channels);
    // Output settings come first, then input. The input rate stays the caller's, so
    // m_settings.sampleRate must not be overwritten with the encoder's rate.
    rc = swr_alloc_set_opts2(&m_swr, &m_audio->ch_layout, m_audio->sample_fmt, m_audio->sample_rate, &inLayout,
        AV_SAMPLE_FMT_S16, m_settings.sampleRate, 0, nullptr);
    if (rc < 0 || swr_init(m_swr) < 0)
        return Fail("cannot convert the sound");
    // 4096 is only the starting capacity; the fifo grows when more is written.
    m_fifo = av_audio_fifo_alloc(m_audio->sample_fmt, channels, 4096);
    m_audioFrame = av_frame_alloc();
    m_audioFrame->format = m_audio->sample_fmt;
    av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audio->ch_layout);
    m_audioFrame->sample_rate = m_audio->sample_rate;
    // A frame size of 0 means that the encoder takes any number of samples, as PCM does; 1024 is
    // then used as the piece size.
    m_audioFrame->nb_samples = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    if (!m_fifo || av_frame_get_buffer(m_audioFrame, 0) < 0)
        return Fail("out of memory");
    return true;
}

// The smaller of the two ratios decides the scale, so neither side overflows. A 1920 x 1080
// picture in a 640 x 480 frame scales by 1/3 to 640 x 360 at offset (0, 60). A size without pixels
// yields the whole frame.
QRect CMovieWriter::FitInside(int width, int height, int frameWidth, int frameHeight)
{
    if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return QRect(0, 0, frameWidth, frameHeight);
    const double scale = std::min(double(frameWidth) / width, double(frameHeight) / height);
    // Even sizes and offsets, as 4:2:0 pictures need; a bar narrower than two
    // pixels is not worth drawing.
    int w = std::min(frameWidth, int(std::lround(width * scale)) & ~1);
    int h = std::min(frameHeight, int(std::lround(height * scale)) & ~1);
    // Rounding to even sizes can open a thin gap. A 101 x 100 picture in a 100 x 100 frame gets a
    // height of 99, then 98; the gap of 2 is closed by stretching it to 100.
    if (frameWidth - w <= 2)
        w = frameWidth;
    if (frameHeight - h <= 2)
        h = frameHeight;
    w = std::max(w, 2);
    h = std::max(h, 2);
    return QRect(((frameWidth - w) / 2) & ~1, ((frameHeight - h) / 2) & ~1, w, h);
}

bool CMovieWriter::WriteVideo(const uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int width,
    int height, int64_t frameIndex)
{
    std::lock_guard lock(m_mutex);
    if (!m_format || m_failed)
        return false;
    // A time slot already filled is no failure: the call succeeds, but nothing is encoded and the
    // frame count stays.
    if (frameIndex <= m_lastVideoIndex)
        return true;
    if (width <= 0 || height <= 0)
        return Fail("a picture without pixels");
    // The picture keeps its aspect: scaled to fit, centred, black bars around it.
    const QRect fit = FitInside(width, height, m_video->width, m_video->height);
    // The scaler is reused while sizes and format stay the same and rebuilt when they change, so
    // each picture may differ from the last.
    m_sws = sws_getCachedContext(m_sws, width, height, format, fit.width(), fit.height(), m_video->pix_fmt,
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return Fail("cannot scale the picture");
    // The encoder may still hold a reference to the previous picture's buffer; this gives the
    // frame a buffer of its own before it is overwritten.
    if (av_frame_make_writable(m_videoFrame) < 0)
        return Fail("out of memory");
    uint8_t* dst[4] = { m_videoFrame->data[0], m_videoFrame->data[1], m_videoFrame->data[2], nullptr };
    // The frame is reused, so the bars are painted each time; otherwise remains of an earlier
    // picture with another shape could show there.
    if (fit.size() != QSize(m_video->width, m_video->height)) {
        // Black in the limited range of YUV 4:2:0; the chroma planes are half size.
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? m_video->height : (m_video->height + 1) / 2;
            std::memset(
                m_videoFrame->data[plane], plane == 0 ? 16 : 128, size_t(m_videoFrame->linesize[plane]) * size_t(rows));
        }
        // FitInside returns even offsets, so halving them for chroma is exact: 60 luma rows down
        // is 30 chroma rows down.
        dst[0] += int64_t(fit.y()) * m_videoFrame->linesize[0] + fit.x();
        dst[1] += int64_t(fit.y() / 2) * m_videoFrame->linesize[1] + fit.x() / 2;
        dst[2] += int64_t(fit.y() / 2) * m_videoFrame->linesize[2] + fit.x() / 2;
    }
    // A negative stride starts at the last row, as bottom-up bitmaps need.
    const uint8_t* src[4] = { planes[0], planes[1], planes[2], planes[3] };
    int srcStrides[4] = { strides[0], strides[1], strides[2], strides[3] };
    if (strides[0] < 0)
        src[0] = planes[0] + int64_t(-strides[0]) * (height - 1);
    sws_scale(m_sws, src, srcStrides, 0, height, dst, m_videoFrame->linesize);
    // The index itself is the timestamp, in units of one frame, so skipped indices lengthen the
    // previous picture's time on screen.
    m_videoFrame->pts = frameIndex;
    m_lastVideoIndex = frameIndex;
    if (!Encode(m_video, m_videoStream, m_videoFrame))
        return false;
    ++m_videoFrames;
    return true;
}

bool CMovieWriter::WriteAudio(const int16_t* samples, int frames)
{
    std::lock_guard lock(m_mutex);
    if (!m_format || m_failed || !m_audio)
        return false;
    if (frames <= 0)
        return true;
    // An upper bound that includes samples the resampler kept from earlier calls; the real count
    // comes from swr_convert and may be 0.
    const int outMax = swr_get_out_samples(m_swr, frames);
    uint8_t** converted = nullptr;
    if (av_samples_alloc_array_and_samples(
            &converted, nullptr, m_settings.channels, std::max(outMax, 1), m_audio->sample_fmt, 0)
        < 0)
        return Fail("out of memory");
    const uint8_t* in[1] = { reinterpret_cast<const uint8_t*>(samples) };
    const int out = swr_convert(m_swr, converted, outMax, in, frames);
    bool ok = out >= 0;
    if (ok && out > 0)
        ok = av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(converted), out) == out;
    // One allocation holds the samples of all channels, even for planar formats, so freeing the
    // first plane frees them all; the pointer array is separate.
    av_freep(&converted[0]);
    av_freep(&converted);
    if (!ok)
        return Fail("cannot convert the sound");
    return EncodeAudioFromFifo(false);
}

bool CMovieWriter::EncodeAudioFromFifo(bool flush)
{
    const int frameSize = m_audioFrame->nb_samples;
    // Without flush, an incomplete frame waits for more sound. With a frame size of 1152 and 3000
    // samples queued, two frames go out and 696 stay; a flush sends those padded with 456 samples
    // of silence.
    while (av_audio_fifo_size(m_fifo) >= frameSize || (flush && av_audio_fifo_size(m_fifo) > 0)) {
        if (av_frame_make_writable(m_audioFrame) < 0)
            return Fail("out of memory");
        const int n = std::min(frameSize, av_audio_fifo_size(m_fifo));
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_audioFrame->data), n);
        if (n < frameSize)
            av_samples_set_silence(m_audioFrame->data, n, frameSize - n, m_settings.channels, m_audio->sample_fmt);
        // Sound is timed by counting samples in units of 1 / sample rate, not by a clock, so a
        // pause in WriteAudio calls leaves no gap in the track.
        m_audioFrame->pts = m_audioSamples;
        m_audioSamples += frameSize;
        if (!Encode(m_audio, m_audioStream, m_audioFrame))
            return false;
    }
    return true;
}

// Sends one frame, then collects every packet that is ready, which may be none or several because
// encoders delay their output. A null frame tells the encoder that no more will come and draws out
// the rest.
bool CMovieWriter::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return Fail("encoding failed: " + ErrorText(rc));
    while (true) {
        rc = avcodec_receive_packet(codec, m_packet);
        // EAGAIN means that the encoder wants another frame first, EOF that it is fully drained;
        // both end the loop normally.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return Fail("encoding failed: " + ErrorText(rc));
        // Converts from the codec's units to the stream's: index 3 at 15 frames a second becomes
        // 200 if the stream counts milliseconds.
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // Takes over the packet's data and leaves m_packet blank for the next round. The muxer
        // holds packets back as needed to order the two streams by time.
        rc = av_interleaved_write_frame(m_format, m_packet);
        if (rc < 0)
            return Fail("cannot write the movie: " + ErrorText(rc));
    }
}

bool CMovieWriter::Close()
{
    std::lock_guard lock(m_mutex);
    if (!m_format)
        return false;
    // After a failure nothing more is encoded and no trailer is written, but the file is still
    // closed and everything freed below.
    if (!m_failed) {
        if (m_audio) {
            // Flush what the resampler still holds, then the encoder.
            uint8_t** converted = nullptr;
            const int outMax = swr_get_out_samples(m_swr, 0);
            if (outMax > 0
                && av_samples_alloc_array_and_samples(
                       &converted, nullptr, m_settings.channels, outMax, m_audio->sample_fmt, 0)
                    >= 0) {
                // Null input makes the resampler give up its remaining samples. They must reach
                // the fifo before the fifo is flushed, and the fifo before the encoder is drained,
                // or the end of the sound is lost.
                const int out = swr_convert(m_swr, converted, outMax, nullptr, 0);
                if (out > 0)
                    av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(converted), out);
                av_freep(&converted[0]);
                av_freep(&converted);
            }
            // Results are not checked here because Fail has latched any error, and m_failed
            // decides what Close returns.
            EncodeAudioFromFifo(true);
            Encode(m_audio, m_audioStream, nullptr);
        }
        Encode(m_video, m_videoStream, nullptr);
        const int rc = av_write_trailer(m_format);
        if (rc < 0)
            Fail("cannot finish the movie: " + ErrorText(rc));
    }
    if (m_format->pb && !(m_format->oformat->flags & AVFMT_NOFILE)) {
        // Writes are buffered, so a full disk may show only in this error field; it is read before
        // closing discards it.
        if (m_format->pb->error < 0)
            Fail("cannot write the movie");
        avio_closep(&m_format->pb);
    }
    const bool ok = !m_failed;
    Release();
    return ok;
}

// Also cleans up after an Open that stopped halfway: the FFmpeg free calls used here accept null,
// and each pointer is null afterwards, so repeated calls do no harm.
void CMovieWriter::Release()
{
    if (m_format && m_format->pb && !(m_format->oformat->flags & AVFMT_NOFILE))
        avio_closep(&m_format->pb);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    av_frame_free(&m_videoFrame);
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_packet);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    swr_free(&m_swr);
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
    m_fifo = nullptr;
    if (m_format)
        avformat_free_context(m_format);
    m_format = nullptr;
    // The streams belong to the format context and were freed with it, so they are only cleared.
    m_videoStream = nullptr;
    m_audioStream = nullptr;
}

} // namespace kavro::media
