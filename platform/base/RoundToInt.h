#pragma once
// Floats become integer page units through one rounding rule everywhere: nearest integer,
// halves away from zero. Values beyond the int range saturate, NaN gives 0, so that hostile
// coordinates from files or peers never reach undefined conversions.

#include <cmath>
#include <cstdint>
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

// a × b / c by the same rule, as the page's proportions are scaled (a font height from device to
// page units, an extent fitted to a ratio, a share of a size); -1 when c is 0 or the result does
// not fit an int.
inline int RoundedMulDiv(int a, int b, int c) noexcept
{
    if (c == 0)
        return -1;
    const long double r = std::round(static_cast<long double>(a) * b / c);
    if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min())
        return -1;
    return static_cast<int>(r);
}

// The same in 64 bits, for sizes whose products pass the int range (pictures from files);
// `unanswered` when c is 0 or the result does not fit.
inline int64_t RoundedMulDiv64(int64_t a, int64_t b, int64_t c, int64_t unanswered) noexcept
{
    if (c == 0)
        return unanswered;
    const long double r = std::round(static_cast<long double>(a) * b / c);
    if (!(r >= -0x1p63L && r < 0x1p63L))
        return unanswered;
    return static_cast<int64_t>(r);
}
