#pragma once
// One port slot of the front end: slot 0 serves the pen as a mouse (the
// settings of application 4), slot 1 capture for the capture program (the
// settings of application 3).

#include <array>
#include <cstdint>

struct SAppPortSlot {
    std::int32_t port = 0; // configured: 1..239 COM, 240..247 USB, 255 stitched, 256 the OEM's own; 0 none
    std::int32_t openPort = 0; // 0 while the slot is closed
    bool autodetect = true;
    std::uint32_t hardwareWord = 0;
    std::uint32_t deviceType = 0; // 51: the board of the HID link
    std::uint32_t hardwareValue = 0;
    bool hasSystemVersion = false;
    std::array<std::uint8_t, 27> systemVersion {};
    std::int32_t version22 = 0;
    std::int32_t version23 = 0;
    bool enabled = true;
    bool firmwareAbove5 = false;

    bool IsOpen() const { return openPort != 0; }
};

inline constexpr std::int32_t kSlotMouse = 0;
inline constexpr std::int32_t kSlotCapture = 1;
inline constexpr std::uint32_t kSlotEventMask = 0x00FFFFFF;
inline constexpr std::int32_t kFirstUsbPort = 240;
inline constexpr std::int32_t kLastUsbPort = 247;
