/*
 * Checks how the application loads its settings at start-up, writes them back and keeps them
 * across restarts. A test prepares the user's hive file in a temporary session, builds a
 * PartialApp on it, and then looks at the app's fields or opens the hive again through a separate
 * store. Ending one PartialApp's scope and building another stands for a restart, so the hive file
 * is what carries state between them. Values must be in the hive before the app is built, because
 * the fields under test are filled during construction.
 */
#include "capture/app/WBApp.h"
#include "capture/app/tests/AppTestSupport.h"
#include "capture/meetings/MeetingStrings.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace {

const char16_t* const kSettingsKey = u"Software\\Varnok\\Tavrin\\Settings";

class Settings : public ::testing::Test {
protected:
    // Opens the hive anew on each call, so a check does not lean on what an earlier store object
    // had loaded.
    kavro::CRegistryStore Hive() { return kavro::CRegistryStore(session.UserHive()); }
    CTemporarySession session;
};

TEST_F(Settings, StartUpValuesTakeDefaultsOutsideTheirRanges)
{
    struct Case {
        const char16_t* name;
        std::uint32_t stored;
        // A pointer to member lets one loop check a different field of the app in each row.
        int CWBApp::*member;
        int expected;
    };
    // The rows sit on the edges of the ranges. A timeout of 300 or 30000 is kept, while 299 and
    // 30001 both become 2000: a value out of range is replaced by the default, not moved to the
    // nearest limit.
    const Case cases[] = {
        { u"SmartStrokeGroupTimeout", 299, &CWBApp::m_nSmartGroupTimeout, 2000 },
        { u"SmartStrokeGroupTimeout", 300, &CWBApp::m_nSmartGroupTimeout, 300 },
        { u"SmartStrokeGroupTimeout", 30000, &CWBApp::m_nSmartGroupTimeout, 30000 },
        { u"SmartStrokeGroupTimeout", 30001, &CWBApp::m_nSmartGroupTimeout, 2000 },
        { u"SmartStrokeGroupTimeout", 0xFFFFFFFF, &CWBApp::m_nSmartGroupTimeout, 2000 }, // -1 reads as absent
        { u"SmartStrokeGroupDistance", 4, &CWBApp::m_nSmartGroupDistance, 150 },
        { u"SmartStrokeGroupDistance", 5, &CWBApp::m_nSmartGroupDistance, 5 },
        { u"SmartStrokeGroupDistance", 800, &CWBApp::m_nSmartGroupDistance, 800 },
        { u"ObjectSelectionDistance", 401, &CWBApp::m_nSelectionDistance, 70 },
        { u"ObjectSelectionDistance", 20, &CWBApp::m_nSelectionDistance, 20 },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Hive().SetDword(kSettingsKey, c.name, c.stored));
        // Built inside the loop, after the write, since each row needs a fresh start-up to read
        // its value.
        PartialApp app(12);
        EXPECT_EQ(app.*c.member, c.expected) << CString(c.name).ToUtf8() << " " << c.stored;
    }
}

TEST_F(Settings, AbsentValuesGiveDefaultsAndOnlyAntiAliasIsWrittenBack)
{
    {
        PartialApp app(12);
        EXPECT_TRUE(app.m_bAntiAlias);
        EXPECT_TRUE(app.m_bUseNewEraser);
        EXPECT_EQ(app.m_nSmartGroupTimeout, 2000);
        EXPECT_EQ(app.m_nSmartGroupDistance, 150);
        EXPECT_EQ(app.m_nSelectionDistance, 70);
        EXPECT_FALSE(app.m_bRemoveMeetings);
        EXPECT_FALSE(app.m_smoothDrawing.has_value()); // the renderer keeps its own default
    }
    // Read after the app's scope has ended. The anti-alias default is now in the file, while the
    // other settings checked here stay absent and so still follow the program's defaults.
    EXPECT_EQ(Hive().GetDword(kSettingsKey, u"AntiAlias"), 1u);
    EXPECT_FALSE(Hive().GetDword(kSettingsKey, u"UseNewEraser").has_value());
    EXPECT_FALSE(Hive().GetDword(kSettingsKey, u"SmartStrokeGroupTimeout").has_value());

    // Stored values win, and a stored 0 is not taken for absence.
    Hive().SetDword(kSettingsKey, u"AntiAlias", 0);
    Hive().SetDword(kSettingsKey, u"SmoothDrawing", 0);
    Hive().SetDword(kSettingsKey, u"RemoveMeetings", 1);
    Hive().SetDword(kSettingsKey, u"UseNewEraser", 0);
    PartialApp app(12);
    EXPECT_FALSE(app.m_bAntiAlias);
    // The optional tells three states apart: empty when nothing is stored, as in the first start
    // above, and otherwise the stored true or false. A plain bool would merge absence with 0.
    EXPECT_EQ(app.m_smoothDrawing, std::optional<bool>(false));
    EXPECT_TRUE(app.m_bRemoveMeetings);
    EXPECT_FALSE(app.m_bUseNewEraser);
    // The write-back seen on the first start must not replace a stored 0 with the default 1.
    EXPECT_EQ(Hive().GetDword(kSettingsKey, u"AntiAlias"), 0u);
}

TEST_F(Settings, WrittenValuesSurviveARestartAndNullsDelete)
{
    {
        PartialApp app(12);
        // A negative number, to show that the sign survives being stored and read by the next app.
        EXPECT_TRUE(app.WriteIntSetting(u"Settings", u"EraserWidth", -25));
        EXPECT_TRUE(app.WriteStringSetting(u"SearchHistory", u"Search1", u"maps"));
        EXPECT_TRUE(app.WriteStringSetting(u"SearchHistory", u"Search2", u"planets"));
        EXPECT_TRUE(app.WriteStringSetting(u"Board Options", u"MyName", u"Ada"));
        EXPECT_TRUE(app.WriteStringSetting(u"Board Options", u"Location", u"Room 4"));
    }
    PartialApp app(12);
    int width = 0;
    // The result comes back twice, as the return value and through the reference, and both have to
    // agree.
    EXPECT_EQ(app.ReadIntSetting(u"Settings", u"EraserWidth", width), -25);
    EXPECT_EQ(width, -25);
    CString name = u"default";
    app.ReadStringSetting(u"Board Options", u"MyName", name);
    EXPECT_EQ(name, CString(u"Ada"));

    // A text read as a number, or a missing value, leaves the default.
    int notANumber = 7;
    EXPECT_EQ(app.ReadIntSetting(u"Board Options", u"MyName", notANumber), 7);
    CString missing = u"kept";
    app.ReadStringSetting(u"Board Options", u"Nothing", missing);
    EXPECT_EQ(missing, CString(u"kept"));

    EXPECT_TRUE(app.WriteStringSetting(u"Board Options", u"Location", nullptr)); // deletes the value
    // The variable starts with a text that was never stored, so getting it back proves that the
    // value is gone rather than empty.
    CString location = u"none";
    app.ReadStringSetting(u"Board Options", u"Location", location);
    EXPECT_EQ(location, CString(u"none"));
    EXPECT_TRUE(app.WriteStringSetting(u"SearchHistory", nullptr, nullptr)); // deletes the section
    // Both searches written before the restart lived under this key. A null name removes the key
    // itself, not just its values.
    EXPECT_FALSE(Hive().KeyExists(u"Software\\Varnok\\Tavrin\\SearchHistory"));
    // The neighbouring section must outlive the deletion, and within it the value next to the
    // deleted Location.
    CString myName;
    app.ReadStringSetting(u"Board Options", u"MyName", myName);
    EXPECT_EQ(myName, CString(u"Ada"));
}

TEST_F(Settings, ThePictureDialogOpensWhereTheLastPictureWasChosenAfterARestart)
{
    std::vector<std::pair<CString, int>> started; // the folder and filter each dialog started with
    CString pick;
    int filterPicked = 0;
    // Takes the place of the real file dialog. It notes where the dialog would open, then plays
    // the user's part by changing the filter and returning a path.
    const auto previous = CFileDialog::SetOpenResponder([&](const CString&, CFileDialog::SOpenPlace& place) {
        started.emplace_back(place.folder, place.filterIndex);
        // Zero leaves the filter as the dialog was given it.
        if (filterPicked)
            place.filterIndex = filterPicked;
        return pick;
    });
    const CString pictures = CString::FromUtf8((session.Root() / "pictures").string());
    CString path;
    {
        PartialApp app(12);
        pick = pictures + u"/sea.png";
        filterPicked = 2; // All files
        EXPECT_TRUE(app.ChooseImageOrDocumentFile(path));
        EXPECT_EQ(path, pick);
    }
    EXPECT_EQ(Hive().GetDword(kSettingsKey, u"BgrImageDlgIndex"), 2u);
    {
        PartialApp app(12);
        // An empty path stands for Cancel, and the app then returns false.
        pick = CString();
        filterPicked = 1;
        EXPECT_FALSE(app.ChooseImageOrDocumentFile(path)); // cancelled: nothing changes
    }
    // A filter no dialog has falls back to the pictures.
    Hive().SetDword(kSettingsKey, u"BgrImageDlgIndex", 7);
    {
        PartialApp app(12);
        EXPECT_FALSE(app.ChooseImageOrDocumentFile(path));
    }
    // The first start has no folder stored and uses filter 1. The second opens in the folder of
    // sea.png with filter 2 as chosen there. The third still has that folder after the cancel, but
    // the stored 7 falls back to 1.
    const std::vector<std::pair<CString, int>> expected { { CString(), 1 }, { pictures, 2 }, { pictures, 1 } };
    EXPECT_EQ(started, expected);
    // The responder is shared by the whole program and holds references to this test's locals, so
    // it must be taken out before they go.
    CFileDialog::SetOpenResponder(previous);
}

TEST_F(Settings, ADamagedSettingsFileGivesDefaultsAndIsLeftAsItIs)
{
    // No app has run in this session yet, so the test makes sure the folder exists before it
    // writes the file.
    std::filesystem::create_directories(session.UserHive().parent_path());
    const std::string garbage = "KVRHIVE1\x05\x00\x00\x00 not a hive at all";
    {
        std::ofstream out(session.UserHive(), std::ios::binary);
        out << garbage;
    }
    {
        PartialApp app(19);
        EXPECT_TRUE(app.m_bAntiAlias);
        EXPECT_EQ(app.m_nSelectionDistance, 70);
        // A hive that cannot be read leaves the store read-only. The app still runs on its
        // defaults, but nothing may overwrite the file.
        EXPECT_TRUE(app.Settings().IsReadOnly());
        EXPECT_FALSE(app.WriteIntSetting(u"Settings", u"EraserWidth", 3)); // refused, reported
        // This would normally be stored at once, so it tests a second way of writing to the
        // damaged file.
        app.AddToRecentFileList(u"/tmp/a.wbd");
    }
    std::ifstream in(session.UserHive(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Byte for byte the same after the app has both started and ended, and no renamed copy is left
    // beside it.
    EXPECT_EQ(bytes, garbage);
    EXPECT_FALSE(std::filesystem::exists(session.UserHive().string() + ".corrupt"));
}

TEST_F(Settings, MeetingServerDefaultsFillOnlyWhatIsEmpty)
{
    const char16_t* servers = u"Software\\Varnok\\Tavrin\\Servers";
    const char16_t* board = u"Software\\Varnok\\Tavrin\\Board Options";
    {
        // Building the app is enough to fill in the server defaults. The checks below read the
        // file after it has gone.
        PartialApp app(17);
    }
    EXPECT_EQ(Hive().GetDword(servers, u"NoxServerPort"), 80u);
    EXPECT_EQ(Hive().GetString(servers, u"NoxServer"), std::u16string(u"localhost"));
    EXPECT_EQ(Hive().GetString(board, u"DefaultHostServer"), std::u16string(u"localhost"));
    EXPECT_EQ(Hive().GetString(board, u"HostServer"), std::u16string(u"localhost"));
    // The server last used names the built-in entry of the server lists, so that the Share and
    // Join dialogs show that entry rather than take the name for a typed address.
    const std::u16string builtIn = kavro::meetings::LoadMeetingString(kavro::meetings::IDS_BUILT_IN_SERVER);
    EXPECT_EQ(Hive().GetString(board, u"HostServerDesc"), builtIn);
    EXPECT_EQ(Hive().GetString(board, u"JoinServerDesc"), builtIn);

    // These three now hold a user's own choices, and the next start must leave each of them alone.
    Hive().SetDword(servers, u"NoxServerPort", 8080);
    Hive().SetString(board, u"JoinServer", u"meet.example");
    Hive().SetString(board, u"JoinServerDesc", u"Ours");
    {
        PartialApp app(17);
    }
    EXPECT_EQ(Hive().GetDword(servers, u"NoxServerPort"), 8080u);
    EXPECT_EQ(Hive().GetString(board, u"JoinServer"), std::u16string(u"meet.example"));
    EXPECT_EQ(Hive().GetString(board, u"JoinServerDesc"), std::u16string(u"Ours"));
}

TEST_F(Settings, TheRecentFileListIsStoredAsItChangesSoThatACrashKeepsIt)
{
    const char16_t* recent = u"Software\\Varnok\\Tavrin\\Recent File List";
    PartialApp app(12);
    app.AddToRecentFileList(u"/d/1.wbd");
    app.AddToRecentFileList(u"/d/2.wbd");
    // Read while the program still runs, as the next start after a crash would.
    EXPECT_EQ(Hive().GetString(recent, u"File1"), std::u16string(u"/d/2.wbd"));
    EXPECT_EQ(Hive().GetString(recent, u"File2"), std::u16string(u"/d/1.wbd"));
    // Removing the newest entry moves the older one up to File1, and File2 has to be deleted or
    // the same path would be listed twice.
    app.RemoveFromRecentFileList(u"/d/2.wbd");
    EXPECT_EQ(Hive().GetString(recent, u"File1"), std::u16string(u"/d/1.wbd"));
    EXPECT_FALSE(Hive().GetString(recent, u"File2").has_value());
}

TEST_F(Settings, RecentFilesAreKeptInOrderWithoutRecoveryCopies)
{
    {
        // Newest first and four at most: after 1 to 5 the list is 5, 4, 3, 2, the recovery copy
        // having been passed over. Adding 3 again moves it to the front without a second entry,
        // which gives 3, 5, 4, 2.
        PartialApp app(12);
        for (const char16_t* path : { u"/d/1.wbd", u"/d/2.wbd", u"/d/3.wbd", u"/d/~~AutoSave30Board.QSA", u"/d/4.wbd",
                 u"/d/5.wbd", u"/d/3.wbd" })
            app.AddToRecentFileList(path);
        // While this flag is set, files are not added, so the sixth path never appears.
        app.m_bNoRecent = true;
        app.AddToRecentFileList(u"/d/6.wbd");
    }
    PartialApp app(12);
    std::vector<CString> expected { u"/d/3.wbd", u"/d/5.wbd", u"/d/4.wbd", u"/d/2.wbd" };
    EXPECT_EQ(app.RecentFiles(), expected);
}

} // namespace
