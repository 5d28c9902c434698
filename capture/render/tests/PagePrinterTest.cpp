// Pages printed to a PDF printer with their header and footer, read back with poppler.
#include "capture/render/PagePrinter.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBText.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/RichEditTextEngine.h"
#include "capture/render/WBDCWin.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/system/testing/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// What the tool printed on its standard output.
QString Tool(const QString& program, const QStringList& arguments)
{
    std::vector<std::string> words;
    for (const QString& argument : arguments)
        words.push_back(argument.toStdString());
    return QString::fromStdString(kavro::tests::RunTool(program.toStdString(), words, false).output);
}

CString C(const char16_t* s) { return CString(s); }

// Left edge and top of the first word matching, in points, from pdftotext's word boxes.
QPointF WordAt(const QString& boxes, const QString& word)
{
    // The pattern relies on pdftotext writing xMin and yMin first in each word tag; the part
    // before the closing bracket skips the other attributes. The word is escaped, so punctuation
    // in it matches literally.
    const QRegularExpression pattern(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>%1</word>")
                                         .arg(QRegularExpression::escape(word)));
    const QRegularExpressionMatch match = pattern.match(boxes);
    // A missing word gives (-1, -1), which lies outside the positions the callers accept, so it
    // fails there without a separate check.
    return match.hasMatch() ? QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QPointF(-1, -1);
}

TEST(PagePrinter, SettingsFallBackToTheDefaultCells)
{
    // The first character switches the border and the six letters pick the cells, counted from a =
    // 0: e, i, a, c, a, a become 4, 8, 0, 2, 0, 0.
    const SHeaderFooterLayout fallback = CPagePrinter::ParseSetting(C(u"0eiacaa"));
    struct Case {
        const char16_t* setting;
        bool border;
        std::array<int, 6> kinds;
    };
    // An empty setting and letters out of range (z would be 25) both give the default cells. The
    // letter a is a valid 0, so a row of them must stay all zero and not be taken for a missing
    // setting.
    for (const Case& c : { Case { u"", false, fallback.kinds }, Case { u"1bbbbbb", true, { 1, 1, 1, 1, 1, 1 } },
             Case { u"0zzzzzz", false, fallback.kinds }, Case { u"0aaaaaa", false, { 0, 0, 0, 0, 0, 0 } } }) {
        const SHeaderFooterLayout layout = CPagePrinter::ParseSetting(C(c.setting));
        EXPECT_EQ(layout.border, c.border);
        EXPECT_EQ(layout.kinds, c.kinds);
    }
    // The loop compares against this same parsed value, so its numbers are pinned separately here.
    EXPECT_EQ(fallback.kinds, (std::array<int, 6> { 4, 8, 0, 2, 0, 0 }));
    const auto values
        = CPagePrinter::HeaderFooterValues(3, 7, C(u"Demo %2"), QDateTime(QDate(2013, 3, 15), QTime(9, 5)));
    EXPECT_EQ(values[0], C(u"3"));
    EXPECT_EQ(values[1], C(u"7"));
    // The title contains something that looks like a placeholder; it must come through as plain
    // text, not be replaced by another value.
    EXPECT_EQ(values[2], C(u"Demo %2"));
}

TEST(PagePrinter, HeaderAndFooterSitInTheMarginsOfEachPrintedPage)
{
    GdiplusStartupOnce();
    doc_test::CFakeHost host;
    host.boardWidth = 800;
    host.boardHeight = 600;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    // The second page stays empty. It is there so that the page count reads 2 and the footer is
    // seen to change from page to page.
    doc.AppendNewPage();
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 20, 0x00C00000, 100, 100);
    stroke->AddPoint(700, 500);
    doc.GetPageByNumber(1)->GetObjects().Add(stroke);
    doc.GetPageByNumber(1)->ShowAllObjects();
    doc.SetTitle(C(u"Demo"));

    QTemporaryDir dir;
    const QString path = dir.filePath("printed.pdf");
    CDC printer;
    // The paper is A4 in millimetres at 600 dots an inch. The position checks below count in
    // points instead, where 297 mm is about 842.
    ASSERT_TRUE(printer.CreatePdfPrinterDC(path, 210, 297, 600));
    ASSERT_GT(printer.StartDoc(QStringLiteral("Demo")), 0);
    ASSERT_TRUE(CPagePrinter::PrintPages(
        doc, printer, CPageRange(1, 2), C(u"1eiacaa"), QDateTime(QDate(2013, 3, 15), QTime(9, 5))));
    ASSERT_GT(printer.EndDoc(), 0);
    // The temporary directory disappears with the test, so this variable names a place to keep the
    // PDF for a look. QFile::copy does not overwrite, so a file already there stays as it was.
    if (qEnvironmentVariableIsSet("KAVRO_KEEP_PRINT"))
        QFile::copy(path, qEnvironmentVariable("KAVRO_KEEP_PRINT"));

    const QString text = Tool("pdftotext", { "-layout", path, "-" });
    EXPECT_TRUE(text.contains("Meeting: Demo")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 1 of 2")) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 2 of 2")) << text.toStdString();
    // Margins: 9 mm at the left and top (25.5 points), the footer ends 7 mm above the bottom.
    const QString boxes = Tool("pdftotext", { "-bbox", "-f", "1", "-l", "1", path, "-" });
    // Only page 1 was extracted, so the match cannot come from the other page's header.
    const QPointF meeting = WordAt(boxes, "Meeting:");
    EXPECT_NEAR(meeting.x(), 25.5, 1.5);
    EXPECT_NEAR(meeting.y(), 25.5, 3);
    const QPointF page = WordAt(boxes, "Page");
    EXPECT_NEAR(page.x(), 25.5, 1.5);
    // yMin is measured downwards from the top of the page. The footer's lower edge is at 842 -
    // 19.8 = 822.2, so the top of the word must lie between 806.2 and 822.2, within 16 points
    // above that edge.
    EXPECT_GT(page.y(), 842 - 19.8 - 16);
    EXPECT_LT(page.y(), 842 - 19.8);
}

// Puts one plain and one rich text box on separate pages, each with a stroke, then checks the PDF
// from two sides: the words can be extracted as text, and the file holds no images at all.
TEST(PagePrinter, TextBoxesPrintAsTextAndPagesAsDrawingWithoutRasterBands)
{
    GdiplusStartupOnce();
    InstallRichEditTextEngine();
    doc_test::CFakeHost host;
    host.boardWidth = 800;
    host.boardHeight = 600;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    LOGFONTW font {};
    // A negative height asks for the character height, a positive one for the whole cell including
    // internal leading.
    font.lfHeight = -40;
    const std::u16string face = u"Liberation Sans";
    // The copy brings no terminator; the zeroed structure supplies it. A face name must therefore
    // stay shorter than the 32 characters of the field.
    std::copy(face.begin(), face.end(), font.lfFaceName);
    CRichEditTextEngine engine;
    struct Case {
        const char16_t* words;
        bool rich;
    };
    const Case cases[] = { { u"Plainly written", false }, { u"Richly formatted", true } };
    for (const Case& c : cases) {
        const CString text = c.rich ? engine.ConvertPlainToRtf(CString(c.words), font, 0) : CString(c.words);
        // Each case goes on the current last page and a new page is appended after it, so case 0
        // is on page 1 and case 1 on page 2. The empty page 3 left at the end is outside the
        // printed range.
        CPage* page = doc.GetPageByNumber(doc.GetPageCount());
        // Never shown in a view: its layout has no screen metrics yet.
        page->GetObjects().Add(new CWBText(
            doc.NewObjectId(), 100, 100, 100, 100, 700, 200, text, 0, CWBText::kNoColour, CWBText::kNoColour, font, 0));
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 20, 0x00C00000, 100, 400);
        stroke->AddPoint(700, 500);
        page->GetObjects().Add(stroke);
        page->ShowAllObjects();
        doc.AppendNewPage();
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("printed.pdf");
    CDC printer;
    ASSERT_TRUE(printer.CreatePdfPrinterDC(path, 210, 297, 600));
    ASSERT_GT(printer.StartDoc(QStringLiteral("Text")), 0);
    ASSERT_TRUE(CPagePrinter::PrintPages(doc, printer, CPageRange(1, 2), C(u"0aaaaaa"), QDateTime()));
    ASSERT_GT(printer.EndDoc(), 0);

    for (int p = 1; p <= 2; ++p) {
        // One page is extracted at a time, so words on the wrong page do not count. Simplifying
        // turns line breaks into single spaces, so a phrase that wrapped in its box still matches.
        const QString text
            = Tool("pdftotext", { "-f", QString::number(p), "-l", QString::number(p), path, "-" }).simplified();
        EXPECT_TRUE(text.contains(QString::fromStdU16String(cases[p - 1].words))) << p << ": " << text.toStdString();
    }
    // Drawn on the printer, not stretched from pictures of bands.
    EXPECT_EQ(Tool("pdfimages", { "-list", path }).count(u'\n'), 2) << "the list's two heading lines only";
    // The engine is shared by the whole process, so it is taken out again for the tests that
    // follow.
    SetRichTextEngine(nullptr);
}

// Prints a yellow stroke crossing a black one, turns the PDF into a small picture and finds both
// strokes by colour rather than by fixed coordinates, so the margins and scale of the printout
// need not be known.
TEST(PagePrinter, AHighlighterPrintsTranslucentOverTheInkUnderItAsOnTheBoard)
{
    GdiplusStartupOnce();
    doc_test::CFakeHost host;
    host.boardWidth = 800;
    host.boardHeight = 600;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    CPage* page = doc.GetPageByNumber(1);
    // Black ink across the page, and a yellow highlighter stroke over it from top to bottom.
    CWBStroke* ink = doc.CreateStroke(20, 0x000000, 100, 300, 100, 300, CWBDoc::kStrokeMouse, 0);
    ink->AddPoint(700, 300);
    page->GetObjects().Add(ink);
    // Colours are in blue-green-red order, so 0x00FFFF is yellow. No alpha is passed in; the
    // highlighter kind has to supply it, which the next check confirms in the top byte.
    CWBStroke* highlighter = doc.CreateStroke(80, 0x00FFFF, 400, 80, 400, 80, CWBDoc::kStrokeHighlighter, 0);
    ASSERT_NE(highlighter->GetColour() >> 24, 0u) << "highlighter ink is translucent";
    highlighter->AddPoint(400, 520);
    page->GetObjects().Add(highlighter);
    page->ShowAllObjects();

    QTemporaryDir dir;
    const QString path = dir.filePath("printed.pdf");
    CDC printer;
    ASSERT_TRUE(printer.CreatePdfPrinterDC(path, 210, 297, 600));
    ASSERT_GT(printer.StartDoc(QStringLiteral("Highlighter")), 0);
    ASSERT_TRUE(CPagePrinter::PrintPages(doc, printer, CPageRange(1, 1), C(u"0aaaaaa"), QDateTime()));
    ASSERT_GT(printer.EndDoc(), 0);
    // At 40 dots an inch the A4 page is only about 331 by 468 pixels, enough to tell the strokes
    // apart. The tool adds the page number to the given name, hence page-1.ppm.
    Tool("pdftoppm", { "-r", "40", "-f", "1", "-l", "1", path, dir.filePath("page") });
    const QImage paper = QImage(dir.filePath("page-1.ppm")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(paper.isNull());

    // The highlighter's column: yellow (red and green high, blue below that); the ink's row: dark
    // pixels well left of the column.
    QRect column;
    // White paper has blue at 255 and black ink has low red, so neither passes the test for
    // yellow. The matching pixels grow one bounding box.
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            if (const QRgb p = paper.pixel(x, y); qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 170)
                column |= QRect(x, y, 1, 1);
    ASSERT_FALSE(column.isEmpty());
    int inkRow = -1;
    // Looks one column width to the left of the highlighter, clear of its blurred edge but still
    // on the ink, which reaches 300 units to that side. The scan stops at the first dark row, the
    // upper edge of the ink.
    for (int y = column.top(); y <= column.bottom() && inkRow < 0; ++y)
        if (qRed(paper.pixel(column.left() - column.width(), y)) < 80)
            inkRow = y;
    ASSERT_GE(inkRow, 0) << "the ink shows beside the highlighter";
    // One row further down gets past the blended edge row and into the ink itself.
    const QRgb overInk = paper.pixel(column.center().x(), inkRow + 1);
    // Halfway between the top of the column and the ink, only paper lies under the highlighter.
    const QRgb overPaper = paper.pixel(column.center().x(), (column.top() + inkRow) / 2);
    // Solid yellow would read 255 in red here; black showing through pulls it down.
    EXPECT_LT(qRed(overInk), 200) << "the ink under the highlighter still shows";
    // Solid yellow has no blue, so any clear amount of it must come from the white paper beneath.
    EXPECT_GT(qBlue(overPaper), 40) << "the paper shows through: the highlighter is not solid";
    EXPECT_GT(qRed(overPaper), 200);
}

TEST(PagePrinter, InkPrintsInTheShapeTheScreenShowsIt)
{
    GdiplusStartupOnce();
    doc_test::CFakeHost host;
    host.boardWidth = 800;
    host.boardHeight = 600;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    // A pen's jitter across the page: its points 30 units above and below a line, in turn.
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 4, 0x000000, 100, 270);
    // Adds 50 points, x = 112 to 700 in steps of 12. Odd ones lie at 330 and even ones at 270, so
    // the line zigzags around y = 300 from its start at (100, 270).
    for (int x = 112, i = 1; x <= 700; x += 12, ++i)
        stroke->AddPoint(x, i % 2 ? 330 : 270);
    doc.GetPageByNumber(1)->GetObjects().Add(stroke);
    doc.GetPageByNumber(1)->ShowAllObjects();

    // How far the ink strays from its line along the middle half of its length, against that
    // length: the ends of a smoothed stroke keep their points.
    const auto spread = [](const QImage& picture) {
        QRect ink;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qRed(picture.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        // The ends are left out by skipping a quarter of the ink's width on each side; only the
        // height of this middle box is used.
        QRect middle;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left() + ink.width() / 4; x < ink.right() - ink.width() / 4; ++x)
                if (qRed(picture.pixel(x, y)) < 128)
                    middle |= QRect(x, y, 1, 1);
        // Dividing by the ink's own width removes the scale, so a screen bitmap and a scanned page
        // can be compared. The raw zigzag gives about 60 / 600 = 0.1. A picture without ink gives
        // -1 instead of a division by zero.
        return ink.isEmpty() ? -1.0 : double(middle.height()) / ink.width();
    };
    // Smoothing is a global setting, so its value is kept here and put back after both passes.
    const bool smoothing = IsSmoothDrawing();
    for (const bool smooth : { true, false }) {
        SCOPED_TRACE(smooth ? "smoothed" : "as drawn");
        SetSmoothDrawing(smooth);
        QImage white(800, 600, QImage::Format_RGB32);
        white.fill(Qt::white);
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateFromImage(white));
        CDC memory;
        memory.CreateCompatibleDC(nullptr);
        memory.SelectObject(&bitmap);
        // The extents take effect only in a scalable mapping mode, so the mode is set first. Equal
        // window and viewport extents then make one page unit one pixel.
        memory.SetMapMode(MM_ANISOTROPIC);
        memory.SetWindowExt(800, 600);
        memory.SetViewportExt(800, 600);
        {
            CWBDCWin screen(&memory);
            doc.GetPageByNumber(1)->Draw(screen, true, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, true);
        }
        memory.SelectObject(static_cast<CBitmap*>(nullptr));
        const double onScreen = spread(bitmap.Image().convertToFormat(QImage::Format_RGB32));
        // Without this guard, an empty screen picture and an empty printout would both measure -1
        // and count as equal.
        ASSERT_GT(onScreen, 0.0);

        // Each pass has its own directory, so the second cannot read the picture left by the
        // first.
        QTemporaryDir dir;
        const QString path = dir.filePath("printed.pdf");
        CDC printer;
        ASSERT_TRUE(printer.CreatePdfPrinterDC(path, 210, 297, 600));
        ASSERT_GT(printer.StartDoc(QStringLiteral("Wave")), 0);
        ASSERT_TRUE(CPagePrinter::PrintPages(doc, printer, CPageRange(1, 1), C(u"0aaaaaa"), QDateTime()));
        ASSERT_GT(printer.EndDoc(), 0);
        Tool("pdftoppm", { "-r", "150", "-f", "1", "-l", "1", path, dir.filePath("page") });
        const QImage paper = QImage(dir.filePath("page-1.ppm")).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(paper.isNull());
        // The tolerance is 0.02 of the stroke's length, about 12 units of the 600.
        EXPECT_NEAR(spread(paper), onScreen, 0.02);
    }
    SetSmoothDrawing(smoothing);
}

// A line one unit wide is thinner than a pixel when the printed page is viewed at 150 dots an
// inch: 297 mm is about 1754 pixels for 2000 units. The test makes sure such lines do not fade
// away compared with the screen.
TEST(PagePrinter, AGridBackgroundPrintsWithTheLinesThePageShowsOnTheScreen)
{
    GdiplusStartupOnce();
    doc_test::CFakeHost host;
    host.boardWidth = 2000;
    host.boardHeight = 1125;
    CWBDoc doc(&host);
    doc.OnNewDocument();
    // Squared paper as the program's template has it: grey-blue lines one page unit wide.
    SWBBackgroundProps squares;
    squares.fillOn = true;
    squares.gridOn = true;
    // Red is the low byte: 0x70, or 112, against 160 for green and 200 for blue. It differs most
    // from white paper, which is why the measurements below use red.
    squares.gridColour = 0xC8A070;
    doc.GetPageByNumber(1)->SetBackgroundPicture(nullptr, squares, false);

    // The darkest red along a column of a picture, over its middle half: a grid line's colour.
    const auto darkest = [](const QImage& picture) {
        int red = 255;
        // A column crosses the horizontal grid lines, so the minimum finds one wherever it falls.
        // It must not run along a vertical line, which would be dark from end to end whatever the
        // horizontal ones do.
        for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y)
            red = std::min(red, qRed(picture.pixel(picture.width() / 2 + 3, y)));
        return red;
    };
    // The screen: the page at 1 pixel a unit.
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(2000, 1125, 1, 32, nullptr));
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    memory.SelectObject(&bitmap);
    memory.SetMapMode(MM_ANISOTROPIC);
    memory.SetWindowExt(2000, 1125);
    memory.SetViewportExt(2000, 1125);
    CWBDCWin screen(&memory);
    doc.GetPageByNumber(1)->Draw(screen, true, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, true);
    memory.SelectObject(static_cast<CBitmap*>(nullptr));
    const int onScreen = darkest(bitmap.Image().convertToFormat(QImage::Format_RGB32));
    // A fully drawn line reads 112 and bare white 255, so this proves that the grid is on the
    // screen before it serves as the reference.
    ASSERT_LT(onScreen, 130);

    QTemporaryDir dir;
    const QString path = dir.filePath("printed.pdf");
    CDC printer;
    ASSERT_TRUE(printer.CreatePdfPrinterDC(path, 297, 210, 600));
    ASSERT_GT(printer.StartDoc(QStringLiteral("Squares")), 0);
    ASSERT_TRUE(CPagePrinter::PrintPages(doc, printer, CPageRange(1, 1), C(u"0aaaaaa"), QDateTime()));
    ASSERT_GT(printer.EndDoc(), 0);
    // Looked at as closely as a person reads paper: 150 dots an inch.
    Tool("pdftoppm", { "-r", "150", "-f", "1", "-l", "1", path, dir.filePath("page") });
    const QImage paper = QImage(dir.filePath("page-1.ppm")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(paper.isNull());
    // Only fading is limited: with 112 on the screen, the print must stay below 137, while a
    // darker line passes.
    EXPECT_LT(darkest(paper), onScreen + 25) << "on the screen " << onScreen;
}

} // namespace
