#pragma once
// Finding and closing running programs by name: the outside calibration
// program under the compatibility switch, and an outside pen program that
// must not hold the receiver while the mouse slot is closed. A name matches
// a program whose file name equals it, without regard to case (not one whose
// name merely contains it); names are cut at 100 characters first.

#include <string>
#include <sys/types.h>

// The first running program of the user with that name; pid 0 and false when none.
bool FindProcessByName(const std::string& name, pid_t& pid);
// Asks that program to end (SIGTERM, which it may ignore; it is never
// killed) and waits up to waitMs for it to go; true when it ended.
bool CloseProcessByName(const std::string& name, int waitMs = 5000);
