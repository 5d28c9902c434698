#pragma once
// Mirroring of a capture sample for the receiver's mounting: receivers that
// mark a sample (device flag bit 0) report it mirrored across the board, by
// the whiteboard geometry's mount. Samples without device flags (-1) or
// without the mark are left as they are.

#include "common/DeviceServiceConnection.h"

class CCalibrationDataAll;

// mount 6: x := board width - x; mounts 5 and 7: x := board height - x (the
// receiver lies on a side); mount 8: y := y of tap 1 - (y - y of tap 0).
void MirrorPenSample(SPenSample& sample, const CCalibrationDataAll& geometry);
