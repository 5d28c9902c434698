#pragma once
// The calibration screens over Qt Widgets: the monitor choice, the target
// screen of a calibration run and the stitched-system screen. Modal: they
// run on the calling thread's event loop, which must be a QApplication's.

#include "calibration/CalibrationScreens.h"
#include "calibration/DisplayGeometry.h"

#include <QRect>

#include <vector>

class CQtCalibrationScreens : public ICalibrationScreens {
public:
    std::unique_ptr<CCalibrationTransform> RunCalibrationScreen(ICalibrationConnection* connection, WB_PORTe port,
        bool embedded, int layout, bool wholeDesktop, CalibrationRect& rectangle) override;
    bool RunStitchedCalibrationScreen(ICalibrationConnection* connection, WB_PORTe port) override;

    // The monitor to calibrate: the whole desktop with one monitor, else the
    // user's pick. False when the user cancelled.
    static bool ChooseCalibrationMonitor(CalibrationRect& rectangle);
    static bool ChooseCalibrationMonitor(
        const std::vector<QRect>& monitors, const QRect& desktop, CalibrationRect& rectangle);

    // The geometry of the running Qt display, for SetDisplayGeometryProvider.
    static SDisplayGeometry QtDisplayGeometry();
};
