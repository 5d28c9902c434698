/*
 * Translates drawing calls in logical board units into operations of the PDF library. Coordinates
 * pass through one mapping of window, viewport and page height, and library statuses go through a
 * single check that raises an exception. A caller sets the page size and mapping, draws, ends each
 * page with FlushPage and finally calls CloseDocument, which gives up the context so that later
 * drawing calls do nothing. SaveDC and RestoreDC keep the mapping in step with the library's
 * graphics state. Between BeginPath and EndPathClip, lines add outlines to a clip path instead of
 * being painted.
 */
#include "capture/render/WBDCPdf.h"

#include "capture/model/PointArray.h"
#include "capture/model/WBImageData.h"
#include "capture/render/PdfFontFinder.h"
#include "capture/render/RichTextPicture.h"
#include "platform/base/CodePage.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Graphics.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cwctype>

namespace {

// Bezier control distance of a quarter circle.
constexpr double kKappa = 0.552;
// Floor for mapped pen widths, in page points, so a pen of width 0 or one scaled very small still
// leaves a visible line.
constexpr double kMinLineWidth = 0.12;
// Largest side of a picture placed in the PDF, in pixels.
constexpr int kMaxPictureSide = 4096;

// Shared by all contexts of the process; atomic, so documents started on different threads still
// get different instance numbers.
std::atomic<int> g_contextCounter { 0 };

// One row of the table that StandardFontName searches from the top; the first row that fits face,
// weight and slant wins.
struct SStandardRow {
    const char16_t* face;
    int bold; // -1 any
    int italic; // -1 any
    const char* name;
};

constexpr SStandardRow kStandardFonts[] = {
    { u"Times New Roman", 0, 0, "Times-Roman" },
    { u"Times New Roman", 1, 0, "Times-Bold" },
    { u"Times New Roman", 0, 1, "Times-Italic" },
    { u"Times New Roman", 1, 1, "Times-BoldItalic" },
    { u"Courier New", 0, 0, "Courier" },
    { u"Courier New", 1, 0, "Courier-Bold" },
    { u"Courier New", 0, 1, "Courier-Oblique" },
    { u"Courier New", 1, 1, "Courier-BoldOblique" },
    { u"Arial", 0, 0, "Helvetica" },
    { u"Arial", 1, 0, "Helvetica-Bold" },
    { u"Arial", 0, 1, "Helvetica-Oblique" },
    { u"Arial", 1, 1, "Helvetica-BoldOblique" },
    { u"Helvetica", 0, 0, "Helvetica" },
    { u"Helvetica", 1, 0, "Helvetica-Bold" },
    { u"Helvetica", 0, 1, "Helvetica-Oblique" },
    { u"Helvetica", 1, 1, "Helvetica-BoldOblique" },
    { u"Symbol", -1, -1, "Symbol" },
    { u"ZapfDingbats", -1, -1, "ZapfDingbats" },
};

// Stops at the terminator or at LF_FACESIZE, so a name that fills the whole array without a
// terminator is not read past its end.
std::u16string FaceOf(const LOGFONTW& font)
{
    std::u16string face;
    for (int i = 0; i < LF_FACESIZE && font.lfFaceName[i]; ++i)
        face.push_back(font.lfFaceName[i]);
    return face;
}

bool SameFaceNoCase(const std::u16string& a, const char16_t* b)
{
    return QString::fromStdU16String(a).compare(QString::fromUtf16(b), Qt::CaseInsensitive) == 0;
}

// Converts to the ANSI code page and back: a character the code page lacks does not survive the
// round trip, so the comparison fails.
bool FitsAnsi(const std::u16string& text) { return kavro::AnsiToUtf16(kavro::Utf16ToAnsi(text)) == text; }

// Breaks only at CR LF; a lone CR or LF stays inside its line. The result has at least one entry:
// empty text gives one empty line, and a trailing CR LF gives an empty last line.
std::vector<std::u16string> SplitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u"\r\n", start);
        if (end == std::u16string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        // Skips both characters of the break: in "a\r\nb" the break is found at 1 and the next
        // line starts at 3.
        start = end + 2;
    }
}

} // namespace

// Does not throw when the library refuses the context or the document: m_context is then 0, which
// callers can test with HasContext.
CWBDCPdf::CWBDCPdf(const CString& path)
    : m_path(path)
{
    const int instance = ++g_contextCounter;
    m_context = PDFInitializeContext(0, 0, instance);
    if (m_context && PDFOpenCompositeDocument(m_context, path.ToUtf8()) == 0) {
        PDFCloseAndDestroyContext(m_context, 1);
        m_context = 0;
    }
}

CWBDCPdf::~CWBDCPdf()
{
    // A document not closed on purpose (an exception passing) is dropped, never half written.
    if (m_context)
        PDFCloseAndDestroyContext(m_context, 1);
}

// Swaps the sides for landscape: 612 by 792 becomes 792 by 612. The mapping takes the new height
// at once, because MapY measures from the top of the page.
void CWBDCPdf::SetPageSize(bool landscape, int width, int height)
{
    m_pageWidth = landscape ? height : width;
    m_pageHeight = landscape ? width : height;
    m_map.pageHeight = m_pageHeight;
}

// Ends the page and prepares the mapping for the next one. Mappings still on the save stack belong
// to the finished page and are dropped; the page height is set again because TranslateAndRotate
// leaves it at 0. Window and viewport values carry over.
void CWBDCPdf::FlushPage()
{
    if (!m_context)
        return;
    Check(PDFFlushPage(m_context, static_cast<float>(m_pageWidth), static_cast<float>(m_pageHeight)));
    m_saved.clear();
    m_map.pageHeight = m_pageHeight;
}

// A second call does nothing, since the first one clears m_context.
void CWBDCPdf::CloseDocument(bool discard)
{
    if (!m_context)
        return;
    const PDFHandle context = m_context;
    // Cleared before anything can throw, so the destructor does not close the same context again.
    m_context = 0;
    // The font handles belong to the context being destroyed.
    m_fonts.clear();
    std::string message;
    // The error text has to be fetched while the context still exists; the status that decides
    // about the exception comes from the close itself.
    const int code = PDFGetLastError(context, &message);
    const int status = PDFCloseAndDestroyContext(context, discard ? 1 : 0);
    if (!discard && status != kPdfOk)
        throw CWBDCPdfException(status, code ? message : std::string("cannot write the file"), m_path);
}

// Wraps the library calls that return a status, so one failure leaves the whole drawing operation
// as an exception carrying the library's code and text.
void CWBDCPdf::Check(int status)
{
    if (status == kPdfOk)
        return;
    std::string message;
    PDFGetLastError(m_context, &message);
    throw CWBDCPdfException(status, message, m_path);
}

int CWBDCPdf::GetDeviceCaps(int index) const
{
    switch (index) {
    case TECHNOLOGY:
        return 5; // metafile: vector output
    case HORZRES:
        return m_pageWidth;
    case VERTRES:
        return m_pageHeight;
    case LOGPIXELSX:
    // At 72 units per inch one device unit is one PDF point, which agrees with the page size
    // reported above.
    case LOGPIXELSY:
        return 72;
    default:
        return 0;
    }
}

// Takes page points directly, without the window and viewport scaling; only the y axis is turned.
// With a page height of 792, top 100 and bottom 200 give a rectangle starting at y 592 and 100
// high. The clip lasts until the graphics state is restored, so bracket it with SaveDC and
// RestoreDC.
int CWBDCPdf::IntersectClipRect(int left, int top, int right, int bottom)
{
    if (!m_context)
        return SIMPLEREGION;
    Check(PDFNewpath(m_context));
    const double y = m_map.pageHeight - bottom;
    Check(PDFRectangle(m_context, static_cast<float>(left), static_cast<float>(y), static_cast<float>(right - left),
        static_cast<float>(bottom - top)));
    Check(PDFClip(m_context, 1));
    return SIMPLEREGION;
}

void CWBDCPdf::SetWindowExt(int cx, int cy)
{
    m_map.windowExtX = cx;
    m_map.windowExtY = cy;
}
void CWBDCPdf::SetWindowOrg(int x, int y)
{
    m_map.windowOrgX = x;
    m_map.windowOrgY = y;
}
void CWBDCPdf::SetViewportExt(int cx, int cy)
{
    m_map.viewportExtX = cx;
    m_map.viewportExtY = cy;
}
void CWBDCPdf::SetViewportOrg(int x, int y)
{
    m_map.viewportOrgX = x;
    m_map.viewportOrgY = y;
}
SIZE CWBDCPdf::GetWindowExt() const { return SIZE { m_map.windowExtX, m_map.windowExtY }; }
POINT CWBDCPdf::GetWindowOrg() const { return POINT { m_map.windowOrgX, m_map.windowOrgY }; }
SIZE CWBDCPdf::GetViewportExt() const { return SIZE { m_map.viewportExtX, m_map.viewportExtY }; }
POINT CWBDCPdf::GetViewportOrg() const { return POINT { m_map.viewportOrgX, m_map.viewportOrgY }; }

// Points per logical unit. A window extent of 0 gives scale 0 instead of a division by zero, so
// code that divides by the scale must test for that.
double CWBDCPdf::ScaleX() const
{
    return m_map.windowExtX == 0 ? 0.0 : static_cast<double>(m_map.viewportExtX) / m_map.windowExtX;
}
double CWBDCPdf::ScaleY() const
{
    return m_map.windowExtY == 0 ? 0.0 : static_cast<double>(m_map.viewportExtY) / m_map.windowExtY;
}
double CWBDCPdf::MapX(double x) const { return m_map.viewportOrgX + ScaleX() * (x - m_map.windowOrgX); }
// Flips the axis as well as scaling. With page height 792, scale 0.5 and both origins 0, y = 100
// lands at 792 - 50 = 742. After TranslateAndRotate the page height is 0 and the results are
// negative offsets from the turned origin.
double CWBDCPdf::MapY(double y) const
{
    return m_map.pageHeight - (m_map.viewportOrgY + ScaleY() * (y - m_map.windowOrgY));
}
// Uses the horizontal scale alone; the sign is dropped because a mirrored mapping must not give a
// negative width.
double CWBDCPdf::MapWidth(double w) const { return std::max(kMinLineWidth, std::abs(w * ScaleX())); }

// Answers with the window rectangle in logical units; clips set through this class do not narrow
// it.
int CWBDCPdf::GetClipBox(RECT* out) const
{
    if (out)
        *out = RECT { m_map.windowOrgX, m_map.windowOrgY, m_map.windowOrgX + m_map.windowExtX,
            m_map.windowOrgY + m_map.windowExtY };
    return SIMPLEREGION;
}

// The low byte is red, then green, then blue: 0x0000FF is pure red. The top byte is ignored here;
// DrawLine reads it as opacity.
void CWBDCPdf::SetColour(Colour colour)
{
    Check(PDFSetRGBColor(m_context, static_cast<float>(colour & 0xFF) / 255.0f,
        static_cast<float>((colour >> 8) & 0xFF) / 255.0f, static_cast<float>((colour >> 16) & 0xFF) / 255.0f));
}

// Cuts a long stroke into paths of about 500 points at most. Each piece begins on the last point
// of the one before, so no segment is lost at a cut. Fewer than two points give no pieces.
std::vector<std::pair<int, int>> CWBDCPdf::StrokeChunks(int n)
{
    std::vector<std::pair<int, int>> chunks;
    if (n < 2)
        return chunks;
    // Rounds up: 1000 points make 2 pieces with chunk 500. The first starts at 0 with 502 points
    // (0 to 501), the second at 501 with the remaining 499.
    const int pieces = (n + 499) / 500;
    const int chunk = n / pieces;
    // Ends before n - 1, because a piece starting on the last point would hold no segment.
    for (int start = 0; start < n - 1; start += chunk + 1)
        chunks.emplace_back(start, std::min(chunk + 2, n - start));
    return chunks;
}

// Appends a closed ellipse of four curves to the current path, starting at its rightmost point.
// Centre and radii are in page points, already mapped. It neither starts a path nor paints, so
// DrawShape and the clip outline in DrawLine can both use it.
void CWBDCPdf::AddCircle(double cx, double cy, double rx, double ry)
{
    const double kx = kKappa * rx, ky = kKappa * ry;
    auto f = [](double v) { return static_cast<float>(v); };
    Check(PDFMoveto(m_context, f(cx + rx), f(cy)));
    Check(PDFCurveto(m_context, f(cx + rx), f(cy + ky), f(cx + kx), f(cy + ry), f(cx), f(cy + ry)));
    Check(PDFCurveto(m_context, f(cx - kx), f(cy + ry), f(cx - rx), f(cy + ky), f(cx - rx), f(cy)));
    Check(PDFCurveto(m_context, f(cx - rx), f(cy - ky), f(cx - kx), f(cy - ry), f(cx), f(cy - ry)));
    Check(PDFCurveto(m_context, f(cx + kx), f(cy - ry), f(cx + rx), f(cy - ky), f(cx + rx), f(cy)));
}

// Common stroke routine for integer and floating-point points in logical units. It has three ways
// out: inside BeginPath it adds outlines to the clip path, a single point becomes a filled dot,
// and the rest is stroked in pieces.
template <typename Point>
void CWBDCPdf::DrawLine(const Point* points, int count, Colour colour, int width, bool roundCap)
{
    if (!m_context || count <= 0)
        return;
    const double w = MapWidth(width);
    if (m_inPath) {
        // The outline of the thick line joins the path: a dot at each point, a band between them.
        double lastX = 0, lastY = 0;
        // Becomes false after the first dot, since a band needs a previous point to start from.
        bool first = true;
        for (int i = 0; i < count; ++i) {
            // A repeated point would only add the same dot again; the last position stays valid
            // for the next band.
            if (i > 0 && points[i].x == points[i - 1].x && points[i].y == points[i - 1].y)
                continue;
            const double x = MapX(points[i].x), y = MapY(points[i].y);
            AddCircle(x, y, w / 2, w / 2);
            if (!first) {
                const double dx = x - lastX, dy = y - lastY;
                const double length = std::hypot(dx, dy);
                // Different logical points can still map to the same spot, for example at scale 0;
                // the test keeps the division below from dividing by zero.
                if (length > 0.0001) {
                    // The normal of the segment, half the line width long. From (0, 0) to (10, 0)
                    // with w = 4 it is (0, 2), so the band reaches from y = 2 to y = -2.
                    const double nx = -dy / length * w / 2, ny = dx / length * w / 2;
                    auto f = [](double v) { return static_cast<float>(v); };
                    Check(PDFMoveto(m_context, f(lastX + nx), f(lastY + ny)));
                    Check(PDFLineto(m_context, f(x + nx), f(y + ny)));
                    Check(PDFLineto(m_context, f(x - nx), f(y - ny)));
                    Check(PDFLineto(m_context, f(lastX - nx), f(lastY - ny)));
                    Check(PDFLineto(m_context, f(lastX + nx), f(lastY + ny)));
                }
            }
            lastX = x;
            lastY = y;
            first = false;
        }
        return;
    }
    if (count == 1) {
        const float half = static_cast<float>(width) / 2.0f;
        const float x = static_cast<float>(points[0].x), y = static_cast<float>(points[0].y);
        // The dot is passed in logical units because DrawEllipse does its own mapping.
        DrawEllipse(x - half, y - half, x + half, y + half, colour, 0, colour, 255);
        return;
    }
    // Translucent strokes (the highlighter) keep their opacity as constant alpha.
    const unsigned opacityByte = colour >> 24;
    const double sx = ScaleX(), sy = ScaleY();
    // With (nearly) the same scale both ways, the stroke is written in the page's own units
    // under a transform: its points are whole units there (the board's pixels, as the document
    // file keeps them), so the content needs no more digits than that device has. Paper sizes
    // in whole points leave the two scales a little apart; the pen's width then differs
    // across and along by that little.
    const bool inUnits = sx > 0 && sy > 0 && std::abs(sx - sy) <= 1e-2 * sx;
    // Opacity and transform must not reach later drawing, so the state is saved here; the restore
    // at the end tests the same condition.
    if (opacityByte != 0 || inUnits)
        Check(PDFGsave(m_context));
    // A top byte of 0 means no opacity was given and the stroke stays opaque; 128 gives about 0.5.
    if (opacityByte != 0)
        Check(PDFSetOpacity(m_context, opacityByte / 255.0f, opacityByte / 255.0f));
    // MapX and MapY multiplied out to ox + sx * x and oy - sy * y. The same two offsets serve as
    // the translation of the transform and in the point-by-point branch.
    const double ox = m_map.viewportOrgX - sx * m_map.windowOrgX;
    const double oy = m_map.pageHeight - (m_map.viewportOrgY - sy * m_map.windowOrgY);
    if (inUnits)
        Check(PDFConcat(m_context, static_cast<float>(sx), 0, 0, static_cast<float>(-sy), static_cast<float>(ox),
            static_cast<float>(oy)));
    // Line style and colour go before the path: PDF takes no state changes inside one.
    Check(PDFNewpath(m_context));
    Check(PDFSetLineCap(m_context, roundCap ? 1 : 0));
    Check(PDFSetLineJoin(m_context, 1));
    SetColour(colour);
    // The transform scales the pen too, so the width is divided by the scale first. Width 4 at
    // scale 0.5 gives w = 2 points and is written as 4, which the transform brings back to 2. The
    // minimum width thus still holds on the page.
    Check(PDFSetLineWidth(m_context, static_cast<float>(inUnits ? w / sx : w)));
    // The mapping written out: the same for every point of the stroke.
    m_points.clear();
    // Fills m_points with x and y in turn, so two floats make one point.
    for (int i = 0; i < count; ++i) {
        double x = points[i].x, y = points[i].y;
        if (inUnits) {
            x = std::nearbyint(x);
            y = std::nearbyint(y);
        } else {
            x = ox + sx * x;
            y = oy - sy * y;
        }
        const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
        // A point the rounding put on the one before adds nothing to the line.
        const size_t n = m_points.size();
        if (inUnits && n >= 2 && m_points[n - 2] == fx && m_points[n - 1] == fy)
            continue;
        m_points.push_back(fx);
        m_points.push_back(fy);
    }
    // Needed because StrokeChunks returns nothing for one point and the stroke would vanish. Only
    // the rounded branch gets here, as the other keeps all of its two or more points.
    if (m_points.size() == 2) {
        // Everything fell on one unit: a dot, drawn as a line of no length with its round caps.
        m_points.push_back(m_points[0]);
        m_points.push_back(m_points[1]);
    }
    const int kept = static_cast<int>(m_points.size() / 2);
    // Start and length count points, hence the factor 2 into the float array. Each piece is its
    // own path and is stroked before the next begins.
    for (const auto& [start, length] : StrokeChunks(kept)) {
        Check(PDFPolyline(m_context, m_points.data() + 2 * start, length));
        Check(PDFStroke(m_context));
    }
    if (opacityByte != 0 || inUnits)
        Check(PDFGrestore(m_context));
}

// A negative start index counts as 0; one at or past the end draws nothing.
void CWBDCPdf::DrawPolyline(const CPointArray& points, Colour colour, int width, bool roundCap, int startIndex, bool)
{
    const int start = std::max(0, startIndex);
    if (start >= points.GetSize())
        return;
    // DrawLine takes a plain array of points; the buffer is kept per thread, so its memory is
    // reused from stroke to stroke.
    thread_local std::vector<POINTF> copy;
    copy.assign(points.begin() + start, points.end());
    DrawLine(copy.data(), static_cast<int>(copy.size()), colour, width, roundCap);
}

// Draws an open line: the last point is not joined to the first and nothing is filled.
// DrawTextLines uses it for underlines.
void CWBDCPdf::DrawPolygon(int count, const POINT* points, Colour colour, int width, bool roundCap, int)
{
    if (points)
        DrawLine(points, count, colour, width, roundCap);
}

// Body of DrawRect and DrawEllipse, with corners in logical units and in either order. It does
// nothing while a clip path is being collected, because its new path would throw away the outlines
// gathered so far.
void CWBDCPdf::DrawShape(bool ellipse, float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth,
    Colour fillColour, int fillOpacity)
{
    if (!m_context || m_inPath)
        return;
    Check(PDFNewpath(m_context));
    Check(PDFSetLineCap(m_context, 1));
    Check(PDFSetLineJoin(m_context, 1));
    Check(PDFSetLineWidth(m_context, static_cast<float>(MapWidth(lineWidth))));
    auto channel = [](Colour c, int shift) { return static_cast<float>((c >> shift) & 0xFF) / 255.0f; };
    // A fill opacity below 1 leaves the inside unpainted, so only the outline appears.
    if (fillOpacity >= 1)
        Check(PDFSetRGBFillColor(m_context, channel(fillColour, 0), channel(fillColour, 8), channel(fillColour, 16)));
    Check(PDFSetRGBStrokeColor(m_context, channel(lineColour, 0), channel(lineColour, 8), channel(lineColour, 16)));
    const double ax = MapX(x1), ay = MapY(y1), bx = MapX(x2), by = MapY(y2);
    if (ellipse) {
        // Half differences are taken as absolute values because the flipped axis puts the mapped
        // y2 below y1.
        AddCircle((ax + bx) / 2, (ay + by) / 2, std::abs(bx - ax) / 2, std::abs(by - ay) / 2);
    } else {
        Check(PDFMoveto(m_context, static_cast<float>(ax), static_cast<float>(ay)));
        Check(PDFLineto(m_context, static_cast<float>(ax), static_cast<float>(by)));
        Check(PDFLineto(m_context, static_cast<float>(bx), static_cast<float>(by)));
        Check(PDFLineto(m_context, static_cast<float>(bx), static_cast<float>(ay)));
        Check(PDFClosepath(m_context));
    }
    // Filling comes before stroking: the outline is centred on the edge, and a later fill would
    // cover its inner half.
    if (fillOpacity >= 1)
        Check(PDFFill(m_context, 1));
    Check(PDFStroke(m_context));
}

void CWBDCPdf::DrawRect(
    float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour, int fillOpacity)
{
    DrawShape(false, x1, y1, x2, y2, lineColour, lineWidth, fillColour, fillOpacity);
}

void CWBDCPdf::DrawEllipse(
    float x1, float y1, float x2, float y2, Colour lineColour, float lineWidth, Colour fillColour, int fillOpacity)
{
    DrawShape(true, x1, y1, x2, y2, lineColour, lineWidth, fillColour, fillOpacity);
}

// Ignores case when comparing faces. With fallback, a face outside the table is replaced by one of
// three that are in it, keeping weight and slant: an unknown fixed-pitch face of weight 700 gives
// "Courier-Bold".
std::string CWBDCPdf::StandardFontName(const LOGFONTW& font, bool byPitchAndFamily)
{
    const bool bold = font.lfWeight > 550;
    const bool italic = font.lfItalic != 0;
    const std::u16string face = FaceOf(font);
    for (const SStandardRow& row : kStandardFonts) {
        if (SameFaceNoCase(face, row.face) && (row.italic < 0 || row.italic == (italic ? 1 : 0))
            && (row.bold < 0 || row.bold == (bold ? 1 : 0)))
            return row.name;
    }
    if (!byPitchAndFamily)
        return {};
    const int family = font.lfPitchAndFamily & 0xF0;
    const bool fixedPitch = (font.lfPitchAndFamily & 0x03) == 1; // FIXED_PITCH
    // Pitch is tested before family, so a fixed-pitch face with serifs still becomes Courier New.
    // Family 0x10 is GDI's FF_ROMAN.
    const char16_t* stand = fixedPitch ? u"Courier New" : family == 0x10 ? u"Times New Roman" : u"Arial";
    LOGFONTW standIn = font;
    // The copy below brings no terminator, so the old name is cleared first; otherwise the rest of
    // a longer name would remain behind the new one.
    std::fill(std::begin(standIn.lfFaceName), std::end(standIn.lfFaceName), u'\0');
    std::char_traits<char16_t>::copy(standIn.lfFaceName, stand, std::char_traits<char16_t>::length(stand));
    // Called without fallback, so the recursion ends after one step.
    return StandardFontName(standIn, false);
}

PDFHandle CWBDCPdf::FontFor(const LOGFONTW& font, const std::u16string& text)
{
    const bool bold = font.lfWeight > 550;
    const bool italic = font.lfItalic != 0;
    const std::u16string face = FaceOf(font);
    // Text the Western code page cannot hold needs an embedded font that has its characters.
    const bool unicode = !FitsAnsi(text);
    const std::string standard = unicode ? std::string() : StandardFontName(font, false);
    if (!standard.empty())
        return PDFFindFont(m_context, standard);
    // The last part of the key separates Western text from other text in the same face, as the two
    // can end up with different fonts.
    const auto key = std::make_tuple(face, bold, italic, unicode);
    if (auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second;
    PDFHandle handle = 0;
    SPdfFontFile file;
    if (CPdfFontFinder::Find(face, font.lfWeight > 500, italic, unicode ? text : std::u16string(), file))
        handle = PDFDefineTrueTypeFont(m_context, file.path);
    if (handle == 0)
        handle = PDFFindFont(m_context, StandardFontName(font, true));
    m_fonts[key] = handle;
    return handle;
}

// Draws the lines of a text block whose top-left corner is (x, y) in logical units. The sign of
// the font height is ignored, and height 0 draws nothing.
void CWBDCPdf::DrawTextLines(
    const CString* text, const LOGFONTW* font, Colour colour, int x, int y, int, int, int, int, int angle, bool)
{
    if (!m_context || !text || !font)
        return;
    const std::u16string content(text->GetString(), static_cast<size_t>(text->GetLength()));
    const double height = std::abs(static_cast<double>(font->lfHeight));
    if (height <= 0)
        return;
    Check(PDFGsave(m_context));
    if (angle != 0) {
        const float mx = static_cast<float>(MapX(x)), my = static_cast<float>(MapY(y));
        // Moving to the text's corner, turning and moving back makes that corner the fixed point.
        // The angle is in hundredths and changes sign because the page's y axis points up: 9000
        // becomes -90.
        Check(PDFTranslate(m_context, mx, my));
        Check(PDFRotate(m_context, -static_cast<float>(angle) / 100.0f));
        Check(PDFTranslate(m_context, -mx, -my));
    }
    // Line spacing as the screen's font gives it, for a font of this height.
    QFont measuring(QString::fromStdU16String(FaceOf(*font)));
    // Measured at 1000 pixels, the spacing reads as thousandths of the height: 1150 with height 20
    // gives a leading of 23. Spacing tighter than the height itself is raised to it.
    measuring.setPixelSize(1000);
    measuring.setBold(font->lfWeight > 550);
    measuring.setItalic(font->lfItalic != 0);
    const QFontMetricsF metrics(measuring);
    const double leading = height * std::max(1.0, metrics.lineSpacing() / 1000.0);

    const PDFHandle pdfFont = FontFor(*font, content);
    const double size = height * std::abs(ScaleX());
    Check(PDFSetFont(m_context, pdfFont, static_cast<float>(size)));
    SetColour(colour);
    Check(PDFSetNumericTextParameter(m_context, 3, static_cast<float>(leading * std::abs(ScaleY()))));
    // PDF places text by its baseline while y is the top of the text, so the start is lowered by
    // 0.9 of the height. With height 20, scale 0.5 and MapY(y) = 700 the baseline is at 691.
    Check(PDFSetTextPosition(
        m_context, static_cast<float>(MapX(x)), static_cast<float>(MapY(y) - 0.9 * height * std::abs(ScaleY()))));
    const std::vector<std::u16string> lines = SplitLines(content);
    std::vector<double> widths;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string utf8 = kavro::Utf16ToUtf8(lines[i]);
        Check(i == 0 ? PDFShow(m_context, utf8) : PDFMoveTextToNewLine(m_context, utf8));
        // Widths come back in page points and are turned into logical units, because the underline
        // is mapped again when drawn: 60 points at scale 0.5 are 120 units.
        widths.push_back(ScaleX() == 0 ? 0 : PDFTextWidth(m_context, utf8) / std::abs(ScaleX()));
    }
    if (font->lfUnderline) {
        // Height 20 gives 1.3, or 2.4 when bold, cut to whole units 1 and 2 below. A small font
        // can reach 0, and MapWidth then supplies its minimum.
        const double thickness = height * (font->lfWeight > 550 ? 0.12 : 0.065);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int lineY = static_cast<int>(y + height + thickness + leading * static_cast<double>(i));
            const POINT ends[2] = { { x, lineY }, { x + static_cast<int>(widths[i]), lineY } };
            // Drawn before the graphics state is restored, so the underline turns with the text.
            DrawPolygon(2, ends, colour, static_cast<int>(thickness), false, 0);
        }
    }
    Check(PDFGrestore(m_context));
}

void CWBDCPdf::DrawRichText(const CString*, const LOGFONTW*, Colour, Colour backColour, Colour borderColour, int left,
    int top, int right, int bottom, int angle, bool, void* cachedPicture, RenderedStr* layout, double)
{
    // The text object's rendered picture stands for its laid-out text. Its
    // slot (a shared pointer holding a picture) is filled from the layout
    // when the text has no picture yet.
    auto* slot = static_cast<std::shared_ptr<void>*>(cachedPicture);
    if (!m_context)
        return;
    if (slot && !*slot && layout) {
        // Asks for 300 pixels per inch of page: at scale 0.5 a logical unit is half a point and
        // gets about 2.08 pixels.
        const double pixelsPerUnit = std::abs(ScaleX()) * 300.0 / 72.0;
        if (auto rendered
            = RenderRichTextPicture(*layout, right - left, bottom - top, pixelsPerUnit, backColour, borderColour))
            *slot = std::shared_ptr<Gdiplus::Bitmap>(std::move(rendered));
    }
    auto* picture = slot ? static_cast<Gdiplus::Bitmap*>(slot->get()) : nullptr;
    if (!picture)
        return;
    CWBImageData copy;
    // The image data receives a bitmap object of its own, so the one in the slot stays with the
    // text object for later drawing.
    copy.AttachBitmap(std::make_unique<Gdiplus::Bitmap>(picture->QtImage(), picture->GetPixelFormat()), true, 0);
    const RECT destination { left, top, right, bottom };
    const float whole[4] = { 0, 0, 1, 1 };
    DrawImage(&copy, &destination, whole, true, angle, 0, false, false, false, false, 100);
}

// Renders the picture into a raster, encodes it and places it in the PDF. Crop and mirroring go
// into the raster, while rotation and opacity are applied through the graphics state. An empty or
// reversed destination draws nothing.
void CWBDCPdf::DrawImage(CWBImageData* picture, const RECT* destination, const float crop[4], bool whiteWhenEmpty,
    int angle, int, bool, bool, bool mirror, bool, int opacityPercent)
{
    if (!m_context || !destination)
        return;
    const double width = (destination->right - destination->left) * std::abs(ScaleX());
    const double height = (destination->bottom - destination->top) * std::abs(ScaleY());
    if (width <= 0 || height <= 0)
        return;
    // A picture that only has a metafile is given a bitmap first, since the code below works from
    // pixels.
    if (picture && !picture->HasDisplayBitmap() && picture->HasMetafile())
        picture->RasterizeAndKeepMetafile();
    if (!picture || !picture->HasDisplayBitmap()) {
        if (whiteWhenEmpty)
            DrawRect(static_cast<float>(destination->left), static_cast<float>(destination->top),
                static_cast<float>(destination->right), static_cast<float>(destination->bottom), 0xFFFFFF, 0, 0xFFFFFF,
                255);
        return;
    }
    // The picture as the screen shows it (cropped and mirrored), at its own resolution.
    const SWBRectF cropRect = crop ? SWBRectF { crop[0], crop[1], crop[2], crop[3] } : SWBRectF { 0, 0, 1, 1 };
    const CSize pixels = picture->GetPixelSize();
    // Size of the cropped part in source pixels: 800 wide with a crop width of 0.5 gives 400. At
    // least one pixel is kept so the raster is never empty.
    int pw = std::max(1, static_cast<int>(std::lround(pixels.cx * std::clamp(cropRect.width, 0.0f, 1.0f))));
    int ph = std::max(1, static_cast<int>(std::lround(pixels.cy * std::clamp(cropRect.height, 0.0f, 1.0f))));
    // Reduces both sides by one factor when the longer exceeds the limit: 8192 by 2048 becomes
    // 4096 by 1024. Smaller pictures are not enlarged.
    const double shrink = std::min(1.0, static_cast<double>(kMaxPictureSide) / std::max(pw, ph));
    pw = std::max(1, static_cast<int>(pw * shrink));
    ph = std::max(1, static_cast<int>(ph * shrink));
    Gdiplus::Bitmap raster(pw, ph, Gdiplus::PixelFormat32bppARGB);
    // Pixels the picture does not cover stay transparent and so lead to the PNG branch below.
    raster.QtImage().fill(Qt::transparent);
    {
        // The graphics object lives only in this block, so drawing has ended before the raster's
        // pixels are read.
        Gdiplus::Graphics g(&raster);
        if (!picture->Draw(g, RECT { 0, 0, pw, ph }, cropRect, 0, mirror, false, 100))
            return;
    }
    const QImage& image = raster.QtImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Looks for a pixel that is really not opaque. Reading pw * ph values in one run relies on
    // 32-bit pixels, whose rows have no padding.
    const bool alpha = image.hasAlphaChannel()
        && std::any_of(reinterpret_cast<const QRgb*>(image.constBits()),
            reinterpret_cast<const QRgb*>(image.constBits()) + static_cast<size_t>(pw) * ph,
            [](QRgb p) { return qAlpha(p) != 255; });
    // JPEG has no alpha channel, so it serves only fully opaque pictures; the others need PNG.
    const bool encoded
        = alpha ? image.save(&buffer, "PNG") : image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 90);
    if (!encoded)
        return; // a picture that cannot be encoded is left out
    const PDFHandle handle = PDFReadImageData(m_context, bytes.constData(), static_cast<std::uint32_t>(bytes.size()),
        alpha ? kPdfImagePng : kPdfImageJpeg, nullptr, nullptr);
    // The read returns a handle rather than a status, so after a failure the library's last error
    // is asked for and passed to Check.
    if (handle == 0)
        Check(PDFGetLastError(m_context, nullptr));

    Check(PDFGsave(m_context));
    if (opacityPercent >= 1 && opacityPercent < 100)
        Check(PDFSetOpacity(m_context, opacityPercent / 100.0f, opacityPercent / 100.0f));
    const float left = static_cast<float>(MapX(destination->left));
    const float top = static_cast<float>(MapY(destination->top));
    // Puts the origin on the destination's top-left corner, which is therefore the point the
    // picture turns about.
    Check(PDFTranslate(m_context, left, top));
    if (angle != 0)
        Check(PDFRotate(m_context, -static_cast<float>(angle) / 100.0f));
    // The y axis points up from that corner, so the picture starts at -height to hang below it.
    Check(PDFPlaceImage(
        m_context, handle, 0, -static_cast<float>(height), static_cast<float>(width), static_cast<float>(height)));
    Check(PDFGrestore(m_context));
}

// Ignores the rectangle passed in. It is skipped while a clip path is being collected, as the new
// path would discard the outlines.
void CWBDCPdf::FillBackground(const RECT*, Colour colour)
{
    if (!m_context || m_inPath)
        return;
    const float x1 = static_cast<float>(m_map.windowOrgX), y1 = static_cast<float>(m_map.windowOrgY);
    const float x2 = x1 + static_cast<float>(m_map.windowExtX), y2 = y1 + static_cast<float>(m_map.windowExtY);
    Check(PDFNewpath(m_context));
    SetColour(colour);
    Check(PDFMoveto(m_context, static_cast<float>(MapX(x1)), static_cast<float>(MapY(y1))));
    Check(PDFLineto(m_context, static_cast<float>(MapX(x1)), static_cast<float>(MapY(y2))));
    Check(PDFLineto(m_context, static_cast<float>(MapX(x2)), static_cast<float>(MapY(y2))));
    Check(PDFLineto(m_context, static_cast<float>(MapX(x2)), static_cast<float>(MapY(y1))));
    Check(PDFClosepath(m_context));
    Check(PDFFill(m_context, 0));
}

// Saves the library's state and the mapping together, because TranslateAndRotate changes both.
// Returns the depth of the stack, 1 after the first call, or 0 without a context.
int CWBDCPdf::SaveDC()
{
    if (!m_context)
        return 0;
    Check(PDFGsave(m_context));
    m_saved.push_back(m_map);
    return static_cast<int>(m_saved.size());
}

// With no saved mapping left, the current one stays in force.
bool CWBDCPdf::RestoreDC()
{
    if (!m_context)
        return false;
    Check(PDFGrestore(m_context));
    if (!m_saved.empty()) {
        m_map = m_saved.back();
        m_saved.pop_back();
    }
    return true;
}

// From here until EndPathClip, DrawLine adds outlines while shapes and backgrounds are skipped. A
// second call before the end is refused with false, so the path in progress survives.
bool CWBDCPdf::BeginPath()
{
    if (!m_context || m_inPath)
        return false;
    Check(PDFNewpath(m_context));
    m_inPath = true;
    return true;
}

// Turns the collected outlines into the clip. It can be undone only by restoring the graphics
// state, so call SaveDC before BeginPath.
bool CWBDCPdf::EndPathClip(int, int)
{
    if (!m_context || !m_inPath)
        return false;
    m_inPath = false;
    Check(PDFClip(m_context, 1));
    // Starts afresh so that the clip outlines are not part of whatever is drawn next.
    Check(PDFNewpath(m_context));
    return true;
}

// Makes (x, y) the origin for later drawing, turned by hundredths and optionally mirrored left to
// right. Call it between SaveDC and RestoreDC, as it alters both the library's transform and the
// mapping.
void CWBDCPdf::TranslateAndRotate(int x, int y, int angle, bool mirror)
{
    if (!m_context)
        return;
    // Has to come before the page height is cleared, because MapY still needs the real height
    // here.
    Check(PDFTranslate(m_context, static_cast<float>(MapX(x)), static_cast<float>(MapY(y))));
    m_map.pageHeight = 0; // later points map relative to (x, y)
    Check(PDFRotate(m_context, -static_cast<float>(angle) / 100.0f));
    if (mirror)
        Check(PDFScale(m_context, -1, 1));
    const double originX = m_map.viewportOrgX - ScaleX() * m_map.windowOrgX;
    const double originY = m_map.viewportOrgY - ScaleY() * m_map.windowOrgY;
    // Cancels the offsets MapX and MapY will keep adding. With viewport origin 10, window origin 0
    // and scale 0.5, x = 20 maps to 20; taking away 10 leaves 10, which is 0.5 * 20, so logical
    // (0, 0) falls on the new origin.
    Check(PDFTranslate(m_context, static_cast<float>(-originX), static_cast<float>(originY)));
}
