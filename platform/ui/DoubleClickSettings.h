#pragma once
// The double-click time and area: how far apart in time and place two presses may be to make a
// double click. The suite's programs share one value in the user's settings store
// ("Control Panel\Mouse"), which the device front end widens while the pen works the desktop;
// where the desktop keeps a value of its own (GNOME: the time; Xfce: time and distance), it is
// handed the same, so that its programs take a stylus's double tap too.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct SDoubleClick {
    int timeMs = 500;
    int width = 4; // pixels: the area, centred on the first press, the second must fall in
    int height = 4;
    bool operator==(const SDoubleClick&) const = default;
};

class CDoubleClickSettings {
public:
    // Runs a desktop settings program with its arguments; its output, or nullopt when it could
    // not run or failed. Tests give a stand-in.
    using ToolRunner = std::function<std::optional<std::string>(const std::string&, const std::vector<std::string>&)>;

    // What the suite's programs take: the shared value, else this program's toolkit's.
    static SDoubleClick ForSuite();
    // The shared value, when one is set.
    static std::optional<SDoubleClick> Stored();
    // Removes the shared value: the suite's programs follow the desktop again.
    static void Forget();
    // The shared value when set, else the desktop's own, else the toolkit's.
    static SDoubleClick Read();
    // Sets the shared value and hands it to the desktop that keeps one; false when nothing could
    // be stored.
    static bool Write(const SDoubleClick& value);

    // The desktop whose own store is used ("GNOME", "XFCE" in XDG_CURRENT_DESKTOP; empty: none).
    static QString DesktopKind();
    static void SetToolRunner(ToolRunner runner);
};
