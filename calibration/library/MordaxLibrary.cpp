// Loading the library readies it: the calibration screens and the display
// geometry become those of Qt, and the UI language and its texts are chosen.
#include "calibration/CalibrationUIApp.h"
#include "calibration/DisplayGeometry.h"
#include "calibration/screens/QtCalibrationScreens.h"

namespace {

struct MordaxLibrary {
    MordaxLibrary()
    {
        SetCalibrationScreens(&screens);
        SetDisplayGeometryProvider(&CQtCalibrationScreens::QtDisplayGeometry);
        CCalibrationUIApp::Instance();
    }
    ~MordaxLibrary()
    {
        SetCalibrationScreens(nullptr);
        SetDisplayGeometryProvider(nullptr);
    }
    CQtCalibrationScreens screens;
};

MordaxLibrary g_library;

} // namespace
