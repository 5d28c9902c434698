// The page view's selector: selection by press, Control-press and rubber band, dragging the
// selection boxes through the selection manager, and drawing the boxes over the page.
#include "capture/document/DocumentClipboard.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBObject.h"
#include "capture/view/PageRenderer.h"
#include "capture/view/WB2View.h"
#include "platform/gdi/DC.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kMkControl = 0x8;
// Objects mostly inside the rubber band are selected.
constexpr int kBandPercent = 65;

// Circular arrows: the rotation handle's cursor.
QCursor RotateCursor()
{
    static const QCursor cursor = [] {
        QPixmap pixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& [colour, width] :
            { std::pair { QColor(Qt::white), 4.0 }, std::pair { QColor(Qt::black), 2.0 } }) {
            painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
            QPainterPath head;
            head.moveTo(19, 2);
            head.lineTo(20, 9);
            head.lineTo(13, 8);
            painter.drawPath(head);
        }
        return QCursor(pixmap, 12, 12);
    }();
    return cursor;
}

QCursor SelectionCursor(int id)
{
    switch (id) {
    case CWB2SelectionManager::kCursorRotate:
        return RotateCursor();
    case CWB2SelectionManager::kCursorMove:
        return QCursor(Qt::SizeAllCursor);
    case CWB2SelectionManager::kCursorDiagonalRising:
        return QCursor(Qt::SizeBDiagCursor);
    case CWB2SelectionManager::kCursorDiagonalFalling:
        return QCursor(Qt::SizeFDiagCursor);
    case CWB2SelectionManager::kCursorVertical:
        return QCursor(Qt::SizeVerCursor);
    case CWB2SelectionManager::kCursorHorizontal:
        return QCursor(Qt::SizeHorCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

} // namespace

void CWB2View::InitSelectionManager()
{
    m_selectionManager.SetDCProvider([this] { return CreateSelectionDC(); });
    m_selectionManager.SetInvalidator([this](const RECT& client, bool) {
        InvalidateClientRect(QRect(QPoint(client.left, client.top), QPoint(client.right - 1, client.bottom - 1)));
    });
    m_selectionManager.SetTimerSwitch([this](bool on) {
        if (on)
            SetTimer(CWB2SelectionManager::kSelectionTimerId, CWB2SelectionManager::kSelectionTimerMs);
        else
            KillTimer(CWB2SelectionManager::kSelectionTimerId);
    });
}

std::unique_ptr<CDC> CWB2View::CreateSelectionDC() const
{
    const SPageMapping mapping = CurrentMapping();
    if (!mapping.IsValid())
        return nullptr;
    auto dc = std::make_unique<CDC>();
    mapping.Prepare(*dc);
    return dc;
}

std::vector<int64_t> CWB2View::SelectionSignature() const
{
    std::vector<int64_t> signature;
    const CPage* page = CurrentPage();
    if (!page)
        return signature;
    signature.push_back(page->GetPageId());
    for (const CWBObject* object : page->GetSelection()) {
        const CRect& r = object->GetRect();
        signature.insert(signature.end(),
            { static_cast<int64_t>(reinterpret_cast<intptr_t>(object)), r.left, r.top, r.right, r.bottom,
                object->GetAngle(), object->IsLocked() ? 1 : 0 });
    }
    return signature;
}

void CWB2View::RebuildSelection()
{
    const auto dc = CreateSelectionDC();
    m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
    m_selectionManager.Rebuild(CurrentPage(), dc.get());
    m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
    m_selectionSignature = SelectionSignature();
}

void CWB2View::SyncSelectionBoxes()
{
    if (m_selectionTracking)
        return;
    std::vector<int64_t> now = SelectionSignature();
    if (now == m_selectionSignature)
        return;
    RebuildSelection();
}

void CWB2View::ResetSelection()
{
    const auto dc = CreateSelectionDC();
    m_selectionManager.InvalidateBoxes(dc.get(), false, 0);
    m_selectionTracking = false;
    m_selectionManager.SetMode(CWB2SelectionManager::kModeNormal);
    // Without repaint: a repainting clear tells the views, this one included, to reset again.
    if (CPage* page = CurrentPage())
        page->ClearSelection(false);
    m_selectionManager.Rebuild(CurrentPage(), dc.get());
    m_selectionSignature = SelectionSignature();
}

void CWB2View::DrawSelectionBoxes(QImage& target, const QRect& area)
{
    CPage* page = CurrentPage();
    if (!page || page->GetSelection().empty())
        return;
    SyncSelectionBoxes();
    const auto dc = CreateSelectionDC();
    if (!dc)
        return;
    QPainter painter(&target);
    painter.setClipRect(area);
    m_selectionManager.Draw(painter, dc.get(), &page->GetSelection());
}

void CWB2View::OnTimer(UINT_PTR id)
{
    if (id != CWB2SelectionManager::kSelectionTimerId) {
        CScrollView::OnTimer(id);
        return;
    }
    m_selectionManager.OnTimer();
    m_selectionManager.InvalidateBoxes(CreateSelectionDC().get(), true, 0);
}

bool CWB2View::ApplySelectorCursor(QWidget* widget)
{
    CPage* page = CurrentPage();
    if (!widget || !page || m_selectorHover.x < 0)
        return false;
    const auto dc = CreateSelectionDC();
    int kind = m_selectionManager.GetHandleKind();
    if (kind < 0)
        kind = m_selectionManager.HitTest(m_selectorHover.x, m_selectorHover.y, dc.get(), page->GetSelection());
    const int id = m_selectionManager.GetHandleCursor(kind);
    if (id == 0)
        return false;
    widget->setCursor(SelectionCursor(id));
    return true;
}

// --- the selector's press, move and release

void CWB2View::OnSelectorDown(int flags, POINT point)
{
    CPage* page = CurrentPage();
    const auto dc = CreateSelectionDC();
    if (!page || !dc)
        return;
    if (FollowLinkAt(point))
        return;
    SyncSelectionBoxes();
    const SWBPoint logical = MapClientToPage(static_cast<float>(point.x), static_cast<float>(point.y));
    const int mode = m_selectionManager.GetMode();
    const bool pictureEdit = mode == CWB2SelectionManager::kModeCrop || mode == CWB2SelectionManager::kModeTransparent;

    if ((flags & kMkControl) && !pictureEdit) {
        const std::vector<CWBObject*> before = page->GetSelection();
        page->ToggleSelectionAt(logical.x, logical.y);
        if (page->GetSelection() != before)
            RebuildSelection();
        return;
    }
    bool handleHit = false;
    if (m_selectionManager.HitTest(point.x, point.y, dc.get(), page->GetSelection()) >= 0) {
        m_bandStart = point;
        if (BeginSelectionTracking(flags, point, true))
            return;
        handleHit = true;
    }
    if (page->IsSelectedObjectAtPoint(logical.x, logical.y)) {
        m_bandStart = point;
        if (BeginSelectionTracking(flags, point, true))
            return;
    } else if (!handleHit && page->HasObjectAtPoint(logical.x, logical.y)) {
        OnPageContentReset();
        if (page->SelectObjectAt(logical.x, logical.y, true)) {
            RebuildSelection();
            m_selectionManager.ResetHitIndex();
            BeginSelectionTracking(flags, point, false);
            m_bandStart = point;
            return;
        }
    }
    OnPageContentReset();
    SetCapture();
    BeginBand(point);
    SetFocus();
}

bool CWB2View::BeginSelectionTracking(int flags, POINT point, bool onHandle)
{
    CPage* page = CurrentPage();
    const auto dc = CreateSelectionDC();
    if (!page || !dc)
        return false;
    if (OpenTextOnDoublePress(flags, point))
        return true;
    if (!m_selectionManager.BeginTrack(flags, point.x, point.y, dc.get(), m_doc, page, onHandle, false))
        return false;
    SetCapture();
    SetFocus();
    m_selectionTracking = true;
    return true;
}

IPageViewInterface* CWB2View::ObjectDropTargetAt(POINT client, int& targetPageId, POINT& pagePoint) const
{
    const CPage* page = CurrentPage();
    QWidget* own = GetWidget();
    if (!page || !own)
        return nullptr;
    const QPoint screen = own->mapToGlobal(QPoint(client.x, client.y));
    for (QWidget* under = QApplication::widgetAt(screen); under && under != own; under = under->parentWidget())
        if (auto* target = dynamic_cast<IPageViewInterface*>(under))
            if (target->TakesObjectDrop(page->GetPageId(), POINT { screen.x(), screen.y() }, targetPageId, pagePoint))
                return target;
    return nullptr;
}

void CWB2View::OnSelectorMove(int flags, POINT point)
{
    (void)flags;
    m_selectorHover = point;
    if (ExtendBand(point))
        return;
    if (m_hasCapture && m_selectionTracking) {
        CPage* page = CurrentPage();
        const auto dc = CreateSelectionDC();
        if (!page || !dc)
            return;
        int targetPageId = -1;
        POINT dropPoint {};
        if (m_selectionManager.GetHandleKind() == CWB2SelectionManager::kHandleMove
            && ObjectDropTargetAt(point, targetPageId, dropPoint)) {
            // Over another page's preview the objects wait where they were last shown: a
            // release copies them onto that page.
            if (QWidget* widget = GetWidget())
                widget->setCursor(Qt::DragCopyCursor);
            m_selectionManager.RecomputeTrackedBoxes(dc.get(), page);
            return;
        }
        if (QWidget* widget = GetWidget())
            if (const int id = m_selectionManager.GetHandleCursor(m_selectionManager.GetHandleKind()))
                widget->setCursor(SelectionCursor(id));
        m_selectionManager.Track(point.x, point.y, dc.get(), m_doc, page, false);
        m_selectionSignature = SelectionSignature();
    }
}

void CWB2View::OnSelectorUp(int flags, POINT point)
{
    (void)flags;
    CPage* page = CurrentPage();
    CRect band;
    bool moved = false;
    if (EndBand(band, moved)) {
        if (page) {
            const SWBPoint topLeft = MapClientToPage(static_cast<float>(band.left), static_cast<float>(band.top));
            const SWBPoint bottomRight
                = MapClientToPage(static_cast<float>(band.right), static_cast<float>(band.bottom));
            const RECT rect { topLeft.x, topLeft.y, bottomRight.x, bottomRight.y };
            m_bandResult = page->SelectObjectsInRect(rect, kBandPercent, false);
            RebuildSelection();
            page->FlushRedraw(false, false);
        }
    } else if (m_selectionTracking && page) {
        const auto dc = CreateSelectionDC();
        int targetPageId = -1;
        POINT dropPoint {};
        const bool dropped = m_selectionManager.GetHandleKind() == CWB2SelectionManager::kHandleMove
            && ObjectDropTargetAt(point, targetPageId, dropPoint);
        // Dropped on another page's preview, the objects stay where they were and a copy of
        // them goes to that page (one undo step there).
        m_selectionManager.EndTrack(point.x, point.y, dc.get(), m_doc, page, dropped);
        if (dropped && m_doc) {
            const SWBPoint start
                = MapClientToPage(static_cast<float>(m_bandStart.x), static_cast<float>(m_bandStart.y));
            m_doc->Clipboard().CopyScaled(page->GetPageId(), targetPageId, start.x, start.y, dropPoint.x, dropPoint.y);
        }
        m_selectionTracking = false;
        const int mode = m_selectionManager.GetMode();
        if (mode == CWB2SelectionManager::kModePending && m_selectionManager.IsDragged()) {
            // A press on an unselected object that moved it leaves nothing selected.
            OnPageContentReset();
        } else {
            if (mode == CWB2SelectionManager::kModePending)
                m_selectionManager.SetMode(CWB2SelectionManager::kModeNormal);
            RebuildSelection();
        }
    }
    if (m_hasCapture)
        ReleaseCapture();
    m_selectionTracking = false;
    m_bandShown = false;
}

bool CWB2View::OpenTextOnDoublePress(int flags, POINT client)
{
    CPage* page = CurrentPage();
    const auto dc = CreateSelectionDC();
    if (!(flags & SViewInputEvent::kDoublePress) || !page || !dc || page->GetSelection().empty()
        || m_selectionManager.GetMode() == CWB2SelectionManager::kModeCrop)
        return false;
    if (!page->GetSelection().front()->IsText())
        return false;
    if (m_selectionManager.HitTest(client.x, client.y, dc.get(), page->GetSelection())
        != CWB2SelectionManager::kHandleMove)
        return false;
    OnPageContentReset();
    OpenTextEditor(flags, client.x, client.y);
    return true;
}
