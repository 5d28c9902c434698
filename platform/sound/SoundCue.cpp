/*
 * Maps a cue number to its tones and plays them through a replaceable function pointer. The
 * pointer is atomic, so it can be swapped while another thread plays a cue.
 */
#include "platform/sound/SoundCue.h"

#include <QApplication>

#include <atomic>

namespace {

void PlayCueTones(int kind)
{
    const std::vector<kavro::STone> tones = SoundCueTones(kind);
    if (tones.empty())
        QApplication::beep();
    else
        kavro::PlayTones(tones);
}

std::atomic<SoundCuePlayer> g_player { &PlayCueTones };

} // namespace

std::vector<kavro::STone> SoundCueTones(int kind)
{
    switch (kind) {
    case 1:
        return { { 880, 100 }, { 440, 80 } };
    case 2:
        return { { 830, 80 }, { 880, 100 } };
    case 3:
        return { { 1760, 50 } };
    case 4:
        return { { 1760, 150 } };
    case 5:
        return { { 440, 70 }, { 554, 70 }, { 659, 70 }, { 880, 70 } };
    default:
        return {};
    }
}

void PlaySoundCue(int kind) { g_player.load()(kind); }

// A null array or a count below one plays nothing, not even the default sound. The tones are
// rendered before the return, so the array need not outlive the call.
void PlayBeepSequence(const kavro::STone* tones, int count)
{
    if (tones && count > 0)
        kavro::PlayTones(std::span<const kavro::STone>(tones, size_t(count)));
}

void SetSoundCuePlayer(SoundCuePlayer player) { g_player.store(player ? player : &PlayCueTones); }
