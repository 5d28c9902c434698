/*
 * Does the arithmetic on points that carry integer and float coordinates side by side, computing
 * rotations and distances in double.
 */
#include "capture/view/SelectionGeometry.h"

#include <cmath>

namespace SelectionGeometry {

// 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

SWBPoint MakePoint(float fx, float fy) { return SWBPoint { RoundHalfAway(fx), RoundHalfAway(fy), fx, fy }; }

SWBPoint MakePointFromInts(int x, int y) { return SWBPoint { x, y, static_cast<float>(x), static_cast<float>(y) }; }

void OffsetPoint(SWBPoint& point, int dx, int dy)
{
    // The integers are shifted by the same whole amount, not rounded afresh from the floats.
    point.x += dx;
    point.y += dy;
    point.fx += static_cast<float>(dx);
    point.fy += static_cast<float>(dy);
}

POINT RotatePoint(double cx, double cy, double x, double y, double sinA, double cosA)
{
    // With sinA 1 and cosA 0, (10, 0) about (0, 0) goes to (0, 10).
    return POINT { RoundHalfAway(cx + (x - cx) * cosA - (y - cy) * sinA),
        RoundHalfAway(cy + (x - cx) * sinA + (y - cy) * cosA) };
}

SWBPoint RotatePointAround(const SWBPoint& centre, const SWBPoint& point, double sinA, double cosA)
{
    // Works from the float parts, so repeated turns do not add up integer rounding.
    const double dx = static_cast<double>(point.fx) - centre.fx;
    const double dy = static_cast<double>(point.fy) - centre.fy;
    return MakePoint(
        static_cast<float>(centre.fx + dx * cosA - dy * sinA), static_cast<float>(centre.fy + dx * sinA + dy * cosA));
}

double PointDistanceI(int x1, int y1, int x2, int y2)
{
    return std::hypot(static_cast<double>(x2) - x1, static_cast<double>(y2) - y1);
}

double SWBPointDistance(const SWBPoint& a, const SWBPoint& b)
{
    return std::hypot(static_cast<double>(b.fx) - a.fx, static_cast<double>(b.fy) - a.fy);
}

} // namespace SelectionGeometry
