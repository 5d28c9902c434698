/*
 * Exercises the folder tree against real temporary folders, with settings kept in memory and an
 * item list that only counts loads. The fixture registers its folders, connects the tree to a
 * gallery document and leaves building to the test, which can therefore add entries first.
 * Selecting an item in the tree is expected to reach the document as a kind and folder path. The
 * tests cover the first build, restoring a selection, and nested favourites with dropped files.
 */
#include "capture/gallery/DirTreeCtrl.h"
#include "GalleryTestSupport.h"
#include "capture/gallery/GalleryDoc.h"
#include "capture/gallery/GalleryLists.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>

using namespace gallery_test;

namespace {

// Stands in for the picture list: StartLoader raises a count, so a test can tell that a selection
// caused a load, and the other calls do nothing.
class CRecordingList : public IGalleryItemList {
public:
    void StopLoader() override { }
    void Clear() override { }
    void StartLoader(int) override { ++loads; }
    std::vector<int> SelectedIndices() const override { return {}; }
    int loads = 0;
};

// Two of the picture folders exist on disk, while "Gone" is registered without being created, to
// give the tree an entry whose folder is missing. The callbacks capture this, so a fixture must
// stay where it was constructed.
struct STreeFixture {
    STreeFixture(CDirTreeCtrl::SOptions options = {})
        : lists(user)
    {
        QDir(folder.path()).mkpath("pictures/animals/cats");
        QDir(folder.path()).mkpath("pictures/maps");
        lists.AddImageDirectory(GalleryFolders, u"Clip Art", C(folder.filePath("pictures")), -1, false);
        lists.AddImageDirectory(GalleryFolders, u"Gone", C(folder.filePath("gone")), -1, false);
        doc.SetListView(&list);
        options.openEncyclopedia = [this] { ++encyclopediaOpened; };
        // The folder is named after the kind's number, so a test can see from the path which kind
        // was asked for.
        options.defaultFolder = [this](int kind) { return C(folder.filePath(QString::number(kind))); };
        tree = std::make_unique<CDirTreeCtrl>(lists, settings, options);
        tree->SetGalleryDoc(&doc);
    }
    QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& label)
    {
        for (int i = 0; i < parent->childCount(); ++i)
            if (parent->child(i)->text(0) == label)
                return parent->child(i);
        return nullptr;
    }

    // The order of these members matters: user must exist before lists is built on it, and tree,
    // declared after the objects it works with, is destroyed before them.
    QTemporaryDir folder;
    CForgetfulUserSettings user;
    CGalleryLists lists;
    CMemoryTreeSettings settings;
    CGalleryDoc doc { &lists };
    CRecordingList list;
    std::unique_ptr<CDirTreeCtrl> tree;
    int encyclopediaOpened = 0;
};

} // namespace

TEST(DirTreeCtrl, AFirstBuildShowsTheRootsWithTheGallerySelected)
{
    STreeFixture f;
    f.tree->BuildTree();
    EXPECT_EQ(f.tree->Tree()->topLevelItemCount(), 7); // no document camera here
    QTreeWidgetItem* gallery = f.tree->Root(GalleryFolders);
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(gallery->isExpanded());
    EXPECT_EQ(f.tree->Tree()->currentItem(), gallery);
    EXPECT_EQ(f.doc.GetKind(), GalleryFolders);
    // Only a lower bound is checked, so a build that loads more than once also passes.
    EXPECT_GE(f.list.loads, 1);

    QTreeWidgetItem* clipArt = f.Child(gallery, "Clip Art");
    ASSERT_NE(clipArt, nullptr);
    EXPECT_NE(f.Child(clipArt, "animals"), nullptr); // real sub-folders, read at once
    QTreeWidgetItem* gone = f.Child(gallery, "Gone");
    ASSERT_NE(gone, nullptr);
    gone->setExpanded(true);
    EXPECT_EQ(gone->childCount(), 0); // a missing folder cannot be expanded

    f.tree->Tree()->setCurrentItem(f.Child(clipArt, "animals"));
    EXPECT_EQ(f.doc.GetFolderPath(), C(f.folder.filePath("pictures/animals")));
    EXPECT_EQ(f.tree->GetItemLabelPath(f.Child(clipArt, "animals")), CString(u"Gallery\\Clip Art\\animals"));
    EXPECT_EQ(f.tree->GetTopFolderName(f.Child(clipArt, "animals")), CString(u"Clip Art"));

    f.tree->Tree()->setCurrentItem(f.tree->Root(Templates));
    EXPECT_EQ(f.doc.GetFolderPath(), C(f.folder.filePath("3"))); // the kind's default folder
    // The link acts as a button: selecting it calls the callback once, and the selection then
    // returns to the gallery.
    f.tree->Tree()->setCurrentItem(f.tree->Root(EncyclopediaLink));
    EXPECT_EQ(f.encyclopediaOpened, 1);
    EXPECT_EQ(f.tree->Tree()->currentItem(), gallery);

    CDirTreeCtrl::SOptions onlyTheGallery;
    // This option reduces the seven roots of the first fixture to one.
    onlyTheGallery.linuxSwitch = true;
    STreeFixture linuxOnly(onlyTheGallery);
    linuxOnly.tree->BuildTree();
    EXPECT_EQ(linuxOnly.tree->Tree()->topLevelItemCount(), 1);
}

TEST(DirTreeCtrl, TheStoredSelectionComesBackAfterARebuild)
{
    STreeFixture f;
    f.tree->BuildTree();
    QTreeWidgetItem* clipArt = f.Child(f.tree->Root(GalleryFolders), "Clip Art");
    QTreeWidgetItem* animals = f.Child(clipArt, "animals");
    f.tree->Tree()->setCurrentItem(animals);
    f.tree->SaveSelection();
    // The selection is stored as the labels from the root down, joined by backslashes, together
    // with the kind of the root.
    EXPECT_EQ(f.settings.strings[u"GalleriesSelPath"], CString(u"Gallery\\Clip Art\\animals"));
    EXPECT_EQ(f.settings.ints[u"GalleriesSelRoot"], GalleryFolders);

    f.tree->Rebuild();
    ASSERT_NE(f.tree->Tree()->currentItem(), nullptr);
    EXPECT_EQ(f.tree->GetItemLabelPath(f.tree->Tree()->currentItem()), CString(u"Gallery\\Clip Art\\animals"));

    // The last label no longer matches a folder. The rebuild must then select nothing, not fall
    // back to the parent "Clip Art".
    f.settings.strings[u"GalleriesSelPath"] = u"Gallery\\Clip Art\\nowhere";
    f.tree->Rebuild();
    EXPECT_TRUE(f.tree->Tree()->selectedItems().isEmpty());
}

TEST(DirTreeCtrl, FavouritesFoldersNestByNameAndTakeDroppedFiles)
{
    STreeFixture f;
    // The third argument names the parent folder, so Science lies under the root and Planets under
    // Science.
    f.lists.AddImageDirectory(Favorites, u"Science", u"Favorites", -1, false);
    f.lists.AddImageDirectory(Favorites, u"Planets", u"Science", -1, false);
    // Named like the folder it is in: found below itself again and again if followed.
    f.lists.AddImageDirectory(Favorites, u"planets", u"Planets", -1, false);
    // An entry that names itself as its parent is the shortest such loop; BuildTree has to finish
    // in spite of it.
    f.lists.AddImageDirectory(Favorites, u"Favorites", u"Favorites", -1, false);
    f.tree->BuildTree();
    QTreeWidgetItem* science = f.Child(f.tree->Root(Favorites), "Science");
    ASSERT_NE(science, nullptr);
    QTreeWidgetItem* planets = f.Child(science, "Planets");
    ASSERT_NE(planets, nullptr);
    // The names match when capitals are ignored, so the inner entry must not appear as a child.
    EXPECT_EQ(planets->childCount(), 0);

    // A gallery folder refuses dropped files. The favourites folder takes both, and the count of
    // two below also shows that the refused file left no entry.
    EXPECT_FALSE(f.tree->DropFiles(f.Child(f.tree->Root(GalleryFolders), "Clip Art"), { u"/pics/a.png" }));
    EXPECT_TRUE(f.tree->DropFiles(planets, { u"/pics/mars.png", u"/pics/venus.png" }));
    ASSERT_EQ(f.lists.GetFavorites().size(), 2u);
    EXPECT_EQ(f.lists.GetFavorites()[0].strFolder, CString(u"Planets"));

    // The vectors are compared element by element, so the order of the commands is checked as well
    // as their presence.
    EXPECT_EQ(CDirTreeCtrl::ContextMenuCommands(Favorites), (std::vector<unsigned> { 2039, 2049 }));
    EXPECT_EQ(CDirTreeCtrl::ContextMenuCommands(GalleryFolders), (std::vector<unsigned> { 2029, 2028 }));
    EXPECT_TRUE(CDirTreeCtrl::ContextMenuCommands(PhotoSearch).empty());
}
