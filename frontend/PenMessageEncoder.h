#pragma once
// The pen messages this program posts, as numbers: wParam and lParam of
// "KavroMouseMessage23c_8x" (capture samples for the capture program),
// "KavroMouseMessage234_8x" (the pen used as a mouse, for pen-aware windows)
// and "KavroToolchangeMessage234_8x". Coordinates travel as eighths in bits
// 0..23 (24-bit two's complement; values outside -1048576..1048575.875 wrap).
//
//   23c  wParam: x | kind << 24 | device flag bit 0 << 29 (111 in bits 29..31 when the sample has none)
//        lParam: y | 0x20000000 down, 0x80000000 move, 0x40000000 up
//   234  wParam: x | kind << 24 | (tag & 7) << 29
//        lParam: y | 0x10000000 eraser | the phase bit
//   tool change  wParam: kind << 24; lParam: 0x20000000 press, 0x40000000 release

#include "common/DeviceServiceConnection.h"

#include <cstdint>

inline constexpr const char16_t* kCapturePenMessage = u"KavroMouseMessage23c_8x";
inline constexpr const char16_t* kMousePenMessage = u"KavroMouseMessage234_8x";
inline constexpr const char16_t* kToolChangeMessage = u"KavroToolchangeMessage234_8x";

// Device pen events of the service connection.
inline constexpr std::uint32_t kPenDownEvent = 0x8001;
inline constexpr std::uint32_t kPenMoveEvent = 0x8002;
inline constexpr std::uint32_t kPenUpEvent = 0x8003;

struct SPenMessageParams {
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    bool operator==(const SPenMessageParams&) const = default;
};

class CPenMessageEncoder {
public:
    static constexpr std::uint32_t kDownBit = 0x20000000;
    static constexpr std::uint32_t kUpBit = 0x40000000;
    static constexpr std::uint32_t kMoveBit = 0x80000000;
    static constexpr std::uint32_t kEraserBit = 0x10000000;

    // value x 8 truncated toward zero, low 24 bits; a value no integer holds
    // (NaN, beyond 64 bits) carries 0, as the processor's conversion would.
    static std::uint32_t Eighths(double value);
    // The phase bit of a device pen event; 0 for any other event.
    static std::uint32_t PhaseBit(std::uint32_t event);

    // A capture sample of the receiver (its device x and y, not calibrated).
    static SPenMessageParams EncodeCapture(const SPenSample& sample, std::uint32_t event);
    // A pen-as-mouse sample at screen pixels.
    static SPenMessageParams EncodeMouse(
        double x, double y, std::uint32_t kind, std::int32_t tag, std::uint32_t phaseBit, bool eraser);
    static SPenMessageParams EncodeToolChange(std::uint32_t kind, bool press);
};
