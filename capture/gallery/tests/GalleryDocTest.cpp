/*
 * Checks the document behind the gallery: which files a folder shows, how a selection becomes full
 * paths, and how photo results are paged. The list, the window and the photo service are replaced
 * by fakes that answer simply and record what they were told. Setting a folder stops the old
 * loader and starts a new one through the list, which calls back into the document to load the
 * items. Photo searches finish later, so those tests wait until the document is no longer
 * searching before they look at any result.
 */
#include "capture/gallery/GalleryDoc.h"
#include "GalleryTestSupport.h"
#include "capture/gallery/GalleryLists.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace gallery_test;

namespace {

// Loads within StartLoader itself, where the real list works in the background, so the document's
// items are complete as soon as SetFolder returns. A test sets the selection by filling in the
// indices.
class CFakeList : public IGalleryItemList {
public:
    explicit CFakeList(CGalleryDoc& doc)
        : m_doc(doc)
    {
    }
    void StopLoader() override { ++stops; }
    void Clear() override { ++clears; }
    void StartLoader(int kind) override { m_doc.LoadItems(kind); }
    std::vector<int> SelectedIndices() const override { return selected; }
    std::vector<int> selected;
    int stops = 0, clears = 0;

private:
    CGalleryDoc& m_doc;
};

class CFakeWindow : public IGalleryWindowState {
public:
    void ShowKind(int kind) override { shownKind = kind; }
    CString SearchFieldText() const override { return searchText; }
    int SearchType() const override { return 0; }
    void Relayout() override { }
    void ShowResultRange(int first, int last, int total) override { range = { first, last, total }; }
    CString searchText;
    int shownKind = -1;
    std::vector<int> range;
};

// Answers each search with one photo titled with the search text, and always claims 4 pages and
// 180 photos. The page numbers asked for are kept so that a test can see which page was really
// fetched.
class CFakePhotoSearch : public IPhotoSearch {
public:
    bool Search(const CString& text, int, int page, int, std::vector<SImgFileInfo>& items, int& pageCount, int& total,
        const kavro::CHelperCancel*) override
    {
        pages.push_back(page);
        items.push_back({ u"https://photos.test/1.jpg", text, u"101", {} });
        pageCount = 4;
        total = 180;
        return true;
    }
    CString GetPhotoPageUrl(const CString&, const kavro::CHelperCancel*) override { return {}; }
    std::vector<int> pages;
};

// Creates an empty file, which is enough because the document goes by the ending of a name and not
// by the contents.
void Touch(const QString& path) { QFile(path).open(QIODevice::WriteOnly); }

} // namespace

TEST(GalleryDoc, AFolderListsItsPicturesAndMoviesByTheirEndings)
{
    QTemporaryDir folder;
    // "notajpg" is expected in the list: the ending is compared without its dot and without regard
    // to case.
    for (const char* name : { "photo.JPEG", "readme.txt", "notajpg", "clip.flv", "lesson.tsb" })
        Touch(folder.filePath(name));
    // A folder must not be listed, even if its name ends like a picture's.
    QDir(folder.path()).mkdir("pics.jpg");

    CGalleryDoc doc;
    CFakeList list(doc);
    CFakeWindow window;
    doc.SetListView(&list);
    doc.SetWindowState(&window);
    doc.SetFolder(C(folder.path()), GalleryFolders, u"Mine", false);
    EXPECT_EQ(window.shownKind, GalleryFolders);
    EXPECT_EQ(list.stops, 1);
    std::vector<CString> names;
    for (const SImgFileInfo& item : doc.Items())
        names.push_back(item.strFile);
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    EXPECT_EQ(names, (std::vector<CString> { u"clip.flv", u"notajpg", u"photo.JPEG" }));

    doc.SetFolder(C(folder.path()), Templates, u"Templates", true);
    ASSERT_EQ(doc.Items().size(), 1u);
    EXPECT_EQ(doc.Items()[0].strFile, CString(u"lesson.tsb"));
    // The last argument of SetFolder was true here, which marks a root; folders opened with false
    // can be removed.
    EXPECT_FALSE(doc.CanRemoveFolder()); // a root
}

TEST(GalleryDoc, SelectedPathsJoinTheFolderOnceAndFavouritesKeepTheirPaths)
{
    QTemporaryDir folder;
    Touch(folder.filePath("a.png"));
    CGalleryDoc doc;
    CFakeList list(doc);
    doc.SetListView(&list);
    // The folder comes with a slash at its end, and the joined path must still contain only one.
    doc.SetFolder(C(folder.path() + "/"), GalleryFolders, u"Mine", false);
    // The list has a single item, so index 7 points past its end and must be skipped without
    // adding a path.
    list.selected = { 0, 7 };
    ASSERT_EQ(doc.GetSelectedPaths().size(), 1u);
    EXPECT_EQ(doc.GetSelectedPaths()[0], C(folder.path() + "/a.png"));

    CForgetfulUserSettings settings;
    CGalleryLists lists(settings);
    // Of these three only the first is shown for "Birds": the text file has no picture ending and
    // the map belongs to another folder.
    lists.MoveFavorite(u"/pics/Owl.PNG", u"Birds");
    lists.MoveFavorite(u"/pics/notes.txt", u"Birds");
    lists.MoveFavorite(u"/pics/map.png", u"Maps");
    CGalleryDoc favourites(&lists);
    CFakeList favouriteList(favourites);
    favourites.SetListView(&favouriteList);
    favourites.SetFolder(u"Birds", Favorites, u"Birds", false);
    ASSERT_EQ(favourites.Items().size(), 1u);
    favouriteList.selected = { 0 };
    EXPECT_EQ(favourites.GetSelectedPaths()[0], CString(u"/pics/Owl.PNG")); // the file as it is named
    EXPECT_TRUE(favourites.CanRemoveFolder());
}

TEST(GalleryDoc, ItemsAreAddedInFrontOfTheFirstThatDiffersAndKeepTheirNames)
{
    CGalleryDoc doc;
    doc.AddItem(u"B.png");
    doc.AddItem(u"a.png");
    // "a.png" went in front of "B.png". "A.PNG" equals "a.png" when case is ignored, so it passes
    // that one and also lands in front of "B.png".
    doc.AddItem(u"A.PNG");
    ASSERT_EQ(doc.Items().size(), 3u);
    EXPECT_EQ(doc.Items()[0].strFile, CString(u"a.png"));
    EXPECT_EQ(doc.Items()[1].strFile, CString(u"A.PNG")); // the file's own name, so it is found
    EXPECT_EQ(doc.Items()[2].strFile, CString(u"B.png"));
}

TEST(GalleryDoc, PhotoResultsPageWithinTheirCountAndANewSearchStartsAtTheFirstPage)
{
    CGalleryDoc doc;
    CFakeList list(doc);
    CFakeWindow window;
    CFakePhotoSearch search;
    doc.SetListView(&list);
    doc.SetWindowState(&window);
    doc.SetPhotoSearch(&search);
    window.searchText = u"volcano";
    doc.SetFolder({}, PhotoSearch, u"Photos", true);
    WaitFor([&] { return !doc.IsSearching(); });
    EXPECT_EQ(doc.PageCount(), 4);
    // Pages hold 50 photos, so the first one covers 1 to 50 of the 180.
    EXPECT_EQ(window.range, (std::vector<int> { 1, 50, 180 }));

    // Pages count from 0, so the last of 4 is page 3. A step that cannot be made returns false and
    // leaves the page alone.
    EXPECT_TRUE(doc.LastPage());
    EXPECT_FALSE(doc.NextPage());
    EXPECT_EQ(doc.Page(), 3);
    EXPECT_TRUE(doc.PreviousPage());
    // The search text is unchanged, so the reload stays on page 2. With "river" below it starts
    // again at page 0.
    doc.Reload(PhotoSearch);
    WaitFor([&] { return !doc.IsSearching(); });
    EXPECT_EQ(search.pages.back(), 2);
    window.searchText = u"river";
    doc.Reload(PhotoSearch);
    WaitFor([&] { return !doc.IsSearching(); });
    EXPECT_EQ(search.pages.back(), 0);
    EXPECT_TRUE(doc.FirstPage() == false);
    list.selected = { 0 };
    EXPECT_EQ(doc.GetSingleSelectedPhotoIndex(), 0);
    // A photo's path is its web address, with no folder joined in front.
    EXPECT_EQ(doc.GetSelectedPaths()[0], CString(u"https://photos.test/1.jpg"));
}
