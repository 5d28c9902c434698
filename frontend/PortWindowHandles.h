#pragma once
// Gives the calibration screens a window handle the service connection can
// post a port's messages to: while a screen holds the port, pen samples go to
// a hidden window of this process, which reads each sample from the
// connection's ring and hands it to the screen. Installed for the calibration
// library once the program's windows can exist.

#include "calibration/ServiceConnectionAdapter.h"

#include <map>
#include <memory>

class CWnd;

class CPortWindowHandles : public IPortWindowHandles {
public:
    CPortWindowHandles();
    ~CPortWindowHandles() override;

    HWND Attach(ICalibrationPortWindow* window) override;
    ICalibrationPortWindow* Release(HWND handle) override;

private:
    class CForwardingWindow;
    std::map<HWND, std::unique_ptr<CForwardingWindow>> m_windows;
};
