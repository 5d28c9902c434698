#include "capture/view/ViewChangeListener.h"

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"
#include "capture/render/WBDCWin.h"
#include "capture/view/WB2View.h"
#include "platform/base/RoundToInt.h"

#include <algorithm>

bool CViewChangeListener::Shows(int pageId) const
{
    return pageId == CPage::kMasterPageId || (pageId != -1 && pageId == m_view.GetPageId());
}

template <class Draw> void CViewChangeListener::DrawNow(const Draw& draw)
{
    CDC* dc = m_view.GetDC();
    if (!dc)
        return;
    {
        CWBDCWin drawing(dc);
        draw(static_cast<CWBDC&>(drawing));
    }
    m_view.ReleaseDC(dc);
}

void CViewChangeListener::OnStrokePointsAdded(
    const SChange&, const CWBStroke& stroke, int pageId, const SNewPoints& added)
{
    if (!Shows(pageId) || !m_view.m_doc)
        return;
    if (!added.received) {
        // Drawn here, by this view's tool or another view's: its new piece shows at once where
        // nothing lies over it; else the tool that draws it has its area repainted.
        const CPage* page = m_view.m_doc->GetPageById(pageId);
        if (!page || !page->IsContentLoaded())
            return;
        const bool own = m_view.m_tools.IsOwnDrawing(&stroke);
        if (!CWB2ToolController::IsDrawnAtOnce(*page, stroke)) {
            if (own)
                m_view.InvalidateLogicalRect(stroke.GetBoundingRect());
            return;
        }
        if (own)
            m_view.m_tools.KeepUnderStroke(page, stroke, stroke.GetDisplayPoints().GetSize() - 2);
    }
    const CPointArray& points = stroke.GetDisplayPoints();
    const int width = RoundToInt(stroke.EffectiveWidth());
    DrawNow([&](CWBDC& dc) {
        // A stroke drawn here, and an eraser's way, only join the new points to the one before;
        // the pieces of a stroke drawn elsewhere take the shape they have in the whole stroke: a
        // piece smoothed on its own would reach corners the whole stroke's line cuts.
        if (!added.received || stroke.IsErasing())
            dc.DrawPolyline(points, stroke.GetColour(), width, true, std::max(0, added.firstNew - 1), false);
        else
            dc.DrawStrokePiece(points, stroke.GetColour(), width, added.firstNew, added.complete);
    });
}

void CViewChangeListener::OnStrokeFinished(const SChange&, const CWBStroke& stroke, int pageId, const SWBPoint&)
{
    // Another view drew it piece by piece: this one shows the whole stroke once it is drawn.
    if (Shows(pageId) && !m_view.m_tools.IsOwnDrawing(&stroke))
        m_view.InvalidateAll();
}

void CViewChangeListener::OnShapeAdded(const SChange&, const CWBShape& shape, const CPage& page)
{
    // Only the view that dragged the shape out drew it meanwhile.
    if (Shows(page.GetPageId()) && !m_view.m_tools.IsOwnDrawing(&shape))
        m_view.InvalidateAll();
}

void CViewChangeListener::OnObjectDrawn(const CWBObject& object, const CPage& page)
{
    if (Shows(page.GetPageId()))
        DrawNow([&](CWBDC& dc) { CPageDrawing(page).DrawSingleObject(dc, object, true); });
}

void CViewChangeListener::RepaintGrown(const RECT& rect, bool updateNow)
{
    if (!m_view.CanDrawNow())
        return;
    CRect grown(rect);
    grown.InflateRect(2, 2);
    m_view.InvalidateLogicalRect(grown);
    if (updateNow)
        m_view.UpdateNow();
}

void CViewChangeListener::OnAreaChanged(const CPage& page, const SArea& area)
{
    if (!Shows(page.GetPageId()))
        return;
    // The page may have let its selection go without a word (a stroke the eraser split): the
    // boxes it had go with it.
    if (page.GetSelection().empty())
        m_view.SyncSelectionBoxes();
    if (area.grown) {
        RepaintGrown(area.rect, area.updateNow);
        return;
    }
    switch (area.kind) {
    case SArea::kRect:
        m_view.InvalidateLogicalRect(area.rect);
        break;
    case SArea::kRegion:
        m_view.InvalidateRegion(area.region);
        break;
    case SArea::kWholePage:
        m_view.InvalidateAll();
        break;
    case SArea::kNothing:
        break;
    }
    if (area.updateNow)
        m_view.UpdateNow();
}

void CViewChangeListener::OnPageContentReset(const CPage& page, const RECT* repaint)
{
    if (!Shows(page.GetPageId()))
        return;
    m_view.OnPageContentReset();
    if (repaint && page.IsContentLoaded())
        RepaintGrown(*repaint, true);
}
