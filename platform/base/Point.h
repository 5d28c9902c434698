#pragma once
// CPoint: an integer point with the offsets and arithmetic of the class library's point.

#include "platform/base/Size.h"

class CPoint : public POINT {
public:
    constexpr CPoint() noexcept
        : POINT { 0, 0 }
    {
    }
    constexpr CPoint(LONG px, LONG py) noexcept
        : POINT { px, py }
    {
    }
    constexpr CPoint(POINT p) noexcept
        : POINT(p)
    {
    }
    constexpr explicit CPoint(SIZE s) noexcept
        : POINT { s.cx, s.cy }
    {
    }

    constexpr void Offset(LONG dx, LONG dy) noexcept
    {
        x += dx;
        y += dy;
    }
    constexpr void Offset(POINT p) noexcept { Offset(p.x, p.y); }
    constexpr void Offset(SIZE s) noexcept { Offset(s.cx, s.cy); }
    constexpr void SetPoint(LONG px, LONG py) noexcept
    {
        x = px;
        y = py;
    }

    // Hidden friends taking both sides as the plain structure: a point compares the same in
    // either order with a CPoint or a POINT, and C++20's reversed candidates add no ambiguity.
    friend constexpr bool operator==(const POINT& a, const POINT& b) noexcept { return a.x == b.x && a.y == b.y; }
    friend constexpr bool operator!=(const POINT& a, const POINT& b) noexcept { return a.x != b.x || a.y != b.y; }
    constexpr CPoint& operator+=(SIZE s) noexcept
    {
        Offset(s);
        return *this;
    }
    constexpr CPoint& operator-=(SIZE s) noexcept
    {
        Offset(-s.cx, -s.cy);
        return *this;
    }
    constexpr CPoint& operator+=(POINT p) noexcept
    {
        Offset(p);
        return *this;
    }
    constexpr CPoint& operator-=(POINT p) noexcept
    {
        Offset(-p.x, -p.y);
        return *this;
    }
    constexpr CPoint operator+(SIZE s) const noexcept { return { x + s.cx, y + s.cy }; }
    constexpr CPoint operator-(SIZE s) const noexcept { return { x - s.cx, y - s.cy }; }
    constexpr CPoint operator+(POINT p) const noexcept { return { x + p.x, y + p.y }; }
    // The difference of two points is a size, as in the class library.
    constexpr CSize operator-(POINT p) const noexcept { return { x - p.x, y - p.y }; }
    constexpr CPoint operator-() const noexcept { return { -x, -y }; }
};
