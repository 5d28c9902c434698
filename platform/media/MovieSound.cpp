#include "platform/media/MovieSound.h"

#include "platform/sound/SoundServer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

namespace kavro::media {

namespace {

    // Written ahead of what is heard: enough to ride out a busy moment, little enough that a
    // pause is heard at once and the sound follows the pictures closely.
    constexpr int kLeadMs = 60;
    // Sound that far behind the picture is not played late: the sound jumps to the picture.
    constexpr int kLateMs = 80;
    constexpr int kPieceMs = 10;
    // Sound queued ahead is bounded: the helper's answer is read as pictures are shown.
    constexpr int kMostQueuedSeconds = 30;

    class CPulseDevice : public IMovieSoundDevice {
    public:
        CPulseDevice(pa_simple* stream, int rate, int channels)
            : m_stream(stream)
            , m_rate(rate)
            , m_channels(channels)
        {
        }
        ~CPulseDevice() override { pa_simple_free(m_stream); }
        CPulseDevice(const CPulseDevice&) = delete;
        CPulseDevice& operator=(const CPulseDevice&) = delete;

        bool Write(const int16_t* samples, size_t frames) override
        {
            int error = 0;
            return pa_simple_write(m_stream, samples, frames * size_t(m_channels) * sizeof(int16_t), &error) >= 0;
        }
        int64_t LatencyFrames() override
        {
            int error = 0;
            const pa_usec_t usec = pa_simple_get_latency(m_stream, &error);
            return usec == pa_usec_t(-1) ? 0 : int64_t(usec) * m_rate / 1000000;
        }
        void Flush() override
        {
            int error = 0;
            pa_simple_flush(m_stream, &error);
        }

    private:
        pa_simple* m_stream;
        int m_rate;
        int m_channels;
    };

} // namespace

std::unique_ptr<IMovieSoundDevice> CMovieSound::OpenSoundServer(int rate, int channels)
{
    if (!SoundServerAnswers())
        return nullptr;
    const pa_sample_spec spec { PA_SAMPLE_S16LE, uint32_t(rate), uint8_t(channels) };
    // A short buffer: the output follows the pictures and goes quiet at a pause.
    pa_buffer_attr attributes {};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kLeadMs) * 1000, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* stream
        = pa_simple_new(nullptr, "Kavro", PA_STREAM_PLAYBACK, nullptr, "Movie", &spec, nullptr, &attributes, &error);
    if (!stream)
        return nullptr;
    return std::make_unique<CPulseDevice>(stream, rate, channels);
}

CMovieSound::CMovieSound(int rate, int channels, DeviceFactory openDevice)
    : m_rate(std::clamp(rate, 8000, 96000))
    , m_channels(std::clamp(channels, 1, 2))
    , m_openDevice(std::move(openDevice))
{
    m_thread = std::thread(&CMovieSound::Run, this);
}

CMovieSound::~CMovieSound()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CMovieSound::Queue(std::vector<int16_t> samples, int64_t firstFrame)
{
    samples.resize(samples.size() - samples.size() % size_t(m_channels));
    if (samples.empty() || firstFrame < 0)
        return;
    std::lock_guard lock(m_lock);
    const int64_t frames = int64_t(samples.size()) / m_channels;
    if (m_silent || m_queuedFrames + frames > int64_t(kMostQueuedSeconds) * m_rate)
        return;
    m_queuedFrames += frames;
    m_queue.push_back({ firstFrame, std::move(samples) });
    m_wake.notify_all();
}

void CMovieSound::ShowPicture(int64_t frame, int64_t until)
{
    std::lock_guard lock(m_lock);
    // The sound goes on from the picture: what lies before it is never heard (stepped over while
    // paused, say), and would only hold the place of sound to come.
    DropBefore(frame);
    m_pictureFrame = std::max<int64_t>(frame, 0);
    m_pictureUntil = std::max<int64_t>(until, 0);
    m_pictureAt = std::chrono::steady_clock::now();
    m_wake.notify_all();
}

void CMovieSound::SetPlaying(bool playing)
{
    std::lock_guard lock(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (m_playing && !playing) {
        m_flush = true;
        // Resumed, the sound goes on from where the pause cut it, not from the picture's start.
        if (m_pictureFrame >= 0) {
            const int64_t heard = NowFrame(now);
            m_pictureUntil -= heard - m_pictureFrame;
            m_pictureFrame = heard;
        }
    }
    if (!m_playing && playing)
        m_pictureAt = now;
    m_playing = playing;
    m_wake.notify_all();
}

void CMovieSound::Reset()
{
    std::lock_guard lock(m_lock);
    m_queue.clear();
    m_queuedFrames = 0;
    m_pictureFrame = -1;
    m_flush = true;
    m_wake.notify_all();
}

int64_t CMovieSound::QueuedFrames() const
{
    std::lock_guard lock(m_lock);
    return m_queuedFrames;
}

bool CMovieSound::IsSilent() const
{
    std::lock_guard lock(m_lock);
    return m_silent;
}

int64_t CMovieSound::NowFrame(std::chrono::steady_clock::time_point now) const
{
    const auto since = std::chrono::duration_cast<std::chrono::microseconds>(now - m_pictureAt).count();
    const int64_t run = std::clamp<int64_t>(since * m_rate / 1000000, 0, m_pictureUntil);
    return m_pictureFrame + run;
}

void CMovieSound::Gather(int64_t from, size_t count, std::vector<int16_t>& out)
{
    out.assign(count * size_t(m_channels), 0);
    const int64_t to = from + int64_t(count);
    for (const SChunk& chunk : m_queue) {
        const int64_t begin = std::max(from, chunk.first);
        const int64_t end = std::min(to, chunk.End(m_channels));
        if (begin >= end)
            continue;
        std::copy(chunk.samples.begin() + (begin - chunk.first) * m_channels,
            chunk.samples.begin() + (end - chunk.first) * m_channels, out.begin() + (begin - from) * m_channels);
    }
    DropBefore(to);
}

void CMovieSound::DropBefore(int64_t frame)
{
    while (!m_queue.empty() && m_queue.front().End(m_channels) <= frame) {
        m_queuedFrames -= int64_t(m_queue.front().samples.size()) / m_channels;
        m_queue.pop_front();
    }
}

void CMovieSound::Run()
{
    std::unique_ptr<IMovieSoundDevice> device;
    bool opened = false;
    const int64_t lead = int64_t(m_rate) * kLeadMs / 1000;
    const int64_t late = int64_t(m_rate) * kLateMs / 1000;
    const size_t piece = size_t(std::max(1, m_rate * kPieceMs / 1000));
    std::vector<int16_t> samples;
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        if (m_flush) {
            m_flush = false;
            m_written = -1;
            if (device) {
                lock.unlock();
                device->Flush();
                lock.lock();
            }
            continue;
        }
        if (!m_playing || m_pictureFrame < 0 || m_silent) {
            m_wake.wait(lock);
            continue;
        }
        if (!opened) {
            // The output opens when the movie first plays, on this thread: the server may be
            // slow to answer, or not there at all.
            opened = true;
            lock.unlock();
            device = m_openDevice ? m_openDevice(m_rate, m_channels) : OpenSoundServer(m_rate, m_channels);
            lock.lock();
            if (!device) {
                m_silent = true;
                m_queue.clear();
                m_queuedFrames = 0;
            }
            continue;
        }
        const int64_t now = NowFrame(std::chrono::steady_clock::now());
        if (m_written < 0)
            m_written = now;
        lock.unlock();
        const int64_t waiting = device->LatencyFrames();
        lock.lock();
        if (m_stop || m_flush || !m_playing || m_written < 0)
            continue;
        // What is heard now lags what was written by what waits in the output. Sound that fell
        // behind the pictures is not played late: it jumps to the picture.
        if (m_written - waiting < now - late)
            m_written = now + waiting;
        // Written far enough ahead of the picture: wait for the pictures to move on.
        if (m_written >= now + lead) {
            m_wake.wait_for(lock, std::chrono::milliseconds(kPieceMs / 2 + 1));
            continue;
        }
        const int64_t from = m_written;
        Gather(from, piece, samples);
        m_written = from + int64_t(piece);
        lock.unlock();
        const bool written = device->Write(samples.data(), piece);
        lock.lock();
        if (!written) {
            // The sound server went: the movie goes on silent.
            device.reset();
            m_silent = true;
            m_queue.clear();
            m_queuedFrames = 0;
        }
    }
}

} // namespace kavro::media
