/*
 * Renders tones to samples on the caller's thread and hands them to a single player thread, which
 * plays one sequence at a time. The queue, the playing flag, the stop flag and the fallback are
 * shared under one lock, which is released while a sequence plays. A sequence that can't be played
 * calls the fallback instead.
 */
#include "platform/sound/Tones.h"

#include "platform/sound/SoundServer.h"

#include <QApplication>
#include <QMetaObject>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <numbers>
#include <thread>

namespace kavro {

namespace {

    constexpr double kAmplitude = 0.3 * 32767.0;
    constexpr int kFadeMs = 3;

    // Called from the player's thread, so the beep is posted to the application's event loop.
    // Without a QApplication nothing rings.
    void RingDesktopBell()
    {
        // The bell belongs to the interface thread.
        if (QCoreApplication* app = QCoreApplication::instance(); app && qobject_cast<QApplication*>(app))
            QMetaObject::invokeMethod(
                app, [] { QApplication::beep(); }, Qt::QueuedConnection);
    }

    // One thread plays every sequence in turn; it ends with the program.
    class CTonePlayer {
    public:
        static CTonePlayer& Instance()
        {
            static CTonePlayer player;
            return player;
        }

        // The thread starts with the first sequence, under the lock, so two callers can't both
        // start it.
        void Queue(std::vector<std::int16_t> samples)
        {
            std::lock_guard lock(m_lock);
            m_queue.push_back(std::move(samples));
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
            m_wake.notify_all();
        }
        // An empty queue isn't enough, since the last sequence has left it while still playing.
        // The fallback must not call this: it runs while m_playing is set, so the wait would never
        // end.
        void WaitIdle()
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_queue.empty() && !m_playing; });
        }
        void SetFallback(std::function<void()> fallback)
        {
            std::lock_guard lock(m_lock);
            m_fallback = fallback ? std::move(fallback) : std::function<void()>(&RingDesktopBell);
        }

    private:
        CTonePlayer() = default;
        // Stopping doesn't drop queued sequences: Run returns only once the queue is empty, so the
        // join waits for them.
        ~CTonePlayer()
        {
            {
                std::lock_guard lock(m_lock);
                m_stop = true;
                m_wake.notify_all();
            }
            if (m_thread.joinable())
                m_thread.join();
        }

        // The environment is left alone here: other threads read it at any time, and a variable
        // added meanwhile moves the array they are reading. A missing sound server is never
        // started for a tone: the stream opens only when one already answers.
        void Run()
        {
            std::unique_lock lock(m_lock);
            for (;;) {
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                std::vector<std::int16_t> samples = std::move(m_queue.front());
                m_queue.pop_front();
                m_playing = true;
                // Copied under the lock, so SetFallback can replace the original while this
                // sequence plays.
                std::function<void()> fallback = m_fallback;
                lock.unlock();
                if (!Play(samples) && fallback)
                    fallback();
                lock.lock();
                m_playing = false;
                m_wake.notify_all();
            }
        }

        // Draining waits until the sound has been played, so m_playing stays set until then. A
        // failed write or drain also returns false and leads to the fallback.
        static bool Play(const std::vector<std::int16_t>& samples)
        {
            const pa_sample_spec spec { PA_SAMPLE_S16LE, std::uint32_t(kToneSampleRate), 1 };
            if (!SoundServerAnswers())
                return false;
            int error = 0;
            pa_simple* stream = pa_simple_new(
                nullptr, "Kavro", PA_STREAM_PLAYBACK, nullptr, "Sound cue", &spec, nullptr, nullptr, &error);
            if (!stream)
                return false;
            const bool played = samples.empty()
                || (pa_simple_write(stream, samples.data(), samples.size() * sizeof(std::int16_t), &error) >= 0
                    && pa_simple_drain(stream, &error) >= 0);
            pa_simple_free(stream);
            return played;
        }

        std::mutex m_lock;
        std::condition_variable m_wake;
        std::deque<std::vector<std::int16_t>> m_queue;
        bool m_playing = false;
        bool m_stop = false;
        std::function<void()> m_fallback = &RingDesktopBell;
        std::thread m_thread;
    };

} // namespace

// At 44100 samples a second the fade is 132 samples and a tone of 100 ms is 4410. A negative
// duration gives no samples.
std::vector<std::int16_t> RenderTones(std::span<const STone> tones, int sampleRate)
{
    std::vector<std::int16_t> samples;
    const int fade = std::max(1, sampleRate * kFadeMs / 1000);
    for (const STone& tone : tones) {
        // The product is taken in 64 bits because at 44100 it would overflow an int from about 49
        // seconds on.
        const int count = int(std::int64_t(std::max(0, tone.durationMs)) * sampleRate / 1000);
        const double step = 2.0 * std::numbers::pi * tone.frequencyHz / sampleRate;
        for (int i = 0; i < count; ++i) {
            // Rises from 1/fade to 1 and falls back to 1/fade at the last sample; a tone shorter
            // than two fades may never reach full amplitude.
            const double edge = std::min({ 1.0, double(i + 1) / fade, double(count - i) / fade });
            samples.push_back(std::int16_t(std::lround(kAmplitude * edge * std::sin(step * i))));
        }
    }
    return samples;
}

void PlayTones(std::span<const STone> tones) { CTonePlayer::Instance().Queue(RenderTones(tones)); }

void WaitForTones() { CTonePlayer::Instance().WaitIdle(); }

void SetToneFallback(std::function<void()> fallback) { CTonePlayer::Instance().SetFallback(std::move(fallback)); }

} // namespace kavro
