#pragma once
// CPageDrawing: draws one page into any drawing context: background, then layer by layer, then
// the master page, with erasers uncovering only their own layer. A printer gets the page in
// bands when a layer needs a buffer of its own; a page still loading shows a placeholder. It
// reads the page and changes nothing on it.

#include "platform/base/Rect.h"

#include <cstdint>
#include <vector>

class CPage;
class CPageObjectEnumerator;
class CWBArray;
class CWBDC;
class CWBObject;
class IPageRasterSupport;

class CPageDrawing {
public:
    explicit CPageDrawing(const CPage& page)
        : m_page(page)
    {
    }

    // The whole drawing, as CPage::Draw describes it (the flags are CPage's kDraw*).
    void DrawCore(CWBDC& dc, bool drawAll, bool allowAntiAlias, bool noClip, uint32_t flags, int layerFilter,
        bool markSelected, int width, int height, bool textFlag);
    // The layers' objects up to limit, those that meet the clip box.
    void DrawLayers(CWBDC& dc, bool drawAll, int limit, bool noClip, uint32_t flags, const RECT& clipBox,
        int layerFilter, bool markSelected, int width, int height, bool textFlag);
    void DrawLayersVector(CWBDC& dc, int limit);
    void ClipOutErasers(CWBDC& dc, const CPageObjectEnumerator& enumerator, int first, int last);
    // Draws only these objects of the page, in this order, over what the context already shows,
    // each as Draw draws it (the flags as Draw takes them): for objects known to lie on top of
    // pixels that show everything beneath them.
    void DrawObjectsOver(CWBDC& dc, const CWBObject* const* objects, int count, uint32_t flags) const;
    // Draws one object of the page over what the context shows, as a view draws an object
    // told to it at once.
    void DrawSingleObject(CWBDC& dc, const CWBObject& object, bool showLinkMarks) const;

    // --- what the drawing of the page asks of a context
    // The enumerated objects (the whole page when null) need a layer buffer, a translucent run
    // or the background: a printer then takes the page in bands.
    bool TestEnumeratedObjects(const CPageObjectEnumerator* enumerator) const;
    bool HasHighlightOnVisibleLayer() const;
    bool HasComplexObjects() const;
    // The object can be drawn at once over what a view shows: nothing lies above it, and an
    // eraser uncovers no picture or lower layer.
    bool CheckPictureOverlap(const CWBObject* object) const;
    // Shrinks cx or cy so that cx : cy = numerator : denominator; returns the changed extent.
    static int ScaleToFit(int& cx, int& cy, int numerator, int denominator);
    // The object's region (its rotated outline) meets the rectangle; true when no region can
    // be made or the bounding rectangle is degenerate, as the drawing order keeps such objects.
    static bool MayMeetRect(const CWBObject* object, const RECT& rect);

    // One printer band: its top and height in device rows and in logical rows.
    struct SPrintBand {
        int deviceTop, deviceRows, logicalTop, logicalRows;
    };
    // Bands of at most about 6 000 000 bytes at 32 bits per pixel, at half the printer's
    // resolution (w x h device pixels) over a window extent of windowHeight logical rows.
    static std::vector<SPrintBand> ComputePrintBands(int halfWidth, int halfHeight, int windowHeight);

private:
    // How the page hands an item to its drawing.
    struct SItemDrawArgs {
        bool plain = false;
        int width = 0;
        int height = 0;
        bool showLinkMarks = false;
        bool selected = false;
        bool thinPoints = false;
        double zoom = 1.0;
    };
    void DrawItem(CWBObject* object, CWBDC& dc, const SItemDrawArgs& args) const;
    static void EraseOnLayerBuffer(CWBObject* eraser, CWBDC& buffer, IPageRasterSupport& raster);
    void DrawErasing(CWBObject* eraser, CWBDC& dc);
    // The width by which an eraser's path is widened when it clips what lies below it.
    static int EraserWidth(const CWBObject* eraser);
    void DrawLoadingPlaceholder(CWBDC& dc);
    void DrawPrinterBands(CWBDC& dc, bool drawAll, int limit, bool noClip, uint32_t flags, int layerFilter,
        bool markSelected, int width, int height);
    // Objects only read the page's list while they draw.
    CWBArray* Objects() const;

    const CPage& m_page;
};
