#pragma once
// The screen geometry the headless core needs (desktop rectangle, primary
// screen size). A process with a display installs a provider that asks it;
// the service, which has none, keeps the geometry it was last told.

#include "calibration/CalibrationRect.h"

struct SDisplayGeometry {
    CalibrationRect desktop { 0, 0, 1024, 768 };
    int primaryWidth = 1024;
    int primaryHeight = 768;
};

using DisplayGeometryProvider = SDisplayGeometry (*)();

// nullptr restores the stored geometry.
void SetDisplayGeometryProvider(DisplayGeometryProvider provider);
void SetStoredDisplayGeometry(const SDisplayGeometry& geometry);
SDisplayGeometry CurrentDisplayGeometry();
