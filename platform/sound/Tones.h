#pragma once
// Tones as the system's tone generator plays them: a frequency for a time,
// one after the other. They are rendered here as 16-bit mono samples and
// played through the sound server on a thread of their own, so the caller
// never waits for them; sequences keep the order they were asked in. When no
// sound server answers, the desktop's bell rings once for the sequence.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace kavro {

struct STone {
    int frequencyHz = 0;
    int durationMs = 0;
};

inline constexpr int kToneSampleRate = 44100;

// The samples of the tones at the rate: each tone a sine of its frequency and
// exactly its length, faded in and out over 3 ms so the edges do not click.
std::vector<std::int16_t> RenderTones(std::span<const STone> tones, int sampleRate = kToneSampleRate);

// Queues the tones and returns at once.
void PlayTones(std::span<const STone> tones);
// Returns once every queued sequence has played (or rung the bell instead).
void WaitForTones();

// What rings instead of the tones when no sound server answers; null restores
// the desktop's bell. Called on the player's thread.
void SetToneFallback(std::function<void()> fallback);

} // namespace kavro
