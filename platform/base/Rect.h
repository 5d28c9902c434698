/*
 * Does rectangle arithmetic on the four edges of RECT and adds no data of its own. The named
 * methods that move or resize work in place, through OffsetRect and InflateRect. IntersectRect and
 * UnionRect store a result made from two operands; the compound operators apply them to the object
 * itself, the binary ones to a new rectangle. Edges are stored as given, so reversed ones stay
 * reversed until NormalizeRect swaps them.
 */
#pragma once
// CRect: left, top, right, bottom with the class library's helpers. Right and bottom are
// exclusive for PtInRect; a rectangle is empty when its width or height is not positive.

#include "platform/base/Point.h"

#include <algorithm>

class CRect : public RECT {
public:
    constexpr CRect() noexcept
        : RECT { 0, 0, 0, 0 }
    {
    }
    constexpr CRect(LONG l, LONG t, LONG r, LONG b) noexcept
        : RECT { l, t, r, b }
    {
    }
    constexpr CRect(const RECT& r) noexcept
        : RECT(r)
    {
    }
    // A corner of (10, 20) with a size of 30 by 40 gives right 40 and bottom 60, the first
    // coordinates outside.
    constexpr CRect(POINT topLeft, SIZE size) noexcept
        : RECT { topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy }
    {
    }
    constexpr CRect(POINT topLeft, POINT bottomRight) noexcept
        : RECT { topLeft.x, topLeft.y, bottomRight.x, bottomRight.y }
    {
    }

    // Negative when the edges are reversed, as is Height.
    constexpr LONG Width() const noexcept { return right - left; }
    constexpr LONG Height() const noexcept { return bottom - top; }
    constexpr CSize Size() const noexcept { return { Width(), Height() }; }
    constexpr CPoint TopLeft() const noexcept { return { left, top }; }
    constexpr CPoint BottomRight() const noexcept { return { right, bottom }; }
    // The division rounds toward zero: edges 1 and 4 give 2, edges -4 and 1 give -1.
    constexpr CPoint CenterPoint() const noexcept { return { (left + right) / 2, (top + bottom) / 2 }; }

    constexpr bool IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
    // Stricter than IsRectEmpty: a rectangle with all edges at 5 is empty but not null.
    constexpr bool IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr bool PtInRect(POINT p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    constexpr void SetRect(LONG l, LONG t, LONG r, LONG b) noexcept
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr void SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }
    constexpr void CopyRect(const RECT& r) noexcept { *static_cast<RECT*>(this) = r; }
    // Compares edges, not areas, so two empty rectangles at different places are unequal.
    constexpr bool EqualRect(const RECT& r) const noexcept
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }

    constexpr void OffsetRect(LONG dx, LONG dy) noexcept
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    constexpr void OffsetRect(POINT p) noexcept { OffsetRect(p.x, p.y); }
    constexpr void OffsetRect(SIZE s) noexcept { OffsetRect(s.cx, s.cy); }
    // Shifts by the distance from the present corner, so the size stays: (10, 20, 40, 60) moved to
    // (0, 0) becomes (0, 0, 30, 40).
    constexpr void MoveToXY(LONG x, LONG y) noexcept { OffsetRect(x - left, y - top); }
    constexpr void MoveToXY(POINT p) noexcept { MoveToXY(p.x, p.y); }
    // Both sides move, so the width changes by twice dx: 30 wide with dx 5 becomes 40.
    constexpr void InflateRect(LONG dx, LONG dy) noexcept
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    constexpr void InflateRect(LONG l, LONG t, LONG r, LONG b) noexcept
    {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    // Too large an amount reverses the edges: (0, 0, 10, 10) deflated by 6 is (6, 6, 4, 4), which
    // counts as empty.
    constexpr void DeflateRect(LONG dx, LONG dy) noexcept { InflateRect(-dx, -dy); }

    // Swaps left/right and top/bottom where they are reversed.
    constexpr void NormalizeRect() noexcept
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }

    // Empty operands give an empty result, as the platform's IntersectRect does.
    constexpr bool IntersectRect(const RECT& a, const RECT& b) noexcept
    {
        // Built apart from the object because operator&= passes the object itself as an operand.
        // (0, 0, 10, 10) and (5, 5, 20, 20) give (5, 5, 10, 10); rectangles that only share an
        // edge give an empty result.
        CRect r(
            std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
        if (CRect(a).IsRectEmpty() || CRect(b).IsRectEmpty() || r.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = r;
        return true;
    }

    // An empty operand does not contribute.
    constexpr bool UnionRect(const RECT& a, const RECT& b) noexcept
    {
        const bool aEmpty = CRect(a).IsRectEmpty();
        const bool bEmpty = CRect(b).IsRectEmpty();
        if (aEmpty && bEmpty) {
            SetRectEmpty();
            return false;
        }
        if (aEmpty) {
            CopyRect(b);
            return true;
        }
        if (bEmpty) {
            CopyRect(a);
            return true;
        }
        // The smallest rectangle around both, including space that lies in neither: (0, 0, 10, 10)
        // and (20, 20, 30, 30) give (0, 0, 30, 30). SetRect takes its arguments by value, so the
        // object may be an operand here too.
        SetRect(
            std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
        return true;
    }

    // Symmetric hidden friends, so C++20's reversed candidates add no ambiguity.
    friend constexpr bool operator==(const RECT& a, const RECT& b) noexcept { return CRect(a).EqualRect(b); }
    friend constexpr bool operator!=(const RECT& a, const RECT& b) noexcept { return !CRect(a).EqualRect(b); }
    constexpr CRect& operator+=(POINT p) noexcept
    {
        OffsetRect(p);
        return *this;
    }
    constexpr CRect& operator-=(POINT p) noexcept
    {
        OffsetRect(-p.x, -p.y);
        return *this;
    }
    constexpr CRect operator+(POINT p) const noexcept
    {
        CRect r(*this);
        r.OffsetRect(p);
        return r;
    }
    constexpr CRect operator-(POINT p) const noexcept
    {
        CRect r(*this);
        r.OffsetRect(-p.x, -p.y);
        return r;
    }
    constexpr CRect& operator&=(const RECT& r) noexcept
    {
        // The result is not reported; without an overlap the object ends with all edges at zero.
        IntersectRect(*this, r);
        return *this;
    }
    constexpr CRect& operator|=(const RECT& r) noexcept
    {
        UnionRect(*this, r);
        return *this;
    }
    constexpr CRect operator&(const RECT& r) const noexcept
    {
        CRect o;
        o.IntersectRect(*this, r);
        return o;
    }
    constexpr CRect operator|(const RECT& r) const noexcept
    {
        CRect o;
        o.UnionRect(*this, r);
        return o;
    }
};
