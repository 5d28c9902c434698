#pragma once
// CDC: a device context that really draws. Its target is a QImage (a
// window's backing image, lent by the window), a bitmap selected into a
// memory context, or a printer page written as PDF. Drawing goes through
// QPainter with GDI's aliased geometry; the mix modes that QPainter cannot
// express are applied pixel by pixel on raster targets.
//
// Coordinates are logical and mapped by CMapping (world transform, then
// window/viewport). Clip regions are kept in device pixels, as GDI keeps them.

#include "platform/base/Rect.h"
#include "platform/base/WinTypes.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Mapping.h"
#include "platform/gdi/Pen.h"
#include "platform/gdi/Rgn.h"

#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;
class QPdfWriter;

class CDC {
public:
    CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC();

    // --- Targets -----------------------------------------------------------
    // Draws into an image the caller owns (a window's backing image). The
    // image must outlive the attachment and keep a 32-bit format.
    bool AttachImage(QImage* image, int logPixels = 96);
    void DetachImage();
    // A memory context compatible with another (its resolution); it draws
    // nowhere until a bitmap is selected into it.
    bool CreateCompatibleDC(CDC* other);
    // A printer that writes its pages to a PDF file: paper size in
    // millimetres, resolution in dots per inch. Pages begin with StartDoc/StartPage.
    bool CreatePdfPrinterDC(const QString& pdfPath, double paperWidthMm, double paperHeightMm, int dotsPerInch = 600);
    // A context that draws on a paint device the caller keeps alive as long as the context (a
    // metafile, a system printer). Pages begin with StartDoc/StartPage as a printer's do;
    // nextPage moves the device to a new page (none: a single-page device). technology is what
    // GetDeviceCaps(TECHNOLOGY) answers.
    bool CreateDeviceDC(
        QPaintDevice* device, int dotsPerInch, int technology, std::function<bool()> nextPage = nullptr);
    int StartDoc(const QString& documentName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    bool DeleteDC();

    bool IsPrinting() const { return m_printing; }
    // The print framework sets this on printer contexts (and may on others
    // that draw for print preview).
    void SetPrinting(bool printing) { m_printing = printing; }
    bool IsMemoryDC() const { return m_kind == Kind::Memory; }
    bool IsRasterTarget() const;
    // OBJ_DC, OBJ_MEMDC (no metafile contexts exist in this layer).
    DWORD GetObjectType() const;

    // Called with the device rectangle each drawing operation may have
    // changed, so a window can repaint just that part.
    void SetDamageCallback(std::function<void(const QRect&)> callback);

    int GetDeviceCaps(int index) const;

    // --- Objects -----------------------------------------------------------
    // Each returns the object selected before (a stock object when the
    // context's initial object was selected), or null on failure.
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // Selecting a region copies it as the clip; returns the region kind.
    int SelectObject(CRgn* region);
    // WHITE_BRUSH .. NULL_PEN, DEFAULT_GUI_FONT; returns the previous object
    // of that kind (pens, brushes) or null.
    CGdiObject* SelectStockObject(int index);
    CBitmap* GetCurrentBitmap() const { return m_bitmapObject; }

    // --- Attributes ----------------------------------------------------------
    int SetROP2(int mode);
    int GetROP2() const { return m_state.rop2; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_state.bkMode; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_state.bkColour; }
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_state.textColour; }
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const { return m_state.textAlign; }
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return m_state.polyFillMode; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_state.stretchMode; }

    // --- Mapping -------------------------------------------------------------
    int SetMapMode(int mode);
    int GetMapMode() const { return m_state.mapping.GetMapMode(); }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetViewportOrg(int x, int y);
    CPoint OffsetWindowOrg(int dx, int dy);
    CPoint OffsetViewportOrg(int dx, int dy);
    CSize SetWindowExt(int cx, int cy);
    CSize SetViewportExt(int cx, int cy);
    CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    CPoint GetWindowOrg() const { return m_state.mapping.GetWindowOrg(); }
    CPoint GetViewportOrg() const { return m_state.mapping.GetViewportOrg(); }
    CSize GetWindowExt() const { return m_state.mapping.GetWindowExt(); }
    CSize GetViewportExt() const { return m_state.mapping.GetViewportExt(); }
    int SetGraphicsMode(int mode);
    int GetGraphicsMode() const { return m_state.mapping.GetGraphicsMode(); }
    bool SetWorldTransform(const XFORM* xf);
    bool ModifyWorldTransform(const XFORM* xf, DWORD mode);
    bool GetWorldTransform(XFORM* xf) const;
    void LPtoDP(POINT* points, int count = 1) const;
    void DPtoLP(POINT* points, int count = 1) const;
    void LPtoDP(RECT* rect) const;
    void DPtoLP(RECT* rect) const;
    // Sizes convert by the extents' magnitudes, as the class library does.
    void LPtoDP(SIZE* size) const;
    void DPtoLP(SIZE* size) const;
    const CMapping& Mapping() const { return m_state.mapping; }

    // --- State stack ---------------------------------------------------------
    // Returns the new depth (1 for the first save), 0 on failure.
    int SaveDC();
    // level < 0 pops that many states; level > 0 returns to that saved depth.
    bool RestoreDC(int level);

    // --- Clipping (logical rectangles, device regions) -------------------------
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const RECT* rect);
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(const RECT* rect);
    // Null region removes the clip (RGN_COPY only).
    int SelectClipRgn(const CRgn* region, int mode = RGN_COPY);
    int GetClipBox(RECT* out) const;
    // Device-pixel clip as an object; 0 when there is no clip region, 1 when copied.
    int GetClipRgn(CRgn* out) const;
    bool RectVisible(const RECT* rect) const;
    bool PtVisible(int x, int y) const;
    // The clip in device pixels, the target's whole surface when none is set.
    QRegion EffectiveDeviceClip() const;

    // --- Paths ----------------------------------------------------------------
    bool BeginPath();
    bool EndPath();
    bool AbortPath();
    bool CloseFigure();
    // Replaces the path by the area the selected pen would paint along it.
    bool WidenPath();
    bool SelectClipPath(int mode);
    bool FillPath();
    bool StrokePath();
    bool StrokeAndFillPath();
    bool IsInPath() const { return m_pathState != PathState::None; }

    // --- Lines and shapes (logical coordinates) ----------------------------------
    CPoint MoveTo(int x, int y);
    CPoint GetCurrentPosition() const { return m_state.currentPosition; }
    bool LineTo(int x, int y);
    bool Polyline(const POINT* points, int count);
    bool PolylineF(const POINTF* points, int count);
    bool Polygon(const POINT* points, int count);
    bool PolyPolygon(const POINT* points, const int* counts, int polygonCount);
    bool Rectangle(int left, int top, int right, int bottom);
    bool Rectangle(const RECT* rect);
    bool Ellipse(int left, int top, int right, int bottom);
    bool Ellipse(const RECT* rect);
    bool RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    void FillSolidRect(const RECT* rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FillRect(const RECT* rect, CBrush* brush);
    void FrameRect(const RECT* rect, CBrush* brush);
    void InvertRect(const RECT* rect);
    bool FillRgn(const CRgn* region, CBrush* brush);
    bool PaintRgn(const CRgn* region);
    COLORREF SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;

    // --- Text ------------------------------------------------------------------
    bool TextOut(int x, int y, const QString& text);
    bool TextOut(int x, int y, const char16_t* text, int length);
    // Returns the height of the text drawn (or measured with DT_CALCRECT,
    // which also widens rect to the text); 0 on failure.
    int DrawText(const QString& text, RECT* rect, UINT format);
    int DrawText(const char16_t* text, int length, RECT* rect, UINT format);
    CSize GetTextExtent(const QString& text) const;
    bool GetTextMetrics(TEXTMETRICW* metrics) const;
    // The Qt font the selected logical font draws with, in logical units.
    QFont CurrentQFont() const;

    // --- Block transfers ----------------------------------------------------------
    bool BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
    bool StretchBlt(
        int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth, int srcHeight, DWORD rop);
    bool PatBlt(int x, int y, int width, int height, DWORD rop);
    // bits holds bitsSize bytes in the layout info describes; rows beyond
    // them are not read. Returns the number of scan lines drawn, 0 on failure.
    int StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
        const void* bits, size_t bitsSize, const BITMAPINFO* info, UINT usage, DWORD rop);
    bool AlphaBlend(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth, int srcHeight,
        BLENDFUNCTION blend);
    // Draws an image (any format) into a logical rectangle with SourceOver
    // and an opacity, as picture drawing does.
    bool DrawImage(const QImage& image, const QRectF& logicalTarget, const QRectF& sourceRect, double opacity = 1.0,
        bool smooth = true);

    // --- Access for the GDI+ layer ---------------------------------------------------
    // Runs a painting function on the target with the device transform and
    // clip already applied, reports the damage and returns whether it ran
    // (false when there is no target). deviceBounds limits the damage report;
    // an empty rectangle means the whole surface.
    bool Paint(const std::function<void(QPainter&)>& paint, const QRectF& deviceBounds = QRectF());
    // Hands a raster target's image and its clip (one rectangle, device pixels) to a function
    // that writes the pixels itself and returns the rectangle it changed, reported as damage.
    // False, and nothing run, when the target is no image or the clip is more than one
    // rectangle: the caller then paints another way.
    bool PaintPixels(const std::function<QRect(QImage&, const QRect& clip)>& paint);
    // Size of the drawing surface in device pixels.
    QSize SurfaceSize() const;
    // The target image of a raster context (null for printers).
    QImage* TargetImage() const;

private:
    enum class Kind { None, Image, Memory, Printer };
    enum class PathState { None, Open, Closed };

    struct State {
        CMapping mapping;
        std::optional<QRegion> clip;
        std::shared_ptr<const PenData> pen;
        CPen* penObject = nullptr;
        std::shared_ptr<const BrushData> brush;
        CBrush* brushObject = nullptr;
        std::shared_ptr<const LOGFONTW> font;
        CFont* fontObject = nullptr;
        int rop2 = R2_COPYPEN;
        int bkMode = OPAQUE;
        COLORREF bkColour = 0xFFFFFF;
        COLORREF textColour = 0;
        UINT textAlign = 0;
        int polyFillMode = ALTERNATE;
        int stretchMode = BLACKONWHITE;
        CPoint currentPosition;
    };

    void ResetState();
    void UpdateDeviceMetrics();
    QPen MakeQPen() const;
    QBrush MakeQBrush(const BrushData* brush) const;
    // Draws a logical-coordinate path with the selected pen and/or brush,
    // honouring the mix mode, or adds it to the open path bracket.
    bool DrawShape(const QPainterPath& logicalPath, bool fill, bool stroke);
    // honourRop false draws as R2_COPYPEN (fills and text ignore the mix
    // mode); a deviceSpace path is already in device pixels.
    bool DrawShapeWith(const QPainterPath& path, const QPen& pen, const QBrush& brush, bool honourRop = true,
        bool deviceSpace = false);
    void DrawDot(QPointF logicalPoint);
    QRegion DeviceRegionOfRect(int left, int top, int right, int bottom) const;
    void DrawTextRun(QPointF logicalPoint, const QString& text, UINT align, bool honourBkMode);
    void Damage(const QRectF& deviceRect);
    void ApplyClip(QPainter& painter) const;
    void CombineClip(const QRegion& region, int mode);
    bool BlitPixels(const QRect& destination, const QImage* source, const QRectF& sourceRect, DWORD rop, bool mirrorX,
        bool mirrorY);
    QImage* SourceImage() const;
    int DrawTextImpl(const QString& text, RECT* rect, UINT format);

    Kind m_kind = Kind::None;
    bool m_printing = false;
    QImage* m_image = nullptr; // attached image (Kind::Image)
    std::shared_ptr<BitmapData> m_bitmap; // selected bitmap (Kind::Memory)
    CBitmap* m_bitmapObject = nullptr;
    std::unique_ptr<CBitmap> m_defaultBitmap;
    std::unique_ptr<QPdfWriter> m_pdf;
    // The paged target: the PDF writer above, or a device the caller lends (a metafile, a
    // system printer), with the way to move it to a new page.
    QPaintDevice* m_device = nullptr;
    std::function<bool()> m_nextPage;
    int m_technology = DT_RASPRINTER;
    std::unique_ptr<QPainter> m_printerPainter;
    bool m_pageStarted = false;
    int m_pageCount = 0;
    int m_logPixels = 96;
    State m_state;
    std::vector<State> m_saved;
    PathState m_pathState = PathState::None;
    QPainterPath m_path; // device coordinates
    std::function<void(const QRect&)> m_damage;
    std::unique_ptr<CPen> m_stockPens[3];
    std::unique_ptr<CBrush> m_stockBrushes[6];
    std::unique_ptr<CFont> m_stockFont;
};

// The pixel a GDI colour gives on a 32-bit opaque surface (0xFFRRGGBB).
inline QRgb PixelOf(COLORREF colour)
{
    return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// The GDI colour of a surface pixel (alpha ignored).
inline COLORREF ColourOf(QRgb pixel) { return ((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16); }
