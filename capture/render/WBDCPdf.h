#pragma once
// CWBDCPdf: the drawing context that writes vector PDF through the PDF library (outside/pdf). Page
// coordinates are mapped to PDF points through the same window and viewport values the screen
// uses, with the y axis turned upwards. Strokes stay vector paths (translucent strokes keep their
// opacity as constant alpha), text uses the standard fonts or embeds a TrueType subset, pictures
// are placed cropped, mirrored and translucent as the screen shows them.
//
// Any error the library reports raises CWBDCPdfException out of the operation in progress; the
// file then never appears (the library writes it only when it is closed without error).

#include "capture/model/WBDC.h"
#include "outside/pdf/PdfLibrary.h"
#include "platform/base/Exceptions.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

class CWBDCPdfException : public CFileException {
public:
    CWBDCPdfException(int code, std::string message, const CString& path)
        : CFileException(genericException, -1, path)
        , m_code(code)
        , m_message(std::move(message))
    {
    }
    // The message the user sees (the library's own code and text are kept for the log).
    static const char16_t* UserMessage() { return u"Error exporting the PDF file."; }
    bool GetErrorMessage(CString& text) const
    {
        text = UserMessage();
        return true;
    }
    int GetLibraryCode() const { return m_code; }
    const std::string& GetLibraryMessage() const { return m_message; }
    const char* what() const noexcept override { return "PDF export failed"; }

private:
    int m_code;
    std::string m_message;
};

class CWBDCPdf : public CWBDC {
public:
    explicit CWBDCPdf(const CString& path);
    ~CWBDCPdf() override;
    CWBDCPdf(const CWBDCPdf&) = delete;
    CWBDCPdf& operator=(const CWBDCPdf&) = delete;

    // False when the library could not be initialised: every operation then does nothing.
    bool HasContext() const { return m_context != 0; }
    // Page size in points, swapped when landscape.
    void SetPageSize(bool landscape, int width, int height);
    int GetPageWidth() const { return m_pageWidth; }
    int GetPageHeight() const { return m_pageHeight; }
    void FlushPage();
    // Writes the file (raises CWBDCPdfException when that fails); discard drops it instead.
    void CloseDocument(bool discard = false);

    bool IsVectorOutput() const override { return true; }
    bool IsPrinting() const override { return false; }
    int GetDeviceCaps(int index) const override;
    // The rectangle is in page points, from the top-left corner of the page.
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
    void DrawPolygon(int count, const POINT* points, Colour colour, int width, bool roundCap, int reserved) override;

    // Textured, hatched and gradient fills have no vector form here: nothing is drawn.
    void DrawRectTextured(float, float, float, float, Colour, float, int, int, const CString&) override { }
    void DrawRectHatched(float, float, float, float, Colour, float, int, int, Colour, Colour) override { }
    void DrawRectGradient(float, float, float, float, Colour, float, int, int, Colour, Colour, int, int) override { }
    void DrawRect(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour,
        int fillOpacity) override;
    void DrawEllipseTextured(float, float, float, float, Colour, float, int, int, const CString&) override { }
    void DrawEllipseHatched(float, float, float, float, Colour, float, int, int, Colour, Colour) override { }
    void DrawEllipseGradient(float, float, float, float, Colour, float, int, int, Colour, Colour, int, int) override { }
    void DrawEllipse(float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour,
        int fillOpacity) override;

    int SetMapMode(int mode) override { return mode; }
    int GetClipBox(RECT* out) const override;
    bool RectVisible(const RECT*) const override { return true; }
    bool ClipIntersectsRegion(const CRgn*) const override { return true; }
    int SetROP2(int) override { return 0; }

    void DrawTextLines(const CString* text, const LOGFONTW* font, Colour colour, int x, int y, int left, int top,
        int right, int bottom, int angle, bool hyperlinkIcon) override;
    void DrawRichText(const CString* text, const LOGFONTW* font, Colour textColour, Colour backColour,
        Colour borderColour, int left, int top, int right, int bottom, int angle, bool hyperlinkIcon,
        void* cachedPicture, RenderedStr* layout, double zoom) override;
    void DrawImage(CWBImageData* picture, const RECT* destination, const float crop[4], bool whiteWhenEmpty, int angle,
        int reserved, bool hyperlinkIcon, bool dynamicPicture, bool mirror, bool showCroppedPart,
        int opacityPercent) override;
    // Fills the board area (the window rectangle) with the colour.
    void FillBackground(const RECT* keep, Colour colour) override;

    int SaveDC() override;
    bool RestoreDC() override;
    bool BeginPath() override;
    bool EndPathClip(int width, int mode) override;
    void DisableAntiAlias() override { }
    void TranslateAndRotate(int x, int y, int angle, bool mirror) override;

    // The standard font for a face, weight and slant when the face is one of the standard table's
    // or, with fallback, by pitch and family; empty when the face is not in the table.
    static std::string StandardFontName(const LOGFONTW& font, bool byPitchAndFamily);
    // Sub-path starts and lengths of a stroke of n points (neighbours share one point).
    static std::vector<std::pair<int, int>> StrokeChunks(int n);

private:
    struct SMapping {
        int windowExtX = 1, windowExtY = 1, windowOrgX = 0, windowOrgY = 0;
        int viewportExtX = 1, viewportExtY = 1, viewportOrgX = 0, viewportOrgY = 0;
        double pageHeight = 792;
    };

    double MapX(double x) const;
    double MapY(double y) const;
    double MapWidth(double w) const;
    double ScaleX() const;
    double ScaleY() const;
    void Check(int status);
    void SetColour(Colour colour);
    template <typename Point> void DrawLine(const Point* points, int count, Colour colour, int width, bool roundCap);
    void AddCircle(double cx, double cy, double rx, double ry);
    void DrawShape(bool ellipse, float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
        Colour fillColour, int fillOpacity);
    PDFHandle FontFor(const LOGFONTW& font, const std::u16string& text);

    PDFHandle m_context = 0;
    CString m_path;
    int m_pageWidth = 612;
    int m_pageHeight = 792;
    SMapping m_map;
    std::vector<SMapping> m_saved;
    bool m_inPath = false;
    // (face, bold, italic, unicode) -> font of this document.
    std::map<std::tuple<std::u16string, bool, bool, bool>, PDFHandle> m_fonts;
    std::vector<float> m_points; // a stroke piece in points, reused
};
