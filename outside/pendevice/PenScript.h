#pragma once
// The pen script of the simulated receivers: one command a line, '#' starts a
// comment, numbers in decimal or 0x-hexadecimal.
//
//   port <n>                         later events go to port n
//   down|move|up <tool> <x> <y>      pen messages 0x8001..0x8003
//   stroke <tool> <x0> <y0> <x1> <y1> <points>
//                                    down, points-2 moves on the line, up
//   button <message> <wParam> <lParam>   0x8008..0x800A
//   battery <wParam> <lParam>        0x8004
//   lost                             0x8007 (device lost)
//   message <message> <wParam> <lParam>  any other device message
//   wait <ms>                        pause (at most 60000)
//
// A line that does not parse is reported with its number and nothing of the
// script is played.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro::pendevice {

struct SPenScriptCommand {
    enum class Kind {
        Port,
        Message, // message, wParam, lParam, and pen data for pen messages
        Wait,
    };
    Kind kind = Kind::Message;
    int port = 0;
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;
    std::uint32_t toolId = 0;
    double x = 0.0;
    double y = 0.0;
    std::uint32_t waitMs = 0;
};

struct SPenScriptResult {
    std::vector<SPenScriptCommand> commands;
    int errorLine = 0; // 1-based; 0 when the whole script parsed
};

class CPenScript {
public:
    static constexpr size_t kMaxLineLength = 1024;
    static constexpr std::uint32_t kMaxStrokePoints = 100000;
    static constexpr std::uint32_t kMaxWaitMs = 60000;
    static constexpr size_t kMaxCommands = 1000000;

    static SPenScriptResult Parse(std::string_view text);
    // One line; nullopt when it does not parse. Blank and comment lines give
    // an empty list.
    static std::optional<std::vector<SPenScriptCommand>> ParseLine(std::string_view line);
};

} // namespace kavro::pendevice
