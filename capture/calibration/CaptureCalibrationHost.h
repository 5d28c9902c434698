#pragma once
// What the capture calibration dialogs need of the program around them: the
// main window sends them the board's pen samples while they are registered,
// offers samples to a reseller's pen hook, maps receiver points onto the
// board, and lends the OEM library's texts and numbers. A dialog without a
// host still runs (tests): no samples arrive except those sent to it.

#include "common/DeviceServiceConnection.h"
#include "platform/ui/WinDefs.h"

class COEMInfo;

// The samples a registered dialog receives: wParam the sample's address
// (valid only during the call), lParam the session port.
inline constexpr UINT kCalibrationPenDown = WM_APP + 1;
inline constexpr UINT kCalibrationPenMove = WM_APP + 2;
inline constexpr UINT kCalibrationPenUp = WM_APP + 3;

class ICaptureCalibrationHost {
public:
    virtual ~ICaptureCalibrationHost() = default;
    // Pen samples of the board go to this window instead of the page; 0 gives them back.
    virtual void SetCalibrationDialog(HWND dialog) = 0;
    // Offers a sample to the reseller's pen hook (event 4 down, 5 move, 6 up);
    // true with result 1 when the hook consumed it.
    virtual bool PassPenEventToOem(int event, SPenSample& sample, int* result)
    {
        (void)event, (void)sample;
        *result = 0;
        return false;
    }
    // The capture geometry's transform from receiver units to the board.
    virtual bool TransformToBoard(double& x, double& y) const
    {
        (void)x, (void)y;
        return false;
    }
    virtual const COEMInfo* OemInfo() const { return nullptr; }
};
