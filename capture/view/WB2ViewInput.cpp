// The page view's pointer input: the pen samples the main frame hands over, the pen used as a
// mouse (device mouse messages) and the plain mouse all end in the same routers and tools.
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/view/ViewCursors.h"
#include "capture/view/WB2View.h"

#include <QApplication>
#include <QCursor>
#include <QStyleHints>
#include <QWidget>

#include <cmath>
#include <cstdlib>

namespace {

// The low 24 bits as a signed number of eighths of a pixel.
float DeviceCoordinate(uint64_t value)
{
    int32_t raw = static_cast<int32_t>(value & 0xFFFFFF);
    if (raw & 0x800000)
        raw -= 0x1000000;
    return static_cast<float>(raw) * 0.125f;
}

} // namespace

// --- road 1: pen samples from the main frame

int CWB2View::OnPenDown(SPenSample* sample)
{
    if (!sample || !CanAnnotate())
        return 1;
    if (m_penMapper)
        m_penMapper(*sample);
    OnDrawDown(SViewInputEvent::FromFloat(0, static_cast<float>(sample->x), static_cast<float>(sample->y), sample));
    return 1;
}

int CWB2View::OnPenMove(SPenSample* sample)
{
    if (!sample)
        return 1;
    if (m_penMapper)
        m_penMapper(*sample);
    OnDrawMove(SViewInputEvent::FromFloat(0, static_cast<float>(sample->x), static_cast<float>(sample->y), sample));
    return 1;
}

int CWB2View::OnPenUp(SPenSample* sample)
{
    if (!sample)
        return 1;
    if (m_penMapper)
        m_penMapper(*sample);
    OnDrawUp(SViewInputEvent::FromFloat(0, static_cast<float>(sample->x), static_cast<float>(sample->y), sample));
    return 1;
}

// --- road 2: the pen used as a mouse

LRESULT CWB2View::OnDeviceMouseMessage(WPARAM wParam, LPARAM lParam)
{
    const float screenX = DeviceCoordinate(static_cast<uint64_t>(wParam));
    const float screenY = DeviceCoordinate(static_cast<uint64_t>(lParam));
    QWidget* widget = GetWidget();
    QPointF client(screenX, screenY);
    if (widget) {
        QCursor::setPos(QPoint(static_cast<int>(std::lround(screenX)), static_cast<int>(std::lround(screenY))));
        client = QPointF(screenX, screenY) - QPointF(widget->mapToGlobal(QPoint(0, 0)));
    }
    const SViewInputEvent event
        = SViewInputEvent::FromFloat(0, static_cast<float>(client.x()), static_cast<float>(client.y()), nullptr);
    const uint32_t bits = static_cast<uint32_t>(lParam);
    if (bits & (1u << 29)) {
        if (widget)
            widget->activateWindow();
        SetTemporaryEraser((bits & (1u << 28)) != 0);
        RouteDown(0, event, true);
        m_deviceMoveCounter = 0;
    }
    // Over a page background picture only every Nth move of the eraser is used.
    const CPage* page = CurrentPage();
    const bool thinned = m_cursorMode == kModeErase && page && page->GetBackground() && !page->HasEmptyBackground();
    if (bits & (1u << 30)) {
        if (thinned && m_deviceMoveCounter % m_eraserPointsRatio != 0)
            RouteMove(0, event, true, false);
        RouteUp(0, event, true);
        m_deviceMoveCounter = 0;
    }
    if (bits & (1u << 31)) {
        ++m_deviceMoveCounter;
        if (!thinned || m_deviceMoveCounter % m_eraserPointsRatio == 0)
            RouteMove(0, event, true, false);
    }
    return 1;
}

// --- road 3: the mouse

void CWB2View::OnMouseMessage(UINT message, UINT flags, CPoint point)
{
    const SViewInputEvent event = SViewInputEvent::FromClient(static_cast<int32_t>(flags), point.x, point.y);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        RouteDown(static_cast<int>(flags), event, false);
        break;
    case WM_MOUSEMOVE:
        RouteMove(static_cast<int>(flags), event, false, false);
        if (!m_hasCapture)
            UpdateCursor();
        break;
    case WM_LBUTTONUP:
        RouteUp(static_cast<int>(flags), event, false);
        break;
    default:
        break;
    }
}

void CWB2View::RouteDown(int flags, SViewInputEvent event, bool fromDevice)
{
    if (fromDevice)
        m_deviceGesture = true;
    const uint32_t now = ViewCursors::TickNow();
    const int doubleClickMs = QApplication::styleHints() ? QApplication::styleHints()->mouseDoubleClickInterval() : 500;
    const int halfWidth = (QApplication::startDragDistance() + 1) / 2;
    if (now - m_lastPressTick <= static_cast<uint32_t>(doubleClickMs) && std::abs(event.x - m_lastPress.x) <= halfWidth
        && std::abs(event.y - m_lastPress.y) <= halfWidth)
        flags |= SViewInputEvent::kDoublePress;
    else
        flags &= ~SViewInputEvent::kDoublePress;
    event.flags = flags;
    m_lastPress = POINT { event.x, event.y };
    m_lastPressTick = now;

    const POINT point { event.x, event.y };
    if (m_tool == kZoom) {
        OnZoomToolDown(point);
        return;
    }
    if (!CanAnnotate() || !IsLiveView())
        return;
    if (m_tool == kPointer) {
        OnPointerDown(point);
        return;
    }
    switch (m_cursorMode) {
    case kModeMarker:
    case kModeHighlighter:
    case kModeErase:
        OnDrawDown(event);
        break;
    case kModeShape:
        OnShapeDown(event);
        break;
    case kModeText:
        OpenTextEditor(flags, event.x, event.y);
        break;
    case kModeSelect:
        OnSelectorDown(flags, point);
        break;
    default:
        // The selector and the text tool arrive with their own parts of the view.
        break;
    }
}

void CWB2View::RouteMove(int flags, SViewInputEvent event, bool fromDevice, bool moreQueued)
{
    (void)moreQueued;
    if (m_deviceGesture && !fromDevice)
        return;
    event.flags = flags;
    const POINT point { event.x, event.y };
    if (m_tool == kZoom) {
        OnZoomToolMove(point);
        return;
    }
    if (m_pointerDragging) {
        MovePointer(point);
        return;
    }
    switch (m_cursorMode) {
    case kModeMarker:
    case kModeHighlighter:
    case kModeErase:
        OnDrawMove(event);
        break;
    case kModeShape:
        OnShapeMove(event);
        break;
    case kModeSelect:
        OnSelectorMove(flags, point);
        break;
    default:
        break;
    }
}

void CWB2View::RouteUp(int flags, SViewInputEvent event, bool fromDevice)
{
    (void)fromDevice;
    event.flags = flags;
    const POINT point { event.x, event.y };
    if (m_tool == kZoom) {
        OnZoomToolUp(flags, point);
    } else if (m_pointerDragging) {
        OnPointerUp(point);
    } else if (CanAnnotate() && IsLiveView()) {
        switch (m_cursorMode) {
        case kModeMarker:
        case kModeHighlighter:
        case kModeErase:
            OnDrawUp(event);
            break;
        case kModeShape:
            OnShapeUp(event);
            break;
        case kModeSelect:
            OnSelectorUp(flags, point);
            break;
        default:
            break;
        }
    } else if (m_stroke || m_eraser) {
        // The right to annotate went while drawing: the stroke still ends properly.
        OnDrawUp(event);
    }
    m_zoomToolPressed = false;
    m_pointerDragging = false;
    m_deviceGesture = false;
}

void CWB2View::SelectTool(int tool)
{
    m_tool = tool;
    switch (tool) {
    case kMarker:
        m_cursorMode = kModeMarker;
        break;
    case kHighlighter:
        m_cursorMode = kModeHighlighter;
        break;
    case kEraser:
        m_cursorMode = kModeErase;
        break;
    case kText:
        m_cursorMode = kModeText;
        break;
    case kSelector:
        m_cursorMode = kModeSelect;
        break;
    case kShape:
        m_cursorMode = kModeShape;
        break;
    default:
        break; // Zoom and Pointer keep the cursor mode
    }
    m_toolBeforeTemporaryEraser = -1;
    UpdateCursor();
}

void CWB2View::SetTemporaryEraser(bool pressed)
{
    if (pressed) {
        if (m_tool == kEraser)
            return;
        const int previous = m_tool;
        SelectTool(kEraser);
        m_toolBeforeTemporaryEraser = previous;
    } else {
        const int previous = m_toolBeforeTemporaryEraser;
        if (m_tool == kEraser && previous >= 0)
            SelectTool(previous);
        m_toolBeforeTemporaryEraser = -1;
    }
    UpdateCursor();
}

void CWB2View::UpdateCursor()
{
    QWidget* widget = GetWidget();
    if (!widget)
        return;
    int id = -1;
    if (m_tool == kZoom) {
        int direction = m_zoomDirection;
        if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
            direction = direction == 1 ? 2 : direction == 2 ? 1 : direction;
        if (direction == 1)
            id = m_zoom >= kMaxZoom ? ViewCursors::kZoomLimit : ViewCursors::kZoomIn;
        else if (direction == 2)
            id = m_zoom <= 1.0 ? ViewCursors::kZoomLimit : ViewCursors::kZoomOut;
    } else if (m_tool == kPointer) {
        id = ViewCursors::kPointer;
    } else if (m_cursorRequest != 0) {
        id = m_cursorRequest == 1 ? ViewCursors::kEraserLarge : ViewCursors::kPenHidden;
        m_cursorRequest = 0;
    } else {
        ViewCursors::NoteOwnCursorUpdate(ViewCursors::TickNow());
        switch (m_cursorMode) {
        case kModeMarker:
            id = ViewCursors::kPenHidden;
            break;
        case kModeHighlighter:
            id = ViewCursors::kHighlighter;
            break;
        case kModeErase: {
            static constexpr int kBySize[] = { ViewCursors::kEraserSmall, ViewCursors::kEraserMedium,
                ViewCursors::kEraserBig, ViewCursors::kEraserLarge };
            id = kBySize[std::clamp(m_settings.eraserSizeIndex, 0, 3)];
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
    if (m_cursorHidden)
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
