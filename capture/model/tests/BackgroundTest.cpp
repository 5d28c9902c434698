// Page backgrounds: the placement rectangle, fills, pictures and grids by pixels, and the page's
// background operations.

#include "capture/model/PictureSettings.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/tests/ModelTestSupport.h"
#include "capture/model/tests/ObjectMakers.h"
#include "capture/model/tests/PageTestFakes.h"
#include "platform/gdiplus/Bitmap.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace model_test;

namespace {

// The picture goes through PNG bytes, so the store fills itself by its own loader. A failed load
// is recorded but does not stop the test, and the store is returned regardless. The caller owns it
// and must keep it while a raw pointer from get() is in use.
std::unique_ptr<CWBImageData> PictureOf(const QImage& image)
{
    const Bytes png = Encode(image, "PNG");
    auto store = std::make_unique<CWBImageData>();
    EXPECT_TRUE(store->LoadFromBytes(png.data(), png.size()));
    return store;
}

QImage Solid(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Width and height are in page units and the result is scale times as large, so a 100 unit page at
// scale 2 has its centre at pixel 100,100. Conversion to RGB32 lets the checks compare plain
// colours without alpha. With no bitmap the failure is recorded and a null image comes back.
QImage Render(CWBImageData* picture, const SWBBackgroundProps& settings, int width, int height, double scale = 1,
    double thinnestLine = 0)
{
    auto bitmap = CWBBgrBitmap::RenderPageBackground(picture, settings, width, height, scale, thinnestLine);
    EXPECT_TRUE(bitmap);
    return bitmap ? bitmap->QtImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Each channel is compared by itself, since gradients and blending may round by a step or two. The
// point must lie inside the image.
void ExpectColour(const QImage& image, int x, int y, QRgb want, int tolerance = 2)
{
    const QRgb got = image.pixel(x, y);
    EXPECT_NEAR(qRed(got), qRed(want), tolerance) << x << "," << y;
    EXPECT_NEAR(qGreen(got), qGreen(want), tolerance) << x << "," << y;
    EXPECT_NEAR(qBlue(got), qBlue(want), tolerance) << x << "," << y;
}

// Stripes one pixel wide, black and white: a scaled-down copy of them is grey.
QImage Stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // Neighbouring columns average to about 128, well inside the band that GreyPixels counts.
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// Grey pixels along the middle row: none where the stripes were drawn from their own pixels.
int GreyPixels(const QImage& image, int from, int to)
{
    int grey = 0;
    for (int x = from; x < to; ++x) {
        const int red = qRed(image.pixel(x, image.height() / 2));
        // Only red is read, which is enough because the stripes have equal channels. Values 41 to
        // 214 count, so nearly black and nearly white pixels do not.
        grey += red > 40 && red < 215 ? 1 : 0;
    }
    return grey;
}

// Counts the pictures a background hands to the drawing context.
class CPictureCountingDC : public page_test::CRecordingDC {
public:
    explicit CPictureCountingDC(page_test::Log* log)
        : CRecordingDC(log)
    {
    }
    // Only counts the call: nothing is drawn.
    void DrawImage(CWBImageData*, const RECT*, const float[4], bool, int, int, bool, bool, bool, bool, int) override
    {
        ++pictures;
    }
    int pictures = 0;
};

} // namespace

TEST(CWBBgrBitmap, PlacementRectangleFollowsThePlacement)
{
    // A 400 by 300 picture on a 1000 by 1000 page: natural size leaves (1000 - 400) / 2 = 300 at
    // the sides and 350 above and below. Fit enlarges by 2.5 to 1000 by 750, leaving 125 above and
    // below. With a fill the natural placement covers the whole page, as the fill must be painted
    // around the picture.
    const struct {
        int32_t placement;
        bool fill;
        CRect want;
    } cases[] = {
        { SWBBackgroundProps::kNatural, false, CRect(300, 350, 700, 650) },
        { SWBBackgroundProps::kFit, false, CRect(0, 125, 1000, 875) },
        { SWBBackgroundProps::kStretch, false, CRect(0, 0, 1000, 1000) },
        { SWBBackgroundProps::kTile, false, CRect(0, 0, 1000, 1000) },
        { SWBBackgroundProps::kNatural, true, CRect(0, 0, 1000, 1000) },
    };
    for (const auto& c : cases) {
        SWBBackgroundProps settings;
        settings.placement = c.placement;
        settings.fillOn = c.fill;
        EXPECT_EQ(CWBBgrBitmap::PlacementRect(settings, CSize(400, 300), CSize(1000, 1000)), c.want) << c.placement;
    }
}

TEST(CWBBgrBitmap, FillsAndTranslucentPicturesByPixels)
{
    // The settings build up through the test: each step keeps what the earlier ones set.
    SWBBackgroundProps settings;
    ExpectColour(Render(nullptr, settings, 100, 100), 50, 50, qRgb(255, 255, 255));

    settings.fillOn = true;
    settings.fillKind = 1; // default gradient colours 0xE9AC83 (top) to 0x943D12 (bottom)
    const QImage gradient = Render(nullptr, settings, 100, 200);
    // Colours are stored with red in the lowest byte, so 0xE9AC83 is red 0x83, green 0xAC, blue
    // 0xE9.
    ExpectColour(gradient, 50, 0, qRgb(0x83, 0xAC, 0xE9), 3);
    ExpectColour(gradient, 50, 199, qRgb(0x12, 0x3D, 0x94), 3);

    settings.fillKind = 0;
    settings.fillColour = 0x0000FF; // red
    settings.pictureOpacity = 50;
    settings.placement = SWBBackgroundProps::kStretch;
    auto blue = PictureOf(Solid(10, 10, qRgb(0, 0, 255)));
    // Half of blue over red gives about 127.5 in both channels, hence the tolerance of 3.
    ExpectColour(Render(blue.get(), settings, 100, 100), 50, 50, qRgb(128, 0, 127), 3);

    // Natural size in the middle of the page, the fill around it.
    settings.pictureOpacity = 100;
    settings.placement = SWBBackgroundProps::kNatural;
    // At scale 2 the 10 unit picture covers pixels 90 to 110, so 100,100 is picture and 20,20 is
    // fill.
    const QImage natural = Render(blue.get(), settings, 100, 100, 2);
    ExpectColour(natural, 100, 100, qRgb(0, 0, 255));
    ExpectColour(natural, 20, 20, qRgb(255, 0, 0));
}

TEST(CWBBgrBitmap, GridLinesByStyleWidthAndScale)
{
    SWBBackgroundProps settings;
    settings.gridOn = true;
    settings.gridColour = 0x000000;
    const auto dark = [](const QImage& image, int x, int y) { return qRed(image.pixel(x, y)) < 64; };

    settings.gridStyle = 2; // horizontal lines every 25, no vertical ones
    const QImage lines = Render(nullptr, settings, 100, 100);
    EXPECT_FALSE(dark(lines, 10, 0)) << "no line at the top edge";
    EXPECT_TRUE(dark(lines, 10, 25));
    EXPECT_FALSE(dark(lines, 10, 24));
    EXPECT_FALSE(dark(lines, 10, 26));
    EXPECT_FALSE(dark(lines, 25, 10)) << "no vertical lines";

    settings.gridStyle = 0; // width 10: one device pixel at any zoom
    // The line at 25 units falls on pixel 75. Were its width scaled too, it would be three pixels
    // thick and darken a neighbour.
    const QImage zoomed = Render(nullptr, settings, 100, 100, 3);
    EXPECT_TRUE(dark(zoomed, 10, 75));
    EXPECT_FALSE(dark(zoomed, 10, 74));
    EXPECT_FALSE(dark(zoomed, 10, 76));
    EXPECT_TRUE(dark(zoomed, 75, 10));

    settings.gridLineWidth = 20; // two pixels at scale 1
    const QImage wide = Render(nullptr, settings, 100, 100);
    int darkRows = 0;
    // Rows 20 to 29 hold only the line at 25, and column 10 keeps clear of the vertical one there.
    // Counting rows leaves open which two the line takes.
    for (int y = 20; y < 30; ++y)
        darkRows += dark(wide, 10, y) ? 1 : 0;
    EXPECT_EQ(darkRows, 2);

    // On paper a line keeps its width on the page, one unit too, and is never thinner than the
    // thinnest line asked for (a screen's pixel in the printer's dots).
    settings.gridStyle = 2;
    // Ten tenths are one unit, 3 rows at scale 3. A thinnest line of 0 keeps the screen rule of
    // one pixel, 1 leaves the 3 rows, and 6.25 raises them to 6. Thirty tenths make 9 rows,
    // already above 6.25.
    const struct {
        int lineWidth; // tenths of a unit
        double thinnest;
        int rows; // at scale 3
    } paper[] = { { 10, 0, 1 }, { 10, 1, 3 }, { 10, 6.25, 6 }, { 30, 6.25, 9 } };
    for (const auto& c : paper) {
        settings.gridLineWidth = c.lineWidth;
        const QImage printed = Render(nullptr, settings, 100, 100, 3, c.thinnest);
        int rows = 0;
        for (int y = 60; y < 90; ++y)
            rows += dark(printed, 10, y) ? 1 : 0;
        EXPECT_EQ(rows, c.rows) << c.lineWidth << " tenths, thinnest " << c.thinnest;
    }
}

TEST(CWBBgrBitmap, RecordKeepsSettingsAndPicture)
{
    auto picture = PictureOf(Solid(4, 3, qRgb(1, 2, 3)));
    SWBBackgroundProps settings;
    settings.fillOn = true;
    settings.gridOn = true;
    settings.gridStyle = 3;
    settings.gridLineWidth = 37;
    settings.placement = SWBBackgroundProps::kTile;
    CWBBgrBitmap background(nullptr, 0, picture.get(), settings, true);
    const Bytes written = Store([&](CArchive& ar) { ar << &background; });
    CObject* read = nullptr;
    Load(written, [&](CArchive& ar) { read = ar.ReadObject(nullptr); });
    // Ownership is taken before the ASSERT below, which leaves the test at once on failure and
    // would otherwise leak the object.
    std::unique_ptr<CObject> owned(read);
    auto* back = dynamic_cast<CWBBgrBitmap*>(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), CWBObject::kTypeBackground);
    EXPECT_EQ(back->GetBackgroundProps(), settings);
    EXPECT_EQ(back->GetPicture().GetPixelSize(), CSize(4, 3));
}

TEST(CWBBgrBitmap, AnOffscreenBitmapThatCannotBeMadeDrawsNothingAndSaysSo)
{
    int told = 0;
    CWBBgrBitmap::SetLowResourcesHandler([&] { ++told; });
    SWBBackgroundProps settings;
    settings.fillOn = true;
    CWBBgrBitmap background(nullptr, 0, nullptr, settings, false);
    page_test::Log log;
    struct Case {
        const char* name;
        bool allocationFails;
        int page;
        double zoom;
        int told;
    };
    // The last case needs 2000 * 20 = 40000 pixels a side, above the 16384 used in the check on
    // asked.
    const Case cases[] = {
        { "made", false, 100, 2, 0 },
        { "allocation failed", true, 100, 2, 1 },
        // Beyond what any machine gives at once: refused before anything is allocated.
        { "zoomed too far", false, 2000, 20, 1 },
    };
    for (const Case& c : cases) {
        int asked = 0;
        CWBBgrBitmap::SetOffscreenAllocator([&](int width, int height) -> std::unique_ptr<Gdiplus::Bitmap> {
            ++asked;
            if (c.allocationFails)
                return nullptr;
            return std::make_unique<Gdiplus::Bitmap>(width, height, Gdiplus::PixelFormat32bppARGB);
        });
        // Reset for each case, because the handler set above keeps adding to the same counter.
        told = 0;
        CPictureCountingDC dc(&log);
        background.Draw(&dc, nullptr, false, c.page, c.page, false, false, false, c.zoom);
        EXPECT_EQ(told, c.told) << c.name;
        // Either the one picture is drawn or the handler is told once, never both.
        EXPECT_EQ(dc.pictures, 1 - c.told) << c.name;
        // The failing allocation is asked for just once: there is no second try.
        EXPECT_EQ(asked, c.zoom * c.page > 16384 ? 0 : 1) << c.name;
    }
    // Both callbacks are static and hold references to locals of this test, so they must be
    // removed before it ends.
    CWBBgrBitmap::SetOffscreenAllocator(nullptr);
    CWBBgrBitmap::SetLowResourcesHandler(nullptr);
}

TEST(CWBBgrBitmap, ItsPictureDrawnSmallIsDrawnFromTheThumbnail)
{
    // Thumbnails of at most 100 pixels; pictures below 200 device pixels use them.
    CPictureSettings::SetReader(
        [](const char16_t* name, int absent) { return std::u16string(name) == u"FastThumbnailsSize" ? 100 : absent; });
    auto stripes = PictureOf(Stripes(180, 180));
    auto wide = PictureOf(Stripes(400, 180));
    SWBBackgroundProps settings;
    settings.placement = SWBBackgroundProps::kNatural;
    // At natural size on a page of its own size the picture maps pixel to pixel, so grey can only
    // come from the enlarged thumbnail. More than 100 of the 160 columns looked at must be grey.
    EXPECT_GT(GreyPixels(Render(stripes.get(), settings, 180, 180), 10, 170), 100);
    // This picture is also 180 high, but its width of 400 is not below 200, so it is drawn from
    // its own pixels.
    EXPECT_EQ(GreyPixels(Render(wide.get(), settings, 400, 180), 10, 390), 0);
    // The reader is shared by the whole program, so it is removed to keep it from later tests.
    CPictureSettings::SetReader(nullptr);
}
