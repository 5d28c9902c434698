#pragma once
// The flipchart geometry: a fixed-size sheet whose receiver sits 390 units
// left of the sheet's margin of 50.

#include "capture/calibration/CalibrationDataBase.h"

class CCalibrationDataFC : public CCalibrationDataBase {
public:
    static constexpr double kDefaultWidth = 1293.0;
    static constexpr double kDefaultHeight = 1578.0;
    static constexpr double kMargin = 100.0;
    static constexpr const char16_t* kSettingName = u"PortSettings\\CaptureCalibrationFCInfo";

    CCalibrationDataFC()
        : CCalibrationDataFC(kDefaultWidth, kDefaultHeight)
    {
    }
    CCalibrationDataFC(double width, double height);

    double GetWidth() const override { return m_width + kMargin; }
    double GetHeight() const override { return m_height + kMargin; }
    bool TransformPoint(double* x, double* y) const override;
    bool Load() override;
    bool Save() override;

    // Boards whose size comes from the OEM library report x from the sheet's edge.
    void SetOEMBoard(bool oemBoard) { m_oemBoard = oemBoard; }
    bool IsOEMBoard() const { return m_oemBoard; }

private:
    bool m_oemBoard = false;
};
