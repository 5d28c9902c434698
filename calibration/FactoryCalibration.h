#pragma once
// Built-in calibrations for never-calibrated units of the one partner make
// that ships with them: nine pen-to-screen pairs per primary screen size.

#include <array>

class CFactoryCalibration {
public:
    struct Pair {
        double penX, penY, screenX, screenY;
    };
    using Block = std::array<Pair, 9>;

    // 800 x 600 -> 0, 1280 x 1024 -> 2, 1600 x 1200 -> 3, any other -> 1.
    static int BlockForScreen(int width, int height);
    static const Block& GetBlock(int index);
};
