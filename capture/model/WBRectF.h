#pragma once
// A float rectangle as origin and size: crop rectangles (fractions of the picture) and the
// float bounds of strokes.

struct SWBRectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    bool operator==(const SWBRectF&) const = default;
};
