/*
 * Lists the PulseAudio sources and records one of them on a thread of its own, handing 16-bit
 * blocks to a sink. The listing drives a private main loop and gives up after a second. Start
 * passes the settings to Run, which reads from the server, or produces silence at the same pace
 * when no stream opens or a read fails, so the sink keeps getting blocks. The sink runs on the
 * capture thread and must not call Stop, which joins that thread.
 */
#include "platform/media/SoundCapture.h"

#include "platform/system/ThreadPriority.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <chrono>
#include <cstdlib>

namespace kavro::media {

namespace {

    // Works byte by byte, so a character of two UTF-8 bytes becomes two question marks. Null gives
    // an empty string.
    std::u16string Utf16(const char* text)
    {
        std::u16string out;
        if (!text)
            return out;
        // Server descriptions are UTF-8; keep it simple for the Latin range and
        // replace the rest, they are only shown in a list.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            out.push_back(*p < 0x80 ? char16_t(*p) : u'?');
        return out;
    }

    struct SEnumState {
        std::vector<SSoundInput> inputs;
        bool done = false;
        bool failed = false;
    };

    void OnSource(pa_context*, const pa_source_info* info, int eol, void* user)
    {
        auto* state = static_cast<SEnumState*>(user);
        // The closing call carries no source, so info must not be read. A negative eol reports an
        // error and ends the wait as well.
        if (eol) {
            state->done = true;
            return;
        }
        SSoundInput input;
        input.device = Utf16(info->description);
        input.serverName = info->name;
        // A monitor source records what an output is playing, so it is listed as Wave Out instead
        // of as a microphone.
        const bool monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        input.componentType = monitor ? kComponentWaveOut : kComponentMicrophone;
        input.source = monitor ? u"Wave Out " : u"Microphone ";
        state->inputs.push_back(std::move(input));
    }

} // namespace

SSoundInput SilentSoundInput() { return SSoundInput { u"Silence", u"Microphone ", {}, kComponentMicrophone }; }

// Returns at least one entry: a list that is empty or not finished in time is replaced by the
// silent input.
std::vector<SSoundInput> EnumerateSoundInputs()
{
    SEnumState state;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = loop ? pa_context_new(pa_mainloop_get_api(loop), "Recorder") : nullptr;
    // No server is started on our behalf: without one, silence stands in.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        bool asked = false;
        while (!state.done && !state.failed && std::chrono::steady_clock::now() < deadline) {
            // Does not block, so the deadline is checked about every 5 ms even when the server
            // sends nothing.
            if (pa_mainloop_iterate(loop, 0, nullptr) < 0)
                break;
            const pa_context_state_t s = pa_context_get_state(context);
            if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED)
                state.failed = true;
            else if (s == PA_CONTEXT_READY && !asked) {
                pa_operation* op = pa_context_get_source_info_list(context, OnSource, &state);
                // Gives up only our reference; the request goes on and OnSource is still called.
                // The asked flag keeps a second request from listing each source twice.
                if (op)
                    pa_operation_unref(op);
                asked = true;
            }
            if (!state.done)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    if (loop)
        pa_mainloop_free(loop);
    if (!state.done || state.inputs.empty())
        return { SilentSoundInput() };
    return state.inputs;
}

bool CSoundCapture::Start(const std::string& serverName, int sampleRate, int channels, Sink sink)
{
    // Assigning to a thread that is still joinable would end the program, so an earlier capture is
    // joined first. The fields are then set before the new thread reads them.
    Stop();
    m_rate = sampleRate;
    m_channels = channels;
    m_sink = std::move(sink);
    m_stop = false;
    m_thread = std::thread(&CSoundCapture::Run, this, serverName);
    return true;
}

void CSoundCapture::Stop()
{
    // Run sees the flag between blocks, so the join waits for the read or sleep in progress. A
    // second Stop finds nothing to join.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CSoundCapture::Run(std::string serverName)
{
    // Sound not read in time is lost.
    RaiseThreadPriority();
    // 50 ms blocks: short enough that a pause cuts the sound where it belongs.
    const int frames = std::max(1, m_rate / 20);
    // At 44100 Hz in stereo a block is 2205 frames, which is 4410 samples or 8820 bytes.
    std::vector<int16_t> block(size_t(frames) * m_channels);
    pa_simple* stream = nullptr;
    if (!serverName.empty()) {
        pa_sample_spec spec { PA_SAMPLE_S16LE, uint32_t(m_rate), uint8_t(m_channels) };
        // The value -1 leaves a setting to the server. Only the last one, the fragment size, is
        // set, to one block, so sound arrives in pieces that match the reads.
        pa_buffer_attr attr { uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
            uint32_t(block.size() * sizeof(int16_t)) };
        int error = 0;
        stream = pa_simple_new(
            nullptr, "Recorder", PA_STREAM_RECORD, serverName.c_str(), "recording", &spec, nullptr, &attr, &error);
    }
    m_silent = stream == nullptr;
    auto next = std::chrono::steady_clock::now();
    while (!m_stop) {
        if (stream) {
            int error = 0;
            if (pa_simple_read(stream, block.data(), block.size() * sizeof(int16_t), &error) < 0) {
                pa_simple_free(stream);
                stream = nullptr;
                m_silent = true;
                // Silence is timed from now; with the old time, a burst of blocks would follow
                // without any sleep to catch up.
                next = std::chrono::steady_clock::now();
                continue;
            }
        } else {
            std::fill(block.begin(), block.end(), 0);
            // Steps from the previous deadline and not from the wake-up, so late wake-ups do not
            // add up. At 11025 Hz, 551 frames take 49977 microseconds.
            next += std::chrono::microseconds(1000000LL * frames / m_rate);
            std::this_thread::sleep_until(next);
        }
        // Checked again because Stop may have come during the read or sleep; that block is then
        // dropped.
        if (!m_stop && m_sink)
            m_sink(block.data(), frames);
    }
    if (stream)
        pa_simple_free(stream);
}

} // namespace kavro::media
