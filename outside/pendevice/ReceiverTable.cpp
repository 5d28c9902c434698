/*
 * Fits a polynomial that takes raw pen positions to positions on the screen, and evaluates it. Fit
 * scales the taps to their own bounding box, builds the normal equations for each axis and lets
 * Solve find the coefficients; Map repeats the same scaling and terms for a new position. Both
 * must go through Normalise and Terms, since a coefficient only has meaning for the term at its
 * index.
 */
#include "outside/pendevice/ReceiverTable.h"

#include <algorithm>
#include <cmath>

namespace kavro::pendevice {

namespace {

    // Solves a small dense system in place by Gaussian elimination with
    // partial pivoting; false when it is singular.
    template <std::size_t N> bool Solve(std::array<std::array<double, N + 1>, N>& m, int n)
    {
        // Each column is cleared above the pivot as well as below, so no back substitution is
        // needed: after the final division, column n holds the solution.
        for (int c = 0; c < n; ++c) {
            int pivot = c;
            for (int r = c + 1; r < n; ++r)
                if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                    pivot = r;
            if (std::fabs(m[pivot][c]) < 1e-12)
                return false;
            std::swap(m[c], m[pivot]);
            for (int r = 0; r < n; ++r) {
                if (r == c)
                    continue;
                const double f = m[r][c] / m[c][c];
                for (int k = c; k <= n; ++k)
                    m[r][k] -= f * m[c][k];
            }
        }
        for (int r = 0; r < n; ++r)
            m[r][n] /= m[r][r];
        return true;
    }

} // namespace

// The order matters: a table with fewer terms uses the first 3, 4, 6 or 9 of these.
void CReceiverTable::Terms(double x, double y, std::array<double, kMaxTerms>& out)
{
    out = { 1.0, x, y, x * y, x * x, y * y, x * x * y, x * y * y, x * x * y * y };
}

// Takes the box around the taps to -1..1, which keeps the squared terms near 1. Taps from 500 to
// 4500 give centre 2500 and scale 2000, so 4500 becomes 1.
CReceiverTable::SPoint CReceiverTable::Normalise(double x, double y) const
{
    return { (x - m_centreX) / m_scaleX, (y - m_centreY) / m_scaleY };
}

std::optional<CReceiverTable> CReceiverTable::Fit(const std::vector<SPoint>& taps, const std::vector<SPoint>& targets)
{
    const std::size_t n = std::min(taps.size(), targets.size());
    if (n < 3)
        return std::nullopt;
    CReceiverTable table;
    // Never more terms than taps, or the system would have no single solution: 7 taps use 6 terms.
    table.m_terms = n >= 9 ? 9 : n >= 6 ? 6 : n >= 4 ? 4 : 3;
    double minX = taps[0].x, maxX = minX, minY = taps[0].y, maxY = minY;
    for (std::size_t i = 0; i < n; ++i) {
        minX = std::min(minX, taps[i].x);
        maxX = std::max(maxX, taps[i].x);
        minY = std::min(minY, taps[i].y);
        maxY = std::max(maxY, taps[i].y);
    }
    // Negated so that a NaN spread is refused too. Three taps on a diagonal pass here, but x and y
    // then have equal columns and Solve finds the system singular.
    if (!(maxX - minX > 0.0) || !(maxY - minY > 0.0))
        return std::nullopt;
    table.m_centreX = (minX + maxX) / 2;
    table.m_centreY = (minY + maxY) / 2;
    table.m_scaleX = (maxX - minX) / 2;
    table.m_scaleY = (maxY - minY) / 2;

    // Least squares through the normal equations, one right-hand side per axis.
    const int t = table.m_terms;
    for (int axis = 0; axis < 2; ++axis) {
        // Built anew for each axis because Solve overwrites it.
        std::array<std::array<double, kMaxTerms + 1>, kMaxTerms> m {};
        for (std::size_t i = 0; i < n; ++i) {
            std::array<double, kMaxTerms> terms {};
            const SPoint p = table.Normalise(taps[i].x, taps[i].y);
            Terms(p.x, p.y, terms);
            const double value = axis == 0 ? targets[i].x : targets[i].y;
            for (int r = 0; r < t; ++r) {
                for (int c = 0; c < t; ++c)
                    m[r][c] += terms[r] * terms[c];
                m[r][t] += terms[r] * value;
            }
        }
        if (!Solve<kMaxTerms>(m, t))
            return std::nullopt;
        auto& coefficients = axis == 0 ? table.m_coefficientsX : table.m_coefficientsY;
        for (int r = 0; r < t; ++r)
            coefficients[r] = m[r][t];
    }
    return table;
}

// The result is not clamped: a pen outside the tapped area is extrapolated and may land outside
// 0..1.
CReceiverTable::SPoint CReceiverTable::Map(double x, double y) const
{
    std::array<double, kMaxTerms> terms {};
    const SPoint p = Normalise(x, y);
    Terms(p.x, p.y, terms);
    SPoint out;
    for (int r = 0; r < m_terms; ++r) {
        out.x += m_coefficientsX[r] * terms[r];
        out.y += m_coefficientsY[r] * terms[r];
    }
    return out;
}

} // namespace kavro::pendevice
