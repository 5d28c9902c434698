/*
 * Supplies the straight-line distance that tap checks and the two-distance board formulas use.
 */
#include "capture/calibration/CalibrationDataBase.h"

#include <cmath>

double PointDistance(double x1, double x2, double y1, double y2)
{
    return std::sqrt((y2 - y1) * (y2 - y1) + (x2 - x1) * (x2 - x1));
}

CCalibrationDataBase::CCalibrationDataBase() = default;
