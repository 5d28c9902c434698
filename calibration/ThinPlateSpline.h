#pragma once
// Thin-plate spline over two inputs with smoothing 0: an exact interpolant of
// scattered values. Inputs are normalised per axis onto [0, 1] over the fitted
// points, so the fit does not depend on the receiver's unit scale.

#include <vector>

class CThinPlateSpline {
public:
    struct Sample {
        double x;
        double y;
        double value;
    };

    // Fits the spline through the samples. Fails with fewer than three
    // samples, when either axis cannot be normalised (all x or all y equal),
    // when the system is singular (collinear points) or when the solution is
    // not finite.
    bool Fit(const std::vector<Sample>& samples);
    bool IsValid() const { return m_valid; }
    void Clear();

    // The spline's value at (x, y); 0 when not valid.
    double Evaluate(double x, double y) const;

    // Two splines fitted over the same inputs share their kernel terms; the
    // calibration transform evaluates screen x and screen y in one pass.
    static bool SameInputs(const CThinPlateSpline& a, const CThinPlateSpline& b);
    static void EvaluatePair(
        const CThinPlateSpline& a, const CThinPlateSpline& b, double x, double y, double& valueA, double& valueB);

    // phi(r) = r^2 ln(r^2), with phi(0) = 0, taken from the squared distance.
    static double Kernel(double squaredDistance);

private:
    double NormaliseX(double x) const { return (x - m_minX) / m_rangeX; }
    double NormaliseY(double y) const { return (y - m_minY) / m_rangeY; }

    bool m_valid = false;
    double m_minX = 0, m_rangeX = 1, m_minY = 0, m_rangeY = 1;
    std::vector<double> m_centreX; // normalised inputs of the fitted samples
    std::vector<double> m_centreY;
    std::vector<double> m_weights; // one kernel weight per sample
    double m_b0 = 0, m_b1 = 0, m_b2 = 0; // affine part
};
