#pragma once
// The argument of the page view's shared pointer handlers: the point of a press, move or
// release as integers and floats, the mouse key flags and, for the pen road, the pen sample
// (whose point is then already in page units; otherwise the point is in client pixels).

#include "common/DeviceServiceConnection.h"

#include <cmath>
#include <cstdint>

struct SViewInputEvent {
    // Mouse key flags of the gesture.
    static constexpr int32_t kLeftButton = 0x0001;
    static constexpr int32_t kShift = 0x0004;
    static constexpr int32_t kControl = 0x0008;
    // Added by the down router to the second press of a double press.
    static constexpr int32_t kDoublePress = 0x08000000;

    int32_t flags = 0;
    int32_t x = 0;
    int32_t y = 0;
    float fx = 0;
    float fy = 0;
    SPenSample* sample = nullptr;

    static SViewInputEvent FromClient(int32_t flags, int x, int y)
    {
        return { flags, x, y, static_cast<float>(x), static_cast<float>(y), nullptr };
    }
    static SViewInputEvent FromFloat(int32_t flags, float fx, float fy, SPenSample* sample)
    {
        return { flags, static_cast<int32_t>(std::lround(fx)), static_cast<int32_t>(std::lround(fy)), fx, fy, sample };
    }
};
