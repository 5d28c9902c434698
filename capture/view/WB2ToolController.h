#pragma once
// CWB2ToolController: the page view's tools. It routes the three input roads (pen samples from
// the main frame, the pen used as a mouse, the plain mouse) to the chosen tool and carries the
// drawing tools out: the marker, the highlighter, the white eraser stroke and the stroke eraser,
// shapes, the zoom tool and the pointer; a text tool or selector press goes to the view's
// editor and selection parts. The view owns it as it owns its selection manager and keeps the
// window: painting, the cursor, mouse capture, scrolling and the rubber band. The tools reach the
// view through its four ports (the window, the canvas, the page, the presses) alone, and the
// document through the page's IToolDocument.

#include "capture/model/ShapeStyle.h"
#include "capture/model/WBPoint.h"
#include "capture/view/ViewInputEvent.h"
#include "capture/view/ViewTools.h"
#include "common/protocol/PenKinds.h"
#include "platform/base/Rect.h"
#include "platform/ui/WinDefs.h"

#include <cstdint>
#include <functional>
#include <memory>

class CPage;
class IToolCanvas;
class IToolDocument;
class IToolPage;
class IToolPresses;
class IToolView;
class CWBObject;
class CWBStroke;
class CViewStrokeEraser;
class CShapePlacement;
struct SPenSample;

// Tool settings the view draws with; the frame's palette and toolbars change them.
struct SDrawingToolSettings {
    uint32_t penColour = 0x000000;
    uint32_t penWidth = 6;
    uint32_t highlighterColour = 0x00FFFF; // yellow (0x00BBGGRR)
    uint32_t highlighterWidth = 60;
    uint32_t eraserWidth = 100;
    int eraserSizeIndex = 1;
    // The sleeve markers of the board: black, red, blue, green.
    uint32_t markerColours[kavro::pen::kSleeveMarkerCount] = { 0x000000, 0x0000FF, 0xFF0000, 0x008000 };
    uint32_t markerWidths[kavro::pen::kSleeveMarkerCount] = { 6, 6, 6, 6 };
    bool useNewEraser = true; // "UseNewEraser"
    bool hideCursor = false; // "HideCursor"
    SShapeStyle shapeStyle; // what the shape tool draws
};

class CWB2ToolController {
public:
    // The page view's ports, one for each concern.
    struct SPorts {
        IToolView& window;
        IToolCanvas& canvas;
        IToolPage& page;
        IToolPresses& presses;
    };
    explicit CWB2ToolController(const SPorts& ports);
    ~CWB2ToolController();
    CWB2ToolController(const CWB2ToolController&) = delete;
    CWB2ToolController& operator=(const CWB2ToolController&) = delete;

    // At a stroke's release on a page where more objects than this cross its bounds, the
    // stroke keeps the pieces it was drawn with instead of drawing its area again.
    static constexpr int kRedrawStrokeLimit = 200;

    // --- the chosen tool (ViewTools::Tool) and the cursor mode a press acts in
    int GetTool() const { return m_tool; }
    int GetCursorMode() const { return m_cursorMode; }
    void SelectTool(int tool);
    // A tool command's cursor mode; false when it was already the mode. Clears a temporary
    // eraser switch.
    bool SetCursorMode(int mode);
    // While the pen's eraser button is held the eraser stands in for the chosen tool.
    void SetTemporaryEraser(bool pressed);
    int GetZoomDirection() const { return m_zoomDirection; }
    void SetZoomDirection(int direction) { m_zoomDirection = direction; }
    SDrawingToolSettings& Settings() { return m_settings; }
    const SDrawingToolSettings& Settings() const { return m_settings; }
    int GetPointerDirection() const { return m_pointerDirection; }
    void SetPointerDirection(int direction) { m_pointerDirection = direction; }
    POINT GetPointerPosition() const { return m_pointerPosition; }
    // The own pointer is drawn over the page.
    bool IsPointerShown() const;
    // While the marker draws with "HideCursor" on, the cursor is hidden.
    bool IsCursorHidden() const { return m_cursorHidden; }
    void SetPenSampleMapper(std::function<void(SPenSample&)> mapper) { m_penMapper = std::move(mapper); }
    // The page a pen sample's press draws on (ink the board wrote while a dialog was up goes on
    // the page it was written on); null: the document's page for new content.
    void SetPenTargetPage(CPage* page) { m_penTargetPage = page; }
    // "KeepEraserPointsRatio": outside 1..30 it is 3.
    void SetEraserPointsRatio(int ratio) { m_eraserPointsRatio = ratio >= 1 && ratio <= 30 ? ratio : 3; }
    int GetEraserPointsRatio() const { return m_eraserPointsRatio; }
    const CWBStroke* GetStrokeInProgress() const { return m_stroke; }
    // The object is what this controller draws now: its stroke in progress, or the shape its
    // release is telling the document of. The view draws the rest of the document's changes.
    bool IsOwnDrawing(const CWBObject* object) const;
    // The newest piece of a stroke being drawn shows at once where it lies on top of the page
    // (an eraser never), or where it crosses a picture; elsewhere its area is drawn again.
    static bool IsDrawnAtOnce(const CPage& page, const CWBStroke& stroke);
    // Keeps the page image's pixels where the stroke's newest points (from index first on) are
    // about to be drawn, so that taking the stroke off again can put them back.
    void KeepUnderStroke(const CPage* page, const CWBStroke& stroke, int first);

    // --- the three input roads
    int OnPenDown(SPenSample* sample);
    int OnPenMove(SPenSample* sample);
    int OnPenUp(SPenSample* sample);
    LRESULT OnDeviceMouseMessage(WPARAM wParam, LPARAM lParam);
    void OnMouseMessage(UINT message, UINT flags, CPoint point);

    // Tells the document (and so the meeting) where the own pointer is.
    void PublishPointer();
    // Ends a stroke still in progress as its release would (last points, end message), so a
    // new press or a page change never loses it.
    void FinishStrokeInProgress();
    // Drops the stroke in progress without touching it (it may be gone); with sendEnd its
    // end is still published at the last point known.
    void ForgetStrokeInProgress(bool sendEnd);
    bool IsStrokeStillOnItsPage() const;

private:
    // A pen sample mapped to page units (the frame's mapping) as the tools take it.
    SViewInputEvent PenEvent(SPenSample& sample) const;
    void RouteDown(int flags, SViewInputEvent event, bool fromDevice);
    void RouteMove(int flags, SViewInputEvent event, bool fromDevice);
    void RouteUp(int flags, SViewInputEvent event);

    // --- drawing tools
    void OnDrawDown(SViewInputEvent event);
    void OnDrawMove(SViewInputEvent event);
    void OnDrawUp(SViewInputEvent event);
    void OnShapeDown(SViewInputEvent event);
    void OnShapeMove(SViewInputEvent event);
    void OnShapeUp(SViewInputEvent event);
    void OnZoomToolDown(POINT point);
    void OnZoomToolMove(POINT point);
    void OnZoomToolUp(int flags, POINT point);
    void OnPointerDown(POINT point);
    void MovePointer(POINT point);
    void OnPointerUp(POINT point);

    IToolDocument* Doc() const;
    CPage* TargetPage(const SViewInputEvent& event) const;
    // A press of the stroke or shape tool: the page it draws on (none on a blocked layer), with
    // a stroke still in progress ended and the mouse captured.
    CPage* BeginDrawingPress(const SViewInputEvent& event);
    SWBPoint ToPagePoint(const SViewInputEvent& event) const;
    bool KeepStrokeAsDrawn(CPage* page, const CWBStroke* stroke);

    IToolView& m_view;
    IToolCanvas& m_canvas;
    IToolPage& m_page;
    IToolPresses& m_presses;
    int m_tool;
    int m_cursorMode;
    int m_toolBeforeTemporaryEraser = -1;
    int m_zoomDirection = 0;
    bool m_zoomToolPressed = false;
    bool m_pointerDragging = false;
    bool m_deviceGesture = false;
    // The pen used as a mouse: its last point, and whether a modal dialog took its input (until
    // its next press).
    SViewInputEvent m_lastDeviceEvent;
    bool m_deviceHeld = false;
    CWBStroke* m_stroke = nullptr;
    int m_strokePageId = -1;
    uint32_t m_strokeId = 0;
    int m_strokeType = 0; // the object type, for an end message once the stroke is gone
    int32_t m_strokeLayerId = 0;
    SWBPoint m_strokeLastPoint;
    int m_pointerDirection = 1;
    POINT m_pointerPosition { -1, -1 };
    int m_deviceMoveCounter = 0;
    POINT m_lastPress { 10000, 10000 };
    uint32_t m_lastPressTick = 0;
    std::unique_ptr<CViewStrokeEraser> m_eraser;
    // The shape tool's drag: the shape follows the pointer on the page it began on.
    std::unique_ptr<CShapePlacement> m_shapePlacement;
    int m_shapePageId = -1;
    const CWBObject* m_finishingShape = nullptr;
    bool m_cursorHidden = false;
    // "KeepEraserPointsRatio": device moves kept while erasing over a page background picture.
    int m_eraserPointsRatio = 3;
    SDrawingToolSettings m_settings;
    std::function<void(SPenSample&)> m_penMapper;
    CPage* m_penTargetPage = nullptr;
};
