/*
 * Ends a calibration screen on a lost device or certain buttons, passing a loss on before
 * cancelling.
 */
#include "calibration/screens/DeviceEventEnd.h"

#include <QDialog>

bool EndScreenOnDeviceEvent(QDialog& screen, ICalibrationPortWindow* previousPortWindow, unsigned message,
    std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case kMsgDeviceLost:
        if (previousPortWindow)
            previousPortWindow->PostPortMessage(message, wParam, lParam, nullptr);
        screen.reject();
        return true;
    case kMsgDeviceButton:
        // Other buttons leave the screen open but still return true, so the caller treats them as
        // handled.
        if (wParam == 252)
            screen.reject();
        return true;
    case kMsgDeviceButtonEx:
        if (wParam != 0)
            screen.reject();
        return true;
    default:
        return false;
    }
}
