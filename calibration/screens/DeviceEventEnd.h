#pragma once
// Device events that end a calibration screen, shared by the single and the
// stitched target screens.

#include "calibration/CalibrationConnection.h"

#include <cstdint>

class QDialog;

// Handles the device-lost and button events: a lost device is passed on to the
// window that had the port before the screen, and the screen is cancelled;
// button 252 and any extended button cancel it. Returns false for any other
// message, which the screen handles itself.
bool EndScreenOnDeviceEvent(QDialog& screen, ICalibrationPortWindow* previousPortWindow, unsigned message,
    std::uintptr_t wParam, std::intptr_t lParam);
