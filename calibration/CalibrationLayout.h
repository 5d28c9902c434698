#pragma once
// Target layouts of a calibration run, as relative positions inside the
// calibrated rectangle (x across, y down).

class CCalibrationLayout {
public:
    enum LayoutId {
        Default = -1, // the same as NinePoints
        NinePoints = 0, // 3 x 3
        FourCorners = 1,
        TwelveRows = 2, // rows of 5, 4 and 3
        TwelveColumns = 3 // columns of 5, 4 and 3
    };

    static int GetLayoutPointCount(int layout);
    // Target i in pixels inside a width x height rectangle; false out of range.
    static bool GetLayoutPoint(int layout, int i, int width, int height, int& x, int& y);
};
