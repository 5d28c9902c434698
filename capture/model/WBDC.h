#pragma once

// The abstract drawing context: everything that paints a page (objects,
// selection boxes, printing, image and vector exports) goes through it.
// The screen/printer back end (CWBDCWin) and the vector PDF back end live in
// capture/render; the page model only sees this interface, which keeps the
// model free of any dependency on the renderers.
//
// Coordinates are logical page units mapped as GDI's anisotropic mode maps
// them. Colours are 0x00BBGGRR; strokes read the top byte as opacity
// (0 opaque). Angles are hundredths of a degree, clockwise on the page.

#include "capture/model/PointArray.h"
#include "platform/base/WinTypes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

struct POINT;
struct SIZE;
struct RECT;
struct LOGFONTW;
class CString;
class CRgn;
class CWBImageData;
class RenderedStr;

class CWBDC {
public:
    using Colour = std::uint32_t; // COLORREF, 0x00BBGGRR plus opacity byte

    virtual ~CWBDC() = default;

    // True for vector output (PDF): drawers skip raster-only effects.
    virtual bool IsVectorOutput() const = 0;
    virtual bool IsPrinting() const = 0;
    // A printer that takes only pictures: pages go to it in raster bands. One that takes drawing
    // (a PDF file, the print service) is drawn on directly, as a screen is.
    virtual bool PrintsInBands() const { return IsPrinting(); }
    virtual int GetDeviceCaps(int index) const = 0;
    virtual int IntersectClipRect(int left, int top, int right, int bottom) = 0;

    virtual void SetWindowExt(int cx, int cy) = 0;
    virtual void SetWindowOrg(int x, int y) = 0;
    virtual void SetViewportExt(int cx, int cy) = 0;
    virtual void SetViewportOrg(int x, int y) = 0;
    virtual SIZE GetWindowExt() const = 0;
    virtual POINT GetWindowOrg() const = 0;
    virtual SIZE GetViewportExt() const = 0;
    virtual POINT GetViewportOrg() const = 0;

    // Draws points[startIndex..] as one line; thinPoints lets a raster back
    // end drop points within half a unit of the last kept one.
    virtual void DrawPolyline(
        const CPointArray& points, Colour colour, int width, bool roundCap, int startIndex, bool thinPoints)
        = 0;
    // Draws what the points from shownCount on add to a stroke's line, as far as points still to
    // come cannot change it (complete: to its end), so that a stroke drawn as its points arrive
    // shows the line it shows when drawn at once. Here the new points are simply joined.
    virtual void DrawStrokePiece(const CPointArray& points, Colour colour, int width, int shownCount, bool complete)
    {
        (void)complete;
        if (shownCount < points.GetSize())
            DrawPolyline(points, colour, width, true, std::max(0, shownCount - 1), false);
    }
    // Screen: a closed polygon filled with the selected brush; PDF: an open line.
    virtual void DrawPolygon(int count, const POINT* points, Colour colour, int width, bool roundCap, int reserved) = 0;

    // Rectangles and ellipses take two opposite corners in any order.
    virtual void DrawRectTextured(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        int lineOpacity, int wrapMode, const CString& textureFile)
        = 0;
    virtual void DrawRectHatched(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        int lineOpacity, int hatchStyle, Colour foreColour, Colour backColour)
        = 0;
    virtual void DrawRectGradient(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        int lineOpacity, int gradientMode, Colour colour1, Colour colour2, int opacity1, int opacity2)
        = 0;
    virtual void DrawRect(
        float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour, int fillOpacity)
        = 0;
    virtual void DrawEllipseTextured(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        int lineOpacity, int wrapMode, const CString& textureFile)
        = 0;
    virtual void DrawEllipseHatched(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        int lineOpacity, int hatchStyle, Colour foreColour, Colour backColour)
        = 0;
    virtual void DrawEllipseGradient(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        int lineOpacity, int gradientMode, Colour colour1, Colour colour2, int opacity1, int opacity2)
        = 0;
    virtual void DrawEllipse(
        float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour, int fillOpacity)
        = 0;

    virtual int SetMapMode(int mode) = 0;
    // Clip box in logical units; returns the GDI region kind.
    virtual int GetClipBox(RECT* out) const = 0;
    virtual bool RectVisible(const RECT* rect) const = 0;
    virtual bool ClipIntersectsRegion(const CRgn* region) const = 0;
    virtual int SetROP2(int mode) = 0;

    virtual void DrawTextLines(const CString* text, const LOGFONTW* font, Colour colour, int x, int y, int left,
        int top, int right, int bottom, int angle, bool hyperlinkIcon)
        = 0;
    virtual void DrawRichText(const CString* text, const LOGFONTW* font, Colour textColour, Colour backColour,
        Colour borderColour, int left, int top, int right, int bottom, int angle, bool hyperlinkIcon,
        void* cachedPicture, RenderedStr* layout, double zoom)
        = 0;
    // crop is x, y, width and height as fractions of the picture.
    virtual void DrawImage(CWBImageData* picture, const RECT* destination, const float crop[4], bool whiteWhenEmpty,
        int angle, int reserved, bool hyperlinkIcon, bool dynamicPicture, bool mirror, bool showCroppedPart,
        int opacityPercent)
        = 0;
    // Fills everything outside keep (raster back ends) with the colour.
    virtual void FillBackground(const RECT* keep, Colour colour) = 0;

    virtual int SaveDC() = 0;
    virtual bool RestoreDC() = 0;
    virtual bool BeginPath() = 0;
    // Closes the path and clips by it, widened by width: mode 1 excludes it.
    virtual bool EndPathClip(int width, int mode) = 0;
    virtual void DisableAntiAlias() = 0;
    // Later coordinates are relative to (x, y), turned clockwise by angle.
    virtual void TranslateAndRotate(int x, int y, int angle, bool mirror) = 0;

    // The hyperlink icon at an object's corner. Only screen contexts show it; vector output
    // has none, so by default no point is on it and nothing is drawn.
    // True when pt, turned back by angle about (left, top), lies in the icon square whose
    // bottom-left corner is (left, bottom).
    virtual bool HitTestCornerIcon(POINT pt, int left, int top, int right, int bottom, int angle) const
    {
        (void)pt, (void)left, (void)top, (void)right, (void)bottom, (void)angle;
        return false;
    }
    // The icon, width by height logical units, at the rectangle's bottom-left corner
    // (bottom-right with rightCorner); unrotated lets a raster back end skip smoothing.
    virtual void DrawHyperlinkIcon(const RECT* objectRect, int width, int height, bool unrotated, bool rightCorner)
    {
        (void)objectRect, (void)width, (void)height, (void)unrotated, (void)rightCorner;
    }

    // A drawing on a worker may be called off while it runs: with a flag set here, the page
    // looks at it between objects and stops at once when it is raised, leaving the context
    // with a picture only partly drawn (WasStopped tells).
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    bool ShouldStop()
    {
        if (!m_stopped && m_stop && m_stop->load(std::memory_order_relaxed))
            m_stopped = true;
        return m_stopped;
    }
    bool WasStopped() const { return m_stopped; }

    // The window that edits a text box shows the editor in its place, so its own drawing of
    // the page leaves that box out; every other drawing (exports, prints, previews) shows it
    // as it was last stored.
    void SetLeavesOutEditedText(bool leaveOut) { m_leavesOutEditedText = leaveOut; }
    bool LeavesOutEditedText() const { return m_leavesOutEditedText; }

private:
    const std::atomic<bool>* m_stop = nullptr;
    bool m_stopped = false;
    bool m_leavesOutEditedText = false;
};
