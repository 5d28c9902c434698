/*
 * Reflects a flagged pen sample in place along one axis, which the whiteboard mount selects; other
 * mounts leave it unchanged.
 */
#include "capture/calibration/PenSampleMirror.h"

#include "capture/calibration/CalibrationDataAll.h"

void MirrorPenSample(SPenSample& sample, const CCalibrationDataAll& geometry)
{
    // -1 has bit 0 set in two's complement, so the mask alone would mirror samples without flags.
    if (sample.deviceFlags == -1 || (sample.deviceFlags & 1) == 0)
        return;
    const CCalibrationDataWB& wb = geometry.Whiteboard();
    switch (wb.GetMount()) {
    case CCalibrationDataWB::kMountLeft:
        sample.x = geometry.GetWidth() - sample.x;
        break;
    case CCalibrationDataWB::kMountTop:
    case CCalibrationDataWB::kMountBottom:
        sample.x = geometry.GetHeight() - sample.x;
        break;
    case CCalibrationDataWB::kMountRight:
        sample.y = wb.GetPoint(1).y - (sample.y - wb.GetPoint(0).y);
        break;
    default:
        break;
    }
}
