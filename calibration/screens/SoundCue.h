#pragma once
// The short tone patterns of the calibration screens (1 error, 2 last
// target, 3 next target, 4 stored). The player can be replaced; the default
// rings the desktop's bell, the one sound every desktop has.

using SoundCuePlayer = void (*)(int kind);

void PlaySoundCue(int kind);
// nullptr restores the default player.
void SetSoundCuePlayer(SoundCuePlayer player);
