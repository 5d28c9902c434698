// Sizes of exported output and the small tables of the exporters, checked against worked cases.
#include "capture/render/PaperSizes.h"
#include "capture/render/DocumentExport.h"
#include "capture/render/WBDCPdf.h"
#include "platform/gdi/GdiTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Paper sizes are held in millimetres and shown with one decimal: 210 / 25.4 = 8.27 gives "8.3",
// 297 / 25.4 = 11.69 gives "11.7".
TEST(PaperSizes, PaperTableAndFieldsInBothUnits)
{
    EXPECT_EQ(std::u16string(CPaperSizes::Paper(0).name), u"Letter");
    EXPECT_EQ(std::u16string(CPaperSizes::Paper(4).name), u"A4");
    EXPECT_TRUE(CPaperSizes::Paper(10).custom);
    EXPECT_EQ(CPaperSizes::FormatSize(CPaperSizes::Paper(4).widthMm, true), u"8.3");
    EXPECT_EQ(CPaperSizes::FormatSize(CPaperSizes::Paper(4).heightMm, true), u"11.7");
    EXPECT_EQ(CPaperSizes::FormatSize(CPaperSizes::Paper(4).heightMm, false), u"297.0");

    struct Case {
        const char16_t* text;
        bool inch;
        bool accepted;
    };
    // 0.39 inch is 9.9 mm and is refused, 0.4 inch is 10.16 mm and is taken, so the lower limit
    // lies between the two. At the top 5080 mm is still taken and 5080.1 is not. Blanks around the
    // number are skipped, but a unit behind it or an empty field is refused.
    for (const Case& c : { Case { u"0.39", true, false }, Case { u"0.4", true, true }, Case { u" 12.5 ", false, true },
             Case { u"12.5 mm", false, false }, Case { u"5080", false, true }, Case { u"5080.1", false, false },
             Case { u"", false, false } }) {
        double mm = -1;
        EXPECT_EQ(CPaperSizes::ParseCustomSize(c.text, c.inch, mm), c.accepted) << std::string(c.text, c.text + 0);
    }
    // With the first argument true, the range must run upwards and end within the page count: 3 to
    // 2 and 1 to 6 of 5 both fail.
    EXPECT_FALSE(CPaperSizes::IsValidPageRange(true, 3, 2, 5));
    EXPECT_TRUE(CPaperSizes::IsValidPageRange(true, 1, 5, 5));
    EXPECT_FALSE(CPaperSizes::IsValidPageRange(true, 1, 6, 5));
    // With the first argument false the numbers are not checked, so even 9 to 2 of 5 passes.
    EXPECT_TRUE(CPaperSizes::IsValidPageRange(false, 9, 2, 5));
}

TEST(PaperSizes, VectorPagesTurnThePaperAndFitTheBoard)
{
    struct Case {
        double first, second;
        int width, height;
        int pageWidth, pageHeight, viewportWidth, viewportHeight, originX, originY;
    };
    // Paper comes in upright and the page lies on its side: 279.4 mm is 792 points and becomes the
    // width. The 4:3 board then needs 792 * 3 / 4 = 594 of the 612 points of height, and the 18
    // left over are halved into the origin's 9. For A4 the width is 595 * 4 / 3 = 793, which
    // leaves 49, so the origin is 24 after rounding down.
    for (const Case& c : {
             Case { 215.9, 279.4, 1600, 1200, 792, 612, 792, 594, 0, 9 }, // Letter, 4:3 board fills the width
             Case { 210, 297, 1600, 1200, 842, 595, 793, 595, 24, 0 }, // A4 is wider: the height is filled
             Case { 0, 0, 2000, 1500, 2784, 2088, 2784, 2088, 0, 0 }, // no paper: the board's own size
         }) {
        const SPdfPageLayout layout = CPaperSizes::VectorPageLayout(c.first, c.second, c.width, c.height);
        EXPECT_EQ(layout.widthPoints, c.pageWidth);
        EXPECT_EQ(layout.heightPoints, c.pageHeight);
        EXPECT_EQ(layout.viewportExt, CSize(c.viewportWidth, c.viewportHeight));
        EXPECT_EQ(layout.viewportOrg, CPoint(c.originX, c.originY));
    }
}

TEST(PaperSizes, APicturePdfPageIsThePaperWithThePicturePlacedOnItsShape)
{
    // The paper chosen is the page, turned landscape as the vector PDF's; without one, the board's.
    EXPECT_EQ(CPaperSizes::PicturePageSize(215.9, 279.4, 1600, 900), CSize(792, 612));
    // A 16:9 board leaves the page size alone once a paper is given; the board's size counts in
    // the case without one.
    EXPECT_EQ(CPaperSizes::PicturePageSize(210, 297, 1600, 900), CSize(842, 595));
    EXPECT_EQ(CPaperSizes::PicturePageSize(0, 0, 2000, 1500), CSize(2784, 2088));
    struct Case {
        CSize picture;
        CSize paper;
        CSize sheet;
        CRect place;
    };
    // The picture keeps its pixels and the sheet grows around it to the paper's shape. For the
    // wide board the height becomes 1600 * 612 / 792 = 1236, and (1236 - 900) / 2 = 168 is the top
    // margin. For the flipchart the width becomes 800 * 792 / 612 = 1035, and the left margin is
    // 217.
    for (const Case& c : {
             Case { CSize(1600, 900), CSize(792, 612), CSize(1600, 1236), CRect(0, 168, 1600, 1068) }, // wide board
             Case { CSize(600, 800), CSize(792, 612), CSize(1035, 800), CRect(217, 0, 817, 800) }, // flipchart
             Case { CSize(792, 612), CSize(792, 612), CSize(792, 612), CRect(0, 0, 792, 612) }, // the paper's shape
             Case { CSize(480, 360), CSize(0, 0), CSize(480, 360), CRect(0, 0, 480, 360) }, // no paper
         }) {
        // Filled in by the call below, which returns the picture's place on this sheet, so it can
        // be compared only afterwards.
        CSize sheet;
        EXPECT_EQ(CPaperSizes::PictureOnPaper(c.picture, c.paper, sheet), c.place) << c.picture.cx;
        EXPECT_EQ(sheet, c.sheet) << c.picture.cx;
    }
}

TEST(PaperSizes, ExportPictureSizeKeepsWithinItsLimits)
{
    struct Case {
        CSize page;
        double w, h;
        bool keep;
        CSize expected;
    };
    // 1% of 3000 by 1500 is 30 by 15. With the proportions kept, the height goes up to 50 and the
    // width to 100; without them each side goes up to 50 by itself. At the other end 20000 is cut
    // to 5000 and the height follows to 2500.
    for (const Case& c : { Case { CSize(1600, 1200), 0.3, 0.3, true, CSize(480, 360) },
             Case { CSize(3000, 1500), 0.01, 0.01, true, CSize(100, 50) }, // height raised to 50, width follows
             Case { CSize(3000, 1500), 0.01, 0.01, false, CSize(50, 50) },
             Case { CSize(1600, 1200), 0.5, 0.25, true, CSize(800, 600) }, // the larger fraction for both
             Case { CSize(20000, 10000), 1, 1, true, CSize(5000, 2500) } }) {
        EXPECT_EQ(CPaperSizes::ExportImageSize(c.page, c.w, c.h, c.keep), c.expected);
    }
    EXPECT_DOUBLE_EQ(CPaperSizes::ParseFraction(u" 0.5 "), 0.5);
    // Empty, zero, non-numeric and doubled input all fall back to 1.0, which is the full size.
    for (const char16_t* bad : { u"", u"0", u"x", u"0.5 0.6" })
        EXPECT_DOUBLE_EQ(CPaperSizes::ParseFraction(bad), 1.0);
}

TEST(PaperSizes, AspectFitCentresTheRectangle)
{
    // The rectangle is changed in place. At 4:3 a width of 1000 needs a height of 750, and the 250
    // left over are split into 125 above and 125 below.
    CRect wide(0, 0, 1000, 1000);
    CPaperSizes::FitRectToAspect(wide, 400, 300);
    EXPECT_EQ(wide, CRect(0, 125, 1000, 875));
    CRect tall(0, 0, 1000, 1000);
    CPaperSizes::FitRectToAspect(tall, 300, 400);
    EXPECT_EQ(tall, CRect(125, 0, 875, 1000));
}

TEST(SaveAsTypes, FilterPositionsTitlesAndStrokePieces)
{
    // The file type for each filter position in mode 1; type 4 is left out, so from the fourth
    // position on the type is the position plus two.
    const int mode1[] = { 1, 2, 3, 5, 6, 7, 8, 9, 10, 11 };
    for (int position = 0; position < 10; ++position)
        EXPECT_EQ(CDocumentExport::MapSaveAsTypeIndex(position, 1), mode1[position]);
    EXPECT_EQ(CDocumentExport::MapSaveAsTypeIndex(0, 2), CDocumentExport::kTypeWebPage);
    // Characters such as the colon and slash turn into "~" and the extension goes. A dot at the
    // very start does not count as the start of an extension.
    EXPECT_EQ(CDocumentExport::CleanTitle(CString(u"a:b/c.wbd")), CString(u"a~b~c"));
    EXPECT_EQ(CDocumentExport::CleanTitle(CString(u".hidden")), CString(u".hidden"));

    using Chunks = std::vector<std::pair<int, int>>;
    // Each pair is a first point and a count. Neighbouring pieces share one point so that the
    // drawn stroke has no gap: 0 to 401, 401 to 802, 802 to 1199. Up to 500 points stay in one
    // piece, while 501 are split.
    EXPECT_EQ(CWBDCPdf::StrokeChunks(1200), (Chunks { { 0, 402 }, { 401, 402 }, { 802, 398 } }));
    EXPECT_EQ(CWBDCPdf::StrokeChunks(500), (Chunks { { 0, 500 } }));
    EXPECT_EQ(CWBDCPdf::StrokeChunks(501), (Chunks { { 0, 252 }, { 251, 250 } }));
}

TEST(SaveAsTypes, StandardFontsByFaceWeightAndSlant)
{
    // Copies the face without a terminator, so it counts on LOGFONTW starting out zeroed.
    auto font = [](const char16_t* face, int weight, bool italic, BYTE pitchAndFamily = 0) {
        LOGFONTW f;
        f.lfWeight = weight;
        f.lfItalic = italic ? 1 : 0;
        f.lfPitchAndFamily = pitchAndFamily;
        std::char_traits<char16_t>::copy(f.lfFaceName, face, std::char_traits<char16_t>::length(face));
        return f;
    };
    EXPECT_EQ(CWBDCPdf::StandardFontName(font(u"Courier New", 700, true), false), "Courier-BoldOblique");
    // The face is matched without regard to case, and a weight of 550 does not yet count as bold.
    EXPECT_EQ(CWBDCPdf::StandardFontName(font(u"times new roman", 550, false), false), "Times-Roman");
    // Symbol has a single form, so weight and slant are dropped.
    EXPECT_EQ(CWBDCPdf::StandardFontName(font(u"Symbol", 700, true), false), "Symbol");
    EXPECT_EQ(CWBDCPdf::StandardFontName(font(u"Verdana", 400, false), false), "");
    EXPECT_EQ(CWBDCPdf::StandardFontName(font(u"Nowhere Sans", 400, false, 0x20 | 2), true), "Helvetica");
    EXPECT_EQ(CWBDCPdf::StandardFontName(font(u"Nowhere Serif", 700, false, 0x10 | 2), true), "Times-Bold");
    EXPECT_EQ(CWBDCPdf::StandardFontName(font(u"Nowhere Mono", 400, true, 0x30 | 1), true), "Courier-Oblique");
}

} // namespace
