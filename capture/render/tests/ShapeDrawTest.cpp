// Shapes drawn by the screen drawing context, checked by their pixels: arrowheads where the
// sub-kind puts them, hollow and translucent fills, own fill colours and gradients.
#include "capture/model/WBShape.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/RenderSettings.h"
#include "capture/render/WBDCWin.h"
#include "platform/gdi/DC.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// COLORREF keeps red in the lowest byte and blue in the third, so red is 0x0000FF and blue
// 0xFF0000.
constexpr COLORREF kShapeWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kShapeBlue = 0xFF0000;

// Gives each test a white 200 by 200 image behind a device context, with smoothing switched on.
// Shapes are drawn through a fresh drawing context per call but onto the same image, so a test
// that draws several times has to whiten it in between. Colours are read back as COLORREF.
class ShapePixels : public ::testing::Test {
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
    static int Red(COLORREF c) { return static_cast<int>(c & 0xFF); }
    static int Green(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
    static int Blue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

    // The angle is in hundredths of a degree, so 9000 is a quarter turn clockwise.
    void Draw(const SShapeStyle& style, int x1, int y1, int x2, int y2, int32_t angle = 0)
    {
        CWBShape shape(1, 0, 0, style);
        shape.SetStartPoint(x1, y1);
        shape.SetEndPoint(x2, y2);
        shape.SetAngle(angle);
        CWBDCWin wb(&dc);
        shape.Draw(&wb, nullptr, false, 200, 200, false, false, false, 1.0);
    }
    // Only the line colour is set to red; the fill fields keep their defaults, with which a filled
    // shape also comes out red.
    static SShapeStyle Style(uint32_t kind, uint32_t subKind, uint32_t width = 3)
    {
        SShapeStyle style;
        style.kind = kind;
        style.subKind = subKind;
        style.lineWidth = width;
        style.lineColour = kRed;
        return style;
    }

    // Declared before the device context that draws on it: members are destroyed in reverse order,
    // so the image outlives its user.
    QImage image;
    CDC dc;
};

TEST_F(ShapePixels, ArrowheadsAppearOnlyAtTheEndsTheSubKindNames)
{
    // A line of width 3 from (20, 100) to (180, 100): arrowheads 15 long and 15 wide.
    const struct {
        uint32_t subKind;
        bool atEnd, atStart;
    } cases[] = { { 0, true, false }, { 1, false, true }, { 2, true, true }, { 3, false, false } };
    for (const auto& c : cases) {
        image.fill(Qt::white);
        Draw(Style(SShapeStyle::kLine, c.subKind), 20, 100, 180, 100);
        // The middle of the line is red whatever the heads do, which proves that the line itself
        // was drawn.
        EXPECT_EQ(At(100, 100), kRed) << c.subKind;
        // Halfway along each wing, 3.75 units off the line.
        EXPECT_EQ(At(172, 96) == kRed && At(172, 104) == kRed, c.atEnd) << c.subKind;
        // Mirrors the check above: 28 is 8 units in from the start at 20, as 172 is from the end
        // at 180.
        EXPECT_EQ(At(28, 96) == kRed && At(28, 104) == kRed, c.atStart) << c.subKind;
        EXPECT_EQ(At(100, 92), kShapeWhite);
    }
}

TEST_F(ShapePixels, HollowTranslucentAndOwnFillsColourTheInside)
{
    // Sub-kind 4 of the rectangle is hollow: the outline is drawn and the paper shows through
    // inside.
    Draw(Style(SShapeStyle::kRectangle, 4, 4), 20, 20, 180, 180);
    EXPECT_EQ(At(20, 100), kRed);
    EXPECT_EQ(At(100, 100), kShapeWhite);

    image.fill(Qt::white);
    SShapeStyle translucent = Style(SShapeStyle::kRectangle, 0, 4);
    translucent.translucent = 1;
    Draw(translucent, 20, 20, 180, 180);
    const COLORREF inside = At(100, 100);
    // White and red both have full red, so this channel stays at 255 and the blend shows in the
    // other two: 255 - 153 = 102.
    EXPECT_EQ(Red(inside), 255);
    EXPECT_NEAR(Green(inside), 102, 3); // red at alpha 153 over white
    EXPECT_NEAR(Blue(inside), 102, 3);

    image.fill(Qt::white);
    SShapeStyle own = Style(SShapeStyle::kEllipse, 0, 4);
    // The fill colour is a signed field, hence the cast. Once set it replaces the line colour
    // inside the shape, while the outline stays red.
    own.fillColour = static_cast<int32_t>(kGreen);
    Draw(own, 20, 20, 180, 180);
    EXPECT_EQ(At(100, 100), kGreen);
    EXPECT_EQ(At(100, 20), kRed); // the outline on top
    // (25, 25) lies about 106 from the centre at (100, 100), beyond the radius of 80.
    EXPECT_EQ(At(25, 25), kShapeWhite); // outside the ellipse, inside its box
}

TEST_F(ShapePixels, AGradientRunsFromTheFirstColourToTheSecond)
{
    SShapeStyle gradient = Style(SShapeStyle::kRectangle, 0, 2);
    gradient.fillColour = static_cast<int32_t>(kGreen);
    gradient.secondColour = static_cast<int32_t>(kShapeBlue);
    gradient.firstAlpha = 255;
    gradient.secondAlpha = 255;
    gradient.fillParameter = 0; // horizontal
    Draw(gradient, 20, 20, 180, 180);
    // Sampled 5 units inside each edge, about 3 percent along the run of 160, which keeps clear of
    // the outline. An even blend gives roughly 247 of the near colour and 8 of the far one, well
    // within the limits.
    const COLORREF left = At(25, 100);
    const COLORREF right = At(175, 100);
    EXPECT_GT(Green(left), 200);
    EXPECT_LT(Blue(left), 60);
    EXPECT_GT(Blue(right), 200);
    EXPECT_LT(Green(right), 60);
}

TEST_F(ShapePixels, ATurnedRectangleTurnsAboutItsAnchor)
{
    // 100 by 20 from (100, 40), turned a quarter clockwise about (100, 40): it covers x 80..100
    // and y 40..140.
    SShapeStyle filled = Style(SShapeStyle::kRectangle, 0, 1);
    Draw(filled, 100, 40, 200, 60, 9000);
    // Turned back about the anchor, (90, 120) is (180, 50), which lies inside the rectangle before
    // the turn.
    EXPECT_EQ(At(90, 120), kRed);
    // Inside the rectangle as it lay before the turn, so it is red if the angle is ignored.
    EXPECT_EQ(At(150, 50), kShapeWhite);
}

} // namespace
