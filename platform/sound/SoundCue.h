#pragma once
// The suite's sound cues: short tone patterns the calibration screens and the
// capture calibration dialogs play (1 refused, 2 accepted corner or last
// target, 3 next target, 4 done, 5 confirmed). Any other kind is the
// desktop's default sound.

#include "platform/sound/Tones.h"

#include <vector>

// The tones of a cue; empty for a kind that has none (the default sound).
std::vector<kavro::STone> SoundCueTones(int kind);

// Plays the cue's tones (queued, never waiting); the default sound for other kinds.
void PlaySoundCue(int kind);
// Plays tones in order (queued, never waiting).
void PlayBeepSequence(const kavro::STone* tones, int count);

// Tests replace the player to see which cues were asked for; null restores it.
using SoundCuePlayer = void (*)(int kind);
void SetSoundCuePlayer(SoundCuePlayer player);
