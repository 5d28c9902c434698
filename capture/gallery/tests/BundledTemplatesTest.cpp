// The two templates installed with the suite: each is a document of one page that the program
// reads back with its background and its pictures. The same code made them: run the disabled
// test with KAVRO_WRITE_TEMPLATES set to a folder to write them again.
#include "capture/document/DocumentImport.h"
#include "capture/document/WBDoc.h"
#include "capture/model/BackgroundProps.h"
#include "capture/model/Page.h"
#include "capture/model/PageRange.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBImageObject.h"
#include "capture/render/DocumentExport.h"
#include "platform/base/QtString.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

namespace {

struct STemplate {
    const char* file;
    int gridStyle; // 0 squares of 25, 2 lines every 25
    std::vector<const char*> pictures; // clip art placed in a row across the page
};

const CSize kSmallestBoard(1024, 768);

const STemplate kTemplates[] = {
    { "Squared Paper.tsb", 0, { "check.png" } },
    { "Weather Chart.tsb", 2, { "sun.png", "cloud.png", "raindrop.png", "lightning.png" } },
};

QString Installed(const char* folder, const char* name)
{
    return QDir(QStringLiteral(KAVRO_BIN_DIR)).filePath(QString::fromLatin1(folder) + u'/' + QString::fromLatin1(name));
}

int PictureCount(const CPage& page)
{
    int pictures = 0;
    for (INT_PTR i = 0; i < page.GetObjects().GetSize(); ++i)
        pictures += dynamic_cast<CWBImageObject*>(page.GetObjects()[i]) != nullptr;
    return pictures;
}

TEST(BundledTemplates, EachIsOnePageWithItsBackgroundAndPictures)
{
    for (const STemplate& made : kTemplates) {
        const QString path = Installed("Templates", made.file);
        ASSERT_TRUE(QFileInfo::exists(path)) << made.file;
        CWBDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        const int pages = document.GetPageCount();
        ASSERT_TRUE(document.Import().ImportFile(FromQString(path), 0, 0)) << made.file;
        ASSERT_EQ(document.GetPageCount(), pages + 1) << made.file;
        // The imported page is the one with a grid.
        CPage* page = nullptr;
        SWBBackgroundProps background;
        for (CPage* candidate : document.GetAllPages())
            if (candidate->GetBackgroundProps(background) && background.gridOn)
                page = candidate;
        ASSERT_NE(page, nullptr) << made.file;
        page->GetBackgroundProps(background);
        EXPECT_EQ(background.gridStyle, made.gridStyle);
        EXPECT_EQ(PictureCount(*page), int(made.pictures.size())) << made.file;
        // The pictures lie on any page the template goes onto, each in a place of its own.
        const CRect sheet(0, 0, kSmallestBoard.cx, kSmallestBoard.cy);
        std::set<LONG> lefts;
        for (INT_PTR i = 0; i < page->GetObjects().GetSize(); ++i) {
            const auto* picture = dynamic_cast<CWBImageObject*>(page->GetObjects()[i]);
            if (!picture)
                continue;
            const CRect rect = picture->GetRect();
            EXPECT_TRUE(rect.left >= sheet.left && rect.top >= sheet.top && rect.right <= sheet.right
                && rect.bottom <= sheet.bottom)
                << made.file << ": " << rect.left << "," << rect.top << " " << rect.right << "," << rect.bottom
                << " on a page of " << sheet.right << " x " << sheet.bottom;
            lefts.insert(rect.left);
        }
        EXPECT_EQ(lefts.size(), made.pictures.size()) << made.file;
    }
}

TEST(BundledTemplates, DISABLED_WriteThem)
{
    const QString folder = qEnvironmentVariable("KAVRO_WRITE_TEMPLATES");
    ASSERT_FALSE(folder.isEmpty());
    for (const STemplate& made : kTemplates) {
        CWBDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        if (document.GetPageCount() == 0)
            document.AppendNewPage();
        CPage* page = document.GetCurrentPage();
        ASSERT_NE(page, nullptr);
        SWBBackgroundProps background;
        background.fillOn = true;
        background.gridOn = true;
        background.gridStyle = made.gridStyle;
        background.gridColour = 0xC8A070;
        page->SetBackgroundPicture(nullptr, background, false);
        // The page is stored without a size, so that it takes the size of the page it goes onto;
        // its pictures lie within the smallest board the program is used with.
        const CSize size = kSmallestBoard;
        const int count = int(made.pictures.size());
        for (int i = 0; i < count; ++i) {
            const QString picture = Installed("Gallery", made.pictures[size_t(i)]);
            const int x = count == 1 ? size.cx - 150 : size.cx * (2 * i + 1) / (2 * count);
            const int y = count == 1 ? 150 : size.cy / 6;
            ASSERT_TRUE(document.InsertPictureFiles({ FromQString(picture) }, x, y, -1)) << made.pictures[size_t(i)];
        }
        const QString path = QDir(folder).filePath(QString::fromLatin1(made.file));
        ASSERT_TRUE(CDocumentExport(document).Export(
            CDocumentExport::kTypeDocument, FromQString(path), CPageRange(1, 1), 0, 0, true));
    }
}

} // namespace
