#include "platform/sound/SoundCue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

using kavro::STone;

namespace {

// The frequency of a stretch of samples, from its rising zero crossings.
double MeasuredFrequency(const std::vector<std::int16_t>& samples, size_t from, size_t count)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < from + count; ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    return crossings > 1 ? (crossings - 1) * double(kavro::kToneSampleRate) / double(last - first) : 0.0;
}

} // namespace

TEST(SoundCue, EachCueIsItsToneSequence)
{
    const struct {
        int kind;
        std::vector<STone> tones;
    } cases[] = {
        { 1, { { 880, 100 }, { 440, 80 } } },
        { 2, { { 830, 80 }, { 880, 100 } } },
        { 3, { { 1760, 50 } } },
        { 4, { { 1760, 150 } } },
        { 5, { { 440, 70 }, { 554, 70 }, { 659, 70 }, { 880, 70 } } },
        { 0, {} },
        { 6, {} },
    };
    for (const auto& c : cases) {
        const std::vector<STone> tones = SoundCueTones(c.kind);
        ASSERT_EQ(tones.size(), c.tones.size()) << "cue " << c.kind;
        for (size_t i = 0; i < tones.size(); ++i) {
            EXPECT_EQ(tones[i].frequencyHz, c.tones[i].frequencyHz) << "cue " << c.kind << " tone " << i;
            EXPECT_EQ(tones[i].durationMs, c.tones[i].durationMs) << "cue " << c.kind << " tone " << i;
        }
    }
}

TEST(SoundCue, RenderedTonesHaveTheirLengthsAndPitches)
{
    // The refused cue and the confirming chord: every tone its own length and pitch, in order.
    for (int kind : { 1, 5 }) {
        const std::vector<STone> tones = SoundCueTones(kind);
        const std::vector<std::int16_t> samples = kavro::RenderTones(tones);
        size_t at = 0;
        for (const STone& tone : tones) {
            const size_t count = size_t(tone.durationMs) * kavro::kToneSampleRate / 1000;
            ASSERT_LE(at + count, samples.size());
            EXPECT_NEAR(MeasuredFrequency(samples, at, count), tone.frequencyHz, tone.frequencyHz * 0.02)
                << "cue " << kind << " at sample " << at;
            // Faded at both ends, so tones join without a click.
            EXPECT_LE(std::abs(samples[at]), 1500);
            EXPECT_LE(std::abs(samples[at + count - 1]), 1500);
            at += count;
        }
        EXPECT_EQ(at, samples.size()) << "cue " << kind;
    }
}

TEST(SoundCue, WithoutASoundServerTheFallbackRingsOncePerSequence)
{
    // A server address nothing listens at: the tones cannot play.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/kavro-no-sound-server", 1);
    std::atomic<int> rings { 0 };
    kavro::SetToneFallback([&] { ++rings; });
    const std::vector<STone> tones = SoundCueTones(2);
    kavro::PlayTones(tones);
    kavro::PlayTones(tones);
    kavro::WaitForTones();
    EXPECT_EQ(rings.load(), 2);
    kavro::SetToneFallback(nullptr);
    ::unsetenv("PULSE_SERVER");
}

TEST(SoundCue, PlayingLeavesTheEnvironmentAsItWas)
{
    // Every thread of the program reads the environment without a lock: a variable the player's
    // thread added would move the array from under a reader.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/kavro-no-sound-server", 1);
    kavro::SetToneFallback([] {});
    char** const array = environ;
    const auto entries = [] {
        std::vector<std::string> all;
        for (char** entry = environ; *entry; ++entry)
            all.emplace_back(*entry);
        return all;
    };
    const std::vector<std::string> before = entries();
    kavro::PlayTones(SoundCueTones(3));
    kavro::WaitForTones();
    EXPECT_EQ(environ, array);
    const std::vector<std::string> after = entries();
    EXPECT_EQ(after.size(), before.size());
    for (const std::string& entry : after)
        EXPECT_NE(std::find(before.begin(), before.end(), entry), before.end()) << entry;
    kavro::SetToneFallback(nullptr);
    ::unsetenv("PULSE_SERVER");
}
