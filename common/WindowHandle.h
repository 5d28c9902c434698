#pragma once
// The suite services name windows by their session-wide 32-bit handles, the
// same type as the window layer's HWND (an alias may be repeated), without
// depending on the window layer that lies above this module.

#include <cstdint>

using HWND = std::uint32_t;
