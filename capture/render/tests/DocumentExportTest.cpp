// Exports of a document's pages, each read back by its own reader: PDFs checked by qpdf and
// rendered by poppler against the screen drawing of the same page, pictures decoded, the
// template opened as a document, the web page's script and pictures, the presentation's zip and XML.
#include "capture/render/DocumentExport.h"
#include "capture/document/tests/DocTestSupport.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "capture/model/WBImageData.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBStroke.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/RenderSettings.h"
#include "capture/render/WBDCPdf.h"
#include "capture/render/WBDCWin.h"
#include "platform/base/QtString.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/EnhMetaHeader.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdiplus/Bitmap.h"
#include "platform/gdiplus/Metafile.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/system/testing/ToolRun.h"

#include <gtest/gtest.h>

#include <system_error>

using namespace doc_test;

namespace {

// Red is the lowest byte, so this is a blue of 192 with no red or green; the zero top byte means
// opaque.
constexpr uint32_t kBlue = 0x00C00000;
constexpr uint32_t kHighlighter = 0x9900FFFF; // yellow at opacity 0x99

std::vector<std::string> Utf8(const QStringList& texts)
{
    std::vector<std::string> out;
    for (const QString& text : texts)
        out.push_back(text.toStdString());
    return out;
}

// What the tool printed, errors included.
QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    const kavro::tests::SToolRun run = kavro::tests::RunTool(program.toStdString(), Utf8(arguments), true);
    // A caller that needs just the printed text leaves the pointer null.
    if (exitCode)
        *exitCode = run.exitCode;
    return QString::fromStdString(run.output);
}

// Gives each test a new one-page document on an 800 x 600 board, an exporter for it and a
// temporary folder of its own. Message boxes are answered by the fixture and their texts collected
// in shown, so a test can check what the user would have read and no test waits for a click.
class DocumentExportTest : public ::testing::Test {
protected:
    DocumentExportTest()
        : doc(&host)
    {
        GdiplusStartupOnce();
        // A static setting shared by the whole process, so it is set for each test. The screen
        // drawing needs smooth edges to compare well with poppler's, which are smooth by default.
        CRenderSettings::SetAntiAlias(true);
        host.boardWidth = 800;
        host.boardHeight = 600;
        doc.OnNewDocument();
        // The function captures this, so the destructor has to put the previous one back;
        // otherwise a later message would call into a fixture that is gone.
        m_previous = CMessageBox::SetResponder([this](const CString& text, UINT type) {
            shown.push_back(ToQString(text));
            // The low four bits of the type hold the button set and the icon lies above them:
            // 0x24, a question with Yes and No, masks to 4, MB_YESNO. Other boxes are answered
            // with OK.
            return (type & 0x0F) == MB_YESNO ? answer : IDOK;
        });
        // Runs after the members are constructed, so the temporary folder that holds the template
        // already exists.
        m_exporter.SetHtmlTemplateFolder(FromQString(TemplateFolder()));
    }
    ~DocumentExportTest() override { CMessageBox::SetResponder(m_previous); }

    // The smallest template that still shows the copying works: a page at the top and a script one
    // folder down. The page refers to imagelist.js, which is not part of the template because the
    // export writes it. Both files are flushed and closed as the QFile objects leave scope.
    QString TemplateFolder()
    {
        const QString folder = dir.filePath("template");
        QDir().mkpath(folder + "/scripts");
        QFile index(folder + "/index.htm");
        index.open(QIODevice::WriteOnly);
        index.write("<html><head><script src=\"imagelist.js\"></script></head><body></body></html>");
        QFile nested(folder + "/scripts/viewer.js");
        nested.open(QIODevice::WriteOnly);
        nested.write("// viewer");
        return folder;
    }

    // A page of ink: a thick blue stroke, a highlighter across it and a picture cropped to its
    // left half and mirrored, so its red half shows at the right.
    void FillPage(CPage* page)
    {
        // The y of the points alternates between 100 and 120, as x % 40 is 0 or 20, so the stroke
        // is a zigzag across the page and not a plain line.
        auto* pen = new CWBMouseStroke(doc.NewObjectId(), 24, kBlue, 60, 100);
        for (int x = 80; x <= 740; x += 20)
            pen->AddPoint(x, 100 + (x % 40));
        page->GetObjects().Add(pen);
        // Runs down x = 400 and is 40 wide, so it covers 380 to 420. It is added after the pen, so
        // it lies over the blue ink where they cross.
        auto* highlighter = new CWBMouseStroke(doc.NewObjectId(), 40, kHighlighter, 400, 40);
        for (int y = 60; y <= 560; y += 20)
            highlighter->AddPoint(400, y);
        page->GetObjects().Add(highlighter);

        // Red fills the first 50 of 200 columns. The left half that the crop keeps is therefore
        // half red and half green, which lets the tests tell a missing crop from a missing mirror.
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::green);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 50; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        CWBImageData picture;
        picture.AttachBitmap(std::make_unique<Gdiplus::Bitmap>(image, Gdiplus::PixelFormat32bppRGB), true, 0);
        auto* object = new CWBImageObject(doc.NewObjectId(), &doc, picture, RECT { 100, 300, 300, 500 }, 0, true);
        const RECT bounds { 0, 0, 800, 600 };
        object->SetCrop(0, 0, 0.5f, 1, false, bounds, nullptr);
        object->SetMirrored(true);
        page->GetObjects().Add(object);
        page->ShowAllObjects();
    }

    // Draws a page through the screen's own path, scaled to the given size, as the reference for
    // the exports. At 400 x 300 a board unit is half a pixel, so board point (400, 104) is pixel
    // (200, 52).
    QImage ScreenPicture(int pageNumber, int width, int height)
    {
        CBitmap bitmap;
        bitmap.CreateBitmap(width, height, 1, 32, nullptr);
        CDC memory;
        memory.CreateCompatibleDC(nullptr);
        memory.SelectObject(&bitmap);
        // Done before the mapping is set, so the rectangle is in pixels. Under the mapping for a
        // 400-pixel picture, a width of 400 units would cover just 200 pixels.
        memory.FillSolidRect(0, 0, width, height, 0xFFFFFF);
        // The mode comes first because the extents have no effect in the default mapping mode.
        memory.SetMapMode(MM_ANISOTROPIC);
        memory.SetWindowExt(800, 600);
        memory.SetViewportExt(width, height);
        CWBDCWin dc(&memory);
        doc.GetPageByNumber(pageNumber)->Draw(dc, true, true, false, CPage::kDrawFlagsView, -1, false, 0, 0, true);
        return bitmap.Image().convertToFormat(QImage::Format_RGB32);
    }

    // Renders one page with poppler at an exact pixel size. The result is null when no picture
    // could be read, so the callers check that before they compare.
    QImage PdfPicture(const QString& pdf, int page, int width, int height)
    {
        // With -singlefile the tool adds no page number, so the picture is render.png, and a
        // second call in the same test replaces it.
        const QString prefix = dir.filePath("render");
        RunTool("pdftoppm",
            { "-png", "-f", QString::number(page), "-l", QString::number(page), "-scale-to-x", QString::number(width),
                "-scale-to-y", QString::number(height), "-singlefile", pdf, prefix });
        return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
    }

    // The order of these members matters: the document takes the host's address and the exporter
    // takes the document, so each is constructed after the one it needs and destroyed before it.
    CFakeHost host;
    CWBDoc doc;
    CDocumentExport m_exporter { doc };
    QTemporaryDir dir;
    std::vector<QString> shown;
    // The reply to Yes/No questions; a test sets IDNO before the export to refuse.
    int answer = IDYES;

private:
    CMessageBox::Responder m_previous;
};

// Share of pixels whose channels differ by more than the tolerance.
double DifferingShare(const QImage& a, const QImage& b, int tolerance)
{
    // Pictures of different size count as wholly different, so a wrong size fails the comparison
    // instead of reading pixels outside one of them.
    if (a.size() != b.size())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // One channel over the tolerance is enough, and a difference equal to it still passes:
            // at 48, channels of 200 and 152 match.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++differing;
        }
    // For 400 x 300 pixels, a share below 0.02 means fewer than 2,400 differing pixels.
    return static_cast<double>(differing) / (a.width() * a.height());
}

// Looks closely at the second page, so an export that draws each page right but mixes up their
// order or carries state over would show.
TEST_F(DocumentExportTest, VectorPdfPassesTheCheckAndMatchesTheScreen)
{
    FillPage(doc.GetPageByNumber(1));
    doc.AppendNewPage();
    FillPage(doc.GetPageByNumber(2));
    const QString pdf = dir.filePath("vector.pdf");
    ASSERT_TRUE(m_exporter.Export(CDocumentExport::kTypeVectorPdf, FromQString(pdf), CPageRange(1, 2), 0, 0, true))
        << (shown.empty() ? std::string() : shown.back().toStdString());
    int status = -1;
    RunTool("qpdf", { "--check", pdf }, &status);
    // qpdf exits with 0 when it finds neither errors nor warnings.
    EXPECT_EQ(status, 0);
    // Without paper the page has the board's own size: 800 x 600 units of 0.491 mm.
    EXPECT_TRUE(RunTool("pdfinfo", { pdf }).contains(QRegularExpression("Pages: +2\\n"))) << shown.size();
    // The board is 392.84 x 294.63 mm, the frame the metafile test expects as well. At 72 points
    // to 25.4 mm that is 1113.6 x 835.2, rounded to whole points.
    EXPECT_TRUE(RunTool("pdfinfo", { pdf }).contains("1114 x 835 pts"));

    const QImage screen = ScreenPicture(2, 400, 300);
    const QImage printed = PdfPicture(pdf, 2, 400, 300);
    ASSERT_FALSE(printed.isNull());
    if (qEnvironmentVariableIsSet("KAVRO_KEEP_PDF_RENDER"))
        printed.save(qEnvironmentVariable("KAVRO_KEEP_PDF_RENDER"));
    // The two renderers smooth edges differently, so small differences pass and a few edge pixels
    // may exceed the tolerance.
    EXPECT_LT(DifferingShare(screen, printed, 48), 0.02);
    // The highlighter stays translucent over the ink: yellow darkened, never opaque yellow.
    const QRgb crossing = printed.pixel(200, 52);
    // This pixel is board point (400, 104), inside both strokes. Yellow at 0.6 over a blue of 192
    // comes to about 153, 153, 77, while opaque yellow would have a red of 255.
    EXPECT_LT(qRed(crossing), 160);
    EXPECT_GT(qGreen(crossing), 100);
    // The picture keeps its left (red) half only, mirrored to the right.
    EXPECT_GT(qRed(printed.pixel(140, 200)), 200);
    // Pixel (140, 200) is board point (280, 400), in the right half of the picture's rectangle;
    // (60, 200) is (120, 400), in its left half.
    EXPECT_LT(qGreen(printed.pixel(140, 200)), 60);
    EXPECT_GT(qGreen(printed.pixel(60, 200)), 200);
}

// Fails in two ways, within a page and on opening the file, and checks after both that the folder
// holds what it held before.
TEST_F(DocumentExportTest, FailedVectorExportLeavesNoFileAndSaysSo)
{
    FillPage(doc.GetPageByNumber(1));
    const QString kept = dir.filePath("kept.pdf");
    QFile old(kept);
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();
    // A paper too small for a page makes the library refuse the page.
    EXPECT_FALSE(
        m_exporter.Export(CDocumentExport::kTypeVectorPdf, FromQString(kept), CPageRange(1, 1), 0.1, 0.1, true));
    // The last two texts are compared word for word; at least one more must have come before them.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[shown.size() - 2], "Error exporting the PDF file.");
    EXPECT_EQ(shown.back(), "A problem occurred while saving one or more pages.");
    old.open(QIODevice::ReadOnly);
    // The failed export was aimed at an existing file, which must keep its old content.
    EXPECT_EQ(old.readAll(), "old");
    // A folder that cannot be written is refused before anything is drawn.
    shown.clear();
    EXPECT_FALSE(m_exporter.Export(
        CDocumentExport::kTypeVectorPdf, FromQString(dir.filePath("missing/out.pdf")), CPageRange(1, 1), 0, 0, true));
    EXPECT_TRUE(
        std::any_of(shown.begin(), shown.end(), [](const QString& s) { return s.startsWith("Error opening file"); }));
    // The listing would also show a half-written or temporary file left by either failure.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "kept.pdf" });
}

TEST_F(DocumentExportTest, EveryPictureTypeWritesAFileItsReaderOpens)
{
    FillPage(doc.GetPageByNumber(1));
    doc.AppendNewPage();
    struct Case {
        int type;
        const char* name;
        const char* format;
    };
    // A single page keeps the chosen name without a number, so each file is looked for under
    // exactly the name given.
    for (const Case& c :
        { Case { CDocumentExport::kTypeBmp, "page.bmp", "bmp" }, Case { CDocumentExport::kTypeGif, "page.gif", "gif" },
            Case { CDocumentExport::kTypeJpeg, "page.jpg", "jpeg" },
            Case { CDocumentExport::kTypeTiff, "page.tif", "tiff" },
            Case { CDocumentExport::kTypePng, "page.png", "png" } }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_exporter.Export(c.type, FromQString(dir.filePath(c.name)), CPageRange(1, 1), 0, 0, true));
        QImageReader reader(dir.filePath(c.name));
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        const QImage image = reader.read();
        // A picture that cannot be decoded is null and has size 0 x 0, so this line also checks
        // that the reading worked.
        EXPECT_EQ(image.size(), QSize(800, 600)); // the board's own size
    }
    // Two pages are numbered.
    ASSERT_TRUE(m_exporter.Export(
        CDocumentExport::kTypeJpeg, FromQString(dir.filePath("two.jpg")), CPageRange(1, 2), 0, 0, true));
    // The number has three digits and goes before the extension.
    EXPECT_TRUE(QFile::exists(dir.filePath("two001.jpg")));
    EXPECT_TRUE(QFile::exists(dir.filePath("two002.jpg")));
}

TEST_F(DocumentExportTest, PicturePdfHasAPagePerPictureAndLeavesNoTemporaryFiles)
{
    FillPage(doc.GetPageByNumber(1));
    doc.AppendNewPage();
    // A folder used by the export alone, so the listing below shows exactly what the export left
    // there.
    QDir().mkdir(dir.filePath("out"));
    const QString pdf = dir.filePath("out/pictures.pdf");
    // Letter paper: each picture fitted on a landscape sheet of Letter, as the vector PDF's pages.
    ASSERT_TRUE(
        m_exporter.Export(CDocumentExport::kTypePicturePdf, FromQString(pdf), CPageRange(1, 2), 215.9, 279.4, true));
    int status = -1;
    RunTool("qpdf", { "--check", pdf }, &status);
    EXPECT_EQ(status, 0);
    const QString info = RunTool("pdfinfo", { pdf });
    EXPECT_TRUE(info.contains(QRegularExpression("Pages: +2\\n"))) << info.toStdString();
    // Letter is 215.9 x 279.4 mm, 612 x 792 points, given upright; the sheet is turned because the
    // board is wider than high.
    EXPECT_TRUE(info.contains("792 x 612 pts")) << info.toStdString();
    EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files), QStringList { "pictures.pdf" });
    // The 4:3 page across the sheet's width, neither stretched nor cut: white above and below.
    const QImage sheet = PdfPicture(pdf, 1, 792, 612);
    ASSERT_FALSE(sheet.isNull());
    // A 4:3 page 792 wide is 594 high, which leaves (612 - 594) / 2 = 9 rows above and below. Rows
    // 9 to 602 are compared with the screen drawing.
    EXPECT_LT(DifferingShare(sheet.copy(0, 9, 792, 594), ScreenPicture(1, 792, 594), 48), 0.02);
    // Rows 0 to 8 and 603 to 611 are margin; two are tested in each, in the middle of the sheet.
    for (int y : { 0, 5, 606, 611 })
        EXPECT_GE(qGray(sheet.pixel(396, y)), 250) << y;
}

TEST_F(DocumentExportTest, TemplateOpensAsADocument)
{
    FillPage(doc.GetPageByNumber(1));
    doc.AppendNewPage();
    const QString path = dir.filePath("page.tsb");
    // The open document gets a path other than the target, so this is a plain save and not the
    // overwriting that the next test covers.
    doc.SetPathName(FromQString(dir.filePath("elsewhere.wbd")));
    ASSERT_TRUE(m_exporter.Export(CDocumentExport::kTypeDocument, FromQString(path), CPageRange(2, 2), 0, 0, true));
    CFakeHost otherHost;
    CWBDoc other(&otherHost);
    ASSERT_TRUE(other.OnOpenDocument(FromQString(path)));
    // The source has two pages and the range names one, so a count of 2 would mean the range was
    // ignored.
    EXPECT_EQ(other.GetPageCount(), 1);
}

// Saving one page over the file that holds both would lose the other, so the export has to ask.
// The test answers No and expects the file unchanged byte for byte.
TEST_F(DocumentExportTest, PartialSaveOverTheOpenDocumentAsksFirst)
{
    FillPage(doc.GetPageByNumber(1));
    doc.AppendNewPage();
    const QString path = dir.filePath("meeting.wbd");
    // The whole document is saved first, so there is a real file to lose; its path then becomes
    // that of the open document.
    ASSERT_TRUE(doc.SavePagesToFile(FromQString(path), nullptr, false, true));
    doc.SetPathName(FromQString(path));
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    answer = IDNO;
    EXPECT_FALSE(m_exporter.Export(CDocumentExport::kTypeDocument, FromQString(path), CPageRange(1, 1), 0, 0, true));
    // One message means the refusal ends the export quietly, with no error box after the question.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].contains("is the open document"));
    QFile after(path);
    after.open(QIODevice::ReadOnly);
    EXPECT_EQ(after.readAll(), before);
}

// Exports pages 2 and 3 of three. Pictures are numbered by their place in the range, so page 2
// becomes page001.jpg at index 0, and the viewer's arrays have no empty first element.
TEST_F(DocumentExportTest, WebPageListsItsPicturesByPositionWithoutHoles)
{
    doc.AppendNewPage();
    doc.AppendNewPage();
    FillPage(doc.GetPageByNumber(2));
    doc.SetTitle(FromQString("Demo.wbd"));
    // A creation time of 0 is written as "--:--", so the expected script does not depend on the
    // clock or the time zone.
    doc.SetCreationTime(0);
    ASSERT_TRUE(m_exporter.Export(
        CDocumentExport::kTypeWebPage, FromQString(dir.filePath("site.htm")), CPageRange(2, 3), 0, 0, true));
    // The chosen site.htm names a folder, site, and the page itself is index.htm inside it.
    const QString root = dir.filePath("site");
    EXPECT_TRUE(QFile::exists(root + "/index.htm"));
    EXPECT_TRUE(QFile::exists(root + "/scripts/viewer.js"));
    EXPECT_TRUE(QDir(root + "/images").exists());
    QFile script(root + "/imagelist.js");
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(script.readAll());
    // The script is compared whole, line ends and spaces included; the title has lost the
    // extension of "Demo.wbd".
    EXPECT_EQ(text,
        "var MeetingTitle = \"Kavro Meeting: Demo\" \r\nvar MeetingDate = \"--:--\" \r\n"
        "var thumbimages=new Array() \r\nvar pageimages=new Array() \r\n"
        "pageimages[0]=\"pages/page001.jpg\"\r\nthumbimages[0]=\"pages/thumb001.jpg\"\r\n"
        "pageimages[1]=\"pages/page002.jpg\"\r\nthumbimages[1]=\"pages/thumb002.jpg\"\r\n");
    for (const char* picture : { "page001.jpg", "page002.jpg", "thumb001.jpg", "thumb002.jpg" })
        EXPECT_FALSE(QImage(root + "/pages/" + picture).isNull()) << picture;
    EXPECT_EQ(QImage(root + "/pages/thumb001.jpg").width(), 88);
    // The same name again: the folder exists, nothing of it is touched.
    shown.clear();
    EXPECT_FALSE(m_exporter.Export(
        CDocumentExport::kTypeWebPage, FromQString(dir.filePath("site.htm")), CPageRange(2, 3), 0, 0, true));
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.front().startsWith("Error creating new directory"));
    // The script of the first export must still be there after the refused second one.
    EXPECT_TRUE(QFile::exists(root + "/imagelist.js"));
}

// The cases run in order in one folder, and the last depends on the first having made "site". An
// empty error code marks a case that must succeed.
TEST_F(DocumentExportTest, AWebPageMakesTheFoldersItNeedsOrSaysWhyOneCannotBeMade)
{
    FillPage(doc.GetPageByNumber(1));
    // A plain file called "notes" stands where the third case needs a folder, so creating a folder
    // below it fails with "not a directory".
    QFile blocker(dir.filePath("notes"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        const char* target; // the chosen file, below the test's folder
        const char* made; // the folder left behind, relative; empty when none
        std::errc reason; // what the message says when the folders cannot be made
    };
    const Case cases[] = {
        { "site.htm", "site", {} }, { "lessons/week 1/site.htm", "lessons/week 1/site", {} },
        { "notes/week 1/site.htm", "", std::errc::not_a_directory },
        { "site.htm", "site", std::errc::file_exists }, // the folder of the first case is not touched
    };
    for (const Case& c : cases) {
        shown.clear();
        const bool ok = m_exporter.Export(
            CDocumentExport::kTypeWebPage, FromQString(dir.filePath(c.target)), CPageRange(1, 1), 0, 0, true);
        EXPECT_EQ(ok, c.reason == std::errc {}) << c.target;
        if (c.reason == std::errc {}) {
            // The streamed text is evaluated when the check fails, and the list then has a first
            // element.
            EXPECT_TRUE(shown.empty()) << c.target << ": " << shown.front().toStdString();
            EXPECT_FALSE(QImage(dir.filePath(c.made) + "/pages/page001.jpg").isNull()) << c.target;
            continue;
        }
        ASSERT_EQ(shown.size(), 1u) << c.target;
        // The expected reason is built from the error code, since its wording belongs to the
        // system's library and not to the program.
        const QString reason = QString::fromStdString(std::make_error_code(c.reason).message());
        EXPECT_TRUE(shown[0].startsWith("Error creating new directory")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(reason)) << shown[0].toStdString();
        // Neither failure has to do with space, so the message must not blame the disk.
        EXPECT_FALSE(shown[0].contains("Low disk space")) << shown[0].toStdString();
    }
    // The refused last case must leave the first case's files in place.
    EXPECT_TRUE(QFile::exists(dir.filePath("site/imagelist.js")));
    EXPECT_FALSE(QFileInfo(dir.filePath("notes")).isDir());
}

TEST_F(DocumentExportTest, PresentationIsAZipOfValidXmlWithASlidePerPage)
{
    FillPage(doc.GetPageByNumber(1));
    doc.AppendNewPage();
    const QString path = dir.filePath("talk.odp");
    ASSERT_TRUE(m_exporter.Export(CDocumentExport::kTypePresentation, FromQString(path), CPageRange(1, 2), 0, 0, true));
    // An outside reader checks the archive: testzip reads each entry and compares its checksum,
    // and the XML parts must parse. The entry "mimetype" has to be first and stored, which
    // compress_type 0 says. The blank after "<draw:page" keeps longer element names out of the
    // count.
    const QString check
        = QStringLiteral("import sys, zipfile, xml.dom.minidom as m\n"
                         "z = zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "names = z.namelist()\n"
                         "assert names[0] == 'mimetype' and z.getinfo('mimetype').compress_type == 0\n"
                         "for n in ('content.xml', 'styles.xml', 'META-INF/manifest.xml'): m.parseString(z.read(n))\n"
                         "print(z.read('content.xml').decode().count('<draw:page '), len([n for n in names if "
                         "n.startswith('Pictures/')]))\n");
    int status = -1;
    const QString output = RunTool("python3", { "-c", check, path }, &status);
    // A failed assert in the script gives a nonzero exit code, and its traceback is in the printed
    // output.
    EXPECT_EQ(status, 0) << output.toStdString();
    // Two slides and two pictures, one of each for a page, although the second page is empty.
    EXPECT_EQ(output.trimmed(), "2 2");
}

// Draws straight on the PDF context, without a document page, and lets the poppler tools read the
// text and the fonts back. Western text may use a built-in PDF font; other letters need one
// embedded in the file.
TEST_F(DocumentExportTest, TextOutsideTheWesternCodePageSurvivesInAnEmbeddedFont)
{
    const QString pdf = dir.filePath("text.pdf");
    {
        CWBDCPdf dc(FromQString(pdf));
        ASSERT_TRUE(dc.HasContext());
        dc.SetPageSize(false, 400, 300);
        LOGFONTW font;
        // A negative height gives the size of the letters themselves, without the extra space of
        // the line.
        font.lfHeight = -24;
        font.lfWeight = 400;
        std::u16string face = u"Arial";
        std::copy(face.begin(), face.end(), font.lfFaceName);
        const CString latin(u"Plain caf\u00E9");
        // Cyrillic and Greek letters, which the Western code page does not have.
        const CString other(u"\u041F\u0440\u0438\u0432\u0435\u0442 \u03B1\u03B2\u03B3");
        dc.DrawTextLines(&latin, &font, 0, 20, 20, 0, 0, 0, 0, 0, false);
        dc.DrawTextLines(&other, &font, 0, 20, 80, 0, 0, 0, 0, 0, false);
        dc.FlushPage();
        // The document is closed, and the context destroyed at the end of the block, before the
        // tools open the file.
        dc.CloseDocument();
    }
    const QString text = RunTool("pdftotext", { pdf, "-" });
    // Text comes back right when the PDF maps its glyphs to characters, not just when it looks
    // right on the page.
    EXPECT_TRUE(text.contains(QString::fromUtf16(u"Plain caf\u00E9"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf16(u"\u041F\u0440\u0438\u0432\u0435\u0442 \u03B1\u03B2\u03B3")))
        << text.toStdString();
    const QString fonts = RunTool("pdffonts", { pdf });
    EXPECT_TRUE(fonts.contains("Helvetica")) << fonts.toStdString();
    // The "yes" after the encoding is the column that says the font is embedded.
    EXPECT_TRUE(fonts.contains(QRegularExpression("CID TrueType +Identity-H +yes"))) << fonts.toStdString();
    EXPECT_LT(QFileInfo(pdf).size(), 150000); // only the glyphs used
}

TEST_F(DocumentExportTest, MetafilesAreNumberedPerPageAndShowThePageToAnotherReader)
{
    FillPage(doc.GetPageByNumber(1));
    doc.AppendNewPage();
    FillPage(doc.GetPageByNumber(2));
    const QString first = dir.filePath("lesson001.emf");
    ASSERT_TRUE(m_exporter.Export(
        CDocumentExport::kTypeMetafile, FromQString(dir.filePath("lesson.emf")), CPageRange(1, 2), 0, 0, true))
        << (shown.empty() ? std::string() : shown.back().toStdString());
    // A successful export shows no message at all.
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(QFile::exists(dir.filePath("lesson002.emf")));

    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const auto header = ReadEnhMetaHeader(data, static_cast<size_t>(bytes.size()));
    ASSERT_TRUE(header.has_value());
    // The length in the header must be that of the file, so a cut or padded file is noticed.
    EXPECT_EQ(header->totalBytes, static_cast<uint32_t>(bytes.size()));
    // Without paper the frame is the board's own size: 800 x 600 units of 0.491 mm.
    EXPECT_NEAR(header->FrameWidth(), 39284, 2);
    EXPECT_NEAR(header->FrameHeight(), 29463, 2);

    // Drawn by an independent reader: the ink, the mirrored picture and the paper where the
    // screen has them. (Metafile ink is drawn through its points without the screen's
    // smoothing.) The highlighter is masked into the ink it crosses, which still shows.
    QImage played(400, 300, QImage::Format_ARGB32_Premultiplied);
    played.fill(Qt::white);
    ASSERT_TRUE(Gdiplus::PlayEnhMetafile(data, static_cast<size_t>(bytes.size()), played));
    // This cutout is board area 80 to 320 by 280 to 520: the picture with a margin of 20 units.
    // Neither stroke reaches it, so the different smoothing of ink does not count.
    const QImage screen = ScreenPicture(1, 400, 300).copy(40, 140, 120, 120);
    EXPECT_LT(DifferingShare(screen, played.convertToFormat(QImage::Format_RGB32).copy(40, 140, 120, 120), 64), 0.02);
    // Pixel (30, 50) is board point (60, 100), where the pen stroke starts, away from the
    // highlighter.
    EXPECT_GT(qBlue(played.pixel(30, 50)), 150);
    EXPECT_LT(qRed(played.pixel(30, 50)), 100);
    EXPECT_GT(qRed(played.pixel(140, 200)), 200); // the picture's red half, mirrored to the right
    EXPECT_GT(qGreen(played.pixel(60, 200)), 200);
    EXPECT_GT(qRed(played.pixel(200, 200)), 200); // the highlighter
    EXPECT_LT(qRed(played.pixel(200, 50)), 60); // the blue ink under it
    EXPECT_LT(qGreen(played.pixel(200, 50)), 60);
    EXPECT_GT(qBlue(played.pixel(200, 50)), 40);
    // Board point (600, 500) lies clear of both strokes and the picture, so the paper must still
    // be pure white.
    EXPECT_EQ(QColor(played.pixel(300, 250)), QColor(Qt::white));
}

// The target folder does not exist, so page 1 already fails. The range has two pages, which gives
// the question about going on a meaning.
TEST_F(DocumentExportTest, AMetafileThatCannotBeWrittenSaysWhichPageAndAsksToGoOn)
{
    FillPage(doc.GetPageByNumber(1));
    doc.AppendNewPage();
    answer = IDNO;
    EXPECT_FALSE(m_exporter.Export(
        CDocumentExport::kTypeMetafile, FromQString(dir.filePath("missing/lesson.emf")), CPageRange(1, 2), 0, 0, true));
    ASSERT_EQ(shown.size(), 1u); // asked once, and No stops the export
    // The message names the page that failed; after No there must be none about page 2.
    EXPECT_TRUE(shown[0].startsWith("Error saving page 1 to file")) << qPrintable(shown[0]);
    EXPECT_TRUE(shown[0].endsWith("Continue to save other pages?"));
}

} // namespace
