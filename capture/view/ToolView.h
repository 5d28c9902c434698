#pragma once
// IToolView: what the page view's tools ask of the window they work in. The tool controller
// reaches the view only through it: the document and page it draws on, the mapping between
// client pixels and page units, the page image it draws strokes into at once, the mouse
// capture, the cursor and the rubber band, and the view's editor and selector parts that a
// press of those tools goes to.

#include "capture/model/WBPoint.h"
#include "capture/view/PageImageCache.h"
#include "platform/base/Point.h"
#include "platform/base/Rect.h"

class CDC;
class CPage;
class CWBDoc;
class CWBObject;
class QWidget;

class IToolView {
public:
    // The tools a person chooses, and the cursor modes a press acts in.
    enum Tool : int {
        kMarker = 0,
        kHighlighter = 1,
        kEraser = 2,
        kZoom = 3,
        kText = 4,
        kSelector = 5,
        kPointer = 6,
        kShape = 7
    };
    enum CursorMode : int {
        kModeSelect = 0,
        kModeMarker = 3,
        kModeHighlighter = 4,
        kModeErase = 5,
        kModeText = 6,
        kModeShape = 9
    };
    static constexpr double kMaxZoom = 20.0;
    // At a stroke's release on a page where more objects than this cross its bounds, the
    // stroke keeps the pieces it was drawn with instead of drawing its area again.
    static constexpr int kRedrawStrokeLimit = 200;

    // --- what the tools draw on
    virtual CWBDoc* ViewDocument() const = 0;
    // The page the window shows, or null.
    virtual CPage* CurrentPage() const = 0;
    virtual int GetPageId() = 0;
    virtual bool CanAnnotate() = 0;
    virtual bool IsLiveView() = 0;
    // Whether the page's active layer takes no new objects; the view says why.
    virtual bool RefuseBlockedLayer(const CPage& page) const = 0;

    // --- the window
    virtual QWidget* ToolWidget() const = 0;
    virtual bool IsHeldByModalDialog() const = 0;
    virtual bool HasMouseCapture() const = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual void UpdateCursor() = 0;
    virtual CRect ToolClientRect() const = 0;
    virtual void InvalidateClientArea(const CRect& client) = 0;
    virtual void InvalidateLogicalRect(const RECT& rect, const CWBObject* cause) = 0;

    // --- zoom and the mapping between client pixels and page units
    virtual double GetZoomFactor() const = 0;
    virtual void SetZoom(double factor, int anchorX, int anchorY) = 0;
    virtual SWBPoint MapClientToPage(float x, float y) const = 0;
    virtual POINT MapPageToClient(POINT page) const = 0;

    // --- drawing at once into the page image
    virtual CDC* GetDC() = 0;
    virtual void ReleaseDC(CDC* dc) = 0;
    // The page image of the page, or null; any background drawing of it is settled first by
    // SettleSharpDrawing.
    virtual CPageImageCache::SEntry* FindPageImage(int pageId) = 0;
    virtual void SettleSharpDrawing() = 0;

    // --- the rubber band, in client pixels
    virtual void BeginBand(POINT client) = 0;
    // Follows the pointer while the band shows (scrolling when it leaves the window); false
    // when no band shows.
    virtual bool ExtendBand(POINT client) = 0;
    // Takes the band away; false when none showed. band: where it was, normalised; moved:
    // its end left its start.
    virtual bool EndBand(CRect& band, bool& moved) = 0;

    // --- presses that go to the view's editor and selector
    virtual void OpenTextEditor(int flags, int x, int y) = 0;
    virtual bool BeginWideningEditedBox(POINT client) = 0;
    virtual bool IsWideningEditedBox() const = 0;
    virtual void WidenEditedBox(POINT client) = 0;
    virtual bool EndWideningEditedBox() = 0;
    virtual void OnSelectorDown(int flags, POINT point) = 0;
    virtual void OnSelectorMove(int flags, POINT point) = 0;
    virtual void OnSelectorUp(int flags, POINT point) = 0;

protected:
    ~IToolView() = default;
};
