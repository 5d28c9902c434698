/*
 * Checks how the gallery's folder lists, favourites and search history are kept in settings. Two
 * fakes hold the values in memory, one for the user's own settings and one for those shared by
 * everybody. Folders are stored as numbered pairs, n1 with p1 and so on, and each store has its
 * own numbering. Many tests write or read the fakes directly, or load a second object from the
 * same settings, to see what was really saved and not just what the first object remembers.
 */
#include "capture/gallery/GalleryLists.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Joins section and name into one flat key. The bar ends the section, so deleting a section cannot
// touch another one whose name merely begins the same.
std::u16string Key(const char16_t* section, const CString& name)
{
    return std::u16string(section) + u"|" + std::u16string(name.GetString(), name.GetLength());
}

// A missing value reads as an empty string, so callers cannot tell it from one that was stored
// empty. Calls to BeginGalleryAccess are only counted.
class CFakeUserSettings : public IGalleryUserSettings {
public:
    CString ReadString(const char16_t* section, const CString& name) override
    {
        const auto it = values.find(Key(section, name));
        return it == values.end() ? CString() : it->second;
    }
    bool WriteString(const char16_t* section, const CString& name, const CString& text) override
    {
        values[Key(section, name)] = text;
        return true;
    }
    bool DeleteSection(const char16_t* section) override
    {
        const std::u16string prefix = std::u16string(section) + u"|";
        std::erase_if(values, [&prefix](const auto& v) { return v.first.starts_with(prefix); });
        return true;
    }
    void BeginGalleryAccess() override { ++accesses; }
    std::map<std::u16string, CString> values;
    int accesses = 0;
};

// Unlike the user's settings, a missing value is reported as nullopt and differs from an empty
// one. Names carry their key in front, as in "GalleriesDirectory\n1", and DeleteKey removes
// whatever lies below that key.
class CFakeSharedSettings : public IGallerySharedSettings {
public:
    std::optional<CString> ReadString(const CString& name) override
    {
        const auto it = values.find(std::u16string(name.GetString(), name.GetLength()));
        return it == values.end() ? std::nullopt : std::optional<CString>(it->second);
    }
    bool WriteString(const CString& name, const CString& text) override
    {
        values[std::u16string(name.GetString(), name.GetLength())] = text;
        return true;
    }
    bool DeleteKey(const CString& name) override
    {
        const std::u16string prefix = std::u16string(name.GetString(), name.GetLength()) + u"\\";
        std::erase_if(values, [&prefix](const auto& v) { return v.first.starts_with(prefix); });
        return true;
    }
    std::map<std::u16string, CString> values;
};

const char16_t* kSection = CGalleryLists::kFolderSection;

} // namespace

TEST(GalleryLists, AFirstStartHasEmptyListsAndAGapEndsAList)
{
    CFakeUserSettings user;
    CGalleryLists lists(user);
    lists.LoadGallerySettings();
    for (int kind = 0; kind <= 8; ++kind)
        EXPECT_EQ(lists.GetImageDirCount(kind), 0) << kind;
    EXPECT_TRUE(lists.GetFavorites().empty());

    user.WriteString(kSection, u"n1", u"Gallery");
    user.WriteString(kSection, u"p1", u"/usr/share/kavro/gallery");
    // There is no n2, and reading stops at the first missing number, so this pair is never reached
    // and one folder remains.
    user.WriteString(kSection, u"n3", u"Later");
    user.WriteString(kSection, u"p3", u"/home/ann/later");
    lists.LoadGallerySettings();
    ASSERT_EQ(lists.GetImageDirCount(GalleryFolders), 1);
    // The built-in folder of an older per-user list is marked for the shared settings.
    EXPECT_TRUE(lists.IsImageDirShared(GalleryFolders, 0));
    // An index past the end gives a null pointer, which callers must check before using the name.
    EXPECT_EQ(lists.GetImageDirName(GalleryFolders, 5), nullptr);
}

TEST(GalleryLists, AStalePerUserCopyOfTheBuiltInFolderIsDroppedAndGoneAfterTheSave)
{
    CFakeUserSettings user;
    CFakeSharedSettings shared;
    shared.values[u"GalleriesDirectory\\n1"] = u"Gallery";
    shared.values[u"GalleriesDirectory\\p1"] = u"/usr/share/kavro/gallery";
    // The names match when case is ignored, although the paths differ. The shared entry wins, so
    // the path expected below is the one from the shared settings.
    user.WriteString(kSection, u"n1", u"GALLERY");
    user.WriteString(kSection, u"p1", u"/old/gallery");
    user.WriteString(kSection, u"n2", u"Mine");
    user.WriteString(kSection, u"p2", u"/home/ann/pictures");
    CGalleryLists lists(user);
    lists.SetSharedSettings(&shared);
    lists.LoadGallerySettings();
    ASSERT_EQ(lists.GetImageDirCount(GalleryFolders), 1);
    EXPECT_EQ(*lists.GetImageDirPath(GalleryFolders, 0), CString(u"/usr/share/kavro/gallery"));

    lists.SaveGalleryDirectories();
    EXPECT_TRUE(user.ReadString(kSection, u"n1").IsEmpty());
    EXPECT_EQ(shared.values[u"GalleriesDirectory\\n1"], CString(u"Gallery"));
    EXPECT_GE(user.accesses, 2); // every read and write runs under the gallery's profile
}

TEST(GalleryLists, FoldersGoToTheirStoreAndNothingIsLostWithoutTheService)
{
    CFakeUserSettings user;
    CFakeSharedSettings shared;
    CGalleryLists lists(user);
    lists.SetSharedSettings(&shared);
    // This folder goes to the shared settings although its last argument is false, while "Class"
    // goes there because its argument is true. Nothing calls a save here: adding a folder writes
    // the lists by itself.
    lists.AddImageDirectory(GalleryFolders, u"Gallery", u"/usr/share/kavro/gallery", -1, false);
    lists.AddImageDirectory(GalleryFolders, u"Mine", u"/home/ann/pictures", -1, false);
    lists.AddImageDirectory(GalleryFolders, u"Class", u"/srv/class", -1, true);
    EXPECT_EQ(shared.values[u"GalleriesDirectory\\n1"], CString(u"Gallery"));
    // "Class" was added third but is number 2 here, since "Mine" is counted in the user's settings
    // instead.
    EXPECT_EQ(shared.values[u"GalleriesDirectory\\p2"], CString(u"/srv/class"));
    EXPECT_EQ(user.ReadString(kSection, u"n1"), CString(u"Mine"));

    // Without the service the user's own folders are still written; the shared ones stay where they are.
    lists.SetSharedSettings(nullptr);
    // This add writes the lists again while no shared store is set. The shared folders must
    // neither slip into the user's numbering nor vanish from the values stored earlier.
    lists.AddImageDirectory(GalleryFolders, u"More", u"/home/ann/more", -1, false);
    EXPECT_EQ(user.ReadString(kSection, u"n1"), CString(u"Mine"));
    EXPECT_EQ(user.ReadString(kSection, u"n2"), CString(u"More"));
    EXPECT_EQ(shared.values[u"GalleriesDirectory\\n1"], CString(u"Gallery"));

    // With the "linux" switch everything is the user's.
    lists.SetSharedSettings(&shared);
    lists.SetEverythingPerUser(true);
    lists.SaveGalleryDirectories();
    EXPECT_EQ(user.ReadString(kSection, u"n1"), CString(u"Gallery"));
    // All four folders are now in the user's settings in the order they were added, so "More"
    // comes last. The shared copies are deleted, or the folders would exist twice.
    EXPECT_EQ(user.ReadString(kSection, u"n4"), CString(u"More"));
    EXPECT_TRUE(shared.values.empty());
}

TEST(GalleryLists, FavouritesMoveBetweenFoldersAndLeaveWithTheirFolder)
{
    CFakeUserSettings user;
    CGalleryLists lists(user);
    lists.AddImageDirectory(Favorites, u"Maps", u"Favorites", -1, false);
    lists.AddImageDirectory(Favorites, u"Birds", u"Favorites", -1, false);
    lists.MoveFavorite(u"/pics/world.png", u"Maps");
    lists.MoveFavorite(u"/pics/owl.png", u"birds");
    // The path matches the first favourite when case is ignored, so that entry is moved and no
    // third one appears. It goes to the end of the list, which leaves "owl.png" at index 0.
    lists.MoveFavorite(u"/PICS/WORLD.PNG", u"Birds"); // the same file, dropped on another folder
    ASSERT_EQ(lists.GetFavorites().size(), 2u);
    EXPECT_EQ(lists.GetFavorites()[1].strFolder, CString(u"Birds"));
    EXPECT_EQ(lists.GetFavorites()[0].strName, CString(u"owl.png"));

    // A second object on the same settings shows that each move was saved without a separate call.
    CGalleryLists reread(user);
    reread.LoadGallerySettings();
    ASSERT_EQ(reread.GetFavorites().size(), 2u);
    CString folder;
    EXPECT_TRUE(reread.FindFavoriteName(Favorites, u"/pics/owl.PNG", folder));
    // The folder comes back as it was typed when the favourite was moved, in lower case, not as
    // the folder list spells it.
    EXPECT_EQ(folder, CString(u"birds"));
    EXPECT_FALSE(reread.FindFavoriteName(Templates, u"/pics/owl.png", folder));

    // Index 1 follows the order of adding, so "Maps" at 0 is the folder that stays.
    reread.RemoveImageDirectory(Favorites, 1); // "Birds": both favourites' folders match ignoring case
    EXPECT_TRUE(reread.GetFavorites().empty());
    EXPECT_EQ(reread.GetImageDirCount(Favorites), 1);
}

TEST(GalleryLists, SearchHistoryKeepsOneOfEachTextMostRecentFirst)
{
    CFakeUserSettings user;
    CGalleryLists lists(user);
    EXPECT_TRUE(lists.AddSearchHistory(u"volcano"));
    EXPECT_TRUE(lists.AddSearchHistory(u"river"));
    // A text already in the history, whatever its case, is refused and does not move up: "river"
    // stays first and the old spelling of "volcano" is kept.
    EXPECT_FALSE(lists.AddSearchHistory(u"Volcano"));
    EXPECT_EQ(user.ReadString(CGalleryLists::kSearchSection, u"sh1"), CString(u"river"));
    EXPECT_EQ(user.ReadString(CGalleryLists::kSearchSection, u"sh2"), CString(u"volcano"));
    EXPECT_TRUE(user.ReadString(CGalleryLists::kSearchSection, u"sh3").IsEmpty());

    CGalleryLists reread(user);
    reread.LoadGallerySettings();
    ASSERT_EQ(reread.SearchHistory().size(), 2u);
    // The order must survive saving and loading, with sh1 becoming the first entry again.
    EXPECT_EQ(reread.SearchHistory()[0], CString(u"river"));
}
