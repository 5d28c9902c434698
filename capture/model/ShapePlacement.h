#pragma once
// CShapePlacement: one drag of the shape tool. The shape joins its page (one undo step) as
// soon as it is large enough to be a shape and its second endpoint follows the pointer; once it
// is released, the view tells the document's change listener about it. The view finds the page
// by its id for every step, so a page deleted during the drag is never touched.

#include "capture/model/ShapeStyle.h"
#include "capture/model/WBPoint.h"
#include "platform/base/Rect.h"

#include <cstdint>
#include <memory>

class CPage;
class CWBShape;

class CShapePlacement {
public:
    CShapePlacement(
        uint32_t objectId, int32_t layerId, int32_t timeStamp, const SShapeStyle& style, const SWBPoint& start);
    ~CShapePlacement();

    // Moves the second endpoint. Returns the page area to redraw, empty while nothing shows.
    CRect Move(CPage* page, const SWBPoint& point);
    // Ends the drag; the shape when it lies on the page, else null (a click, or a drag that
    // never made a shape large enough or kept its centre off the page, leaves nothing behind).
    CWBShape* End(CPage* page, const SWBPoint& point, CRect& redraw);
    // The placed shape while it lies on the page, else null.
    CWBShape* PlacedShape(CPage* page) const;

private:
    // The area the shape covers with its line width and arrowheads.
    CRect CoveredArea() const;
    bool IsStillOn(CPage* page) const;

    std::unique_ptr<CWBShape> m_pending; // until the page takes it
    CWBShape* m_placed = nullptr;
    uint32_t m_objectId;
    SWBPoint m_start;
};
