#pragma once
// CPictureSettings: the settings of the "Settings" section that decide how pictures are drawn
// and how much memory they may take. Each is read through the reader the application installs,
// at its first use, and kept for the rest of the process; without a reader the defaults hold.

#include <functional>

class CPictureSettings {
public:
    // The stored value of the setting, or absent when there is none.
    using Reader = std::function<int(const char16_t* name, int absent)>;
    // Installs the reader and forgets the values read so far.
    static void SetReader(Reader reader);

    // Pictures drawn on a display smaller than this both ways, in device pixels, are drawn from
    // their thumbnail ("FastThumbnailsThreshold").
    static int FastThumbnailsThreshold();
    // The side of the square a thumbnail fits in ("FastThumbnailsSize").
    static int FastThumbnailsSize();
    // How bitmaps are scaled, 0..7 as Gdiplus::InterpolationMode ("BmpInterpolationMode").
    static int BmpInterpolationMode();
    // The share of the physical memory, in per cent, the process may hold while it takes in
    // more pictures ("PercentPhysMemForImg").
    static int PercentPhysMemForImg();

    // The rules that bring a stored value (0 when absent) into range.
    static int ThresholdFrom(int stored);
    static int ThumbnailSizeFrom(int stored);
    static int InterpolationFrom(int stored);
    static int MemoryPercentFrom(int stored);
};
