// Mirroring of marked capture samples by the whiteboard's mount.

#include "capture/calibration/PenSampleMirror.h"
#include "capture/calibration/CalibrationDataAll.h"

#include <gtest/gtest.h>

// Resets a whiteboard geometry for each row, mirrors one sample through it and checks that only
// the coordinate belonging to the mount changes, and only for marked samples.
TEST(PenSampleMirror, MarkedSamplesAreMirroredByMountOthersNever)
{
    struct Row {
        int mount;
        // Flags 1 and 3 mirror, 0 does not, and -1 stands apart although its lowest bit is set
        // too.
        std::int32_t deviceFlags;
        double x, y;
        double mirroredX, mirroredY;
    } rows[] = {
        { 8, 1, 50, 300, 50, 700 }, // taps at y 100 and 900
        { 8, 0, 50, 300, 50, 300 },
        { 8, -1, 50, 300, 50, 300 }, // no flags: never mirrored
        { 8, 3, 50, 300, 50, 700 },
        { 6, 1, 1000, 20, 3000, 20 }, // board 4000 x 2500
        { 5, 1, 1000, 20, 1500, 20 },
        { 7, 1, 1000, 20, 1500, 20 },
        { 1, 1, 1000, 20, 1000, 20 },
        { 6, -1, 1000, 20, 1000, 20 },
    };
    for (const auto& r : rows) {
        CCalibrationDataAll geometry;
        geometry.Whiteboard().Reset(r.mount, CCalibrationDataBase::kModeThreeTaps);
        // Mount 8 mirrors y about the middle of these taps: 100 + 900 - 300 = 700.
        ASSERT_TRUE(geometry.Whiteboard().SetPoint(0, 0, 100));
        ASSERT_TRUE(geometry.Whiteboard().SetPoint(1, 0, 900));
        // Mount 6 mirrors x across the width, 4000 - 1000 = 3000; mounts 5 and 7 use the height,
        // 2500 - 1000 = 1500.
        geometry.SetWidth(4000);
        geometry.SetHeight(2500);
        SPenSample sample;
        sample.x = r.x;
        sample.y = r.y;
        sample.deviceFlags = r.deviceFlags;
        MirrorPenSample(sample, geometry);
        EXPECT_EQ(sample.x, r.mirroredX) << "mount " << r.mount << " flags " << r.deviceFlags;
        EXPECT_EQ(sample.y, r.mirroredY) << "mount " << r.mount << " flags " << r.deviceFlags;
    }
}
