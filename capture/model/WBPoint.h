#pragma once
// A point from pointer input: the integer position and the same position in floats.

struct SWBPoint {
    int x = 0;
    int y = 0;
    float fx = 0;
    float fy = 0;
};
