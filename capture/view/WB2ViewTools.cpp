// The page view's drawing tools: the stroke engine (marker, highlighter, white eraser stroke
// and the partial eraser), the zoom tool and the pointer tool, with the messages a stroke sends
// to a meeting while it is drawn.
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/ShapePlacement.h"
#include "capture/model/WBStroke.h"
#include "capture/render/WBDCWin.h"
#include "capture/view/StrokeEraser.h"
#include "capture/view/WB2View.h"
#include "common/protocol/PenKinds.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t kPrivateLayer = 4080;
// Points of one batch message; the rest follows in the next.
constexpr int kMaxBatchPoints = 256;

class CMessageWriter {
public:
    explicit CMessageWriter(uint8_t type) { m_bytes.push_back(type); }
    CMessageWriter& U8(uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    CMessageWriter& U16(uint16_t value)
    {
        m_bytes.push_back(static_cast<uint8_t>(value >> 8));
        m_bytes.push_back(static_cast<uint8_t>(value));
        return *this;
    }
    CMessageWriter& U32(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

int16_t ClampToI16(float value) { return static_cast<int16_t>(std::clamp<long>(std::lround(value), -32768, 32767)); }

} // namespace

CPage* CWB2View::TargetPage(const SViewInputEvent& event) const
{
    if (!m_doc)
        return nullptr;
    return event.sample ? m_doc->GetLastPageForNewContent() : m_doc->GetCurrentPage();
}

SWBPoint CWB2View::ToPagePoint(const SViewInputEvent& event) const
{
    if (event.sample)
        return SWBPoint { event.x, event.y, event.fx, event.fy };
    return MapClientToPage(event.fx, event.fy);
}

bool CWB2View::InMeeting() const { return m_doc && m_doc->GetMeetingState().inMeeting; }

bool CWB2View::IsStrokeStillOnItsPage() const
{
    if (!m_stroke || !m_doc)
        return false;
    CPage* page = m_doc->GetPageById(m_strokePageId);
    if (!page)
        return false;
    const CWBArray& objects = page->GetObjects();
    // The stroke being drawn is nearly always the top object.
    if (objects.GetSize() > 0 && objects.GetAt(objects.GetSize() - 1) == m_stroke)
        return true;
    return page->FindObjectById(m_strokeId) == m_stroke;
}

void CWB2View::SendStrokeHeader(CWBStroke* stroke, int pageId)
{
    if (!InMeeting() || stroke->GetLayerId() == kPrivateLayer)
        return;
    uint8_t type = 47;
    uint32_t colour = stroke->GetColour();
    switch (stroke->GetType()) {
    case CWBObject::kTypeBoardStroke:
        type = 52;
        break;
    case CWBObject::kTypeHighlightStroke:
        type = 49;
        break;
    case CWBObject::kTypeEraserStroke:
        type = 48;
        break;
    default:
        type = (colour >> 24) != 0 ? 49 : 47;
        break;
    }
    if (type == 49)
        colour &= 0x00FFFFFFu;
    CMessageWriter header(type);
    header.U32(stroke->GetObjectId())
        .U32(static_cast<uint32_t>(pageId))
        // The stroke's first point on the page; the window position would give peers a stray first piece.
        .U32(static_cast<uint32_t>(m_strokeLastPoint.x))
        .U32(static_cast<uint32_t>(m_strokeLastPoint.y))
        .U32(colour)
        .U32(stroke->GetWidth())
        .U8(0)
        .U32(static_cast<uint32_t>(stroke->GetLayerId()));
    m_doc->SendPacket(header.Bytes().data(), static_cast<int>(header.Bytes().size()), false);
    CMessageWriter stamp(148);
    stamp.U32(stroke->GetObjectId())
        .U32(static_cast<uint32_t>(pageId))
        .U32(static_cast<uint32_t>(stroke->GetTimeStamp()));
    m_doc->SendPacket(stamp.Bytes().data(), static_cast<int>(stamp.Bytes().size()), false);
}

void CWB2View::SendStrokePoints(CWBStroke* stroke, int pageId, bool final, const SWBPoint* upPoint)
{
    if (!InMeeting() || stroke->GetLayerId() == kPrivateLayer)
        return;
    const CPointArray& points = stroke->GetSourcePoints();
    const int count = points.GetSize();
    auto sendEnd = [&](const SWBPoint& point) {
        CMessageWriter end(51);
        end.U32(stroke->GetObjectId())
            .U32(static_cast<uint32_t>(pageId))
            .U32(static_cast<uint32_t>(point.x))
            .U32(static_cast<uint32_t>(point.y));
        m_doc->SendPacket(end.Bytes().data(), static_cast<int>(end.Bytes().size()), true);
    };
    if (m_serverVersion < 30000) {
        if (final) {
            if (upPoint)
                sendEnd(*upPoint);
            return;
        }
        const POINTF& last = points[count - 1];
        CMessageWriter point(50);
        point.U32(stroke->GetObjectId())
            .U32(static_cast<uint32_t>(pageId))
            .U32(static_cast<uint32_t>(std::lround(last.x)))
            .U32(static_cast<uint32_t>(std::lround(last.y)));
        m_doc->SendPacket(point.Bytes().data(), static_cast<int>(point.Bytes().size()), true);
        m_pointsSent += 1;
        return;
    }
    const int unsent = count - m_pointsSent;
    if (!final && unsent < 8)
        return;
    if (final && unsent <= 0) {
        if (upPoint)
            sendEnd(*upPoint);
        return;
    }
    while (m_pointsSent < count) {
        const int take = std::min(kMaxBatchPoints, count - m_pointsSent);
        const bool last = final && m_pointsSent + take == count;
        CMessageWriter batch(58);
        batch.U32(stroke->GetObjectId())
            .U32(static_cast<uint32_t>(pageId))
            .U16(static_cast<uint16_t>(take))
            .U8(last ? 1 : 0);
        for (int i = m_pointsSent; i < m_pointsSent + take; ++i) {
            batch.U16(static_cast<uint16_t>(ClampToI16(points[i].x)));
            batch.U16(static_cast<uint16_t>(ClampToI16(points[i].y)));
        }
        m_doc->SendPacket(batch.Bytes().data(), static_cast<int>(batch.Bytes().size()), true);
        m_pointsSent += take;
    }
}

void CWB2View::OnDrawDown(SViewInputEvent event)
{
    CPage* page = TargetPage(event);
    if (!page || page->IsCurrentLayerBlocked(true, true))
        return;
    // A stroke or erase still in progress is ended first, as its release would end it.
    FinishStrokeInProgress();
    if (!event.sample)
        SetCapture();
    const SWBPoint point = ToPagePoint(event);
    const bool onScreen = page == CurrentPage();

    uint32_t width = 0;
    uint32_t colour = 0;
    int kind = CWBDoc::kStrokeMouse;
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
            kind = CWBDoc::kStrokeBoard;
            const int sleeve = pen.sleeve >= 0 ? pen.sleeve : 0;
            colour = m_settings.markerColours[sleeve];
            width = m_settings.markerWidths[sleeve];
            markerIndex = pen.markerIndex;
        }
    } else if (m_cursorMode == kModeMarker || m_cursorMode == kModeHighlighter) {
        const bool marker = m_cursorMode == kModeMarker;
        kind = marker ? CWBDoc::kStrokeMouse : CWBDoc::kStrokeHighlighter;
        colour = marker ? m_settings.penColour : m_settings.highlighterColour;
        width = marker ? m_settings.penWidth : m_settings.highlighterWidth;
        if (m_settings.hideCursor) {
            m_cursorHidden = true;
            UpdateCursor();
        }
    } else if (m_cursorMode == kModeErase) {
        erase = true;
        width = m_settings.eraserWidth;
    } else {
        return;
    }

    if (erase) {
        const bool shiftHeld = (event.flags & SViewInputEvent::kShift) != 0
            || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
        if (m_settings.useNewEraser && !shiftHeld) {
            m_eraser = std::make_unique<CViewStrokeEraser>(m_doc, page, static_cast<float>(width));
            m_eraser->BeginErase(point);
            return;
        }
        kind = CWBDoc::kStrokeEraser;
        colour = CWBStroke::kEraserColour;
    }

    CWBStroke* stroke = m_doc->CreateStroke(width, colour, point.x, point.y, point.fx, point.fy, kind, markerIndex);
    if (!stroke)
        return;
    stroke->SetLayerId(page->GetActiveLayerId());
    m_stroke = stroke;
    m_strokeId = stroke->GetObjectId();
    m_strokePageId = page->GetPageId();
    m_strokeLastPoint = point;
    m_pointsSent = 1;
    if (onScreen) {
        if (CDC* dc = GetDC()) {
            CWBDCWin drawing(dc);
            stroke->Draw(&drawing, &page->GetObjects(), false, page->GetWidth(true), page->GetHeight(true), false,
                false, false, m_zoom);
            ReleaseDC(dc);
        }
    }
    SendStrokeHeader(stroke, m_strokePageId);
    page->AddObject(stroke, false, 0, -1);
    page->PruneRecentStrokes(&point);
}

void CWB2View::OnDrawMove(SViewInputEvent event)
{
    if (!(event.sample || m_hasCapture) || (!m_stroke && !m_eraser))
        return;
    if (m_eraser) {
        m_eraser->ContinueErase(ToPagePoint(event));
        return;
    }
    if (!IsStrokeStillOnItsPage()) {
        ForgetStrokeInProgress(true);
        return;
    }
    CPage* page = m_doc->GetPageById(m_strokePageId);
    const SWBPoint point = ToPagePoint(event);
    m_stroke->AddPoint(point);
    m_strokeLastPoint = point;
    m_doc->SetModifiedFlag(true);
    if (page == CurrentPage()) {
        // A stroke on top of the page never hides anything: its new piece is drawn at once.
        const CWBArray& objects = page->GetObjects();
        const bool onTop = objects.GetSize() > 0 && objects.GetAt(objects.GetSize() - 1) == m_stroke;
        if ((onTop && !m_stroke->IsErasing()) || page->CheckPictureOverlap(m_stroke))
            page->DrawNewStrokePoints(m_stroke, 1);
        else
            InvalidateLogicalRect(m_stroke->GetBoundingRect());
    }
    SendStrokePoints(m_stroke, m_strokePageId, false, nullptr);
}

void CWB2View::OnDrawUp(SViewInputEvent event)
{
    if (!(event.sample || m_hasCapture) || (!m_stroke && !m_eraser)) {
        if (!event.sample)
            ReleaseCapture();
        return;
    }
    if (!event.sample)
        ReleaseCapture();
    const SWBPoint point = ToPagePoint(event);
    if (m_eraser) {
        std::unique_ptr<CViewStrokeEraser> eraser = std::move(m_eraser);
        const bool changed = eraser->EndErase(point);
        CPage* page = eraser->GetPage();
        if (changed && page && InMeeting() && page->GetActiveLayerId() != kPrivateLayer) {
            const uint32_t pageId = static_cast<uint32_t>(page->GetPageId());
            CMessageWriter begin(83);
            begin.U32(pageId).U8(1);
            m_doc->SendPacket(begin.Bytes().data(), static_cast<int>(begin.Bytes().size()), true);
            CMessageWriter removed(56);
            removed.U32(pageId).U32(static_cast<uint32_t>(eraser->GetRemovedIds().size()));
            for (uint32_t id : eraser->GetRemovedIds())
                removed.U32(id);
            m_doc->SendPacket(removed.Bytes().data(), static_cast<int>(removed.Bytes().size()), true);
            for (const auto& [source, pieceId] : eraser->GetPieces()) {
                (void)source;
                CWBObject* piece = page->FindObjectById(pieceId);
                if (!piece)
                    continue;
                piece->SendToPeers(m_doc, page->GetPageId());
                CMessageWriter place(63);
                place.U32(pageId).U32(static_cast<uint32_t>(page->GetPreviousObjectId(pieceId))).U16(1).U32(pieceId);
                m_doc->SendPacket(place.Bytes().data(), static_cast<int>(place.Bytes().size()), false);
            }
            CMessageWriter end(83);
            end.U32(pageId).U8(2);
            m_doc->SendPacket(end.Bytes().data(), static_cast<int>(end.Bytes().size()), true);
        }
        return;
    }
    if (!IsStrokeStillOnItsPage()) {
        ForgetStrokeInProgress(true);
        return;
    }
    CWBStroke* stroke = m_stroke;
    CPage* page = m_doc->GetPageById(m_strokePageId);
    SendStrokePoints(stroke, m_strokePageId, true, &point);
    page->DrawObjectByIdNow(stroke->GetObjectId(), false);
    page->RecordRecentStroke(stroke);
    m_doc->SetModifiedFlag(true);
    // The whole stroke is drawn again in place of its pieces: a translucent stroke drawn
    // piece by piece is not quite the stroke drawn at once.
    std::vector<IPageViewInterface*> views;
    m_doc->GetPageViews(views, page->GetPageId(), stroke->GetLayerId(), false);
    const CRect bounds = stroke->GetBoundingRect();
    for (IPageViewInterface* view : views) {
        if (view != this)
            view->InvalidateAll();
        else if (!KeepStrokeAsDrawn(page, stroke))
            InvalidateLogicalRect(bounds);
    }
    m_stroke = nullptr;
    m_pointsSent = 0;
    if (m_cursorHidden) {
        m_cursorHidden = false;
        UpdateCursor();
    }
}

void CWB2View::OnShapeDown(SViewInputEvent event)
{
    CPage* page = TargetPage(event);
    if (!page || page->IsCurrentLayerBlocked(true, true))
        return;
    FinishStrokeInProgress();
    if (!event.sample)
        SetCapture();
    m_shapePlacement = std::make_unique<CShapePlacement>(m_doc->NewObjectId(), page->GetActiveLayerId(),
        static_cast<int32_t>(m_doc->GetTickCount()), m_settings.shapeStyle, ToPagePoint(event));
    m_shapePageId = page->GetPageId();
}

void CWB2View::OnShapeMove(SViewInputEvent event)
{
    if (!m_shapePlacement || !(event.sample || m_hasCapture))
        return;
    CPage* page = m_doc->GetPageById(m_shapePageId);
    if (!page) {
        m_shapePlacement.reset();
        return;
    }
    const CRect changed = m_shapePlacement->Move(page, ToPagePoint(event));
    if (!changed.IsRectEmpty()) {
        m_doc->SetModifiedFlag(true);
        InvalidateLogicalRect(changed);
    }
}

void CWB2View::OnShapeUp(SViewInputEvent event)
{
    if (!event.sample)
        ReleaseCapture();
    std::unique_ptr<CShapePlacement> placement = std::move(m_shapePlacement);
    CPage* page = placement ? m_doc->GetPageById(m_shapePageId) : nullptr;
    if (!page)
        return;
    CRect changed;
    if (placement->End(page, ToPagePoint(event), changed) && InMeeting() && page->GetActiveLayerId() != kPrivateLayer) {
        const std::vector<uint8_t> message = placement->NewShapeMessage(page);
        if (!message.empty())
            m_doc->SendPacket(message.data(), static_cast<int>(message.size()), true);
    }
    if (!changed.IsRectEmpty())
        InvalidateLogicalRect(changed);
}

bool CWB2View::KeepStrokeAsDrawn(CPage* page, const CWBStroke* stroke)
{
    // Drawing the stroke again means drawing everything its area holds; on a crowded page
    // that costs seconds, so there the pieces it was drawn with stay until the area is next
    // drawn (they differ from the whole stroke only along its edges).
    CPageImageCache::SEntry* entry = m_cache.Find(page->GetPageId());
    if (!entry || page != CurrentPage() || !entry->compared)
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

void CWB2View::FinishStrokeInProgress()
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
    ReleaseCapture();
}

void CWB2View::ForgetStrokeInProgress(bool sendEnd)
{
    if (!m_stroke)
        return;
    if (sendEnd && InMeeting()) {
        CMessageWriter end(51);
        end.U32(m_strokeId)
            .U32(static_cast<uint32_t>(m_strokePageId))
            .U32(static_cast<uint32_t>(m_strokeLastPoint.x))
            .U32(static_cast<uint32_t>(m_strokeLastPoint.y));
        m_doc->SendPacket(end.Bytes().data(), static_cast<int>(end.Bytes().size()), true);
    }
    m_stroke = nullptr;
    m_pointsSent = 0;
    if (m_cursorHidden) {
        m_cursorHidden = false;
        UpdateCursor();
    }
}

// --- zoom tool

void CWB2View::OnZoomToolDown(POINT point)
{
    m_zoomToolPressed = true;
    if (m_zoomDirection != 1)
        return;
    m_bandStart = CPoint(point);
    m_bandEnd = CPoint(point);
    SetCapture();
    m_bandShown = true;
    DrawBand(CRect(m_bandStart, m_bandEnd));
}

void CWB2View::OnZoomToolMove(POINT point)
{
    if (!m_hasCapture || !m_bandShown)
        return;
    const CRect old(m_bandStart, m_bandEnd);
    if (AutoScrollToPoint(point))
        UpdateWindow();
    CRect client;
    GetClientRect(&client);
    m_bandEnd = CPoint(std::clamp<LONG>(point.x, 0, client.right), std::clamp<LONG>(point.y, 0, client.bottom));
    DrawBand(old);
    DrawBand(CRect(m_bandStart, m_bandEnd));
}

void CWB2View::OnZoomToolUp(int flags, POINT point)
{
    if (!m_zoomToolPressed)
        return;
    m_zoomToolPressed = false;
    bool counts = false;
    CRect band;
    if (m_bandShown) {
        band = CRect(m_bandStart, m_bandEnd);
        band.NormalizeRect();
        ReleaseCapture();
        m_bandShown = false;
        DrawBand(band);
        // What waited while the band was shown is repainted now.
        for (const QRect& rect : m_pendingInvalid)
            InvalidateClientRect(rect);
        m_pendingInvalid = QRegion();
        counts = (m_bandEnd.x != m_bandStart.x || m_bandEnd.y != m_bandStart.y) && band.Width() >= 10
            && band.Height() >= 10;
    }
    int direction = m_zoomDirection;
    if ((flags & SViewInputEvent::kShift) || (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier))
        direction = direction == 1 ? 2 : direction == 2 ? 1 : direction;
    double factor = m_zoom;
    POINT anchor = point;
    if (counts && direction == 1) {
        CRect client;
        GetClientRect(&client);
        factor = std::min(kMaxZoom,
            m_zoom
                * std::min(static_cast<double>(client.Height()) / band.Height(),
                    static_cast<double>(client.Width()) / band.Width()));
        anchor = POINT { band.left + band.Width() / 2, band.top + band.Height() / 2 };
    } else if (direction == 1) {
        factor = std::min(kMaxZoom, m_zoom * 1.25);
    } else if (direction == 2) {
        factor = std::max(1.0, m_zoom / 1.25);
    }
    SetZoom(factor, anchor.x, anchor.y);
    UpdateCursor();
}

void CWB2View::DrawBand(const CRect& band)
{
    // The band is drawn over the page on every paint while it is shown; drawing it means
    // repainting its outline.
    CRect area = band;
    area.NormalizeRect();
    const QRect outline(area.left - 1, area.top - 1, area.Width() + 3, area.Height() + 3);
    const CRect rect(outline.left(), outline.top(), outline.right() + 1, outline.bottom() + 1);
    InvalidateRect(&rect, FALSE);
}

bool CWB2View::AutoScrollToPoint(POINT point)
{
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point) || (!HasHorizontalBar() && !HasVerticalBar()))
        return false;
    int dx = 0;
    int dy = 0;
    if (point.x > client.right)
        dx = point.x - client.right;
    else if (point.x < client.left)
        dx = point.x - client.left;
    if (point.y > client.bottom)
        dy = point.y - client.bottom;
    else if (point.y < client.top)
        dy = point.y - client.top;
    const CPoint scroll = GetScrollPosition();
    ScrollToPosition(CPoint(scroll.x + dx, scroll.y + dy));
    return true;
}

// --- pointer tool

void CWB2View::OnPointerDown(POINT point)
{
    SetCapture();
    if (m_pointerDirection == -1)
        m_pointerDirection = 1;
    MovePointer(point);
    m_pointerDragging = true;
}

void CWB2View::MovePointer(POINT point)
{
    const POINT old = m_pointerPosition;
    const SWBPoint page = MapClientToPage(static_cast<float>(point.x), static_cast<float>(point.y));
    m_pointerPosition = POINT { page.x, page.y };
    // The participants see the pointer once the meeting records it; here it shows in the view.
    auto invalidateAt = [this](POINT logical) {
        if (logical.x == -1 || logical.y == -1)
            return;
        const POINT device = MapPageToClient(logical);
        const CRect rect(device.x - 28, device.y - 28, device.x + 28, device.y + 28);
        InvalidateRect(&rect, FALSE);
    };
    invalidateAt(old);
    invalidateAt(m_pointerPosition);
}

void CWB2View::OnPointerUp(POINT point)
{
    MovePointer(point);
    ReleaseCapture();
    m_pointerDragging = false;
}
