#pragma once
// The desktop's on-screen keyboard: Debian's "onboard", started as it is (a fixed program with no
// arguments, found on the PATH) when it is installed.

#include <string>

namespace kavro {

// The keyboard program's path; empty when none is installed.
std::string FindOnScreenKeyboard();
// Starts the keyboard; false when none is installed or it cannot be started.
bool StartOnScreenKeyboard();

} // namespace kavro
