/*
 * Draws onto small in-memory pictures and reads single pixels back, so each rule is judged by
 * colour rather than by comparing whole images. The Surface tests paint through a device context
 * attached to a QImage, which brings its mapping and clip into play; the others use a Bitmap
 * directly, or no picture at all where a pattern cell or a matrix can be asked for its numbers.
 * Sample points lie well inside or outside the expected shape, so small differences in rasterizing
 * do not decide a result. Status codes are checked beside the pixels, and the last test covers
 * refusals.
 */
#include "platform/gdiplus/Graphics.h"
#include "platform/gdi/DC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace Gdiplus;

namespace {

// Drops the alpha byte, which an opaque Format_RGB32 pixel reads back as 0xFF; black then compares
// equal to 0 and white to 0xFFFFFF.
QRgb Rgb(QRgb p) { return p & 0xFFFFFF; }

// Compares channel by channel, so rounding in a blend passes but a shift in one colour does not.
// Alpha is ignored.
bool Near(QRgb a, QRgb b, int tolerance = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The context draws into the image's own pixels. Members are destroyed in reverse order, so dc
// goes before the image it is attached to; keep this declaration order.
class Surface : public ::testing::Test {
protected:
    void SetUp() override
    {
        image = QImage(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        // A fatal failure here makes GoogleTest skip the test body, so no test draws on an
        // unattached context.
        ASSERT_TRUE(dc.AttachImage(&image));
    }
    QImage image;
    CDC dc;
};

TEST_F(Surface, SmoothingDecidesWhetherEdgesBlend)
{
    const struct {
        SmoothingMode mode;
        bool blends;
    } cases[] = {
        { SmoothingModeNone, false },
        { SmoothingModeHighSpeed, false },
        { SmoothingModeAntiAlias, true },
        { SmoothingModeHighQuality, true },
    };
    for (const auto& c : cases) {
        image.fill(Qt::white);
        Graphics g(&dc);
        g.SetSmoothingMode(c.mode);
        Pen pen(Color(255, 0, 0, 0), 3);
        // The slope and the fractional ends make the edges cut through pixels; a horizontal line
        // on whole coordinates could look the same in both kinds of mode.
        ASSERT_EQ(g.DrawLine(&pen, 5.3f, 7.1f, 90.2f, 60.7f), Ok);
        bool partial = false;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                // One pixel that is neither pure black nor pure white proves blending. The modes
                // without smoothing must leave none in the whole picture.
                const QRgb p = Rgb(image.pixel(x, y));
                partial = partial || (p != 0 && p != 0xFFFFFF);
            }
        EXPECT_EQ(partial, c.blends) << c.mode;
    }
}

TEST_F(Surface, TranslucentFillBlendsOverTheDestination)
{
    Graphics g(&dc);
    SolidBrush brush(Color(153, 255, 0, 0)); // the highlighter's alpha
    ASSERT_EQ(g.FillRectangle(&brush, 10.0f, 10.0f, 20.0f, 20.0f), Ok);
    // 255 * 153/255 + 255 * 102/255 = 255 red; 255 * 102/255 = 102 green and blue.
    EXPECT_TRUE(Near(image.pixel(20, 20), qRgb(255, 102, 102))) << std::hex << image.pixel(20, 20);
    // The rectangle ends at x = 30, so this pixel must still be untouched white.
    EXPECT_EQ(Rgb(image.pixel(35, 20)), 0xFFFFFFu);
}

// The extents scale by 200 / 100 = 2, so the logical clip 0..25 by 0..50 becomes device 0..50 by
// 0..100, and the rectangle 10..30 becomes 20..60.
TEST_F(Surface, DrawsThroughTheContextMappingAndClip)
{
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(100, 100);
    dc.SetViewportExt(200, 200);
    dc.IntersectClipRect(0, 0, 25, 50);
    Graphics g(&dc);
    SolidBrush black(Color(255, 0, 0, 0));
    ASSERT_EQ(g.FillRectangle(&black, 10.0f, 10.0f, 20.0f, 20.0f), Ok); // device 20..60, clipped at 50
    EXPECT_EQ(Rgb(image.pixel(25, 25)), 0u);
    EXPECT_EQ(Rgb(image.pixel(45, 45)), 0u);
    // x = 55 is inside the scaled rectangle but past the clip at 50. The next point, (15, 15),
    // would be black if the rectangle were drawn without the mapping.
    EXPECT_EQ(Rgb(image.pixel(55, 45)), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image.pixel(15, 15)), 0xFFFFFFu);
}

// Widening turns the line into its stroked outline: a band from y = 45 to 55, with round caps of
// radius 5 that reach from x = 5 to 95. Excluding it leaves a hole in the later fill, white at x =
// 7 and red again at y = 60.
TEST_F(Surface, WidenedPathExcludedFromTheClip)
{
    Graphics g(&dc);
    GraphicsPath path;
    path.AddLine(10.0f, 50.0f, 90.0f, 50.0f);
    Pen pen(Color(255, 0, 0, 0), 10);
    pen.SetLineCap(LineCapRound, LineCapRound, 0);
    ASSERT_EQ(path.Widen(&pen, nullptr, 0.25f), Ok);
    ASSERT_EQ(g.SetClip(&path, CombineModeExclude), Ok);
    SolidBrush red(Color(255, 255, 0, 0));
    g.FillRectangle(&red, 0.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_EQ(Rgb(image.pixel(50, 50)), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image.pixel(7, 50)), 0xFFFFFFu); // inside the round cap
    EXPECT_EQ(Rgb(image.pixel(50, 60)), 0xFF0000u);
}

TEST_F(Surface, CurvesPassThroughTheirPoints)
{
    Graphics g(&dc);
    Pen pen(Color(255, 0, 0, 0), 5);
    pen.SetLineCap(LineCapRound, LineCapRound, 0);
    // Half coordinates put each point on a pixel centre, so truncating them below names the pixel
    // that the 5 wide pen must cover fully.
    const PointF points[] = { { 10.5f, 80.5f }, { 30.5f, 20.5f }, { 60.5f, 70.5f }, { 90.5f, 30.5f } };
    ASSERT_EQ(g.DrawCurve(&pen, points, 4, 0.4f), Ok);
    for (const auto& p : points)
        EXPECT_EQ(Rgb(image.pixel(static_cast<int>(p.X), static_cast<int>(p.Y))), 0u) << p.X;
    // The curve bends outside the polygon of its points: above (30, 20) it
    // does not reach, below it does.
    EXPECT_EQ(Rgb(image.pixel(30, 14)), 0xFFFFFFu);
    // Two points make a straight segment.
    image.fill(Qt::white);
    // The pen covers y = 7.5 to 12.5 around the line, so row 10 is black halfway along and row 14
    // stays white.
    const PointF two[] = { { 10, 10 }, { 90, 10 } };
    g.DrawCurve(&pen, two, 2, 0.4f);
    EXPECT_EQ(Rgb(image.pixel(50, 10)), 0u);
    EXPECT_EQ(Rgb(image.pixel(50, 14)), 0xFFFFFFu);
}

// Reads each style's 8 x 8 cell as 64 bits, row by row. A cell with no bit or all 64 set would be
// a plain colour, and the set refuses a second copy of a pattern seen before.
TEST(Hatch, StylesAreDistinctTwoColourCells)
{
    std::set<std::vector<bool>> seen;
    for (int s = HatchStyleMin; s <= HatchStyleMax; ++s) {
        std::vector<bool> cell;
        int set = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                cell.push_back(HatchBrush::CellSet(static_cast<HatchStyle>(s), x, y));
                set += cell.back();
            }
        EXPECT_GT(set, 0) << s;
        EXPECT_LT(set, 64) << s;
        EXPECT_TRUE(seen.insert(cell).second) << "style " << s << " repeats another";
    }
    // GDI+ numbers its styles 0 to 52, so 53 is the first value past them. A constructor returns
    // no status, so the refusal is read from the object.
    HatchBrush bad(static_cast<HatchStyle>(53), Color(255, 0, 0, 0));
    EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
}

// Row 0 takes the foreground and row 1 the background, both at full alpha, so the gaps are painted
// too. Row 8 repeats row 0 because the cell is 8 pixels high.
TEST(Hatch, FillIsOpaqueAndAlignedToPixels)
{
    Bitmap bitmap(16, 16, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    HatchBrush brush(HatchStyleHorizontal, Color(255, 255, 0, 0), Color(255, 0, 0, 255));
    g.FillRectangle(&brush, 0.0f, 0.0f, 16.0f, 16.0f);
    Color c;
    bitmap.GetPixel(3, 0, &c);
    EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
    bitmap.GetPixel(3, 1, &c);
    EXPECT_EQ(c.GetValue(), 0xFF0000FFu);
    bitmap.GetPixel(3, 8, &c);
    EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
}

// With 101 pixels, the centre of pixel 50 lies at 50.5 / 101, exactly half way, which gives about
// 128. The end pixels lie half a pixel inside the gradient, so they get a margin instead of the
// exact end colours.
TEST(Gradient, RunsBetweenTheColoursAlongTheMode)
{
    Bitmap bitmap(101, 101, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    LinearGradientBrush horizontal(
        RectF(0, 0, 101, 101), Color(255, 0, 0, 0), Color(255, 255, 255, 255), LinearGradientModeHorizontal);
    g.FillRectangle(&horizontal, 0.0f, 0.0f, 101.0f, 101.0f);
    Color left, middle, right, lowMiddle;
    bitmap.GetPixel(0, 50, &left);
    bitmap.GetPixel(50, 50, &middle);
    bitmap.GetPixel(100, 50, &right);
    bitmap.GetPixel(50, 100, &lowMiddle);
    EXPECT_LT(left.GetR(), 8);
    EXPECT_GT(right.GetR(), 247);
    EXPECT_NEAR(middle.GetR(), 128, 6);
    EXPECT_EQ(middle.GetR(), lowMiddle.GetR()); // constant down a column

    // Both ends are black and differ only in alpha, 255 to 0, so this run shows that alpha is
    // interpolated as well as colour.
    LinearGradientBrush vertical(
        RectF(0, 0, 101, 101), Color(255, 0, 0, 0), Color(0, 0, 0, 0), LinearGradientModeVertical);
    Bitmap clear(101, 101, PixelFormat32bppARGB);
    Graphics g2(&clear);
    g2.FillRectangle(&vertical, 0.0f, 0.0f, 101.0f, 101.0f);
    Color top, bottom;
    clear.GetPixel(50, 0, &top);
    clear.GetPixel(50, 100, &bottom);
    EXPECT_GT(top.GetA(), 247);
    EXPECT_LT(bottom.GetA(), 8);
}

// The tile is one red and one blue pixel. At x = 2 plain tiling starts again with red, while the
// flipped copy is mirrored and starts with blue.
TEST(Texture, WrapModesTileFlipOrClamp)
{
    Bitmap tile(2, 1, PixelFormat32bppARGB);
    tile.SetPixel(0, 0, Color(255, 255, 0, 0));
    tile.SetPixel(1, 0, Color(255, 0, 0, 255));
    const struct {
        WrapMode mode;
        ARGB expected[6];
    } cases[] = {
        { WrapModeTile, { 0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF } },
        { WrapModeTileFlipX, { 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF } },
        { WrapModeClamp, { 0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF } },
    };
    for (const auto& c : cases) {
        Bitmap target(6, 1, PixelFormat32bppARGB);
        Graphics g(&target);
        // Clamping paints nothing outside the tile, so the white expected from x = 2 onwards is
        // what this clear left there.
        g.Clear(Color(255, 255, 255, 255));
        TextureBrush brush(&tile, c.mode);
        g.FillRectangle(&brush, 0.0f, 0.0f, 6.0f, 1.0f);
        for (int x = 0; x < 6; ++x) {
            Color px;
            target.GetPixel(x, 0, &px);
            EXPECT_EQ(px.GetValue(), c.expected[x]) << "mode " << c.mode << " x " << x;
        }
    }
}

TEST(MatrixOrder, PrependActsFirst)
{
    Matrix m;
    m.Translate(10, 0);
    // Rotating first takes (1, 0) to (0, 1), and the translation then gives (10, 1). In the
    // appended order below, (1, 0) moves to (11, 0) and then turns to (0, 11).
    m.Rotate(90, MatrixOrderPrepend); // rotate, then translate
    PointF p(1, 0);
    m.TransformPoints(&p);
    EXPECT_NEAR(p.X, 10, 1e-5);
    EXPECT_NEAR(p.Y, 1, 1e-5);
    Matrix n;
    n.Translate(10, 0);
    n.Rotate(90, MatrixOrderAppend); // translate, then rotate
    PointF q(1, 0);
    n.TransformPoints(&q);
    EXPECT_NEAR(q.X, 0, 1e-5);
    EXPECT_NEAR(q.Y, 11, 1e-5);
    // An all-zero matrix has determinant 0 and therefore no inverse, which must come back as a
    // status.
    Matrix singular(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(singular.Invert(), InvalidParameter);
}

TEST(Text, StringsInkAndMeasure)
{
    Bitmap bitmap(200, 60, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    g.Clear(Color(255, 255, 255, 255));
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    Font font(u"DejaVu Sans", 20, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(255, 0, 0, 0));
    // Font metrics vary between machines, so the widths are compared with each other: 11
    // characters must measure more than twice as wide as 3. The length -1 means that the string
    // ends at its null.
    StringFormat format(StringFormatFlagsNoClip | StringFormatFlagsNoWrap | StringFormatFlagsNoFitBlackBox);
    RectF one, two;
    ASSERT_EQ(g.MeasureString(u"Kav", -1, &font, PointF(5, 5), &format, &one), Ok);
    ASSERT_EQ(g.MeasureString(u"Kavro board", -1, &font, PointF(5, 5), &format, &two), Ok);
    EXPECT_GT(one.Width, 10);
    EXPECT_GT(two.Width, one.Width * 2);
    EXPECT_EQ(one.X, 5);
    ASSERT_EQ(g.DrawString(u"Kavro", -1, &font, PointF(5, 5), &format, &black), Ok);
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            Color c;
            bitmap.GetPixel(x, y, &c);
            // Counts dark pixels only, so faint smoothed edges alone do not pass for drawn text.
            inked += c.GetR() < 128;
        }
    EXPECT_GT(inked, 30);
}

// Non-finite and huge coordinates and null arguments must come back as InvalidParameter, not reach
// the rasterizer.
TEST(Degenerate, MalformedGeometryIsRefused)
{
    Bitmap bitmap(10, 10, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    Pen pen(Color(255, 0, 0, 0), 1);
    SolidBrush brush(Color(255, 0, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(g.DrawLine(&pen, nan, 0, 5, 5), InvalidParameter);
    EXPECT_EQ(g.FillRectangle(&brush, 0, 0, 1e30f, 5), InvalidParameter);
    EXPECT_EQ(g.DrawLines(&pen, nullptr, 3), InvalidParameter);
    EXPECT_EQ(g.DrawImage(nullptr, 0.0f, 0.0f), InvalidParameter);
    EXPECT_EQ(g.FillRectangle(nullptr, 0, 0, 5, 5), InvalidParameter);
    // At 4 bytes a pixel this picture would take 40 GB. The Graphics built on it can still be
    // constructed, but its drawing must report failure.
    Bitmap tooBig(100000, 100000, PixelFormat32bppARGB);
    EXPECT_NE(tooBig.GetLastStatus(), Ok);
    Graphics onNothing(&tooBig);
    EXPECT_NE(onNothing.FillRectangle(&brush, 0, 0, 5, 5), Ok);
}

} // namespace
