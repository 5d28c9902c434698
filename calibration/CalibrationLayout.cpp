/*
 * Turns a layout number and a target index into a pixel position inside a rectangle. Points picks
 * the table of relative positions, and both the count and the position come from it, so the two
 * agree for each layout. An unknown layout number gives an empty table, hence a count of 0 and
 * false for any index.
 */
#include "calibration/CalibrationLayout.h"

#include <cmath>
#include <span>

namespace {

struct RelativePoint {
    float x;
    float y;
};

// The array index is the target number, so the order is part of the layout: target 1 here is the
// left middle, not the top centre.
constexpr RelativePoint kNinePoints[] = {
    { 0.15f, 0.1f },
    { 0.15f, 0.5f },
    { 0.15f, 0.9f },
    { 0.5f, 0.1f },
    { 0.5f, 0.5f },
    { 0.5f, 0.9f },
    { 0.85f, 0.1f },
    { 0.85f, 0.5f },
    { 0.85f, 0.9f },
};
constexpr RelativePoint kFourCorners[] = {
    { 0.15f, 0.1f },
    { 0.15f, 0.9f },
    { 0.85f, 0.1f },
    { 0.85f, 0.9f },
};
constexpr RelativePoint kTwelveRows[] = {
    { 0.05f, 0.05f },
    { 0.25f, 0.05f },
    { 0.5f, 0.05f },
    { 0.75f, 0.05f },
    { 0.95f, 0.05f },
    { 0.1f, 0.42f },
    { 0.35f, 0.42f },
    { 0.65f, 0.42f },
    { 0.9f, 0.42f },
    { 0.15f, 0.9f },
    { 0.5f, 0.9f },
    { 0.85f, 0.9f },
};
constexpr RelativePoint kTwelveColumns[] = {
    { 0.05f, 0.05f },
    { 0.05f, 0.25f },
    { 0.05f, 0.5f },
    { 0.05f, 0.75f },
    { 0.05f, 0.95f },
    { 0.42f, 0.1f },
    { 0.42f, 0.35f },
    { 0.42f, 0.65f },
    { 0.42f, 0.9f },
    { 0.9f, 0.15f },
    { 0.9f, 0.5f },
    { 0.9f, 0.85f },
};

std::span<const RelativePoint> Points(int layout)
{
    switch (layout) {
    case CCalibrationLayout::Default:
    case CCalibrationLayout::NinePoints:
        return kNinePoints;
    case CCalibrationLayout::FourCorners:
        return kFourCorners;
    case CCalibrationLayout::TwelveRows:
        return kTwelveRows;
    case CCalibrationLayout::TwelveColumns:
        return kTwelveColumns;
    default:
        return {};
    }
}

// The product is taken in single precision, as the positions are stored,
// then rounded with halves away from zero.
int Scale(float relative, int size)
{
    // For example 0.5 of 1081 gives 540.5 and so 541.
    const float product = relative * static_cast<float>(size);
    return static_cast<int>(std::lround(product));
}

} // namespace

int CCalibrationLayout::GetLayoutPointCount(int layout) { return static_cast<int>(Points(layout).size()); }

bool CCalibrationLayout::GetLayoutPoint(int layout, int i, int width, int height, int& x, int& y)
{
    const auto points = Points(layout);
    // Tested before the casts below, where a negative index would become a huge one. On false, x
    // and y keep their values.
    if (i < 0 || i >= static_cast<int>(points.size()))
        return false;
    x = Scale(points[static_cast<std::size_t>(i)].x, width);
    y = Scale(points[static_cast<std::size_t>(i)].y, height);
    return true;
}
