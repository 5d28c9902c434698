#pragma once
// The whiteboard geometry: the receiver on a board side (mode 0), two taps at
// board corners (mode 1: rotation, or the two-distance variant for the newer
// receivers) or three taps (mode 2: an affine frame).

#include "capture/calibration/CalibrationDataBase.h"

class CCalibrationDataWB : public CCalibrationDataBase {
public:
    // Where the receiver sits: 1..4 at a corner (top-left, top-right,
    // bottom-left, bottom-right), 5..8 on a side (top, left, bottom, right), 14 none.
    enum : std::int32_t {
        kMountTopLeft = 1,
        kMountTopRight = 2,
        kMountBottomLeft = 3,
        kMountBottomRight = 4,
        kMountTop = 5,
        kMountLeft = 6,
        kMountBottom = 7,
        kMountRight = 8,
        kMountNone = 14,
    };
    static constexpr double kDefaultWidth = 3500.0;
    static constexpr double kDefaultHeight = 2200.0;
    static constexpr const char16_t* kSettingName = u"PortSettings\\CaptureCalibrationInfo";

    explicit CCalibrationDataWB(std::int32_t mode = kModeTwoTaps);

    double GetWidth() const override { return m_width; }
    double GetHeight() const override { return m_height; }
    bool TransformPoint(double* x, double* y) const override;
    bool Load() override;
    bool Save() override;

    // Back to the initial state of the mode, with the mount, and not valid.
    void Reset(std::int32_t mount, std::int32_t mode);
    // Stores tap index (0-based); the last tap computes the geometry. False
    // when the tap is refused or the geometry cannot be computed.
    bool SetPoint(std::int32_t index, double x, double y);

    std::int32_t GetMount() const { return m_mount; }
    double GetAngle() const { return m_angle; }

private:
    void Initialize(std::int32_t mode);
    bool ComputeTwoTaps();
    // The computed board is in use when its size may be stored; false when not.
    bool AcceptComputedSize();
    bool CheckThreeTaps();
    void TransformSide(double* x, double* y) const;
    void TransformRotation(double* x, double* y) const;
    void TransformDistances(double* x, double* y) const;
    bool TransformThreeTaps(double* x, double* y) const;

    std::int32_t m_mount = kMountTopLeft;
    double m_angle = 0.0;
    double m_sine = 0.0;
    double m_cosine = 1.0;
};
