#pragma once
// Playing enhanced metafiles: the records are turned into SVG by libemf2svg and the SVG is drawn
// by Qt's SVG renderer. Used to rasterise vector pictures for display.

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace Gdiplus {

// Draws the metafile over the whole target image; false (the image untouched) when the bits are
// no metafile the player reads.
bool PlayEnhMetafile(const uint8_t* bits, size_t count, QImage& target);

} // namespace Gdiplus
