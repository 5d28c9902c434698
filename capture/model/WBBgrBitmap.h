#pragma once
// CWBBgrBitmap: a page's background. It lies first on its page and paints the whole page: white,
// a colour or a vertical gradient, an optional picture placed in one of four ways at an opacity,
// and an optional grid.

#include "capture/model/WBBitmapBase.h"

#include <functional>
#include <memory>

class CWBBgrBitmap : public CWBBitmapBase {
    DECLARE_SERIAL(CWBBgrBitmap)
public:
    CWBBgrBitmap() = default;
    // The picture is taken out of the store when take is set.
    CWBBgrBitmap(
        IWBDocument* document, int pageId, CWBImageData* picture, const SWBBackgroundProps& settings, bool take);
    CWBBgrBitmap(uint32_t newObjectId, const CWBBgrBitmap& source);

    void Serialize(CArchive& ar) override;
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
    int32_t GetType() const override { return kTypeBackground; }
    CWBObject* Clone(uint32_t newObjectId) const override;

    // The area of the page the background covers; kept unless forced or empty. The page's size
    // is the document's for the page of that id, or the one given.
    void UpdatePlacementRect(IWBDocument* document, int pageId, bool forced);
    void UpdatePlacementRect(CSize page, bool forced);
    static CRect PlacementRect(const SWBBackgroundProps& settings, CSize picture, CSize page);

    // The page painted into a bitmap of the page's size times scale (device pixels per page
    // unit); null when no bitmap of that size can be made, and the low-resources handler is told.
    // With a thinnest line (device pixels: on paper) grid lines keep their width in page units,
    // one unit too, and are never thinner than that.
    static std::unique_ptr<Gdiplus::Bitmap> RenderPageBackground(CWBImageData* picture,
        const SWBBackgroundProps& settings, int pageWidth, int pageHeight, double scale, double thinnestLine = 0);
    // Makes the off-screen bitmap a background is painted into; null when the machine cannot
    // give one. Tests put in one that fails; an empty one puts the plain allocation back.
    using OffscreenAllocator = std::function<std::unique_ptr<Gdiplus::Bitmap>(int width, int height)>;
    static void SetOffscreenAllocator(OffscreenAllocator allocator);
    // Called on the drawing thread (a worker too) each time a background's off-screen bitmap
    // could not be made, typically at a zoom too large for the memory: the page shows without it.
    static void SetLowResourcesHandler(std::function<void()> handler);
    static void DrawPictureTiled(bool repeat, CWBImageData& picture, Gdiplus::Graphics& graphics, int width, int height,
        double x, double y, double tileWidth, double tileHeight);
};
