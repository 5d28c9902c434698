#pragma once
// Whether the desktop's sound server answers, asked without starting one: a sound the program
// plays must never leave a server of its own running behind.

namespace kavro {

// Waits at most waitMs for the server's answer; false when none is running or it did not answer.
bool SoundServerAnswers(int waitMs = 1000);

} // namespace kavro
