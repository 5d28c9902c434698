/*
 * Filters the document's change notices down to those that touch one page or one of its layers,
 * then calls the callback. Every handler reduces its notice to a page and a layer id and leaves
 * the decision to Changed, where -1 stands for a change not tied to a layer.
 */
#include "capture/frame/PageChangeWatch.h"

#include "capture/model/Page.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"

#include <utility>

CPageChangeWatch::CPageChangeWatch(int pageId, int layerId, std::function<void()> changed)
    : m_pageId(pageId)
    , m_layerId(layerId)
    , m_changed(std::move(changed))
{
}

void CPageChangeWatch::Changed(int pageId, int layerId)
{
    if (pageId != m_pageId && pageId != CPage::kMasterPageId)
        return;
    // A watch of layer 2 lets through 2 and -1 but drops 3; a watch with -1 lets all three
    // through.
    if (m_layerId != -1 && layerId != -1 && layerId != m_layerId)
        return;
    if (m_changed)
        m_changed();
}

void CPageChangeWatch::OnStrokePointsAdded(const SChange&, const CWBStroke& stroke, int pageId, const SNewPoints&)
{
    Changed(pageId, stroke.GetLayerId());
}

void CPageChangeWatch::OnStrokeFinished(const SChange&, const CWBStroke& stroke, int pageId, const SWBPoint&)
{
    Changed(pageId, stroke.GetLayerId());
}

void CPageChangeWatch::OnShapeAdded(const SChange&, const CWBShape& shape, const CPage& page)
{
    Changed(page.GetPageId(), shape.GetLayerId());
}

void CPageChangeWatch::OnObjectDrawn(const CWBObject& object, const CPage& page)
{
    Changed(page.GetPageId(), object.GetLayerId());
}

void CPageChangeWatch::OnAreaChanged(const CPage& page, const SArea& area)
{
    // The area names no layer, so -1 makes a layer's watch take it too.
    if (area.kind != SArea::kNothing && (area.previews || area.grown))
        Changed(page.GetPageId(), -1);
}

void CPageChangeWatch::OnPageContentReset(const CPage& page, const RECT* repaint)
{
    // A repaint of the selection's marks only changes nothing a preview shows.
    if (!repaint)
        Changed(page.GetPageId(), -1);
}
