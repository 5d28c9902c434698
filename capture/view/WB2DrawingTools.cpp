// The tool controller's drawing tools: the stroke engine (marker, highlighter, white eraser stroke
// and the partial eraser), the zoom tool and the pointer tool. What they draw is published as it
// is drawn (the document's change listener); the meeting outbox tells the meeting.
#include "capture/document/ToolDocument.h"
#include "capture/model/Page.h"
#include "capture/model/PageDrawing.h"
#include "capture/model/ShapePlacement.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"
#include "capture/render/WBDCWin.h"
#include "capture/view/StrokeEraser.h"
#include "capture/view/ToolCanvas.h"
#include "capture/view/ToolPage.h"
#include "capture/view/ToolPresses.h"
#include "capture/view/ToolView.h"
#include "capture/view/WB2ToolController.h"
#include "common/protocol/PenKinds.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <vector>

IToolDocument* CWB2ToolController::Doc() const { return m_page.ToolDocument(); }

CPage* CWB2ToolController::TargetPage(const SViewInputEvent& event) const
{
    if (!Doc())
        return nullptr;
    if (event.sample && m_penTargetPage)
        return m_penTargetPage;
    return event.sample ? Doc()->GetLastPageForNewContent() : Doc()->GetCurrentPage();
}

SWBPoint CWB2ToolController::ToPagePoint(const SViewInputEvent& event) const
{
    if (event.sample)
        return SWBPoint { event.x, event.y, event.fx, event.fy };
    return m_canvas.MapClientToPage(event.fx, event.fy);
}

bool CWB2ToolController::IsStrokeStillOnItsPage() const
{
    if (!m_stroke || !Doc())
        return false;
    CPage* page = Doc()->GetPageById(m_strokePageId);
    if (!page)
        return false;
    const CWBArray& objects = page->GetObjects();
    // The stroke being drawn is nearly always the top object.
    if (objects.GetSize() > 0 && objects.GetAt(objects.GetSize() - 1) == m_stroke)
        return true;
    return page->FindObjectById(m_strokeId) == m_stroke;
}

CPage* CWB2ToolController::BeginDrawingPress(const SViewInputEvent& event)
{
    CPage* page = TargetPage(event);
    if (!page || m_page.RefuseBlockedLayer(*page))
        return nullptr;
    // A stroke or erase still in progress is ended first, as its release would end it.
    FinishStrokeInProgress();
    if (!event.sample)
        m_view.SetCapture();
    return page;
}

void CWB2ToolController::OnDrawDown(SViewInputEvent event)
{
    CPage* page = BeginDrawingPress(event);
    if (!page)
        return;
    const SWBPoint point = ToPagePoint(event);
    const bool onScreen = page == m_page.CurrentPage();

    uint32_t width = 0;
    uint32_t colour = 0;
    int kind = IToolDocument::kStrokeMouse;
    uint16_t markerIndex = 0;
    bool erase = false;
    if (event.sample) {
        const kavro::pen::SPenKind& pen = kavro::pen::Describe(event.sample->toolId);
        if (pen.eraser) {
            erase = true;
            width = pen.eraserWidth;
        } else {
            // Every other kind draws a board stroke; one that is no sleeve marker takes the first
            // marker's colour and width.
            kind = IToolDocument::kStrokeBoard;
            const int sleeve = pen.sleeve >= 0 ? pen.sleeve : 0;
            colour = m_settings.markerColours[sleeve];
            width = m_settings.markerWidths[sleeve];
            markerIndex = pen.markerIndex;
        }
    } else if (m_cursorMode == ViewTools::kModeMarker || m_cursorMode == ViewTools::kModeHighlighter) {
        const bool marker = m_cursorMode == ViewTools::kModeMarker;
        kind = marker ? IToolDocument::kStrokeMouse : IToolDocument::kStrokeHighlighter;
        colour = marker ? m_settings.penColour : m_settings.highlighterColour;
        width = marker ? m_settings.penWidth : m_settings.highlighterWidth;
        if (m_settings.hideCursor) {
            m_cursorHidden = true;
            m_view.UpdateCursor();
        }
    } else if (m_cursorMode == ViewTools::kModeErase) {
        erase = true;
        width = m_settings.eraserWidth;
    } else {
        return;
    }

    if (erase) {
        const bool shiftHeld = (event.flags & SViewInputEvent::kShift) != 0
            || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
        if (m_settings.useNewEraser && !shiftHeld) {
            m_eraser = std::make_unique<CViewStrokeEraser>(Doc(), page, static_cast<float>(width));
            m_eraser->BeginErase(point);
            return;
        }
        kind = IToolDocument::kStrokeEraser;
        colour = CWBStroke::kEraserColour;
    }

    CWBStroke* stroke = Doc()->CreateStroke(width, colour, point.x, point.y, point.fx, point.fy, kind, markerIndex);
    if (!stroke)
        return;
    stroke->SetLayerId(page->GetActiveLayerId());
    m_stroke = stroke;
    m_strokeId = stroke->GetObjectId();
    m_strokeType = stroke->GetType();
    m_strokeLayerId = stroke->GetLayerId();
    m_strokePageId = page->GetPageId();
    m_strokeLastPoint = point;
    if (onScreen) {
        if (CDC* dc = m_canvas.GetDC()) {
            if (!stroke->IsErasing())
                if (CPageImageCache::SEntry* entry = m_canvas.FindPageImage(page->GetPageId())) {
                    CPageImageCache::BeginUnderlay(*entry, stroke);
                    KeepUnderStroke(page, *stroke, 0);
                }
            CWBDCWin drawing(dc);
            stroke->Draw(&drawing, &page->GetObjects(), false, page->GetWidth(true), page->GetHeight(true), false,
                false, false, m_canvas.GetZoomFactor());
            m_canvas.ReleaseDC(dc);
        }
    }
    Doc()->GetChangeListener().OnStrokeStarted(
        IModelChangeListener::SChange::Of(*stroke), *stroke, m_strokePageId, point);
    page->AddObject(stroke, false, 0, -1);
    page->RecentStrokes().Prune(&point);
}

void CWB2ToolController::OnDrawMove(SViewInputEvent event)
{
    if (!(event.sample || m_view.HasMouseCapture()) || (!m_stroke && !m_eraser))
        return;
    if (m_eraser) {
        m_eraser->ContinueErase(ToPagePoint(event));
        return;
    }
    if (!IsStrokeStillOnItsPage()) {
        ForgetStrokeInProgress(true);
        return;
    }
    const SWBPoint point = ToPagePoint(event);
    m_stroke->AddPoint(point);
    m_strokeLastPoint = point;
    Doc()->SetModifiedFlag(true);
    // The views, this one too, show the new point as they hear of it.
    IModelChangeListener::SNewPoints added;
    added.firstNew = m_stroke->GetDisplayPoints().GetSize() - 1;
    Doc()->GetChangeListener().OnStrokePointsAdded(
        IModelChangeListener::SChange::Of(*m_stroke), *m_stroke, m_strokePageId, added);
}

bool CWB2ToolController::IsOwnDrawing(const CWBObject* object) const
{
    return object && (object == m_stroke || object == m_finishingShape);
}

bool CWB2ToolController::IsDrawnAtOnce(const CPage& page, const CWBStroke& stroke)
{
    // A stroke on top of the page never hides anything: its new piece is drawn at once.
    const CWBArray& objects = page.GetObjects();
    const bool onTop = objects.GetSize() > 0 && objects.GetAt(objects.GetSize() - 1) == &stroke;
    return (onTop && !stroke.IsErasing()) || CPageDrawing(page).CheckPictureOverlap(&stroke);
}

void CWB2ToolController::OnDrawUp(SViewInputEvent event)
{
    if (!(event.sample || m_view.HasMouseCapture()) || (!m_stroke && !m_eraser)) {
        if (!event.sample)
            m_view.ReleaseCapture();
        return;
    }
    if (!event.sample)
        m_view.ReleaseCapture();
    const SWBPoint point = ToPagePoint(event);
    if (m_eraser) {
        std::unique_ptr<CViewStrokeEraser> eraser = std::move(m_eraser);
        const bool changed = eraser->EndErase(point);
        CPage* page = eraser->GetPage();
        if (changed && page) {
            Doc()->GetChangeListener().OnPartialErase(IModelChangeListener::SChange::Of(eraser->GetRemoved()), *page,
                eraser->GetRemoved(), eraser->GetPieces());
            eraser->TellPieceGroups();
        }
        return;
    }
    if (!IsStrokeStillOnItsPage()) {
        ForgetStrokeInProgress(true);
        return;
    }
    CWBStroke* stroke = m_stroke;
    CPage* page = Doc()->GetPageById(m_strokePageId);
    // The page's other views show the whole stroke as they hear of its end.
    Doc()->GetChangeListener().OnStrokeFinished(
        IModelChangeListener::SChange::Of(*stroke), *stroke, m_strokePageId, point);
    page->RecentStrokes().Record(stroke);
    Doc()->SetModifiedFlag(true);
    // The whole stroke is drawn again in place of its pieces: a translucent stroke drawn
    // piece by piece is not quite the stroke drawn at once.
    const CRect bounds = stroke->GetBoundingRect();
    m_canvas.SettleSharpDrawing();
    if (CPageImageCache::SEntry* entry = m_canvas.FindPageImage(page->GetPageId()))
        CPageImageCache::FinishUnderlay(*entry, stroke);
    if (m_page.GetPageId() == page->GetPageId() && !KeepStrokeAsDrawn(page, stroke))
        m_canvas.InvalidateLogicalRect(bounds, stroke);
    m_stroke = nullptr;
    if (m_cursorHidden) {
        m_cursorHidden = false;
        m_view.UpdateCursor();
    }
}

void CWB2ToolController::OnShapeDown(SViewInputEvent event)
{
    CPage* page = BeginDrawingPress(event);
    if (!page)
        return;
    m_shapePlacement = std::make_unique<CShapePlacement>(Doc()->NewObjectId(), page->GetActiveLayerId(),
        static_cast<int32_t>(Doc()->GetTickCount()), m_settings.shapeStyle, ToPagePoint(event));
    m_shapePageId = page->GetPageId();
}

void CWB2ToolController::OnShapeMove(SViewInputEvent event)
{
    if (!m_shapePlacement || !(event.sample || m_view.HasMouseCapture()))
        return;
    CPage* page = Doc()->GetPageById(m_shapePageId);
    if (!page) {
        m_shapePlacement.reset();
        return;
    }
    const CRect changed = m_shapePlacement->Move(page, ToPagePoint(event));
    if (!changed.IsRectEmpty()) {
        Doc()->SetModifiedFlag(true);
        m_canvas.InvalidateLogicalRect(changed, nullptr);
    }
}

void CWB2ToolController::OnShapeUp(SViewInputEvent event)
{
    if (!event.sample)
        m_view.ReleaseCapture();
    std::unique_ptr<CShapePlacement> placement = std::move(m_shapePlacement);
    CPage* page = placement ? Doc()->GetPageById(m_shapePageId) : nullptr;
    if (!page)
        return;
    CRect changed;
    if (const CWBShape* shape = placement->End(page, ToPagePoint(event), changed)) {
        // Only this view drew the shape while it was dragged out: the page's other views (its
        // picture in the page list, another window) learn of it now, as of a finished stroke.
        m_finishingShape = shape;
        Doc()->GetChangeListener().OnShapeAdded(IModelChangeListener::SChange::Of(*shape), *shape, *page);
        m_finishingShape = nullptr;
    }
    if (!changed.IsRectEmpty())
        m_canvas.InvalidateLogicalRect(changed, nullptr);
}

bool CWB2ToolController::KeepStrokeAsDrawn(CPage* page, const CWBStroke* stroke)
{
    // Drawing the stroke again means drawing everything its area holds; on a crowded page
    // that costs seconds, so there the pieces it was drawn with stay until the area is next
    // drawn (they differ from the whole stroke only along its edges).
    CPageImageCache::SEntry* entry = m_canvas.FindPageImage(page->GetPageId());
    if (!entry || page != m_page.CurrentPage() || !entry->compared)
        return false;
    const CWBArray& objects = page->GetObjects();
    if (objects.GetSize() == 0 || objects.GetAt(objects.GetSize() - 1) != stroke)
        return false;
    const CRect bounds = stroke->GetBoundingRect();
    int crossing = 0;
    for (INT_PTR i = 0; i + 1 < objects.GetSize(); ++i) {
        const CRect other = objects.GetAt(i)->GetBoundingRect();
        if (other.left < bounds.right && other.right > bounds.left && other.top < bounds.bottom
            && other.bottom > bounds.top && ++crossing > kRedrawStrokeLimit)
            break;
    }
    if (crossing <= kRedrawStrokeLimit)
        return false;
    CPageImageCache::AdoptTopObject(*entry, stroke);
    return true;
}

void CWB2ToolController::KeepUnderStroke(const CPage* page, const CWBStroke& stroke, int first)
{
    // No background drawing writes into the image while it is read.
    m_canvas.SettleSharpDrawing();
    CPageImageCache::SEntry* entry = m_canvas.FindPageImage(page->GetPageId());
    if (!entry || !entry->underlay.IsStroke(&stroke))
        return;
    const CPointArray& points = stroke.GetDisplayPoints();
    // A smoothed piece bends through its neighbours: points more on either side.
    const INT_PTR from = std::max<INT_PTR>(0, first - 2);
    if (from >= points.GetSize())
        return;
    float left = points[from].x, right = left, top = points[from].y, bottom = top;
    for (INT_PTR i = from + 1; i < points.GetSize(); ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    // The pen's whole width and a little more: round caps, anti-aliased edges, and the area a
    // piece reports as drawn. Pixels the stroke reaches that were not kept are drawn again when
    // it goes, so a short reach only costs speed.
    const float reach = stroke.EffectiveWidth() + 4;
    const RECT logical { static_cast<LONG>(std::floor(left - reach)), static_cast<LONG>(std::floor(top - reach)),
        static_cast<LONG>(std::ceil(right + reach)) + 1, static_cast<LONG>(std::ceil(bottom + reach)) + 1 };
    CPageImageCache::KeepUnderlay(*entry, entry->mapping.ToSurface(logical).adjusted(-2, -2, 2, 2));
}

void CWB2ToolController::FinishStrokeInProgress()
{
    if (!m_stroke && !m_eraser)
        return;
    if (m_stroke && !IsStrokeStillOnItsPage()) {
        ForgetStrokeInProgress(true);
        return;
    }
    // Ends it as its release would: the last points and the end message go to the meeting.
    const SWBPoint last = m_eraser ? m_eraser->GetLastPoint() : m_strokeLastPoint;
    SPenSample sample; // marks the point as page units already
    sample.x = last.fx;
    sample.y = last.fy;
    SViewInputEvent up = SViewInputEvent::FromFloat(0, last.fx, last.fy, &sample);
    up.x = last.x;
    up.y = last.y;
    OnDrawUp(up);
    m_view.ReleaseCapture();
}

void CWB2ToolController::ForgetStrokeInProgress(bool sendEnd)
{
    if (!m_stroke)
        return;
    if (sendEnd)
        Doc()->GetChangeListener().OnStrokeAbandoned(IModelChangeListener::SChange::OnLayer(m_strokeLayerId),
            { m_strokeId, m_strokeLayerId }, m_strokePageId, m_strokeType, m_strokeLastPoint);
    m_stroke = nullptr;
    if (m_cursorHidden) {
        m_cursorHidden = false;
        m_view.UpdateCursor();
    }
}

// --- zoom tool

void CWB2ToolController::OnZoomToolDown(POINT point)
{
    m_zoomToolPressed = true;
    if (m_zoomDirection != 1)
        return;
    m_view.SetCapture();
    m_view.BeginBand(point);
}

void CWB2ToolController::OnZoomToolMove(POINT point) { m_view.ExtendBand(point); }

void CWB2ToolController::OnZoomToolUp(int flags, POINT point)
{
    if (!m_zoomToolPressed)
        return;
    m_zoomToolPressed = false;
    bool counts = false;
    CRect band;
    bool moved = false;
    if (m_view.EndBand(band, moved)) {
        m_view.ReleaseCapture();
        counts = moved && band.Width() >= 10 && band.Height() >= 10;
    }
    int direction = m_zoomDirection;
    if ((flags & SViewInputEvent::kShift) || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier))
        direction = direction == 1 ? 2 : direction == 2 ? 1 : direction;
    double factor = m_canvas.GetZoomFactor();
    POINT anchor = point;
    if (counts && direction == 1) {
        const CRect client = m_view.ToolClientRect();
        factor = std::min(IToolCanvas::kMaxZoom,
            m_canvas.GetZoomFactor()
                * std::min(static_cast<double>(client.Height()) / band.Height(),
                    static_cast<double>(client.Width()) / band.Width()));
        anchor = POINT { band.left + band.Width() / 2, band.top + band.Height() / 2 };
    } else if (direction == 1) {
        factor = std::min(IToolCanvas::kMaxZoom, m_canvas.GetZoomFactor() * 1.25);
    } else if (direction == 2) {
        factor = std::max(1.0, m_canvas.GetZoomFactor() / 1.25);
    }
    m_canvas.SetZoom(factor, anchor.x, anchor.y);
    m_view.UpdateCursor();
}

// --- pointer tool

void CWB2ToolController::OnPointerDown(POINT point)
{
    m_view.SetCapture();
    if (m_pointerDirection == -1)
        m_pointerDirection = 1;
    MovePointer(point);
    m_pointerDragging = true;
}

void CWB2ToolController::MovePointer(POINT point)
{
    const POINT old = m_pointerPosition;
    const SWBPoint page = m_canvas.MapClientToPage(static_cast<float>(point.x), static_cast<float>(point.y));
    m_pointerPosition = POINT { page.x, page.y };
    // The own pointer shows in this view as the tool draws it; the participants see it through
    // the meeting.
    auto invalidateAt = [this](POINT logical) {
        if (logical.x == -1 || logical.y == -1)
            return;
        const POINT device = m_canvas.MapPageToClient(logical);
        const CRect rect(device.x - 28, device.y - 28, device.x + 28, device.y + 28);
        m_view.InvalidateClientArea(rect);
    };
    invalidateAt(old);
    invalidateAt(m_pointerPosition);
    PublishPointer();
}

void CWB2ToolController::PublishPointer()
{
    // The participants see the own pointer where it is on this view's page.
    IToolDocument* doc = Doc();
    if (doc && m_pointerPosition.x != -1 && m_pointerPosition.y != -1)
        doc->PublishOwnPointer(m_pointerDirection, m_pointerPosition.x, m_pointerPosition.y);
}

void CWB2ToolController::OnPointerUp(POINT point)
{
    MovePointer(point);
    m_view.ReleaseCapture();
    m_pointerDragging = false;
}
