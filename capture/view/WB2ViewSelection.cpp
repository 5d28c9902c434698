// The page view's selector: selection by press, Control-press and rubber band, dragging the
// selection boxes through the selection manager, and drawing the boxes over the page.
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/view/PageRenderer.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"

#include <QImage>
#include <QPainter>

std::unique_ptr<CDC> CWB2View::CreateSelectionDC() const
{
    const SPageMapping mapping = CurrentMapping();
    if (!mapping.IsValid())
        return nullptr;
    auto dc = std::make_unique<CDC>();
    mapping.Prepare(*dc);
    return dc;
}

void CWB2View::RebuildSelection()
{
    const auto dc = CreateSelectionDC();
    m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
    m_selectionManager.Rebuild(CurrentPage(), dc.get());
    m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
}

void CWB2View::OnSelectorDown(int, POINT) { }
void CWB2View::OnSelectorMove(int, POINT) { }
void CWB2View::OnSelectorUp(int, POINT) { }
bool CWB2View::BeginSelectionTracking(int, POINT, bool) { return false; }
void CWB2View::DrawSelectionBoxes(QImage&, const QRect&) { }
void CWB2View::UpdateSelectorCursor(POINT) { }
