#pragma once
// CWBDCWin: the drawing context over a device context (window image, memory
// bitmap, printer). Strokes and shapes go through the GDI+ helpers when
// anti-aliasing is allowed, else through plain GDI. Made on the stack for
// one drawing pass; it owns no drawing object between operations and leaves
// the device context as it found it.

#include "capture/model/PageRasterSupport.h"
#include "capture/model/WBDC.h"
#include "capture/render/GdiplusSupport.h"
#include "platform/base/Rect.h"

#include <vector>

class CDC;

namespace Gdiplus {
class Bitmap;
}

class CWBDCWin : public CWBDC, public IPageRasterSupport {
public:
    explicit CWBDCWin(CDC* dc);

    CDC* GetDC() const { return m_dc; }

    bool IsVectorOutput() const override { return false; }
    bool IsPrinting() const override;
    bool PrintsInBands() const override;
    int GetDeviceCaps(int index) const override;
    int IntersectClipRect(int left, int top, int right, int bottom) override;

    void SetWindowExt(int cx, int cy) override;
    void SetWindowOrg(int x, int y) override;
    void SetViewportExt(int cx, int cy) override;
    void SetViewportOrg(int x, int y) override;
    SIZE GetWindowExt() const override;
    POINT GetWindowOrg() const override;
    SIZE GetViewportExt() const override;
    POINT GetViewportOrg() const override;

    void DrawPolyline(
        const CPointArray& points, Colour colour, int width, bool roundCap, int startIndex, bool thinPoints) override;
    void DrawStrokePiece(const CPointArray& points, Colour colour, int width, int shownCount, bool complete) override;
    void DrawPolygon(int count, const POINT* points, Colour colour, int width, bool roundCap, int reserved) override;

    void DrawRectTextured(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int lineOpacity,
        int wrapMode, const CString& textureFile) override;
    void DrawRectHatched(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int lineOpacity,
        int hatchStyle, Colour foreColour, Colour backColour) override;
    void DrawRectGradient(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int lineOpacity,
        int gradientMode, Colour colour1, Colour colour2, int opacity1, int opacity2) override;
    void DrawRect(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour,
        int fillOpacity) override;
    void DrawEllipseTextured(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        int lineOpacity, int wrapMode, const CString& textureFile) override;
    void DrawEllipseHatched(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, int lineOpacity,
        int hatchStyle, Colour foreColour, Colour backColour) override;
    void DrawEllipseGradient(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        int lineOpacity, int gradientMode, Colour colour1, Colour colour2, int opacity1, int opacity2) override;
    void DrawEllipse(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour,
        int fillOpacity) override;

    int SetMapMode(int mode) override;
    int GetClipBox(RECT* out) const override;
    bool RectVisible(const RECT* rect) const override;
    bool ClipIntersectsRegion(const CRgn* region) const override;
    int SetROP2(int mode) override;

    void DrawTextLines(const CString* text, const LOGFONTW* font, Colour colour, int x, int y, int left, int top,
        int right, int bottom, int angle, bool hyperlinkIcon) override;
    void DrawRichText(const CString* text, const LOGFONTW* font, Colour textColour, Colour backColour,
        Colour borderColour, int left, int top, int right, int bottom, int angle, bool hyperlinkIcon,
        void* cachedPicture, RenderedStr* layout, double zoom) override;
    void DrawImage(CWBImageData* picture, const RECT* destination, const float crop[4], bool whiteWhenEmpty, int angle,
        int reserved, bool hyperlinkIcon, bool dynamicPicture, bool mirror, bool showCroppedPart,
        int opacityPercent) override;
    void FillBackground(const RECT* keep, Colour colour) override;

    int SaveDC() override;
    bool RestoreDC() override;
    bool BeginPath() override;
    bool EndPathClip(int width, int mode) override;
    void DisableAntiAlias() override { m_allowAntiAlias = false; }
    void TranslateAndRotate(int x, int y, int angle, bool mirror) override;

    // Overlay icons: 16 x 16 device pixels in logical units.
    CSize GetIconSize() const;
    // pt turned back by angle about (left, top) and rounded lies in the icon
    // square whose bottom-left corner is (left, bottom).
    bool HitTestCornerIcon(POINT pt, int left, int top, int right, int bottom, int angle) const override;
    void DrawHyperlinkIcon(const RECT* objectRect, int width, int height, bool unrotated, bool rightCorner) override;
    void DrawLockIcon(const RECT* boxRect, int width, int height, bool unrotated);

    // Layer buffers and printer bands (memory bitmaps drawn like this context).
    std::unique_ptr<CWBDC> CreateLayerBuffer() override;
    void ClearLayerBuffer(CWBDC& buffer) override;
    void ClearAlongPath(CWBDC& buffer, const CPointArray& points, int width) override;
    void BlendLayerBuffer(CWBDC& buffer) override;
    std::unique_ptr<CWBDC> CreateBand(int width, int height, POINT windowOrg, SIZE windowExt) override;
    void StretchBand(CWBDC& band, const RECT& destination) override;

    bool IsAntiAliasEnabled() const { return m_allowAntiAlias; }
    bool IsInPath() const { return m_inPath; }

protected:
    // What the stroke renderer is handed; tests look at it through a subclass.
    struct PolylineRequest {
        Colour colour = 0;
        int width = 0;
        std::vector<float> points;
        bool wholeStroke = true;
        bool translucent = false;
        double opacity = 1.0;
        std::vector<float> priorPoints;
    };
    virtual void RenderPolyline(const PolylineRequest& request);

private:
    bool AntiAliasCondition(const CPointArray& points, int startIndex) const;
    // A printer that takes drawing gets strokes through the stroke renderer, as the screen does:
    // a line smoothed on the screen is smoothed on paper, where its raw points would print as
    // the pen's jitter.
    bool OnPaperAsOnScreen(const CPointArray& points, int startIndex) const;
    // Translucent ink on a printer that takes drawing, or in a metafile: drawn translucent over
    // what lies below, as the screen shows it, where a plain line would cover the ink under a
    // highlighter.
    bool TranslucentOnPaper(const CPointArray& points, int startIndex, Colour colour) const;
    bool ShapesAntiAliased() const;
    // Filled through GDI+ when shapes are anti-aliased, else with a plain pen and brush (a
    // solid one when plainFilled).
    void DrawShape(EShapeKind kind, float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        const ShapeFill& fill, bool plainFilled, Colour plainFill);
    void DrawShapeGdi(bool ellipse, float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        bool filled, Colour fillColour);
    void DrawCornerPicture(
        Gdiplus::Bitmap* picture, const RECT* rect, int width, int height, bool unrotated, bool rightCorner);

    CDC* m_dc;
    bool m_allowAntiAlias = true;
    bool m_inPath = false;
};
