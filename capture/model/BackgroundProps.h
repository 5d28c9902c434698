#pragma once
// SWBBackgroundProps: how a page background paints the page (fill, picture placement, grid).
// Written with every picture record; the reader brings each value into its range.

#include <cstdint>

struct SWBBackgroundProps {
    enum Placement : int32_t { kNatural = 0, kFit = 1, kStretch = 2, kTile = 3 };

    uint8_t pictureOpacity = 100;
    int32_t placement = kFit;
    bool fillOn = false;
    bool gridOn = false;
    int32_t fillKind = 0; // 0 solid, 1 vertical gradient
    uint32_t fillColour = 0xFFFFFF;
    uint32_t gradientTopColour = 0xE9AC83;
    uint32_t gradientBottomColour = 0x943D12;
    int32_t gridStyle = 0; // 0 squares of 25, 1 squares of 75, 2 lines every 25, 3 lines every 75
    uint32_t gridColour = 0x909090;
    int32_t gridLineWidth = 10; // tenths of a page unit
    uint8_t gridOpacity = 100;

    void SetDefaults() { *this = SWBBackgroundProps(); }
    bool operator==(const SWBBackgroundProps&) const = default;
};
