#pragma once
// Floats become integer page units through one rounding rule everywhere: nearest integer,
// halves away from zero. Values beyond the int range saturate, NaN gives 0, so that hostile
// coordinates from files or peers never reach undefined conversions.

#include <cmath>
#include <limits>

inline int RoundToInt(double v) noexcept
{
    if (std::isnan(v))
        return 0;
    const double r = std::round(v); // std::round rounds halves away from zero
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

inline int RoundToInt(float v) noexcept { return RoundToInt(static_cast<double>(v)); }
