#pragma once
// IToolView: what the page view's tools ask of the window they work in: the widget, the mouse
// capture, the cursor, the client area and the rubber band. The tool controller reaches the
// view through it and three ports beside it: the page it draws on (ToolPage.h), the mapping and
// the page image it draws into at once (ToolCanvas.h), and the view's editor and selector parts
// that a press of those tools goes to (ToolPresses.h).

#include "platform/base/Point.h"
#include "platform/base/Rect.h"

class QWidget;

class IToolView {
public:
    // --- the window
    virtual QWidget* ToolWidget() const = 0;
    virtual bool IsHeldByModalDialog() const = 0;
    virtual bool HasMouseCapture() const = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual void UpdateCursor() = 0;
    virtual CRect ToolClientRect() const = 0;
    virtual void InvalidateClientArea(const CRect& client) = 0;

    // --- the rubber band, in client pixels
    virtual void BeginBand(POINT client) = 0;
    // Follows the pointer while the band shows (scrolling when it leaves the window); false
    // when no band shows.
    virtual bool ExtendBand(POINT client) = 0;
    // Takes the band away; false when none showed. band: where it was, normalised; moved:
    // its end left its start.
    virtual bool EndBand(CRect& band, bool& moved) = 0;

protected:
    ~IToolView() = default;
};
