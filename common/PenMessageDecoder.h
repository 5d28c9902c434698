#pragma once
// Turns the pen messages the device front end posts into pen samples.
//
// "KavroMouseMessage23c_8x" (capture pen, to the main frame):
//   wParam bits 0..23  receiver x in eighths, 24-bit two's complement
//          bits 24..28 pen kind
//          bits 29..31 the sample's device flags: bit 29 = flag bit 0, or 111 when none
//   lParam bits 0..23  receiver y in eighths
//          bit 29 down, bit 31 move, bit 30 up
// "KavroMouseMessage234_8x" (pen used as a mouse, to pen-aware windows):
//   wParam bits 0..23 screen x in eighths, bits 24..28 pen kind, bits 29..31 window tag
//   lParam bits 0..23 screen y in eighths, bit 28 eraser, bits 29..31 phase as above
//
// Only the low 32 bits of either parameter carry anything; wider values are cut.

#include "common/DeviceServiceConnection.h"

#include <cstdint>
#include <optional>

inline constexpr const char16_t* kCapturePenMessageName = u"KavroMouseMessage23c_8x";
inline constexpr const char16_t* kMousePenMessageName = u"KavroMouseMessage234_8x";

enum class EPenPhase { Down, Move, Up };

struct SDecodedCaptureSample {
    EPenPhase phase = EPenPhase::Down;
    SPenSample sample;
};

struct SDecodedMousePen {
    // The one that wins, as for a capture sample; none when no phase bit is set (the message
    // only moves the cursor).
    std::optional<EPenPhase> phase;
    // A message may carry several phase bits; a pen-aware window handles each, in the order
    // down, up, move.
    bool down = false;
    bool up = false;
    bool move = false;
    double x = 0.0; // screen pixels
    double y = 0.0;
    std::uint32_t kind = 0;
    std::uint32_t tag = 0; // low three bits of the window's tag
    bool eraser = false;
};

class CPenMessageDecoder {
public:
    // The phase of a pen message's lParam: up wins over move, move over down;
    // nullopt when no phase bit is set.
    static std::optional<EPenPhase> Phase(std::uint64_t lParam);
    // Bits 0..23 as a signed number of eighths.
    static double Eighths(std::uint32_t bits);

    // A capture sample; newerReceiver moves x by -310 (the newer receivers
    // count x from a point 310 units further out). Nullopt without a phase.
    static std::optional<SDecodedCaptureSample> DecodeCapture(
        std::uint64_t wParam, std::uint64_t lParam, bool newerReceiver);
    // The point of a message without a phase bit is decoded too: it still moves the cursor.
    static SDecodedMousePen DecodeMouse(std::uint64_t wParam, std::uint64_t lParam);
};
