#pragma once
// The calibration extents a pen-aware program receives with command 0x1306:
// half the width and half the height, in pen units, that the stored
// calibration string's tapped points span. The text comes from the device
// settings, so every token is checked before it is used.

#include <cstdint>
#include <optional>
#include <string_view>

// lParam of 0x1306 for a stored calibration text (nullptr: none could be
// read, which gives the extents 0 x 0); nullopt when no message is to be sent
// (a token that is not exactly one number, or fewer than six tokens).
std::optional<std::uint32_t> CalibrationExtentsLParam(const std::u16string_view* text);
