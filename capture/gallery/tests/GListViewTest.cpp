/*
 * Checks how the gallery list draws its cells, names its items, builds its menus and drag data,
 * and loads a folder. The first tests call static functions and need no document. The loading
 * tests connect a view to a document: setting a folder fills in the names at once, then a loader
 * supplies the thumbnails while the test waits for it to finish. The thumbnail size is static and
 * outlives a view, so a test that changes it sets it back to 100.
 */
#include "capture/gallery/GListView.h"
#include "GalleryTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace gallery_test;

namespace {

// A single colour lets one pixel tell whether the picture or the background covers that spot.
QImage Solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(GListView, PicturesAreFittedIntoTheirCellAndBadOnesSaySo)
{
    QImage cell(100, 90, QImage::Format_RGB32);
    // Halved to 100 by 25, the picture starts at row 32 of the 90, so row 45 lies inside it and
    // row 30 in the grey above.
    const QImage wide = Solid(200, 50, Qt::red);
    CGListView::RenderThumbnail(cell, &wide, true);
    // 100 wide, 25 high, centred vertically.
    EXPECT_EQ(QColor(cell.pixel(50, 45)), QColor(Qt::red));
    EXPECT_EQ(QColor(cell.pixel(50, 30)), QColor(220, 220, 220));
    EXPECT_EQ(QColor(cell.pixel(0, 45)), QColor(Qt::red));

    // Scaled by 0.45 the picture is 22 wide and starts at column 39, so column 50 is inside and
    // column 30 outside.
    const QImage tall = Solid(50, 200, Qt::blue);
    CGListView::RenderThumbnail(cell, &tall, true);
    // 90 high, 22 wide, centred horizontally.
    EXPECT_EQ(QColor(cell.pixel(50, 0)), QColor(Qt::blue));
    EXPECT_EQ(QColor(cell.pixel(30, 45)), QColor(220, 220, 220));

    // With false the proportions are given up. Keeping them would make the picture 16 by 4 and
    // leave this corner to the background.
    QImage stretched(16, 16, QImage::Format_RGB32);
    CGListView::RenderThumbnail(stretched, &wide, false);
    EXPECT_EQ(QColor(stretched.pixel(0, 0)), QColor(Qt::red));

    QImage bad = Solid(100, 90, Qt::white);
    CGListView::RenderThumbnail(bad, nullptr, true);
    // Text looks different from font to font, so reddish pixels are counted against a low limit.
    // Neither white nor the grey background can count, because their green is well above 100.
    int failureInk = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 100; ++x)
            failureInk += QColor(bad.pixel(x, y)).red() > 120 && QColor(bad.pixel(x, y)).green() < 100;
    EXPECT_GT(failureInk, 20); // "Bad Image" in the failure colour on the uncleared cell
    EXPECT_EQ(QColor(bad.pixel(99, 89)), QColor(Qt::white));
}

TEST(GListView, LabelsMenusAndDragDataFollowTheKind)
{
    const auto item = [](const char16_t* file, const char16_t* title = u"") {
        SImgFileInfo info;
        info.strFile = file;
        info.strTitle = title;
        return info;
    };
    // A template's label ends at its first dot. For ".tsb" that would leave nothing, so the whole
    // name is kept.
    EXPECT_EQ(CGListView::ItemLabel(item(u"my.template.tsb"), Templates), "my");
    EXPECT_EQ(CGListView::ItemLabel(item(u".tsb"), Templates), ".tsb");
    EXPECT_EQ(CGListView::ItemLabel(item(u"/pics/owl.png"), Favorites), "owl.png");
    EXPECT_EQ(CGListView::ItemLabel(item(u"http://x/1.jpg", u"Volcano"), PhotoSearch), "Volcano");

    using V = std::vector<unsigned>;
    EXPECT_EQ(CGListView::ContextMenuCommands(GalleryFolders, 1), (V { 2016, 2036, 0, 2018, 2040 }));
    EXPECT_EQ(CGListView::ContextMenuCommands(Favorites, 2), (V { 2016, 2036, 0, 2040, 0, 2019 }));
    // For templates only the id after the 0 depends on the selection: 2050 for one, 2056 for
    // three, and neither when the last argument is true.
    EXPECT_EQ(CGListView::ContextMenuCommands(Templates, 1), (V { 2040, 0, 2050, 2017, 2015 }));
    EXPECT_EQ(CGListView::ContextMenuCommands(Templates, 3), (V { 2040, 0, 2056, 2017, 2015 }));
    // The program's own templates are the person's to use, not to delete.
    EXPECT_EQ(CGListView::ContextMenuCommands(Templates, 1, true), (V { 2040, 0, 2017, 2015 }));
    EXPECT_EQ(CGListView::ContextMenuCommands(Templates, 3, true), (V { 2040, 0, 2017, 2015 }));

    // The caller owns the returned object, hence the unique_ptr. Local paths become file URLs,
    // with a space surviving the round trip, and web addresses stay as they are.
    std::unique_ptr<QMimeData> data(CGListView::MakeDragData({ u"/a/b.png", u"/a/c d.png", u"http://x/1.jpg" }));
    ASSERT_EQ(data->urls().size(), 3);
    EXPECT_EQ(data->urls()[1].toLocalFile(), "/a/c d.png");
    EXPECT_EQ(data->urls()[2].toString(), "http://x/1.jpg");
}

TEST(GListView, AFolderShowsNamesAtOnceThenThumbnailsFromTheLoader)
{
    QTemporaryDir folder;
    Solid(64, 32, Qt::red).save(folder.filePath("red.png"));
    // The empty movie and the broken picture below cannot be decoded as images, yet both must
    // appear in the list.
    QFile(folder.filePath("movie.swf")).open(QIODevice::WriteOnly);
    QFile broken(folder.filePath("broken.jpg"));
    broken.open(QIODevice::WriteOnly);
    broken.write("not a picture");
    broken.close();

    // The view keeps working on this document, so the document is declared first and destroyed
    // last.
    CGalleryDoc doc;
    CGListView view(doc);
    std::vector<CString> added;
    bool background = false;
    view.SetAddHandler([&](const std::vector<CString>& paths, bool asBackground) {
        added = paths;
        background = asBackground;
    });
    doc.SetFolder(C(folder.path()), GalleryFolders, u"Mine", false);
    ASSERT_EQ(view.List()->count(), 3); // the names, before any thumbnail
    WaitFor([&] { return !view.IsLoading(); });
    EXPECT_FALSE(view.IsLoading());

    // The row is looked up by its text, because the order in which the folder is listed is not
    // what this test is about.
    int redRow = -1;
    for (int row = 0; row < view.List()->count(); ++row)
        if (view.List()->item(row)->text() == "red.png")
            redRow = row;
    ASSERT_GE(redRow, 0);
    const QImage icon = view.List()->item(redRow)->icon().pixmap(CGListView::LargeCell()).toImage();
    EXPECT_EQ(QColor(icon.pixel(50, 45)), QColor(Qt::red));

    view.List()->item(redRow)->setSelected(true);
    view.AddSelection(true);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], C(folder.path() + "/red.png"));
    EXPECT_TRUE(background);
}

TEST(GListView, ANewSizeOrFolderStopsTheLoaderFirst)
{
    QTemporaryDir folder;
    // Sixty pictures of this size keep the loader busy long enough for the size change to arrive
    // in the middle of its work. The red value ends at 236, within range.
    for (int i = 0; i < 60; ++i)
        Solid(400, 300, QColor(i * 4, 0, 0)).save(folder.filePath(QStringLiteral("p%1.png").arg(i)));
    CGalleryDoc doc;
    CGListView view(doc);
    doc.SetFolder(C(folder.path()), GalleryFolders, u"Many", false);
    view.SetThumbnailSize(150); // while loading: the old loader ends before the new sizes apply
    EXPECT_EQ(CGListView::LargeCell(), QSize(150, 135));
    EXPECT_EQ(CGListView::GetPhotoSizeCode(), 2);
    WaitFor([&] { return !view.IsLoading(); });
    EXPECT_EQ(view.List()->count(), 60);
    // Puts the shared size back for the tests that follow, and the wait lets the loader finish
    // before the view, the document and the folder are destroyed.
    view.SetThumbnailSize(100);
    WaitFor([&] { return !view.IsLoading(); });
}
