#include "calibration/CalibrationTransform.h"

#include <algorithm>
#include <cmath>

bool CCalibrationTransform::AddPointPair(double penX, double penY, double screenX, double screenY)
{
    // Non-finite values would pass every spacing comparison and poison the fit.
    if (!std::isfinite(penX) || !std::isfinite(penY) || !std::isfinite(screenX) || !std::isfinite(screenY))
        return false;
    if (static_cast<int>(m_pairs.size()) >= kMaxPointPairs)
        return false;
    for (const PointPair& p : m_pairs) {
        if (std::max(std::fabs(p.penX - penX), std::fabs(p.penY - penY)) < kMinimumSpacing)
            return false;
    }
    m_pairs.push_back({ penX, penY, screenX, screenY });
    DropSplines();
    return true;
}

bool CCalibrationTransform::Fit()
{
    DropSplines();
    if (m_pairs.size() < 3)
        return false;

    std::vector<CThinPlateSpline::Sample> xs, ys;
    xs.reserve(m_pairs.size());
    ys.reserve(m_pairs.size());
    for (const PointPair& p : m_pairs) {
        xs.push_back({ p.penX, p.penY, p.screenX });
        ys.push_back({ p.penX, p.penY, p.screenY });
    }
    m_splineX.Fit(xs);
    m_splineY.Fit(ys);

    if (m_correction) {
        // The corrected model is calibrated on nine or twelve targets laid out
        // in columns of three: pair j and pair j + 3 share a row. With fewer
        // pairs the mean runs over the rows that exist.
        double sum = 0.0;
        int terms = 0;
        for (std::size_t j = 0; j < 6 && j + 3 < m_pairs.size(); ++j, ++terms)
            sum += m_pairs[j].penY - m_pairs[j + 3].penY;
        m_meanOffset = terms > 0 ? sum / terms : 0.0;
    }

    if (!IsFitted()) {
        DropSplines();
        return false;
    }
    return true;
}

bool CCalibrationTransform::Map(double penX, double penY, double& screenX, double& screenY)
{
    if (!IsFitted() && !Fit())
        return false;
    double x, y;
    CThinPlateSpline::EvaluatePair(m_splineX, m_splineY, penX, penY, x, y);
    if (m_correction)
        ApplyCorrection(x, y);
    screenX = x;
    screenY = y;
    return true;
}

int CCalibrationTransform::GetPointCount()
{
    if (!IsFitted() && !Fit())
        return 0;
    return static_cast<int>(m_pairs.size());
}

bool CCalibrationTransform::GetPointPair(int i, double& penX, double& penY, double& screenX, double& screenY)
{
    if (i < 0 || i >= GetPointCount())
        return false;
    const PointPair& p = m_pairs[static_cast<std::size_t>(i)];
    penX = p.penX;
    penY = p.penY;
    screenX = p.screenX;
    screenY = p.screenY;
    return true;
}

void CCalibrationTransform::DropSplines()
{
    m_splineX.Clear();
    m_splineY.Clear();
}

void CCalibrationTransform::Reset()
{
    m_pairs.clear();
    DropSplines();
}

// The receiver model with the correction bends its vertical axis in the upper
// part of the board and its edges; these fitted polynomials undo it. The mean
// row offset tells which way up the receiver is mounted and how far the board is.
void CCalibrationTransform::ApplyCorrection(double& x, double& y) const
{
    const double m = m_meanOffset;
    const double absM = std::fabs(m);
    if (m < 0) {
        x = 65535.0 - x;
        y = 65535.0 - y;
    }

    {
        const double Y = y;
        const double Y2 = Y * Y, Y3 = Y2 * Y, Y4 = Y3 * Y;
        double A = -2.43e-14 * Y4 + 2.18e-09 * Y3 - 7.17e-05 * Y2 + 1.99 * Y - 3949;
        const double B = -9.94e-15 * Y4 + 9.85e-10 * Y3 - 3.52e-05 * Y2 + 1.52 * Y - 2259;
        A = A - (B - A) * (absM - 1371.78) / 338;
        if (Y < 30000) {
            y = A;
        } else if (Y < 32700) {
            const double t = (Y - 30000) / 2700;
            y = A * (1 - t) + Y * t;
        }
    }

    const double X = x;
    const double X2 = X * X, X3 = X2 * X, X4 = X3 * X, X5 = X4 * X, X6 = X5 * X;
    const double G = 8.4768e-05 * X2 - (0.19546 * X + 1099.2) - 9.8506e-09 * X3 + 4.8761e-13 * X4 - 1.0904e-17 * X5
        + 9.1132e-23 * X6;
    const double J = 11.995 * X - 133140 - 0.0003985 * X2 + 5.8006e-09 * X3 - 3.1417e-14 * X4;
    double M = 0.08447 * X - 472.7 - 5.623e-06 * X2 + 1.122e-10 * X3;
    double P = 0.9549 * X - 15357 - 1.828e-05 * X2 + 1.054e-10 * X3;
    // The double just below 408.33, as the model was fitted with.
    constexpr double divisor = 408.3299999999999;
    const double r = absM - 1373.55;
    P = P - (J - P) * r / divisor;
    M = M - (G - M) * r / divisor;

    {
        const double Y = y;
        const double Y2 = Y * Y, Y3 = Y2 * Y;
        const double U = std::min(1.0, 1.1525 - 0.00025239 * Y + 1.4049e-08 * Y2 - 2.3211e-13 * Y3);
        if (Y < 30000) {
            if (X < 35000) {
                y = Y - M * U;
            } else if (X > 38000) {
                const double V = std::min(1.0, 0.53779 - 8.7573e-05 * Y + 4.0642e-09 * Y2 - 5.7969e-14 * Y3);
                y = Y - P * V;
            }
        }
    }

    if (X < 7000)
        x = X - (580.65 - 0.0057834 * y) * (7000 - X) / 7000;
    else if (X > 58535)
        x = X - (580.65 - 0.0057834 * y) * (58535 - X) / 7000;

    if (m < 0) {
        x = 65535.0 - x;
        y = 65535.0 - y;
    }
}
