#pragma once
// IPageRasterSupport: the raster work of page drawing that the abstract drawing context does
// not offer: the transparent layer buffer through which an eraser uncovers only its own layer,
// and the bitmap bands through which a printer page is produced. Raster drawing contexts
// implement it beside CWBDC; the page finds it on the context it draws into.

#include "platform/base/WinTypes.h"

#include <memory>

class CPointArray;
class CWBDC;

class IPageRasterSupport {
public:
    virtual ~IPageRasterSupport() = default;

    // A 32-bit buffer of the viewport's size with the context's mapping; null when it cannot
    // be made.
    virtual std::unique_ptr<CWBDC> CreateLayerBuffer() = 0;
    // Clears the buffer to fully transparent white (ARGB 0x00FFFFFF).
    virtual void ClearLayerBuffer(CWBDC& buffer) = 0;
    // Makes the pixels under the polyline (round caps and joins, the given width) transparent.
    virtual void ClearAlongPath(CWBDC& buffer, const CPointArray& points, int width) = 0;
    // Blends the buffer onto the context with per-pixel alpha over the viewport.
    virtual void BlendLayerBuffer(CWBDC& buffer) = 0;

    // A white band bitmap of width x height device pixels, mapped anisotropic with the given
    // window origin and extent onto (0, 0, width, height); null when it cannot be made.
    virtual std::unique_ptr<CWBDC> CreateBand(int width, int height, POINT windowOrg, SIZE windowExt) = 0;
    // Stretches the band's pixels onto the context at the logical rectangle.
    virtual void StretchBand(CWBDC& band, const RECT& destination) = 0;
};
