#pragma once
// Pen-to-screen transform: one thin-plate spline for screen x and one for
// screen y over the pen coordinates of the tapped calibration targets, plus a
// fixed correction for the one receiver model that needs it. Screen values are
// normalised units, 0..65535 across the primary screen.

#include "calibration/ThinPlateSpline.h"
#include "common/protocol/DeviceServiceProtocol.h"

#include <vector>

class CCalibrationTransform {
public:
    // Pen points closer than this (in the larger of the two axis differences)
    // are one tap twice.
    static constexpr double kMinimumSpacing = 50.0;
    // Every pair a calibration string can carry through the device service:
    // each takes at least eight of its characters (four numbers and their
    // blanks). It also bounds the fit of stored input.
    static constexpr int kMaxPointPairs = static_cast<int>(kavro::protocol::kMaxCalibrationStringLength / 8);

    explicit CCalibrationTransform(bool correction = false)
        : m_correction(correction)
    {
    }

    bool AddPointPair(double penX, double penY, double screenX, double screenY);
    bool Fit();
    bool Map(double penX, double penY, double& screenX, double& screenY);
    int GetPointCount();
    bool GetPointPair(int i, double& penX, double& penY, double& screenX, double& screenY);
    void ApplyCorrection(double& x, double& y) const;
    void DropSplines();
    void Reset();

    bool HasCorrection() const { return m_correction; }
    bool IsFitted() const { return m_splineX.IsValid() && m_splineY.IsValid(); }
    double GetMeanOffset() const { return m_meanOffset; }

private:
    struct PointPair {
        double penX, penY, screenX, screenY;
    };

    std::vector<PointPair> m_pairs;
    double m_meanOffset = 0.0;
    CThinPlateSpline m_splineX;
    CThinPlateSpline m_splineY;
    bool m_correction;
};
