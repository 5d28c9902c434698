// The page view's pointer input: the pen samples the main frame hands over, the pen used as a
// mouse (device mouse messages) and the plain mouse all end in the same routers and tools; and
// the choice of tool.
#include "capture/view/WB2ToolController.h"

#include "capture/model/Page.h"
#include "capture/model/ShapePlacement.h"
#include "capture/model/WBImageData.h"
#include "capture/view/StrokeEraser.h"
#include "capture/view/ToolCanvas.h"
#include "capture/view/ToolPage.h"
#include "capture/view/ToolPresses.h"
#include "capture/view/ToolView.h"
#include "capture/view/ViewCursors.h"
#include "common/PenMessageDecoder.h"
#include "platform/ui/DoubleClickSettings.h"

#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

CWB2ToolController::CWB2ToolController(const SPorts& ports)
    : m_view(ports.window)
    , m_canvas(ports.canvas)
    , m_page(ports.page)
    , m_presses(ports.presses)
    , m_tool(ViewTools::kMarker)
    , m_cursorMode(ViewTools::kModeMarker)
{
}

CWB2ToolController::~CWB2ToolController() = default;

// --- road 1: pen samples from the main frame

SViewInputEvent CWB2ToolController::PenEvent(SPenSample& sample) const
{
    if (m_penMapper)
        m_penMapper(sample);
    return SViewInputEvent::FromFloat(0, static_cast<float>(sample.x), static_cast<float>(sample.y), &sample);
}

int CWB2ToolController::OnPenDown(SPenSample* sample)
{
    if (sample && m_page.CanAnnotate())
        OnDrawDown(PenEvent(*sample));
    return 1;
}

int CWB2ToolController::OnPenMove(SPenSample* sample)
{
    if (sample)
        OnDrawMove(PenEvent(*sample));
    return 1;
}

int CWB2ToolController::OnPenUp(SPenSample* sample)
{
    if (sample)
        OnDrawUp(PenEvent(*sample));
    return 1;
}

// --- road 2: the pen used as a mouse

LRESULT CWB2ToolController::OnDeviceMouseMessage(WPARAM wParam, LPARAM lParam)
{
    const SDecodedMousePen decoded
        = CPenMessageDecoder::DecodeMouse(static_cast<uint64_t>(wParam), static_cast<uint64_t>(lParam));
    const auto screenX = static_cast<float>(decoded.x);
    const auto screenY = static_cast<float>(decoded.y);
    QWidget* widget = m_view.ToolWidget();
    QPointF client(screenX, screenY);
    // The pen moves the cursor first, whatever the message goes on to say.
    if (widget) {
        QCursor::setPos(QPoint(static_cast<int>(std::lround(screenX)), static_cast<int>(std::lround(screenY))));
        client = QPointF(screenX, screenY) - QPointF(widget->mapToGlobal(QPoint(0, 0)));
    }
    // A message with no phase bit only moves the cursor.
    if (!decoded.phase)
        return 1;
    const SViewInputEvent event
        = SViewInputEvent::FromFloat(0, static_cast<float>(client.x()), static_cast<float>(client.y()), nullptr);
    // A modal dialog of the program holds the pen as it holds the mouse: a gesture begun before
    // it opened ends there, at its last point, and the pen acts again from its next press.
    if (m_view.IsHeldByModalDialog()) {
        if (m_deviceGesture)
            RouteUp(0, m_lastDeviceEvent);
        m_deviceHeld = true;
        return 1;
    }
    if (m_deviceHeld) {
        if (!decoded.down)
            return 1;
        m_deviceHeld = false;
    }
    m_lastDeviceEvent = event;
    if (decoded.down) {
        if (widget)
            widget->activateWindow();
        SetTemporaryEraser(decoded.eraser);
        RouteDown(0, event, true);
        m_deviceMoveCounter = 0;
    }
    // Over a page background picture only every Nth move of the eraser is used: redrawing the
    // picture under each erased piece is what is slow. Colour and grid backgrounds are quick.
    const CPage* page = m_page.CurrentPage();
    const CWBImageData* picture = page ? page->GetBackgroundImageData() : nullptr;
    const bool thinned = m_cursorMode == ViewTools::kModeErase && picture && picture->HasPicture();
    if (decoded.up) {
        // The up point ends the gesture as a move unless the count ended on a kept move.
        if (m_deviceMoveCounter % m_eraserPointsRatio != 0)
            RouteMove(0, event, true);
        RouteUp(0, event);
        m_deviceMoveCounter = 0;
    }
    if (decoded.move) {
        ++m_deviceMoveCounter;
        if (!thinned || m_deviceMoveCounter % m_eraserPointsRatio == 0)
            RouteMove(0, event, true);
    }
    return 1;
}

// --- road 3: the mouse

void CWB2ToolController::OnMouseMessage(UINT message, UINT flags, CPoint point)
{
    const SViewInputEvent event = SViewInputEvent::FromClient(static_cast<int32_t>(flags), point.x, point.y);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        RouteDown(static_cast<int>(flags), event, false);
        break;
    case WM_MOUSEMOVE:
        RouteMove(static_cast<int>(flags), event, false);
        if (!m_view.HasMouseCapture())
            m_view.UpdateCursor();
        break;
    case WM_LBUTTONUP:
        RouteUp(static_cast<int>(flags), event);
        break;
    default:
        break;
    }
}

void CWB2ToolController::RouteDown(int flags, SViewInputEvent event, bool fromDevice)
{
    if (fromDevice)
        m_deviceGesture = true;
    const uint32_t now = ViewCursors::TickNow();
    // The suite's double-click time and rectangle (widened while the pen works the desktop),
    // the rectangle centred on the last press.
    const SDoubleClick doubleClick = CDoubleClickSettings::ForSuite();
    const int halfWidth = (doubleClick.width + 1) / 2, halfHeight = (doubleClick.height + 1) / 2;
    if (now - m_lastPressTick <= static_cast<uint32_t>(doubleClick.timeMs)
        && std::abs(event.x - m_lastPress.x) <= halfWidth && std::abs(event.y - m_lastPress.y) <= halfHeight)
        flags |= SViewInputEvent::kDoublePress;
    else
        flags &= ~SViewInputEvent::kDoublePress;
    event.flags = flags;
    m_lastPress = POINT { event.x, event.y };
    m_lastPressTick = now;

    const POINT point { event.x, event.y };
    if (m_tool == ViewTools::kZoom) {
        OnZoomToolDown(point);
        return;
    }
    if (!m_page.IsLiveView())
        return;
    if (!m_page.CanAnnotate()) {
        // A link is no annotation: the selector follows it for those who may only watch.
        if (m_cursorMode == ViewTools::kModeSelect)
            m_presses.FollowLinkAt(point);
        return;
    }
    if (m_tool == ViewTools::kPointer) {
        OnPointerDown(point);
        return;
    }
    if (m_presses.BeginWideningEditedBox(point))
        return;
    switch (m_cursorMode) {
    case ViewTools::kModeMarker:
    case ViewTools::kModeHighlighter:
    case ViewTools::kModeErase:
        OnDrawDown(event);
        break;
    case ViewTools::kModeShape:
        OnShapeDown(event);
        break;
    case ViewTools::kModeText:
        m_presses.OpenTextEditor(flags, event.x, event.y);
        break;
    case ViewTools::kModeSelect:
        m_presses.OnSelectorDown(flags, point);
        break;
    default:
        // The selector and the text tool arrive with their own parts of the view.
        break;
    }
}

void CWB2ToolController::RouteMove(int flags, SViewInputEvent event, bool fromDevice)
{
    if (m_deviceGesture && !fromDevice)
        return;
    event.flags = flags;
    const POINT point { event.x, event.y };
    if (m_tool == ViewTools::kZoom) {
        OnZoomToolMove(point);
        return;
    }
    if (m_pointerDragging) {
        MovePointer(point);
        return;
    }
    if (m_presses.IsWideningEditedBox()) {
        m_presses.WidenEditedBox(point);
        return;
    }
    switch (m_cursorMode) {
    case ViewTools::kModeMarker:
    case ViewTools::kModeHighlighter:
    case ViewTools::kModeErase:
        OnDrawMove(event);
        break;
    case ViewTools::kModeShape:
        OnShapeMove(event);
        break;
    case ViewTools::kModeSelect:
        m_presses.OnSelectorMove(flags, point);
        break;
    default:
        break;
    }
}

void CWB2ToolController::RouteUp(int flags, SViewInputEvent event)
{
    event.flags = flags;
    const POINT point { event.x, event.y };
    if (m_tool == ViewTools::kZoom) {
        OnZoomToolUp(flags, point);
    } else if (m_presses.IsWideningEditedBox()) {
        m_presses.EndWideningEditedBox();
    } else if (m_pointerDragging) {
        OnPointerUp(point);
    } else if (m_page.CanAnnotate() && m_page.IsLiveView()) {
        switch (m_cursorMode) {
        case ViewTools::kModeMarker:
        case ViewTools::kModeHighlighter:
        case ViewTools::kModeErase:
            OnDrawUp(event);
            break;
        case ViewTools::kModeShape:
            OnShapeUp(event);
            break;
        case ViewTools::kModeSelect:
            m_presses.OnSelectorUp(flags, point);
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

void CWB2ToolController::SelectTool(int tool)
{
    m_tool = tool;
    switch (tool) {
    case ViewTools::kMarker:
        m_cursorMode = ViewTools::kModeMarker;
        break;
    case ViewTools::kHighlighter:
        m_cursorMode = ViewTools::kModeHighlighter;
        break;
    case ViewTools::kEraser:
        m_cursorMode = ViewTools::kModeErase;
        break;
    case ViewTools::kText:
        m_cursorMode = ViewTools::kModeText;
        break;
    case ViewTools::kSelector:
        m_cursorMode = ViewTools::kModeSelect;
        break;
    case ViewTools::kShape:
        m_cursorMode = ViewTools::kModeShape;
        break;
    default:
        break; // Zoom and Pointer keep the cursor mode
    }
    m_toolBeforeTemporaryEraser = -1;
    m_view.UpdateCursor();
}

bool CWB2ToolController::SetCursorMode(int mode)
{
    m_toolBeforeTemporaryEraser = -1;
    if (mode == m_cursorMode)
        return false;
    m_cursorMode = mode;
    return true;
}

bool CWB2ToolController::IsPointerShown() const
{
    return m_tool == ViewTools::kPointer && m_pointerDirection != -1 && m_pointerPosition.x != -1
        && m_pointerPosition.y != -1;
}

void CWB2ToolController::SetTemporaryEraser(bool pressed)
{
    if (pressed) {
        if (m_tool == ViewTools::kEraser)
            return;
        const int previous = m_tool;
        SelectTool(ViewTools::kEraser);
        m_toolBeforeTemporaryEraser = previous;
    } else {
        const int previous = m_toolBeforeTemporaryEraser;
        if (m_tool == ViewTools::kEraser && previous >= 0)
            SelectTool(previous);
        m_toolBeforeTemporaryEraser = -1;
    }
    m_view.UpdateCursor();
}
