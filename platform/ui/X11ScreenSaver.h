#pragma once
// Ends the X server's own screen saver, or wakes a monitor it switched off, by asking the X server
// itself (its screen-saver and power-saving extensions) on a connection of its own: no program is
// started. Where no saver runs and the monitor is on, nothing is changed and nothing is said.

namespace kavro {

enum class EX11SaverResult {
    NoDisplay, // no X server to ask (none named, or it cannot be reached)
    Idle, // neither a saver nor a monitor switched off: nothing done
    Ended, // a running saver was ended, or the monitor switched on
};

// displayName: an X display ("host:N"); null asks the one DISPLAY names.
EX11SaverResult EndX11ScreenSaver(const char* displayName = nullptr);

} // namespace kavro
