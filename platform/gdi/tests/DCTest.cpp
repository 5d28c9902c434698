/*
 * Draws through a CDC and checks what reaches the surface, mostly by reading single pixels back
 * from the QImage it is attached to. The fixture gives each test a white 200x200 image and a
 * context that paints straight into it. A test sets mapping, clip, pen, brush and raster mode
 * first, then draws, then probes points well inside and outside the expected shape. Bitmap tests
 * add a second, memory context as the source. The remaining tests build their own contexts to
 * check device figures, a PDF written page by page, a transparent layer and bitmap rows.
 */
#include "platform/gdi/DC.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A COLORREF holds red in its low byte and blue in its third, the reverse of QRgb, so 0x0000FF is
// red.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kYellow = 0x00FFFF;

// A white 200x200 window image with a context on it.
class Canvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = QImage(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        // A fatal failure in SetUp makes the framework skip the test body, so no test draws on an
        // unattached context.
        ASSERT_TRUE(dc.AttachImage(&image));
    }
    // Reads the attached image itself, in device pixels, so neither the mapping nor the clip of dc
    // changes which pixel is looked at.
    COLORREF At(int x, int y) const { return ColourOf(image.pixel(x, y)); }
    // Draws through dc, so the clip holds it back; WidenedPathClipsToTheStroke relies on this to
    // make the clip visible.
    void Fill(COLORREF colour) { dc.FillSolidRect(0, 0, 200, 200, colour); }

    // Must stay declared before dc: members are destroyed in reverse order, so the image outlives
    // the context that points to it.
    QImage image;
    CDC dc;
};

TEST_F(Canvas, RectangleUnderZoomLandsOnMappedPixels)
{
    // With these extents and origin, logical 10 lands on 10 * 200 / 100 + 10 = 30 and logical 20
    // on 50. The probes lie one pixel to either side of those edges, which leaves the rounding of
    // the edge pixels themselves open.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(200, 200);
    dc.SetViewportOrg(10, 10);
    CBrush red(kRed);
    // A null pen keeps an outline from covering the pixels near the edge that the probes read.
    CPen none(PS_NULL, 0, kBlack);
    dc.SelectObject(&red);
    dc.SelectObject(&none);
    dc.Rectangle(10, 10, 20, 20); // device 30..50
    EXPECT_EQ(At(31, 31), kRed);
    EXPECT_EQ(At(49, 49), kRed);
    EXPECT_EQ(At(29, 40), kWhite);
    EXPECT_EQ(At(51, 40), kWhite);
}

TEST_F(Canvas, MaskPenKeepsOnlyCommonBits)
{
    // The highlighter: yellow through a mask pen over blue and white.
    dc.FillSolidRect(0, 0, 100, 200, kBlue);
    // The width of 20 centred on y = 100 covers about 90 to 110, so the probe at y = 130 is clear
    // of the stroke.
    CPen marker(PS_SOLID, 20, kYellow);
    dc.SelectObject(&marker);
    // SetROP2 returns the mode it replaces, so this also checks that a new context starts with
    // R2_COPYPEN.
    EXPECT_EQ(dc.SetROP2(R2_MASKPEN), R2_COPYPEN);
    dc.MoveTo(20, 100);
    dc.LineTo(180, 100);
    EXPECT_EQ(At(50, 100), kYellow & kBlue); // black: no common channel
    EXPECT_EQ(At(150, 100), kYellow); // white ANDs to the pen
    EXPECT_EQ(At(150, 130), kWhite); // outside the stroke
}

TEST_F(Canvas, NotXorPenTwiceRestoresThePicture)
{
    dc.FillSolidRect(0, 0, 100, 200, 0x336699);
    // A deep copy, so later drawing into image cannot alter the reference.
    const QImage before = image.copy();
    CPen pen(PS_SOLID, 9, 0x123456);
    dc.SelectObject(&pen);
    // Each pass stores not(pen xor pixel), and doing that twice gives the pixel back: for the low
    // bytes 0x56 and 0x99 the first pass gives 0x30 and the second 0x99 again. This works only if
    // a pass touches each pixel once and at full coverage; a softened edge would not come back
    // exactly.
    dc.SetROP2(R2_NOTXORPEN);
    for (int pass = 0; pass < 2; ++pass) {
        dc.MoveTo(10, 10);
        dc.LineTo(190, 150);
        // Without this check a pen that drew nothing at all would pass the final comparison.
        if (pass == 0) {
            EXPECT_NE(image, before);
        }
    }
    EXPECT_EQ(image, before);
}

TEST_F(Canvas, NopAndClippedDrawingLeaveThePictureAlone)
{
    const QImage before = image.copy();
    CBrush red(kRed);
    dc.SelectObject(&red);
    dc.SetROP2(R2_NOP);
    dc.Rectangle(0, 0, 200, 200);
    EXPECT_EQ(image, before);
    dc.SetROP2(R2_COPYPEN);
    // The clip becomes the square 50..60 and then loses its columns 50..55, so only x from 55 to
    // 60 can take paint. The three probes fall in the part kept, the part cut out and the area
    // beyond.
    dc.IntersectClipRect(50, 50, 60, 60);
    dc.ExcludeClipRect(50, 50, 55, 60);
    dc.Rectangle(0, 0, 200, 200);
    EXPECT_EQ(At(57, 55), kRed);
    EXPECT_EQ(At(52, 55), kWhite);
    EXPECT_EQ(At(61, 55), kWhite);
}

TEST_F(Canvas, SaveAndRestoreBringBackClipAndMapping)
{
    // Levels count from 1. The mapping and clip set next are the state that the second SaveDC
    // stores; the viewport origin comes after it and is the only change RestoreDC(-1) has to undo.
    const int level = dc.SaveDC();
    EXPECT_EQ(level, 1);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(2, 2);
    dc.IntersectClipRect(0, 0, 10, 10);
    dc.SaveDC();
    dc.SetViewportOrg(5, 5);
    ASSERT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetViewportOrg().x, 0);
    EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);
    // A positive argument names a level, here the first one, so mapping mode and clip both go back
    // to their state before any change: MM_TEXT and the whole 200-pixel surface.
    ASSERT_TRUE(dc.RestoreDC(level));
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box.right, 200);
    EXPECT_FALSE(dc.RestoreDC(-1)); // nothing left to restore
}

TEST_F(Canvas, ClipBoxAndVisibilityInLogicalUnits)
{
    // One logical unit is two pixels here, so the 200-pixel surface is reported as a clip box of
    // 100 units.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(2, 2);
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box.right, 100);
    EXPECT_EQ(box.bottom, 100);
    dc.IntersectClipRect(10, 10, 20, 20);
    dc.GetClipBox(&box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 20);
    // Only the part from 15 to 20 lies in the clip; a partial overlap is enough to count as
    // visible.
    const RECT inside { 15, 15, 30, 30 };
    const RECT outside { 25, 25, 30, 30 };
    EXPECT_TRUE(dc.RectVisible(&inside));
    EXPECT_FALSE(dc.RectVisible(&outside));
    // Has nothing in common with the present clip of 10..20, so the intersection is empty.
    dc.IntersectClipRect(50, 50, 60, 60);
    EXPECT_EQ(dc.GetClipBox(&box), NULLREGION);
}

TEST_F(Canvas, WidenedPathClipsToTheStroke)
{
    CPen wide(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 20, kBlack);
    dc.SelectObject(&wide);
    ASSERT_TRUE(dc.BeginPath());
    dc.MoveTo(20, 100);
    dc.LineTo(180, 100);
    ASSERT_TRUE(dc.EndPath());
    EXPECT_EQ(At(100, 100), kWhite); // a path bracket draws nothing
    // The widened outline may overlap itself; the winding rule keeps such parts inside, where the
    // alternate rule could leave holes.
    dc.SetPolyFillMode(WINDING);
    ASSERT_TRUE(dc.WidenPath());
    // RGN_DIFF subtracts the path from the clip, so the following Fill paints everything but the
    // stroke. The stroke spans y 90 to 110, and its left cap reaches x = 20 - 10 = 10.
    ASSERT_TRUE(dc.SelectClipPath(RGN_DIFF));
    Fill(kRed);
    EXPECT_EQ(At(100, 100), kWhite); // the stroke is excluded
    EXPECT_EQ(At(100, 95), kWhite);
    EXPECT_EQ(At(100, 120), kRed);
    EXPECT_EQ(At(10, 100), kWhite); // the round cap reaches 10 units past the end
    EXPECT_EQ(At(5, 100), kRed);
}

// A path bracket's square filled, stroked, or both: the fill with the brush, the stroke with a
// geometric pen whose width counts in logical units, so twice as wide at twice the scale.
TEST_F(Canvas, ClosedPathFillsAndStrokesUnderTheMapping)
{
    enum class EOp { Fill, Stroke, Both };
    struct Case {
        const char* what;
        EOp op;
        COLORREF inside; // the square's middle
        COLORREF onEdge; // within the stroke's reach of the left edge, outside the square
    };
    // Pen and brush are both selected in every case, so the expected colours also show that
    // FillPath leaves the pen unused and StrokePath the brush.
    const Case cases[] = {
        { "fill", EOp::Fill, kRed, kWhite },
        { "stroke", EOp::Stroke, kWhite, kBlack },
        { "stroke and fill", EOp::Both, kRed, kBlack },
    };
    for (const Case& c : cases) {
        Fill(kWhite);
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(100, 100);
        dc.SetViewportExt(200, 200);
        // The stroke is centred on the left edge at device x = 40 and so covers 30 to 50. The
        // probe at 33 lies within it and the one at 25 beyond it; a width wrongly taken as 10
        // pixels would stop at 35 and miss 33.
        CPen pen(PS_GEOMETRIC | PS_SOLID, 10, kBlack); // 20 device pixels
        CBrush red(kRed);
        dc.SelectObject(&pen);
        dc.SelectObject(&red);
        ASSERT_TRUE(dc.BeginPath());
        dc.MoveTo(20, 20); // device 40..160
        dc.LineTo(80, 20);
        dc.LineTo(80, 80);
        dc.LineTo(20, 80);
        dc.LineTo(20, 20);
        ASSERT_TRUE(dc.EndPath());
        ASSERT_TRUE(c.op == EOp::Fill ? dc.FillPath()
                : c.op == EOp::Stroke ? dc.StrokePath()
                                      : dc.StrokeAndFillPath())
            << c.what;
        // Puts the mapping back to one unit per pixel, so the Fill of the next case again counts
        // in device pixels.
        dc.SetMapMode(MM_TEXT);
        EXPECT_EQ(At(100, 100), c.inside) << c.what;
        EXPECT_EQ(At(33, 100), c.onEdge) << c.what; // 7 pixels out: past a stroke of 10
        EXPECT_EQ(At(25, 100), kWhite) << c.what;
    }
}

TEST_F(Canvas, RoundPenEndsInACircle)
{
    // The cap is a half circle of radius 10 around (50, 50). The point (42, 50) is 8 away and
    // inked; (42, 42) is about 11.3 away and is not, though a square cap would cover it.
    CPen pen(PS_SOLID, 20, kBlack);
    dc.SelectObject(&pen);
    dc.MoveTo(50, 50);
    dc.LineTo(150, 50);
    EXPECT_EQ(At(42, 50), kBlack); // cap beyond the start
    EXPECT_EQ(At(42, 42), kWhite); // but no square corner
    // A single point is a dot of the pen's width.
    dc.MoveTo(100, 150);
    // Start and end coincide, so the two caps alone make the mark: a circle of radius 10, which
    // takes in x = 106 but not x = 112.
    dc.LineTo(100, 150);
    EXPECT_EQ(At(100, 150), kBlack);
    EXPECT_EQ(At(106, 150), kBlack);
    EXPECT_EQ(At(112, 150), kWhite);
}

TEST_F(Canvas, HatchBrushHonoursBackgroundMode)
{
    CBrush hatch;
    ASSERT_TRUE(hatch.CreateHatchBrush(HS_HORIZONTAL, kRed));
    CPen none(PS_NULL, 0, kBlack);
    dc.SelectObject(&hatch);
    dc.SelectObject(&none);
    // In transparent mode the gaps between the hatch lines keep what was there; in opaque mode,
    // set further down, they take the background colour. Row 6 is such a gap and shows the
    // difference.
    dc.SetBkMode(TRANSPARENT);
    dc.Rectangle(0, 0, 16, 16);
    EXPECT_EQ(At(3, 7), kRed); // row 7 of each 8x8 cell
    EXPECT_EQ(At(3, 15), kRed);
    EXPECT_EQ(At(3, 6), kWhite);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(kBlue);
    dc.Rectangle(20, 0, 36, 16);
    EXPECT_EQ(At(23, 6), kBlue);
    EXPECT_EQ(At(23, 7), kRed);
}

TEST_F(Canvas, PatternBrushTilesFromDevicePixelZero)
{
    CBitmap tile;
    // Created without pixel data; the memory context below gives it its contents, black with one
    // red corner, before the brush is made from it.
    ASSERT_TRUE(tile.CreateBitmap(2, 2, 1, 32, nullptr));
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    memory.SelectObject(&tile);
    memory.FillSolidRect(0, 0, 2, 2, kBlack);
    memory.SetPixel(0, 0, kRed);
    CBrush pattern;
    ASSERT_TRUE(pattern.CreatePatternBrush(&tile));
    // Starts at an odd coordinate on purpose. Tiles counted from device pixel (0, 0) put red where
    // x and y are both even, so at (12, 12); tiles counted from the rectangle's corner would put
    // it at (11, 11).
    RECT r { 11, 11, 20, 20 };
    dc.FillRect(&r, &pattern);
    EXPECT_EQ(At(12, 12), kRed);
    EXPECT_EQ(At(13, 12), kBlack);
    EXPECT_EQ(At(11, 11), kBlack);
}

TEST_F(Canvas, BlocksCopyStretchAndMirror)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 4, 2));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&dc));
    ASSERT_NE(memory.SelectObject(&bitmap), nullptr);
    // The source is red in columns 0 and 1 and blue in 2 and 3, so any shift, scaling or mirroring
    // shows in the colours.
    memory.FillSolidRect(0, 0, 2, 2, kRed);
    memory.FillSolidRect(2, 0, 2, 2, kBlue);

    ASSERT_TRUE(dc.BitBlt(10, 10, 4, 2, &memory, 0, 0, SRCCOPY));
    EXPECT_EQ(At(10, 10), kRed);
    EXPECT_EQ(At(13, 11), kBlue);
    EXPECT_EQ(At(14, 10), kWhite);

    // Ten times larger each way: the change from red to blue falls at x = 100 + 2 * 10 = 120,
    // between the two probes.
    ASSERT_TRUE(dc.StretchBlt(100, 100, 40, 20, &memory, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(At(105, 105), kRed);
    EXPECT_EQ(At(135, 115), kBlue);

    // A negative destination width mirrors.
    ASSERT_TRUE(dc.StretchBlt(60, 60, -4, 2, &memory, 0, 0, 4, 2, SRCCOPY));
    // The target covers x 56 to 59. Source column 0 lands on 59 and column 3 on 56.
    EXPECT_EQ(At(56, 60), kBlue);
    EXPECT_EQ(At(59, 60), kRed);

    // SRCAND over white keeps the source.
    ASSERT_TRUE(dc.BitBlt(20, 20, 4, 2, &memory, 0, 0, SRCAND));
    EXPECT_EQ(At(20, 20), kRed);
    // Flips each bit of the red just stored, 0x0000FF, which gives 0xFFFF00. DSTINVERT uses
    // neither source nor brush.
    ASSERT_TRUE(dc.PatBlt(20, 20, 4, 2, DSTINVERT));
    EXPECT_EQ(At(20, 20), 0xFFFF00u);
}

TEST_F(Canvas, StretchDIBitsReadsBottomUpRows)
{
    // 2x2, 24 bits, bottom-up: the first row in memory is the bottom row.
    BITMAPINFO info;
    // A positive height marks the rows as bottom-up.
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 24;
    const unsigned char bits[] = {
        0, 0, 255, 0, 0, 255, 0, 0, // bottom: red red (B, G, R), padded to 8
        255, 0, 0, 255, 0, 0, 0, 0, // top: blue blue
    };
    // Returns the number of rows taken. A row is 2 * 3 = 6 bytes rounded up to 8, so two rows need
    // 16 bytes, which is why the later call with 12 returns 0.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, sizeof bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(At(0, 0), kBlue);
    EXPECT_EQ(At(1, 1), kRed);
    // Too few bytes for the rows: nothing is read or drawn.
    EXPECT_EQ(dc.StretchDIBits(10, 10, 2, 2, 0, 0, 2, 2, bits, 12, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(At(10, 10), kWhite);
}

TEST_F(Canvas, AlphaBlendPerPixelAndConstant)
{
    CBitmap bitmap;
    void* bits = nullptr;
    // Hands out a pointer to the bitmap's own pixels, so the bytes written below are its contents
    // without any drawing.
    ASSERT_TRUE(bitmap.CreateDIBSection(1, 1, &bits));
    ASSERT_NE(bits, nullptr);
    // Premultiplied red at half alpha: B, G, R, A.
    auto* bytes = static_cast<unsigned char*>(bits);
    bytes[0] = 0;
    bytes[1] = 0;
    bytes[2] = 128;
    bytes[3] = 128;
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    memory.SelectObject(&bitmap);

    // The constant alpha of 255 leaves the pixel's own alpha as the only weight.
    BLENDFUNCTION perPixel { AC_SRC_OVER, 0, 255, AC_SRC_ALPHA };
    ASSERT_TRUE(dc.AlphaBlend(0, 0, 10, 10, &memory, 0, 0, 1, 1, perPixel));
    // 128 + 255 * (1 - 128/255) = 255 red; green and blue keep 127.
    EXPECT_EQ(At(5, 5), 0x7F7FFFu);

    Fill(kBlue);
    // Without AC_SRC_ALPHA the alpha byte of 128 stored in the source is ignored and the constant
    // 128 weighs the whole picture.
    BLENDFUNCTION constant { AC_SRC_OVER, 0, 128, 0 };
    ASSERT_TRUE(dc.AlphaBlend(0, 0, 10, 10, &memory, 0, 0, 1, 1, constant));
    // Source taken as opaque: red 128 * 128/255 = 64; blue 255 * 127/255 = 127.
    EXPECT_EQ(At(5, 5), 0x7F0040u);

    // A source rectangle outside the bitmap is refused.
    EXPECT_FALSE(dc.AlphaBlend(0, 0, 10, 10, &memory, 0, 0, 2, 2, constant));
}

TEST_F(Canvas, DrawTextMeasuresAndInks)
{
    LOGFONTW lf;
    // A negative height asks for the character size without internal leading. tmHeight includes
    // that leading, so it may exceed 20 and is checked as a range.
    lf.lfHeight = -20;
    const char16_t face[] = u"DejaVu Sans";
    // Copies the closing zero too, since the array made from the literal includes it.
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    CFont font;
    ASSERT_TRUE(font.CreateFontIndirect(&lf));
    dc.SelectObject(&font);
    TEXTMETRICW tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_GE(tm.tmHeight, 20);
    EXPECT_LE(tm.tmHeight, 30);

    // DT_CALCRECT only measures: it widens the empty rectangle to fit the text and draws nothing.
    RECT one { 10, 10, 10, 10 };
    const int h1 = dc.DrawText(QStringLiteral("Kavro"), &one, DT_CALCRECT | DT_NOPREFIX);
    RECT two { 10, 10, 10, 10 };
    // The line break at the end opens no third line, hence exactly twice the height of one.
    const int h2 = dc.DrawText(QStringLiteral("Kavro\r\nboard\r\n"), &two, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(h1, tm.tmHeight);
    EXPECT_EQ(h2, 2 * h1);
    EXPECT_GT(one.right, 30);

    // An opaque background would colour pixels around the letters, and the count below would take
    // them for ink.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kRed);
    RECT box { 10, 50, 190, 100 };
    dc.DrawText(QStringLiteral("Kavro"), &box, DT_NOPREFIX | DT_NOCLIP);
    int inked = 0;
    for (int y = 50; y < 80; ++y)
        for (int x = 10; x < 100; ++x)
            inked += At(x, y) != kWhite;
    EXPECT_GT(inked, 20);
    EXPECT_EQ(At(150, 90), kWhite);
}

TEST_F(Canvas, DegenerateGeometryNeverCrashes)
{
    CBrush red(kRed);
    dc.SelectObject(&red);
    // The width is 4000000000, more than a signed 32-bit integer holds, so the sides cannot be
    // subtracted as int.
    dc.Rectangle(-2000000000, -2000000000, 2000000000, 2000000000);
    EXPECT_EQ(At(100, 100), kRed);
    Fill(kWhite);
    dc.Rectangle(50, 50, 50, 80); // empty
    dc.Ellipse(10, 10, 10, 10);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const POINTF bad[] = { { nan, nan }, { 10, nan } };
    // A point that is not a number makes the whole call fail, and so does a null array with a
    // count above zero.
    EXPECT_FALSE(dc.PolylineF(bad, 2));
    EXPECT_FALSE(dc.Polyline(nullptr, 5));
    EXPECT_EQ(At(50, 60), kWhite);
    // A stretch far beyond the surface samples what shows instead of scaling the whole.
    CBitmap small;
    ASSERT_TRUE(small.CreateBitmap(2, 2, 1, 32, nullptr));
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    memory.SelectObject(&small);
    memory.FillSolidRect(0, 0, 2, 2, kBlue);
    dc.SetStretchBltMode(HALFTONE);
    EXPECT_TRUE(dc.StretchBlt(0, 0, 1000000, 1000000, &memory, 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(At(100, 100), kBlue);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(100000, 100000);
    dc.MoveTo(0, 0);
    // 3000000 * 100000 is 3e11, far outside 32 bits. No pixel is checked here; the call only has
    // to return.
    dc.LineTo(3000000, 3000000);
}

TEST(DeviceCaps, ImageMemoryAndPrinter)
{
    QImage image(300, 150, QImage::Format_ARGB32_Premultiplied);
    CDC screen;
    screen.AttachImage(&image, 96);
    EXPECT_EQ(screen.GetDeviceCaps(HORZRES), 300);
    EXPECT_EQ(screen.GetDeviceCaps(VERTRES), 150);
    EXPECT_EQ(screen.GetDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(screen.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_FALSE(screen.IsPrinting());

    CDC memory;
    memory.CreateCompatibleDC(&screen);
    EXPECT_EQ(memory.GetDeviceCaps(BITSPIXEL), 1); // the initial 1x1 monochrome bitmap
    EXPECT_EQ(memory.GetObjectType(), OBJ_MEMDC);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDC printer;
    ASSERT_TRUE(printer.CreatePdfPrinterDC(dir.filePath("page.pdf"), 210, 297, 300));
    EXPECT_TRUE(printer.IsPrinting());
    EXPECT_EQ(printer.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSY), 300);
    // 210 mm at 300 dots per inch is 210 / 25.4 * 300 = 2480.3 pixels; the tolerance allows for
    // rounding of the page size.
    EXPECT_NEAR(printer.GetDeviceCaps(HORZRES), 2480, 2);
}

TEST(Printer, PagesReachThePdfFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.pdf");
    {
        // Lives in its own block so that the context is gone before the file is read back.
        CDC printer;
        ASSERT_TRUE(printer.CreatePdfPrinterDC(path, 210, 297, 600));
        ASSERT_EQ(printer.StartDoc(QStringLiteral("Kavro test")), 1);
        for (int page = 0; page < 2; ++page) {
            ASSERT_EQ(printer.StartPage(), 1);
            // Board units at 1/600 inch, as the header and footer printing uses.
            printer.SetMapMode(MM_ANISOTROPIC);
            printer.SetWindowExt(600, 600);
            // Equal extents keep one unit to one dot, so at 600 dots per inch the line starts one
            // inch from the left and top.
            printer.SetViewportExt(600, 600);
            CPen pen(PS_SOLID, 30, kRed);
            printer.SelectObject(&pen);
            printer.SetROP2(R2_MASKPEN);
            printer.MoveTo(600, 600);
            printer.LineTo(3000, 3000);
            printer.TextOut(600, 4000, QStringLiteral("page"));
            ASSERT_EQ(printer.EndPage(), 1);
        }
        ASSERT_EQ(printer.EndDoc(), 1);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The search for a page also matches the page tree's "/Type /Pages", so those matches are
    // taken off again; what remains is one per printed page.
    EXPECT_EQ(bytes.count("/Type /Page") - bytes.count("/Type /Pages"), 2);
}

} // namespace

namespace {

TEST(TransparentSurface, MixesAsBlankPaper)
{
    // A layer buffer starts transparent; a mask pen on it leaves its own colour, opaque.
    QImage layer(20, 20, QImage::Format_ARGB32_Premultiplied);
    // A plain AND with these zero pixels would give black. Blank pixels must therefore count as
    // white paper, so that yellow comes out as yellow with full alpha, while pixels off the stroke
    // stay at zero.
    layer.fill(0u);
    CDC dc;
    dc.AttachImage(&layer);
    CPen marker(PS_SOLID, 6, 0x00FFFF);
    dc.SelectObject(&marker);
    dc.SetROP2(R2_MASKPEN);
    dc.MoveTo(2, 10);
    dc.LineTo(18, 10);
    EXPECT_EQ(layer.pixel(10, 10), 0xFFFFFF00u);
    EXPECT_EQ(layer.pixel(10, 2), 0u);
}

} // namespace

namespace {

TEST(DibBits, RowsComeOutInTheAskedOrder)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(3, 2, 1, 32, nullptr));
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    memory.SelectObject(&bitmap);
    memory.FillSolidRect(0, 0, 3, 1, 0x0000FF); // top row red
    memory.FillSolidRect(0, 1, 3, 1, 0xFF0000); // bottom row blue

    BITMAPINFO info;
    info.bmiHeader.biBitCount = 24;
    // Without a buffer the call only fills in the header, including the size to allocate: 3 * 3 =
    // 9 bytes padded to 12, for two rows. The next call reuses that header.
    ASSERT_EQ(bitmap.GetDIBits(0, 2, nullptr, 0, &info), 2);
    EXPECT_EQ(info.bmiHeader.biSizeImage, 24u); // rows of 9 bytes padded to 12
    unsigned char bits[24];
    ASSERT_EQ(bitmap.GetDIBits(0, 2, bits, sizeof bits, &info), 2);
    EXPECT_EQ(bits[0], 255); // bottom-up: blue row first (B, G, R)
    EXPECT_EQ(bits[2], 0);
    // The second row starts at byte 12 and red is the third byte of a pixel, so 12 + 2 = 14.
    EXPECT_EQ(bits[14], 255); // then the red row
    // A negative height asks for the top row first.
    info.bmiHeader.biHeight = -2;
    ASSERT_EQ(bitmap.GetDIBits(0, 2, bits, sizeof bits, &info), 2);
    EXPECT_EQ(bits[2], 255); // top-down: red first
    EXPECT_EQ(bitmap.GetDIBits(0, 2, bits, 23, &info), 0); // too small a buffer
}

TEST_F(Canvas, DamageReportsTheDrawnArea)
{
    std::vector<QRect> damaged;
    dc.SetDamageCallback([&](const QRect& r) { damaged.push_back(r); });
    CBrush red(kRed);
    dc.SelectObject(&red);
    dc.Rectangle(40, 40, 60, 50);
    ASSERT_FALSE(damaged.empty());
    // The report may be larger than the rectangle, for instance to hold the outline, but must
    // contain it and stay within the surface.
    EXPECT_TRUE(damaged.back().contains(QRect(40, 40, 20, 10)));
    EXPECT_TRUE(QRect(0, 0, 200, 200).contains(damaged.back()));
    damaged.clear();
    // Nothing visible changes, so the callback must not run at all, not even with an empty
    // rectangle.
    dc.Rectangle(-500, -500, -400, -400); // off the surface
    EXPECT_TRUE(damaged.empty());
}

} // namespace
