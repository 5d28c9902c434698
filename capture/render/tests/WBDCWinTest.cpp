/*
 * Checks the screen drawing context by drawing on a 200 by 200 image and reading its pixels back.
 * Strokes take one of two roads, a smoothing renderer or plain GDI; a recording subclass catches
 * what would go to the first, so tests can tell which road was taken and with what points. Other
 * tests cover fills, clipping, rotation, text, link marks and pictures. Several switches, such as
 * smoothing, the link icon and the picture settings, are global, so a test that changes one puts
 * it back before it ends.
 */
#include "capture/render/WBDCWin.h"
#include "capture/model/PictureSettings.h"
#include "capture/model/PointArray.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/tests/ObjectMakers.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/RenderSettings.h"
#include "platform/base/String.h"
#include "platform/gdi/DC.h"
#include "platform/gdiplus/Bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These are COLORREF values with red in the lowest byte, so yellow is 0x00FFFF.
constexpr COLORREF kDcWhite = 0xFFFFFF;
constexpr COLORREF kDcBlack = 0x000000;
constexpr COLORREF kDcYellow = 0x00FFFF;

CPointArray Points(std::initializer_list<POINTF> list)
{
    CPointArray points;
    for (const POINTF& p : list)
        points.Add(p.x, p.y);
    return points;
}

// Records what the stroke renderer would be handed.
class RecordingDC : public CWBDCWin {
public:
    using CWBDCWin::CWBDCWin;
    std::vector<PolylineRequest> requests;

protected:
    // Keeps the request instead of painting it. An empty list after a draw therefore means that
    // the stroke went down the GDI road.
    void RenderPolyline(const PolylineRequest& request) override { requests.push_back(request); }
};

// Gives each test a fresh white image with a device context on it. The global smoothing switches
// are set again each time, so a test does not depend on what ran before it.
class Board : public ::testing::Test {
protected:
    void SetUp() override
    {
        GdiplusStartupOnce();
        CRenderSettings::SetAntiAlias(true);
        SetSmoothDrawing(true);
        image = QImage(200, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(dc.AttachImage(&image));
    }
    COLORREF At(int x, int y) const { return ColourOf(image.pixel(x, y)); }
    // Counts the pixels that are not pure white, including the last row and column of the area, so
    // even faint smoothed edges count as ink.
    int Inked(const QRect& area) const
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += At(x, y) != kDcWhite;
        return n;
    }

    // Stands before the device context so that it is destroyed after it.
    QImage image;
    CDC dc;
};

TEST_F(Board, IncrementalTranslucentStrokeHandsOverWhatIsDrawn)
{
    // Twenty points, 5 apart on one row; a piece that starts at index 10 draws points 10 to 19.
    CPointArray stroke;
    for (int i = 0; i < 20; ++i)
        stroke.Add(static_cast<float>(10 + 5 * i), 50.0f);
    // The colour's top byte is the opacity, with 0 meaning opaque. A translucent piece has to know
    // what is already on the screen, so points 0 to 10, eleven with the join, go along as prior
    // points. An opaque piece may simply paint over the old end and needs none.
    const struct {
        CWBDC::Colour colour;
        int startIndex;
        size_t priorPoints;
        bool wholeStroke;
    } cases[] = {
        { 0x9900FFFF, 10, 11, false }, // highlighter piece
        { 0x0000FFFF, 10, 0, true }, // opaque piece
        { 0x9900FFFF, 0, 0, true }, // whole translucent stroke
    };
    for (const auto& c : cases) {
        RecordingDC wb(&dc);
        wb.DrawPolyline(stroke, c.colour, 8, true, c.startIndex, false);
        ASSERT_EQ(wb.requests.size(), 1u);
        const auto& r = wb.requests[0];
        // Points are stored as a flat list of x and y, hence the division by two.
        EXPECT_EQ(r.priorPoints.size() / 2, c.priorPoints);
        EXPECT_EQ(r.wholeStroke, c.wholeStroke);
        EXPECT_EQ(r.points.size() / 2, static_cast<size_t>(20 - c.startIndex));
        EXPECT_EQ(r.translucent, (c.colour >> 24) != 0);
    }
}

TEST_F(Board, ThinPointsDropWhatLiesWithinHalfAUnit)
{
    RecordingDC wb(&dc);
    // (0.3, 0.2) lies 0.36 from the first point and is dropped; (0.6, 0.1) lies 0.61 from it and
    // stays. The last argument is what asks for the thinning.
    wb.DrawPolyline(Points({ { 0, 0 }, { 0.3f, 0.2f }, { 0.6f, 0.1f } }), 0, 2, true, 0, true);
    ASSERT_EQ(wb.requests.size(), 1u);
    const std::vector<float> expected { 0, 0, 0.6f, 0.1f };
    EXPECT_EQ(wb.requests[0].points, expected);
}

TEST_F(Board, GdiRoadWhenAntiAliasingIsNotAllowed)
{
    const CPointArray line = Points({ { 10, 10 }, { 100, 10 } });
    struct Case {
        const char* what;
        // Brings about one reason for refusing smoothing just before the stroke is drawn.
        std::function<void(RecordingDC&)> prepare;
    };
    // Each case uses a different cause: a switch on the drawing context, a raster operation, a
    // printer, the global setting or an open path. One of them alone must be enough.
    const Case cases[] = {
        { "disabled", [](RecordingDC& wb) { wb.DisableAntiAlias(); } },
        { "mask pen", [](RecordingDC& wb) { wb.SetROP2(R2_MASKPEN); } },
        { "printing", [this](RecordingDC&) { dc.SetPrinting(true); } },
        { "setting off", [](RecordingDC&) { CRenderSettings::SetAntiAlias(false); } },
        { "path open", [](RecordingDC& wb) { wb.BeginPath(); } },
    };
    for (const auto& c : cases) {
        RecordingDC wb(&dc);
        c.prepare(wb);
        wb.DrawPolyline(line, 0, 4, true, 0, false);
        EXPECT_TRUE(wb.requests.empty()) << c.what;
        // These states belong to the shared device context or are global, so they outlast the
        // recording context. Left in place, they would let the next case pass for the wrong
        // reason.
        dc.SetPrinting(false);
        dc.SetROP2(R2_COPYPEN);
        dc.AbortPath();
        CRenderSettings::SetAntiAlias(true);
    }
}

TEST_F(Board, SinglePointWithoutAntiAliasingIsADot)
{
    CWBDCWin wb(&dc);
    wb.DisableAntiAlias();
    // A line of no length could leave nothing behind, so a single point must come out as a dot.
    // The pen is 6 wide, and 10 units away the paper is still white.
    wb.DrawPolyline(Points({ { 50, 50 } }), kDcBlack, 6, true, 0, false);
    EXPECT_EQ(At(50, 50), kDcBlack);
    EXPECT_EQ(At(60, 50), kDcWhite);
}

TEST_F(Board, StrokeRendererEdgeCases)
{
    // All points equal: one dot of the pen's width.
    const float same[] = { 50, 50, 50, 50, 50, 50 };
    // The count is in points, so the six floats are 3. A pen of 10 gives a radius of 5: 3 units
    // out is black, 7 units out is white.
    DrawSmoothPolylineGdiplus(&dc, kDcBlack, 10, same, 3, true, false, 0, nullptr, 0, true);
    EXPECT_EQ(At(50, 50), kDcBlack);
    EXPECT_EQ(At(53, 50), kDcBlack);
    EXPECT_EQ(At(57, 50), kDcWhite);

    // Trailing repeats draw exactly like the stroke ending once.
    QImage once(200, 200, QImage::Format_RGB32);
    once.fill(Qt::white);
    // A copy with its own pixels; both images start out white and are then compared as a whole.
    QImage repeated = once.copy();
    const float a[] = { 10, 100, 60, 140, 120, 110 };
    const float b[] = { 10, 100, 60, 140, 120, 110, 120, 110, 120, 110 };
    CDC onceDc, repeatedDc;
    onceDc.AttachImage(&once);
    repeatedDc.AttachImage(&repeated);
    DrawSmoothPolylineGdiplus(&onceDc, kDcBlack, 5, a, 3, true, false, 0, nullptr, 0, true);
    DrawSmoothPolylineGdiplus(&repeatedDc, kDcBlack, 5, b, 5, true, false, 0, nullptr, 0, true);
    EXPECT_EQ(once, repeated);

    // A long smoothed stroke (beyond the fixed buffer) still draws.
    std::vector<float> many;
    // x runs from 5 to 194 and starts again at 5 after 190 points, while y wobbles between 170 and
    // 176. That keeps the whole stroke within the area counted below.
    for (int i = 0; i < 201; ++i) {
        many.push_back(static_cast<float>(i % 190 + 5));
        many.push_back(static_cast<float>(170 + (i % 7)));
    }
    EXPECT_EQ(
        DrawSmoothPolylineGdiplus(&dc, kDcBlack, 3, many.data(), 201, true, false, 0, nullptr, 0, true), Gdiplus::Ok);
    EXPECT_GT(Inked(QRect(5, 165, 190, 20)), 100);
}

TEST_F(Board, OpacityByteAndPiecesWithoutDarkBands)
{
    // 0x99 draws with alpha 153 over white: 255 - 153 * 255 / 255 = 102 where the pen has 0.
    CWBDCWin wb(&dc);
    CPointArray stroke;
    for (int i = 0; i <= 20; ++i)
        stroke.Add(static_cast<float>(20 + 8 * i), 100.0f);
    wb.DrawPolyline(stroke, 0x99000000 | 0xFF0000, 12, true, 0, false); // translucent blue
    // Point 10 lies at 20 + 8 * 10 = 100, so this is the spot where the pieces join further down.
    // Its colour after a single pass is the measure for them.
    const COLORREF once = At(100, 100);
    EXPECT_NEAR(static_cast<int>(once & 0xFF), 102, 2);
    // Drawing the stroke again piece by piece from point 10 must not darken
    // the part already shown, including around the join.
    image.fill(Qt::white);
    // Points 0 to 10, the part that is already on the screen when the second piece begins at the
    // same point 10.
    CPointArray first;
    for (int i = 0; i <= 10; ++i)
        first.Add(stroke[i].x, stroke[i].y);
    wb.DrawPolyline(first, 0x99FF0000, 12, true, 0, false);
    wb.DrawPolyline(stroke, 0x99FF0000, 12, true, 10, false);
    // Covers the first piece, the join with a little on either side, and the second piece. The
    // match is exact: a part blended twice would drop in red from 102 to about 41.
    for (int x : { 60, 96, 100, 104, 140 })
        EXPECT_EQ(At(x, 100), once) << "x " << x;
}

TEST_F(Board, ShapesFillOnlyWithOpacity)
{
    for (bool antiAliased : { true, false }) {
        image.fill(Qt::white);
        dc.SetPrinting(!antiAliased); // a printer takes the GDI road
        CWBDCWin wb(&dc);
        // Opacity 0 leaves the inside untouched but still draws the border. The ellipse below has
        // opacity 255 and is filled with the given colour.
        wb.DrawRect(20, 20, 80, 80, kDcBlack, 3, 0x0000FF, 0);
        EXPECT_EQ(At(50, 50), kDcWhite) << antiAliased;
        EXPECT_EQ(At(20, 50), kDcBlack) << antiAliased;
        wb.DrawEllipse(100, 20, 160, 80, kDcBlack, 3, 0x0000FF, 255);
        EXPECT_EQ(At(130, 50), 0x0000FFu) << antiAliased;
        dc.SetPrinting(false);
    }
    // A hatch fill is opaque whatever the colours' top bytes say.
    CWBDCWin wb(&dc);
    // The hatch cells are counted from the device origin and not from the rectangle's corner at
    // (20, 100). So x 24 = 3 * 8 is a line column and y 104 = 13 * 8 a line row, while (21, 101)
    // is 5 into its cell both ways and shows the background.
    wb.DrawRectHatched(20, 100, 80, 160, kDcBlack, 1, 255, Gdiplus::HatchStyleCross, 0xFF0000FF, 0xFF00FF00);
    // Cross: column 0 and row 0 of every 8x8 cell of device pixels.
    EXPECT_EQ(At(24, 103), 0x0000FFu);
    EXPECT_EQ(At(30, 104), 0x0000FFu);
    EXPECT_EQ(At(21, 101), 0x00FF00u);
}

TEST_F(Board, FillBackgroundKeepsTheKeptRectangle)
{
    CWBDCWin wb(&dc);
    // Everything outside this rectangle is painted. An empty rectangle keeps nothing back, so the
    // yellow fill further down also reaches (75, 75).
    const RECT keep { 50, 50, 100, 100 };
    wb.FillBackground(&keep, kDcBlack);
    EXPECT_EQ(At(10, 10), kDcBlack);
    EXPECT_EQ(At(75, 75), kDcWhite);
    const RECT empty {};
    wb.FillBackground(&empty, kDcYellow);
    EXPECT_EQ(At(75, 75), kDcYellow);
    RECT box;
    // The kept rectangle must not stay cut out of the clip, or later drawing would miss it. A
    // simple region reaching to 200 is the whole image again.
    EXPECT_EQ(wb.GetClipBox(&box), SIMPLEREGION); // the clip is back as it was
    EXPECT_EQ(box.right, 200);
}

TEST_F(Board, PathClipExcludesOrKeepsTheWidenedStroke)
{
    for (int mode : { 0, 1 }) {
        image.fill(Qt::white);
        CWBDCWin wb(&dc);
        // The clip set below belongs to the saved state, so RestoreDC takes it off again and the
        // second mode starts without the first one's clip.
        wb.SaveDC();
        ASSERT_TRUE(wb.BeginPath());
        // While a path is open the stroke is collected in it and not painted. EndPathClip then
        // widens this thin line to 20, which covers about y 90 to 110.
        wb.DrawPolyline(Points({ { 20, 100 }, { 180, 100 } }), 0, 1, true, 0, false);
        ASSERT_TRUE(wb.EndPathClip(20, mode));
        EXPECT_FALSE(wb.IsInPath());
        // An empty rectangle lets the fill cover the whole image, so the clip alone decides what
        // turns black.
        const RECT nothing {};
        wb.FillBackground(&nothing, kDcBlack);
        wb.RestoreDC();
        // Mode 1 cuts the stroke out, so the background fills around it; mode 0 keeps just the
        // stroke, so the fill shows on it and nowhere else.
        EXPECT_EQ(At(100, 100), mode == 1 ? kDcWhite : kDcBlack) << mode;
        EXPECT_EQ(At(100, 150), mode == 1 ? kDcBlack : kDcWhite) << mode;
    }
}

TEST_F(Board, TranslateAndRotateTurnsAboutThePoint)
{
    CWBDCWin wb(&dc);
    wb.SaveDC();
    // Moves the origin to (50, 50) and turns by 9000 hundredths of a degree, so the rectangle
    // below is given relative to that point.
    wb.TranslateAndRotate(50, 50, 9000, false);
    // Without smoothing the pixels are plain black or white and can be compared exactly.
    wb.DisableAntiAlias();
    wb.DrawRect(10, -2, 40, 2, kDcBlack, 1, kDcBlack, 255);
    wb.RestoreDC();
    // (25, 0) turned a quarter clockwise about the origin is (0, 25); moved to (50, 50).
    EXPECT_EQ(At(50, 75), kDcBlack);
    EXPECT_EQ(At(75, 50), kDcWhite);
    // The saved state must bring back the origin as well as the rotation.
    EXPECT_EQ(wb.GetWindowOrg().x, 0);
}

TEST_F(Board, IconSizeAndCornerHits)
{
    // The mapping mode comes first, because GDI ignores extents set in its default text mode.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(200, 200);
    dc.SetViewportExt(400, 400); // zoom 2:1
    CWBDCWin wb(&dc);
    // The mark is 16 device pixels wide whatever the zoom, which is 8 units at 2:1.
    EXPECT_EQ(wb.GetIconSize(), CSize(8, 8));
    // The mark covers x 0 to 8 and y 42 to 50 in the lower left corner of the 100 by 50 box. Left
    // and top belong to it, right and bottom do not. Turned by 9000, (3, 45) becomes (-45, 3), so
    // the old place no longer hits.
    const struct {
        POINT pt;
        int angle;
        bool hit;
    } cases[] = {
        { { 3, 45 }, 0, true },
        { { 7, 49 }, 0, true },
        { { 8, 45 }, 0, false }, // right edge is outside
        { { 3, 41 }, 0, false }, // above the square
        { { -45, 3 }, 9000, true }, // the square after a quarter turn clockwise about (0, 0)
        { { 3, 45 }, 9000, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(wb.HitTestCornerIcon(c.pt, 0, 0, 100, 50, c.angle), c.hit)
            << c.pt.x << "," << c.pt.y << " " << c.angle;
}

TEST_F(Board, StrokeHyperlinkMarkThroughTheDrawingContext)
{
    auto icon = std::make_shared<Gdiplus::Bitmap>(16, 16, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            icon->SetPixel(x, y, Gdiplus::Color(255, 255, 0, 0));
    CRenderSettings::SetHyperlinkIcon(icon);
    CWBMouseStroke stroke(1, 2, kDcBlack, 40, 60);
    stroke.AddPoint(160, 150);
    stroke.SetHyperlink(u"www.kavro.example");
    const CRect rect = stroke.GetRect();
    CWBDCWin screen(&dc);
    // Goes through the base type, the one with which board objects draw.
    CWBDC& wb = screen;

    wb.DrawHyperlinkIcon(&rect, 16, 16, true, false);
    // The rectangle's bottom is its lower edge, so the sample lies 3 pixels up and 3 to the right
    // of the corner, inside the 16-pixel mark.
    EXPECT_EQ(At(rect.left + 3, rect.bottom - 3), 0x0000FFu);
    EXPECT_EQ(At(rect.left + 20, rect.bottom - 3), kDcWhite); // beside the icon
    // Whitened so that the next check sees the mark drawn by the stroke itself and not the one
    // left from the direct call.
    image.fill(Qt::white);
    stroke.Draw(&wb, nullptr, false, 0, 0, true, false, false, 1.0);
    EXPECT_EQ(At(rect.left + 3, rect.bottom - 3), 0x0000FFu);

    // The same places as in the pixel checks: the area that reacts must match the area that shows
    // the mark, even where the point still lies on the object.
    const struct {
        POINT pt;
        bool hit;
    } cases[] = {
        { { rect.left + 3, rect.bottom - 3 }, true },
        { { rect.left + 20, rect.bottom - 3 }, false }, // beside the icon, still on the object
        { { rect.left + 3, rect.bottom - 20 }, false }, // above it
    };
    for (const auto& c : cases)
        EXPECT_EQ(stroke.HitTestHyperlinkMark(c.pt, &wb), c.hit) << c.pt.x << "," << c.pt.y;
    // An empty link takes the mark away, so the spot that hit before no longer does.
    stroke.SetHyperlink(u"");
    EXPECT_FALSE(stroke.HitTestHyperlinkMark({ rect.left + 3, rect.bottom - 3 }, &wb));
    CRenderSettings::SetHyperlinkIcon(nullptr);
}

TEST_F(Board, TextBoxLinkMarkShowsItsWholePicture)
{
    // Red, with a blue lower right quarter: a mark cut down to the picture's corner shows no blue.
    auto icon = std::make_shared<Gdiplus::Bitmap>(32, 32, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            icon->SetPixel(x, y, x >= 16 && y >= 16 ? Gdiplus::Color(255, 0, 0, 255) : Gdiplus::Color(255, 255, 0, 0));
    CRenderSettings::SetHyperlinkIcon(icon);
    CWBDCWin screen(&dc);
    CWBDC& wb = screen;
    // The text, font and layout are all null, and the mark has to appear even so.
    wb.DrawRichText(nullptr, nullptr, 0, 0, 0, 40, 60, 200, 120, 0, true, nullptr, nullptr, 1.0);
    // The 16-pixel mark in the box's lower left corner.
    EXPECT_EQ(At(40 + 3, 120 - 13), 0x0000FFu);
    // 13 pixels into the mark is 26 into the 32-pixel picture, which is in the blue quarter.
    // Unscaled it would be pixel 13 of the picture, which is red.
    EXPECT_EQ(At(40 + 13, 120 - 3), 0xFF0000u);
    CRenderSettings::SetHyperlinkIcon(nullptr);
}

TEST_F(Board, TextLinesEndAtCarriageReturnLineFeed)
{
    LOGFONTW font;
    font.lfHeight = -24;
    const char16_t face[] = u"DejaVu Sans";
    std::copy(std::begin(face), std::end(face), font.lfFaceName);
    // Both settings of the compatibility switch have to place and end the lines alike.
    for (bool compatibility : { false, true }) {
        image.fill(Qt::white);
        CRenderSettings::SetCompatibilityMode(compatibility);
        CWBDCWin wb(&dc);
        // The break at the end must not add visible signs: the first band holds "Kavro", the
        // second "board", and the third has to stay empty.
        const CString two(u"Kavro\r\nboard\r\n");
        wb.DrawTextLines(&two, &font, kDcBlack, 20, 20, 20, 20, 180, 180, 0, false);
        EXPECT_GT(Inked(QRect(20, 20, 120, 26)), 20) << compatibility;
        EXPECT_GT(Inked(QRect(20, 50, 120, 26)), 20) << compatibility;
        EXPECT_EQ(Inked(QRect(20, 80, 120, 60)), 0) << compatibility;
        image.fill(Qt::white);
        const CString empty;
        wb.DrawTextLines(&empty, &font, kDcBlack, 20, 20, 20, 20, 180, 180, 0, false);
        EXPECT_EQ(Inked(image.rect()), 0);
        // The text call may change the background mode for itself but has to hand it back. OPAQUE
        // is the default of a device context.
        EXPECT_EQ(dc.GetBkMode(), OPAQUE); // restored
    }
    CRenderSettings::SetCompatibilityMode(false);
}

TEST_F(Board, HyperlinkIconsOnScreenOnly)
{
    auto icon = std::make_shared<Gdiplus::Bitmap>(16, 16, Gdiplus::PixelFormat32bppARGB);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            icon->SetPixel(x, y, Gdiplus::Color(255, 255, 0, 0));
    CRenderSettings::SetHyperlinkIcon(icon);
    LOGFONTW font;
    font.lfHeight = -12;
    const struct {
        const char* what;
        const char16_t* text;
        bool printing;
        bool iconShown;
    } cases[] = {
        { "link", u"www.kavro.example/board", false, true },
        { "link after blanks", u"  http://kavro.example", false, true },
        { "prefix only", u"http://", false, false },
        { "mail", u"mailto:someone@kavro.example", false, false },
        { "plain text", u"Kavro", false, false },
    };
    for (const auto& c : cases) {
        image.fill(Qt::white);
        CWBDCWin wb(&dc);
        const CString text(c.text);
        wb.DrawTextLines(&text, &font, kDcBlack, 100, 20, 20, 20, 180, 180, 0, true);
        // The box runs from 20 to 180 both ways, so a 16-pixel icon in its lower left corner
        // covers (25, 175).
        EXPECT_EQ(At(25, 175) == 0x0000FFu, c.iconShown) << c.what; // bottom-left corner
    }
    // The text "rich" is no link; the flag in the call is what asks for the mark here. It appears
    // on the screen and must be missing from a printout.
    for (bool printing : { false, true }) {
        image.fill(Qt::white);
        dc.SetPrinting(printing);
        CWBDCWin wb(&dc);
        const CString text(u"rich");
        wb.DrawRichText(&text, &font, kDcBlack, kDcWhite, kDcBlack, 20, 20, 180, 180, 0, true, nullptr, nullptr, 1.0);
        EXPECT_EQ(At(25, 175) == 0x0000FFu, !printing) << printing;
        dc.SetPrinting(false);
    }
    CRenderSettings::SetHyperlinkIcon(nullptr);
}

TEST_F(Board, APictureDrawnSmallShowsItsOwnPixelsNotItsThumbnail)
{
    // Thumbnails of at most 100 pixels, used below 200 device pixels where they are allowed.
    CPictureSettings::SetReader(
        [](const char16_t* name, int absent) { return std::u16string(name) == u"FastThumbnailsSize" ? 100 : absent; });
    // Stripes one pixel wide: a scaled-down copy of them is grey.
    QImage stripes(180, 180, QImage::Format_RGB32);
    // Even columns are black and odd ones white. Any scaling mixes neighbours into grey, so the
    // picture shows at once whether its own pixels were used.
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // PNG loses nothing, so the stripes come back exactly after loading.
    const model_test::Bytes png = model_test::Encode(stripes, "PNG");
    CWBImageData picture;
    ASSERT_TRUE(picture.LoadFromBytes(png.data(), png.size()));

    CWBDCWin wb(&dc);
    // 180 by 180 like the picture itself, so each picture pixel meets one device pixel. That is
    // under the 200 below which a thumbnail could be used.
    const RECT destination { 10, 10, 190, 190 };
    // The part of the picture to draw, as fractions of its size; 0 to 1 both ways is all of it.
    const float whole[4] = { 0, 0, 1, 1 };
    wb.DrawImage(&picture, &destination, whole, false, 0, 0, false, false, false, false, 100);
    // The picture starts at x 10, an even number, so odd and even columns match those of the
    // source.
    for (int x = 10; x < 190; ++x)
        ASSERT_EQ(At(x, 100), x % 2 ? kDcWhite : kDcBlack) << x;
    CPictureSettings::SetReader(nullptr);
}

// Not based on the fixture, whose set-up would start GDI+ before the stopped state could be
// checked.
TEST(GdiplusSwitches, StartupIsIdempotent)
{
    // An earlier test may have left GDI+ running, so it is stopped first. The second call must do
    // no harm.
    GdiplusShutdownOnce();
    GdiplusShutdownOnce();
    EXPECT_FALSE(IsGdiplusStarted());
    QImage image(10, 10, QImage::Format_RGB32);
    CDC dc;
    dc.AttachImage(&image);
    // Smoothing needs GDI+, so it is refused while that is stopped, even for a context that could
    // otherwise use it.
    EXPECT_FALSE(IsAntiAliasAllowed(&dc));
    GdiplusStartupOnce();
    GdiplusStartupOnce();
    EXPECT_TRUE(IsGdiplusStarted());
    EXPECT_TRUE(IsAntiAliasAllowed(&dc));
}

} // namespace
