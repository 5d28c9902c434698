#pragma once
// CSize: a width and height with the arithmetic callers expect of the class library's size.

#include "platform/base/WinTypes.h"

class CSize : public SIZE {
public:
    constexpr CSize() noexcept
        : SIZE { 0, 0 }
    {
    }
    constexpr CSize(LONG x, LONG y) noexcept
        : SIZE { x, y }
    {
    }
    constexpr CSize(SIZE s) noexcept
        : SIZE(s)
    {
    }

    // Symmetric hidden friends, so C++20's reversed candidates add no ambiguity.
    friend constexpr bool operator==(const SIZE& a, const SIZE& b) noexcept { return a.cx == b.cx && a.cy == b.cy; }
    friend constexpr bool operator!=(const SIZE& a, const SIZE& b) noexcept { return a.cx != b.cx || a.cy != b.cy; }
    constexpr CSize& operator+=(SIZE o) noexcept
    {
        cx += o.cx;
        cy += o.cy;
        return *this;
    }
    constexpr CSize& operator-=(SIZE o) noexcept
    {
        cx -= o.cx;
        cy -= o.cy;
        return *this;
    }
    constexpr CSize operator+(SIZE o) const noexcept { return { cx + o.cx, cy + o.cy }; }
    constexpr CSize operator-(SIZE o) const noexcept { return { cx - o.cx, cy - o.cy }; }
    constexpr CSize operator-() const noexcept { return { -cx, -cy }; }
};
