/*
 * Builds an exact surface through scattered samples and evaluates it. Fit scales the inputs,
 * solves one dense linear system and keeps the centres, the kernel weights and an affine part. It
 * sets m_valid last, so after a failed fit Evaluate answers 0. Evaluation must scale a point with
 * the minima and ranges of that same fit, because the weights belong to the scaled centres.
 */
#include "calibration/ThinPlateSpline.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

double CThinPlateSpline::Kernel(double squaredDistance)
{
    // The guard is needed because log(0) is minus infinity and 0 times that is NaN; a point lying
    // exactly on a centre gets here. A squared distance of 0.25 gives 0.25 * ln 0.25, about
    // -0.347.
    return squaredDistance > 0.0 ? squaredDistance * std::log(squaredDistance) : 0.0;
}

void CThinPlateSpline::Clear()
{
    m_valid = false;
    m_centreX.clear();
    m_centreY.clear();
    m_weights.clear();
    m_b0 = m_b1 = m_b2 = 0.0;
}

bool CThinPlateSpline::Fit(const std::vector<Sample>& samples)
{
    Clear();
    const std::size_t n = samples.size();
    if (n < 3)
        return false;

    auto [minXIt, maxXIt] = std::minmax_element(
        samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.x < b.x; });
    auto [minYIt, maxYIt] = std::minmax_element(
        samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.y < b.y; });
    const double rangeX = maxXIt->x - minXIt->x;
    const double rangeY = maxYIt->y - minYIt->y;
    // Written as !(range > 0) so that a NaN range is refused too; both ranges are divisors in
    // NormaliseX and NormaliseY.
    if (!(rangeX > 0.0) || !(rangeY > 0.0) || !std::isfinite(rangeX) || !std::isfinite(rangeY))
        return false;
    m_minX = minXIt->x;
    m_minY = minYIt->y;
    m_rangeX = rangeX;
    m_rangeY = rangeY;

    m_centreX.resize(n);
    m_centreY.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        m_centreX[i] = NormaliseX(samples[i].x);
        m_centreY[i] = NormaliseY(samples[i].y);
    }

    // [ K  P ] [w]   [v]
    // [ P' 0 ] [b] = [0]    K(i,j) = phi(|c_i - c_j|), P row i = (1, x_i, y_i)
    const Eigen::Index size = static_cast<Eigen::Index>(n) + 3;
    Eigen::MatrixXd system = Eigen::MatrixXd::Zero(size, size);
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(size);
    for (std::size_t i = 0; i < n; ++i) {
        const auto row = static_cast<Eigen::Index>(i);
        // Starts past the diagonal: K(i,i) is phi(0) = 0, which the zeroed matrix already holds,
        // and K is symmetric.
        for (std::size_t j = i + 1; j < n; ++j) {
            const double dx = m_centreX[i] - m_centreX[j];
            const double dy = m_centreY[i] - m_centreY[j];
            const double k = Kernel(dx * dx + dy * dy);
            system(row, static_cast<Eigen::Index>(j)) = k;
            system(static_cast<Eigen::Index>(j), row) = k;
        }
        const auto n3 = static_cast<Eigen::Index>(n);
        system(row, n3) = system(n3, row) = 1.0;
        system(row, n3 + 1) = system(n3 + 1, row) = m_centreX[i];
        system(row, n3 + 2) = system(n3 + 2, row) = m_centreY[i];
        rhs(row) = samples[i].value;
    }

    // The diagonal is all zero, so pivoting is required. Slanted collinear points pass the range
    // check and fail here: (0,0), (1,1), (2,2) make the x and y columns equal. Two samples at one
    // position give equal kernel rows and fail as well.
    Eigen::FullPivLU<Eigen::MatrixXd> lu(system);
    if (!lu.isInvertible())
        return false;
    const Eigen::VectorXd solution = lu.solve(rhs);
    if (!solution.allFinite())
        return false;

    // The unknowns come out as n weights, then b0, b1, b2; with nine samples they are entries 0 to
    // 8 and 9 to 11.
    m_weights.assign(solution.data(), solution.data() + n);
    m_b0 = solution(size - 3);
    m_b1 = solution(size - 2);
    m_b2 = solution(size - 1);
    m_valid = true;
    return true;
}

double CThinPlateSpline::Evaluate(double x, double y) const
{
    if (!m_valid)
        return 0.0;
    const double nx = NormaliseX(x);
    const double ny = NormaliseY(y);
    double value = m_b0 + m_b1 * nx + m_b2 * ny;
    for (std::size_t i = 0; i < m_weights.size(); ++i) {
        const double dx = nx - m_centreX[i];
        const double dy = ny - m_centreY[i];
        value += m_weights[i] * Kernel(dx * dx + dy * dy);
    }
    return value;
}

bool CThinPlateSpline::SameInputs(const CThinPlateSpline& a, const CThinPlateSpline& b)
{
    // Compares exactly and in sample order; the same points added in another order count as
    // different. The fitted values play no part.
    return a.m_valid && b.m_valid && a.m_minX == b.m_minX && a.m_minY == b.m_minY && a.m_rangeX == b.m_rangeX
        && a.m_rangeY == b.m_rangeY && a.m_centreX == b.m_centreX && a.m_centreY == b.m_centreY;
}

// Requires SameInputs(a, b), which is not checked here: a's scaling, centres and count serve both
// splines, and b's weights are indexed by them.
void CThinPlateSpline::EvaluatePair(
    const CThinPlateSpline& a, const CThinPlateSpline& b, double x, double y, double& valueA, double& valueB)
{
    const double nx = a.NormaliseX(x);
    const double ny = a.NormaliseY(y);
    double va = a.m_b0 + a.m_b1 * nx + a.m_b2 * ny;
    double vb = b.m_b0 + b.m_b1 * nx + b.m_b2 * ny;
    const std::size_t n = a.m_weights.size();
    const double* cx = a.m_centreX.data();
    const double* cy = a.m_centreY.data();
    const double* wa = a.m_weights.data();
    const double* wb = b.m_weights.data();
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = nx - cx[i];
        const double dy = ny - cy[i];
        const double k = Kernel(dx * dx + dy * dy);
        va += wa[i] * k;
        vb += wb[i] * k;
    }
    valueA = va;
    valueB = vb;
}
