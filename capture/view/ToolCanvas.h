#pragma once
// IToolCanvas: where the page view's tools draw: the zoom and the mapping between client pixels
// and page units, the page image a stroke is drawn into at once, and the page areas to draw
// again. The page view implements it beside IToolView.

#include "capture/model/WBPoint.h"
#include "capture/view/PageImageCache.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"

class CDC;
class CWBObject;

class IToolCanvas {
public:
    // --- zoom and the mapping between client pixels and page units
    // The closest zoom the view shows.
    static constexpr double kMaxZoom = 20.0;
    virtual double GetZoomFactor() const = 0;
    virtual void SetZoom(double factor, int anchorX, int anchorY) = 0;
    virtual SWBPoint MapClientToPage(float x, float y) const = 0;
    virtual POINT MapPageToClient(POINT page) const = 0;

    // --- drawing at once into the page image
    virtual CDC* GetDC() = 0;
    virtual void ReleaseDC(CDC* dc) = 0;
    // The page image of the page, or null; any background drawing of it is settled first by
    // SettleSharpDrawing.
    virtual CPageImageCache::SEntry* FindPageImage(int pageId) = 0;
    virtual void SettleSharpDrawing() = 0;
    // A page area (page units) to draw again for a change of that object alone.
    virtual void InvalidateLogicalRect(const RECT& rect, const CWBObject* cause) = 0;

protected:
    ~IToolCanvas() = default;
};
