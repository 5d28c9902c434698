#pragma once
// A screen rectangle in virtual-screen pixels, right and bottom exclusive.

struct CalibrationRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CalibrationRect&) const = default;
};
