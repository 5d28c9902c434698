// The page view's pointer window: mouse messages go to the tool controller; the cursor that
// shows the chosen tool, the mouse capture of a press and the rubber band of the zoom tool and
// the selector stay with the window.
#include "capture/document/WBDoc.h"
#include "capture/view/ViewCursors.h"
#include "capture/view/WB2View.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>

void CWB2View::OnMouseMessage(UINT message, UINT flags, CPoint point) { m_tools.OnMouseMessage(message, flags, point); }

void CWB2View::UpdateCursor()
{
    QWidget* widget = GetWidget();
    if (!widget)
        return;
    int id = -1;
    // Over the right side of the box being typed in: that side can be dragged.
    if (const QPoint at = widget->mapFromGlobal(QCursor::pos());
        IsWideningEditedBox() || (m_tools.GetTool() != kZoom && IsOnEditedBoxSide(POINT { at.x(), at.y() }))) {
        widget->setCursor(Qt::SizeHorCursor);
        return;
    }
    if (m_tools.GetTool() == kZoom) {
        int direction = m_tools.GetZoomDirection();
        if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
            direction = direction == 1 ? 2 : direction == 2 ? 1 : direction;
        if (direction == 1)
            id = m_zoom >= kMaxZoom ? ViewCursors::kZoomLimit : ViewCursors::kZoomIn;
        else if (direction == 2)
            id = m_zoom <= 1.0 ? ViewCursors::kZoomLimit : ViewCursors::kZoomOut;
    } else if (m_tools.GetTool() == kPointer) {
        id = ViewCursors::kPointer;
    } else if (m_cursorRequest != 0) {
        id = m_cursorRequest == 1 ? ViewCursors::kEraserLarge : ViewCursors::kPenHidden;
        m_cursorRequest = 0;
    } else {
        ViewCursors::NoteOwnCursorUpdate(ViewCursors::TickNow());
        switch (m_tools.GetCursorMode()) {
        case kModeMarker:
            id = ViewCursors::kPenHidden;
            break;
        case kModeHighlighter:
            id = ViewCursors::kHighlighter;
            break;
        case kModeErase: {
            static constexpr int kBySize[] = { ViewCursors::kEraserSmall, ViewCursors::kEraserMedium,
                ViewCursors::kEraserBig, ViewCursors::kEraserLarge };
            id = kBySize[std::clamp(m_tools.Settings().eraserSizeIndex, 0, 3)];
            break;
        }
        case kModeText:
            widget->setCursor(Qt::IBeamCursor);
            return;
        case kModeShape:
            id = ViewCursors::kShape;
            break;
        case kModeSelect:
            if (ApplySelectorCursor(widget))
                return;
            break;
        default:
            break;
        }
    }
    if (m_tools.IsCursorHidden())
        widget->setCursor(Qt::BlankCursor);
    else if (id < 0)
        widget->setCursor(Qt::ArrowCursor);
    else
        widget->setCursor(ViewCursors::Make(id));
}

void CWB2View::SetCapture()
{
    // Qt keeps sending the moves of a pressed button to the widget that got the press.
    m_hasCapture = true;
}

void CWB2View::ReleaseCapture() { m_hasCapture = false; }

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

void CWB2View::BeginBand(POINT client)
{
    m_bandStart = m_bandEnd = CPoint(client);
    m_bandShown = true;
    DrawBand(CRect(m_bandStart, m_bandEnd));
}

bool CWB2View::ExtendBand(POINT client)
{
    if (!m_hasCapture || !m_bandShown)
        return false;
    const CRect old(m_bandStart, m_bandEnd);
    if (AutoScrollToPoint(client))
        UpdateWindow();
    const CRect area = ToolClientRect();
    m_bandEnd = CPoint(std::clamp<LONG>(client.x, 0, area.right), std::clamp<LONG>(client.y, 0, area.bottom));
    DrawBand(old);
    DrawBand(CRect(m_bandStart, m_bandEnd));
    return true;
}

bool CWB2View::EndBand(CRect& band, bool& moved)
{
    if (!m_bandShown)
        return false;
    band = CRect(m_bandStart, m_bandEnd);
    band.NormalizeRect();
    moved = m_bandEnd != m_bandStart;
    m_bandShown = false;
    DrawBand(band);
    // What waited while the band was shown is repainted now.
    for (const QRect& rect : m_pendingInvalid)
        InvalidateClientRect(rect);
    m_pendingInvalid = QRegion();
    return true;
}

CRect CWB2View::ToolClientRect() const
{
    CRect client;
    GetClientRect(&client);
    return client;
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

bool CWB2View::InMeeting() const { return m_doc && m_doc->GetMeetingState().inMeeting; }
