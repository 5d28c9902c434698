#pragma once
// Small geometry routines of the selection boxes and the pointer input: points kept as floats
// and as rounded integers, rotation about a centre, distances.

#include "capture/model/WBPoint.h"
#include "platform/base/WinTypes.h"

namespace SelectionGeometry {

// Rounds to the nearest integer, halves away from zero.
int RoundHalfAway(double value);
// A point from two floats: the integers are the floats rounded, halves away from zero.
SWBPoint MakePoint(float fx, float fy);
SWBPoint MakePointFromInts(int x, int y);
void OffsetPoint(SWBPoint& point, int dx, int dy);
// Turns (x, y) about (cx, cy): x' = cx + (x - cx) cosA - (y - cy) sinA,
// y' = cy + (x - cx) sinA + (y - cy) cosA, each rounded.
POINT RotatePoint(double cx, double cy, double x, double y, double sinA, double cosA);
// The same on float parts, keeping them.
SWBPoint RotatePointAround(const SWBPoint& centre, const SWBPoint& point, double sinA, double cosA);
double PointDistanceI(int x1, int y1, int x2, int y2);
double SWBPointDistance(const SWBPoint& a, const SWBPoint& b);

} // namespace SelectionGeometry
