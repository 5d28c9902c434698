/*
 * Checks the PDF writer from outside: the tests draw through the handle functions, close the
 * context, and then let separate programs (qpdf, pdftotext, pdffonts, pdfinfo, pdftoppm) judge the
 * file on disk. The usual order is initialise, open, draw, flush each page, close, and only after
 * the close is there a file to look at. Other tests provoke an error and check that the close
 * reports it and that the folder is left as it was. The external programs and the DejaVu font must
 * be installed where the tests run.
 */
#include "outside/pdf/PdfLibrary.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Reads the command's whole output until the pipe ends, with its error output merged in so that it
// can appear in a failure message. The status is what pclose gives, 0 only when the shell ended
// normally with exit code 0. If the pipe cannot be opened the status stays untouched, which is why
// callers that check it start from -1.
std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer {};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int rc = ::pclose(pipe);
    if (status)
        *status = rc;
    return output;
}

// Must hold Cyrillic and Greek glyphs, since the first test shows both through it.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Each test gets a fresh temporary folder, removed with the fixture, so a test may count the files
// in it without seeing those of another.
class PdfLibraryTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return QDir(m_dir.path()).filePath(name).toStdString(); }
    QTemporaryDir m_dir;
};

TEST_F(PdfLibraryTest, DrawnPagesMakeAFileThatPassesTheCheckAndKeepsItsText)
{
    const std::string path = Path("drawn.pdf");
    PDFHandle context = PDFInitializeContext(0, 0, 1);
    ASSERT_NE(context, 0u);
    // Opening a composite document hands back the context's own handle, so success is equality
    // rather than merely non-zero.
    ASSERT_EQ(PDFOpenCompositeDocument(context, path), context);
    EXPECT_EQ(PDFSetOpacity(context, 0.6f, 0.6f), kPdfOk);
    EXPECT_EQ(PDFSetRGBColor(context, 1, 1, 0), kPdfOk);
    EXPECT_EQ(PDFSetLineWidth(context, 12), kPdfOk);
    EXPECT_EQ(PDFMoveto(context, 20, 20), kPdfOk);
    EXPECT_EQ(PDFLineto(context, 300, 200), kPdfOk);
    EXPECT_EQ(PDFStroke(context), kPdfOk);
    const PDFHandle standard = PDFFindFont(context, "Helvetica");
    ASSERT_NE(standard, 0u);
    EXPECT_EQ(PDFSetFont(context, standard, 14), kPdfOk);
    EXPECT_EQ(PDFSetTextPosition(context, 40, 300), kPdfOk);
    EXPECT_EQ(PDFShow(context, "Caf\xC3\xA9 plain"), kPdfOk);
    const PDFHandle trueType = PDFDefineTrueTypeFont(context, kDejaVu);
    ASSERT_NE(trueType, 0u);
    EXPECT_EQ(PDFSetFont(context, trueType, 14), kPdfOk);
    // With a leading of 20 the next line falls at y = 300 - 20 = 280, below the first one at 300.
    EXPECT_EQ(PDFSetNumericTextParameter(context, 3, 20), kPdfOk);
    EXPECT_EQ(PDFMoveTextToNewLine(context, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\xB1\xCE\xB2"),
        kPdfOk); // Привет αβ
    EXPECT_GT(PDFTextWidth(context, "wide text"), 30.0f);
    EXPECT_EQ(PDFFlushPage(context, 612, 792), kPdfOk);
    EXPECT_EQ(PDFFlushPage(context, 792, 612), kPdfOk); // an empty second page
    EXPECT_EQ(PDFCloseAndDestroyContext(context, 0), kPdfOk);

    int status = -1;
    // The check must end with exit code 0; a missing qpdf also fails here, as the shell then
    // returns a non-zero status.
    RunCommand("qpdf --check '" + path + "'", &status);
    EXPECT_EQ(status, 0);
    const std::string text = RunCommand("pdftotext '" + path + "' -");
    EXPECT_NE(text.find("Caf\xC3\xA9 plain"), std::string::npos) << text;
    EXPECT_NE(text.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), std::string::npos) << text;
    const std::string fonts = RunCommand("pdffonts '" + path + "'");
    // pdffonts lists an embedded TrueType font addressed by glyph number under this type.
    EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
    // The page range makes pdfinfo print a size for both pages; without it only the first page's
    // size would appear and the 792 x 612 one could not be found.
    const std::string info = RunCommand("pdfinfo -f 1 -l 2 '" + path + "'");
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\n"))) << info;
    EXPECT_NE(info.find("792 x 612"), std::string::npos) << info;
}

TEST_F(PdfLibraryTest, FailuresAreReturnedAndLeaveNoFile)
{
    struct Case {
        const char* what;
        std::string path;
        bool badPicture;
        bool pageless;
    };
    // One failure each at a different moment: when the file is to be written, while drawing, and
    // at the close because no page was flushed.
    const Case cases[] = {
        { "missing folder", Path("missing/out.pdf"), false, false },
        { "unreadable picture", Path("picture.pdf"), true, false },
        { "no page", Path("empty.pdf"), false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFHandle context = PDFInitializeContext(0, 0, 1);
        ASSERT_EQ(PDFOpenCompositeDocument(context, c.path), context);
        if (c.badPicture) {
            const char junk[] = "not a picture";
            EXPECT_EQ(PDFReadImageData(context, junk, sizeof junk, kPdfImageJpeg, nullptr, nullptr), 0u);
            std::string message;
            EXPECT_NE(PDFGetLastError(context, &message), kPdfOk);
            EXPECT_FALSE(message.empty());
            EXPECT_NE(PDFMoveto(context, 1, 1), kPdfOk); // a failed context draws no more
        }
        // The result is not checked, because after the bad picture this call is refused too; the
        // close below has to report the failure in each case.
        if (!c.pageless)
            PDFFlushPage(context, 100, 100);
        EXPECT_NE(PDFCloseAndDestroyContext(context, 0), kPdfOk);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(c.path)));
        // Looks for any file at all, so a temporary file left beside the target fails the test as
        // well.
        EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(PDFMoveto(12345, 0, 0), kPdfErrorNoContext);
}

TEST_F(PdfLibraryTest, AFailedExportKeepsTheOldFile)
{
    const std::string path = Path("kept.pdf");
    // The unnamed stream is destroyed at the end of the statement, so "old" is on disk before the
    // export starts.
    std::ofstream(path) << "old";
    PDFHandle context = PDFInitializeContext(0, 0, 1);
    PDFOpenCompositeDocument(context, path);
    PDFFlushPage(context, 0, 100); // refused page size
    // The close returns the code of the earlier refused flush, not one of its own.
    EXPECT_EQ(PDFCloseAndDestroyContext(context, 0), kPdfErrorBadArgument);
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "old");
}

TEST_F(PdfLibraryTest, EveryPageKeepsItsOwnContentWhetherDeflatedOrNot)
{
    // Both ways of writing must give the same text; pages are compressed on worker threads while
    // later ones are drawn, so many pages are needed to show a mix-up.
    for (const int compress : { 1, 0 }) {
        const std::string path = Path(compress ? "deflated.pdf" : "plain.pdf");
        PDFHandle context = PDFInitializeContext(0, 0, 1);
        ASSERT_NE(context, 0u);
        ASSERT_EQ(PDFOpenCompositeDocument(context, path), context);
        EXPECT_EQ(PDFSetContentCompression(context, compress), kPdfOk);
        const PDFHandle font = PDFFindFont(context, "Helvetica");
        constexpr int kPages = 40;
        for (int page = 1; page <= kPages; ++page) {
            EXPECT_EQ(PDFSetFont(context, font, 12), kPdfOk);
            EXPECT_EQ(PDFSetTextPosition(context, 40, 700), kPdfOk);
            EXPECT_EQ(PDFShow(context, "Page " + std::to_string(page) + " ends"), kPdfOk);
            // The middle point moves with the page: page 1 draws 10,10 to 21.5,30 to 40,10.25. The
            // last point is the same on all pages, which gives the byte search below a fixed text.
            const float line[] = { 10, 10, 20.5f + page, 30, 40, 10.25f };
            EXPECT_EQ(PDFPolyline(context, line, 3), kPdfOk);
            EXPECT_EQ(PDFStroke(context), kPdfOk);
            // Pages that end with a state saved or a path open are closed as the library would.
            if (page % 3 == 0) {
                EXPECT_EQ(PDFGsave(context), kPdfOk);
            }
            if (page % 4 == 0) {
                EXPECT_EQ(PDFMoveto(context, 5, 5), kPdfOk);
            }
            EXPECT_EQ(PDFFlushPage(context, 612, 792), kPdfOk);
        }
        EXPECT_EQ(PDFCloseAndDestroyContext(context, 0), kPdfOk);

        int status = -1;
        RunCommand("qpdf --check '" + path + "'", &status);
        EXPECT_EQ(status, 0) << compress;
        const std::string text = RunCommand("pdftotext '" + path + "' -");
        size_t at = 0;
        for (int page = 1; page <= kPages; ++page) {
            // Starting from the previous match also proves the page order. The word after the
            // number keeps "Page 1 ends" from matching page 10 or 11.
            at = text.find("Page " + std::to_string(page) + " ends", at);
            ASSERT_NE(at, std::string::npos) << "page " << page << " deflated " << compress;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The polyline's operators show only where the content is written plain.
        EXPECT_EQ(bytes.find("40 10.25 l") != std::string::npos, compress == 0);
    }
}

TEST_F(PdfLibraryTest, ASeeThroughPictureShowsWhatLiesBelowAndItsMaskIsDeflated)
{
    // A large picture, see-through but for a black square, over a red page.
    QImage picture(1200, 1200, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The unnamed painter ends with the statement, so the square is finished before the picture is
    // saved.
    QPainter(&picture).fillRect(QRect(500, 500, 200, 200), Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));

    const std::string path = Path("mask.pdf");
    PDFHandle context = PDFInitializeContext(0, 0, 1);
    ASSERT_NE(context, 0u);
    ASSERT_EQ(PDFOpenCompositeDocument(context, path), context);
    EXPECT_EQ(PDFSetRGBColor(context, 1, 0, 0), kPdfOk);
    EXPECT_EQ(PDFRectangle(context, 0, 0, 300, 300), kPdfOk);
    EXPECT_EQ(PDFFill(context, 0), kPdfOk);
    const PDFHandle image
        = PDFReadImageData(context, png.constData(), std::uint32_t(png.size()), kPdfImagePng, nullptr, nullptr);
    ASSERT_NE(image, 0u);
    // 1200 pixels on 300 points is 4 pixels a point, so the square at 500..700 lands on 125..175
    // points.
    EXPECT_EQ(PDFPlaceImage(context, image, 0, 0, 300, 300), kPdfOk);
    EXPECT_EQ(PDFFlushPage(context, 300, 300), kPdfOk);
    EXPECT_EQ(PDFCloseAndDestroyContext(context, 0), kPdfOk);

    int status = -1;
    RunCommand("qpdf --check '" + path + "'", &status);
    EXPECT_EQ(status, 0);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // One byte a pixel for 1200 x 1200 is 1,440,000 bytes, far above the limit; only a deflated
    // mask fits.
    EXPECT_LT(static_cast<long>(in.tellg()), 100000L) << "a plain mask would take 1.4 MB";
    const std::string raster = Path("mask");
    // At 72 dpi a point is a pixel, so the samples below can be read as page positions: 140,140
    // lies in the square, 20,20 outside. The square is centred, so the direction of y does not
    // matter.
    RunCommand("pdftoppm -r 72 -png '" + path + "' '" + raster + "'", &status);
    const QImage shown(QString::fromStdString(raster + "-1.png"));
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(20, 20), qRgb(255, 0, 0)) << "the page shows through";
    EXPECT_EQ(shown.pixel(140, 140), qRgb(0, 0, 0));
}

} // namespace
