/*
 * Plays cues through a replaceable function, held atomically and never null, so threads may play
 * and swap it.
 */
#include "calibration/screens/SoundCue.h"

#include <QApplication>

#include <atomic>

namespace {

void Bell(int) { QApplication::beep(); }

std::atomic<SoundCuePlayer> g_player { &Bell };

} // namespace

void PlaySoundCue(int kind) { g_player.load()(kind); }

void SetSoundCuePlayer(SoundCuePlayer player) { g_player.store(player ? player : &Bell); }
