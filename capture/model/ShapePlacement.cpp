/*
 * Keeps a new shape to itself until its endpoints are accepted, then hands it to the page and goes
 * on moving it there. From then on it holds a plain pointer, so a step first asks the page whether
 * that object is still there. A later move returns an area covering both the old and the new
 * place.
 */
#include "capture/model/ShapePlacement.h"

#include "capture/model/Page.h"
#include "capture/model/WBShape.h"

#include <algorithm>

CShapePlacement::CShapePlacement(
    uint32_t objectId, int32_t layerId, int32_t timeStamp, const SShapeStyle& style, const SWBPoint& start)
    : m_pending(std::make_unique<CWBShape>(objectId, start.x, start.y, style))
    , m_objectId(objectId)
    , m_start(start)
{
    m_pending->SetLayerId(layerId);
    m_pending->SetTimeStamp(timeStamp);
}

CShapePlacement::~CShapePlacement() = default;

bool CShapePlacement::IsStillOn(CPage* page) const
{
    // Only the pointer's value is compared, so a shape the page has meanwhile deleted is not
    // touched.
    return page && m_placed && page->FindObjectById(m_objectId) == m_placed;
}

CRect CShapePlacement::CoveredArea() const
{
    const CWBShape* shape = m_placed ? m_placed : m_pending.get();
    CRect area = shape->GetBoundingRect();
    // Arrowheads reach at most 32 units beyond the line; the pen half its width.
    const int reach = static_cast<int>(std::max<uint32_t>(shape->GetStyle().lineWidth, 32)) + 2;
    // A line width of 3 gives a reach of 34, and one of 50 gives 52.
    area.InflateRect(reach, reach);
    return area;
}

CRect CShapePlacement::Move(CPage* page, const SWBPoint& point)
{
    if (!page)
        return CRect();
    if (m_placed) {
        if (!IsStillOn(page))
            return CRect();
        const CRect before = CoveredArea();
        const CRect bounds(0, 0, page->GetWidth(true), page->GetHeight(true));
        m_placed->SetEndpoints(m_start, point, false, bounds, nullptr);
        CRect redraw;
        redraw.UnionRect(before, CoveredArea());
        return redraw;
    }
    const CRect bounds(0, 0, page->GetWidth(true), page->GetHeight(true));
    // The call with true decides whether the shape joins; a refusal leaves it pending for the next
    // move.
    if (!m_pending->SetEndpoints(m_start, point, true, bounds, nullptr))
        return CRect();
    m_pending->SetEndpoints(m_start, point, false, bounds, nullptr);
    m_placed = m_pending.get();
    page->AddObject(m_pending.release(), false, 0, -1);
    return CoveredArea();
}

CWBShape* CShapePlacement::End(CPage* page, const SWBPoint& point, CRect& redraw)
{
    redraw = Move(page, point);
    return PlacedShape(page);
}

CWBShape* CShapePlacement::PlacedShape(CPage* page) const { return IsStillOn(page) ? m_placed : nullptr; }
