#pragma once
// Sound inputs through PulseAudio. Without a sound server one silent input
// stands in, so a recording with sound still gets a (silent) sound track of
// the right length instead of failing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kavro::media {

constexpr int kComponentMicrophone = 0x1003;
constexpr int kComponentWaveOut = 0x1008;

struct SSoundInput {
    std::u16string device; // what the user sees as the device
    std::u16string source; // the kind of input, e.g. "Microphone "
    std::string serverName; // the sound server's name of the input; empty = silence
    int componentType = kComponentMicrophone;
};

// The inputs of the sound server (monitors of outputs as "Wave Out"); the
// silent input alone when no server answers within a second.
std::vector<SSoundInput> EnumerateSoundInputs();
// The stand-in input used without a sound server.
SSoundInput SilentSoundInput();

class CSoundCapture {
public:
    using Sink = std::function<void(const int16_t* samples, int frames)>;
    ~CSoundCapture() { Stop(); }

    // Reads the input on a thread of its own and hands every block of
    // interleaved 16-bit samples to sink (on that thread). An input the server
    // cannot open falls back to silence, paced by the clock.
    bool Start(const std::string& serverName, int sampleRate, int channels, Sink sink);
    void Stop();
    bool IsSilent() const { return m_silent; }

private:
    void Run(std::string serverName);
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_silent { false };
    int m_rate = 44100;
    int m_channels = 2;
    Sink m_sink;
};

} // namespace kavro::media
