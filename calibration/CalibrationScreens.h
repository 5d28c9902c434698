#pragma once
// The calibration screens live in the display part of the library; the
// headless core reaches them through this hook, which the shared library
// installs when it loads. Without it (the service) calibration runs answer
// false.

#include "calibration/CalibrationConnection.h"
#include "calibration/CalibrationRect.h"

#include <memory>

class CCalibrationTransform;

class ICalibrationScreens {
public:
    virtual ~ICalibrationScreens() = default;
    // Runs the target screen modally; the new transform on OK, else nullptr.
    virtual std::unique_ptr<CCalibrationTransform> RunCalibrationScreen(ICalibrationConnection* connection,
        WB_PORTe port, bool embedded, int layout, bool wholeDesktop, CalibrationRect& rectangle)
        = 0;
    // Runs the stitched-system screen modally; true when it ended with OK.
    virtual bool RunStitchedCalibrationScreen(ICalibrationConnection* connection, WB_PORTe port) = 0;
};

void SetCalibrationScreens(ICalibrationScreens* screens);
ICalibrationScreens* GetCalibrationScreens();
