// Recovery copies: their names, the copies a save leaves (current and previous), what a clean
// save, a discard and a clean exit remove, and the offer at start with a torn copy.
#include "capture/app/AutoSaveManager.h"
#include "capture/app/ProfileStore.h"
#include "capture/app/RecoveryFileName.h"
#include "capture/app/WBApp.h"
#include "capture/app/tests/AppTestSupport.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/resources/Resource.h"
#include "platform/system/NamedMutex.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Checks recovery copies from their file names up to the offer at start. The name tests call
// recovery_names alone, the RecoveryManager tests drive a CAutoSaveManager on a temporary
// session's folder, and the RecoveryAtStart tests run the application's recovery step on copies
// left under slot 4, answering its questions through a message box responder. Results are read
// from the folder listing and from the opened documents, where the number of strokes on the first
// page tells one copy from another.
void AddStrokes(CWBDoc& doc, int count)
{
    CPage* page = doc.GetCurrentPage();
    for (int s = 0; s < count; ++s) {
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 3, 0x203040, s, 0);
        for (int i = 0; i < 20; ++i)
            stroke->AddPoint(float(10 + s * 5 + i), float(20 + i));
        page->GetObjects().Add(stroke);
    }
    doc.SetModifiedFlag(true);
}

// The objects on the first page of a document file; -1 when it cannot be read.
int ObjectsIn(const fs::path& file)
{
    CWBDoc doc;
    if (!doc.OnOpenDocument(CString(file.u16string())) || doc.GetPageCount() < 1)
        return -1;
    return doc.GetPageByNumber(1)->GetObjectCount();
}

// With the error code, a folder that cannot be opened gives an empty set instead of an exception.
// The set also makes comparisons independent of the order in which the folder lists its files.
std::set<std::string> FilesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The session's recovery folder.
struct RecoveryFolder {
    explicit RecoveryFolder(const CTemporarySession& session)
        : path(session.Root() / "recovery")
    {
    }
    fs::path path;
};

TEST(RecoveryNames, OnlyTheRecoveryFormParsesWithItsSlotGenerationAndName)
{
    // After ~~AutoSave come one character for the slot, one for the generation, and then the name
    // up to .QSA: 30Meeting1 is slot 3, generation 0, name Meeting1. The extension counts only in
    // capitals.
    const struct {
        const char16_t* path;
        bool parses;
        int slot;
        int generation;
        const char16_t* name;
    } cases[] = {
        { u"/r/~~AutoSave30Meeting1.QSA", true, 3, 0, u"Meeting1" },
        { u"~~AutoSave21X.QSA", true, 2, 1, u"X" },
        { u"~~AutoSave29X.QSA", false, 0, 0, u"" }, // being written: never offered
        { u"~~AutoSave20.QSA", false, 0, 0, u"" }, // no name
        { u"~~AutoSaveA0X.QSA", false, 0, 0, u"" },
        { u"~~AutoSave00X.qsa", false, 0, 0, u"" },
        { u"~~AutoSave00X.QSA.~a1b2c3", false, 0, 0, u"" }, // a temporary of a save
        { u"~~AutoSav00X.QSA", false, 0, 0, u"" },
        { u"", false, 0, 0, u"" },
    };
    for (const auto& c : cases) {
        const auto parts = recovery_names::Parse(c.path);
        ASSERT_EQ(parts.has_value(), c.parses) << CString(c.path).ToUtf8();
        if (parts) {
            EXPECT_EQ(parts->slot, c.slot);
            EXPECT_EQ(parts->generation, c.generation);
            EXPECT_EQ(parts->name, c.name);
        }
    }
}

TEST(RecoveryNames, ANoteIsReadOnlyAsTheAbsolutePathOfADocumentFile)
{
    // The case with a zero byte gives its length, 15, because a string built from the bare literal
    // would end at that byte. The long case comes to 1 + 4100 + 4 = 4105 bytes.
    const struct {
        std::string bytes;
        const char16_t* path; // empty: no note
    } cases[] = {
        { "/home/t/lessons/lesson1.wbd", u"/home/t/lessons/lesson1.wbd" },
        { "/home/t/Old.QSA", u"/home/t/Old.QSA" },
        { "/home/t/\xC3\xA9t\xC3\xA9.qsa", u"/home/t/\u00E9t\u00E9.qsa" },
        { "lessons/lesson1.wbd", u"" }, // relative
        { "/home/t/notes.txt", u"" },
        { "/home/t.d/lesson", u"" }, // the dot of a folder is no extension
        { "/home/t/lesson1.wbd\n", u"" },
        { std::string("/home/t/a\0b.wbd", 15), u"" },
        { "/home/t/\xFF.wbd", u"" }, // no UTF-8
        { "/" + std::string(4100, 'a') + ".wbd", u"" },
        { "", u"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(recovery_names::PathOfNote(c.bytes), c.path) << c.bytes.substr(0, 40);
    const auto note = recovery_names::ParseNote(recovery_names::NoteFileName(7, u"lesson1"));
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->slot, 7);
    EXPECT_EQ(note->name, u"lesson1");
    // Notes and copies lie in the same folder, so each parser must refuse the other's names. A
    // note taken for a copy would be offered as a meeting.
    EXPECT_FALSE(recovery_names::Parse(recovery_names::NoteFileName(7, u"lesson1")).has_value()) << "no copy";
    EXPECT_FALSE(recovery_names::ParseNote(recovery_names::FileName(7, u'0', u"lesson1")).has_value()) << "no note";
}

TEST(RecoveryNames, TheNamePartDropsFoldersAndTheExtensionAndFitsAFileName)
{
    EXPECT_EQ(recovery_names::NamePartOfTitle(u"C:\\a\\b.wbd"), u"b");
    EXPECT_EQ(recovery_names::NamePartOfTitle(u"/home/x/lesson.plan.qsa"), u"lesson.plan");
    EXPECT_EQ(recovery_names::NamePartOfTitle(u""), u"Untitled");
    // 300 three-byte characters: cut whole, and the file name stays within 255 bytes.
    const std::u16string longTitle(300, u'\u20AC');
    // The title alone would take 900 bytes. The fixed parts take 16 (ten for ~~AutoSave, two for
    // slot and generation, four for .QSA), so 79 whole characters fit: 16 + 237 = 253. One more
    // would make 256, over the limit, and one fewer would fail the lower bound below.
    const std::u16string name = recovery_names::FileName(0, u'0', recovery_names::NamePartOfTitle(longTitle));
    EXPECT_LE(CString(name).ToUtf8().size(), 255u);
    EXPECT_GT(CString(name).ToUtf8().size(), 250u);
    EXPECT_TRUE(recovery_names::Parse(name).has_value());
}

class RecoveryManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.Configure(u"Varnok", u"Tavrin", session.UserHive());
        document.OnNewDocument();
        document.SetTitle(u"Lesson");
    }
    // A manager whose folder is adopted, as after the first start.
    std::unique_ptr<CAutoSaveManager> Manager(int slot = 0)
    {
        auto manager = std::make_unique<CAutoSaveManager>(store);
        manager->Initialize(slot);
        manager->ApplyEffectiveDirectory();
        return manager;
    }
    // True from SaveRecoveryCopy does not yet mean a copy exists. The outcome arrives through
    // onSaved, which must have run by the time FinishPendingSave returns, so this returns true
    // only when the write itself succeeded.
    bool Save(CAutoSaveManager& manager)
    {
        bool written = false;
        manager.onSaved = [&](bool ok) { written = ok; };
        if (!manager.SaveRecoveryCopy(document))
            return false;
        manager.FinishPendingSave();
        return written;
    }
    fs::path Copy(int slot, char16_t generation) const
    {
        return recovery_names::FilePath(folder.path, slot, generation, u"Lesson");
    }

    CTemporarySession session;
    // Must stay below session, because members are initialised in the order of their declaration
    // and this one reads the session's root.
    RecoveryFolder folder { session };
    CProfileStore store;
    CWBDoc document;
};

TEST_F(RecoveryManager, TheIntervalIsHeldBetweenOneAndThirtyMinutes)
{
    const int cases[][2] = { { 0, 1 }, { -4, 1 }, { 1, 1 }, { 10, 10 }, { 30, 30 }, { 45, 30 } };
    for (const auto& c : cases) {
        store.WriteInt(u"Settings", u"AutoSaveInterval", c[0]);
        // The manager is made anew after each write to the store, so no interval is carried over
        // from the case before: -4 gives 1 and 45 gives 30.
        EXPECT_EQ(Manager()->GetIntervalMinutes(), c[1]) << c[0];
    }
}

TEST_F(RecoveryManager, EachCopyBecomesTheCurrentOneAndKeepsTheOneBeforeItInAPrivateFolder)
{
    auto manager = Manager();
    ASSERT_TRUE(manager->IsDirectoryUsable());
    AddStrokes(document, 1);
    ASSERT_TRUE(Save(*manager));
    EXPECT_EQ(ObjectsIn(Copy(0, u'0')), 1);
    AddStrokes(document, 2);
    // The second copy holds 1 + 2 = 3 strokes, while the first, with its single stroke, has moved
    // from generation 0 to generation 1.
    ASSERT_TRUE(Save(*manager));
    EXPECT_EQ(ObjectsIn(Copy(0, u'0')), 3);
    EXPECT_EQ(ObjectsIn(Copy(0, u'1')), 1);
    // Comparing the whole listing also shows that no temporary file and no generation 9 stays
    // behind after a finished save.
    EXPECT_EQ(FilesIn(folder.path), (std::set<std::string> { "~~AutoSave00Lesson.QSA", "~~AutoSave01Lesson.QSA" }));
    struct stat info { };
    ASSERT_EQ(::stat(folder.path.c_str(), &info), 0);
    // The mask keeps the nine permission bits and drops the file type, which st_mode also holds.
    // Only the owner may enter the folder or read the copy.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(Copy(0, u'0').c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Saving never clears the document's own changes.
    EXPECT_TRUE(document.IsModified());
}

TEST_F(RecoveryManager, DeletingTakesEveryGenerationOfTheDocumentAndAnExitOnlyItsOwnSlot)
{
    auto manager = Manager(0);
    AddStrokes(document, 1);
    ASSERT_TRUE(Save(*manager));
    // The second save makes generation 1 exist too, so the deletion below has generations 0, 1 and
    // 9 of Lesson to remove.
    ASSERT_TRUE(Save(*manager));
    // Another copy of the program (slot 1) and a copy torn while being written.
    std::ofstream(recovery_names::FilePath(folder.path, 1, u'0', u"Other")) << "x";
    std::ofstream(Copy(0, u'9')) << "x";
    manager->DeleteRecoveryFile();
    EXPECT_FALSE(manager->HasRecoveryFile());
    EXPECT_EQ(FilesIn(folder.path), (std::set<std::string> { "~~AutoSave10Other.QSA" }));

    ASSERT_TRUE(Save(*manager));
    // This file has the manager's slot but another document's name. The deletion at exit must go
    // by the slot alone, or Old would stay.
    std::ofstream(recovery_names::FilePath(folder.path, 0, u'1', u"Old")) << "x";
    manager->DeleteOwnRecoveryFiles();
    EXPECT_EQ(FilesIn(folder.path), (std::set<std::string> { "~~AutoSave10Other.QSA" }));
}

TEST_F(RecoveryManager, CopiesAreListedByDocumentCurrentFirst)
{
    auto manager = Manager(0);
    for (const char* name :
        { "~~AutoSave21X.QSA", "~~AutoSave20X.QSA", "~~AutoSave31Y.QSA", "~~AutoSave29Z.QSA", "notes.QSA" })
        std::ofstream(folder.path / name) << "x";
    std::vector<CAutoSaveManager::SRecoverable> found;
    ASSERT_TRUE(manager->EnumerateRecoveryFiles(found));
    // Five files give two entries. Z has only a generation 9, a copy still being written, and
    // notes.QSA lacks the prefix. X was created with generation 1 first, so its order below comes
    // from the listing and not from creation.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].parts.name, u"X");
    ASSERT_EQ(found[0].copies.size(), 2u);
    EXPECT_EQ(found[0].copies[0].filename(), "~~AutoSave20X.QSA");
    EXPECT_EQ(found[0].copies[1].filename(), "~~AutoSave21X.QSA");
    EXPECT_EQ(found[1].parts.name, u"Y");
    ASSERT_EQ(found[1].copies.size(), 1u);
}

// The program at the last start-up step, holding its slot as a running copy does.
class RecoveryAtStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name ends in slot number 0, the slot under which the tests expect a recovered copy
        // to be listed afterwards.
        slotMutex = kavro::CNamedMutex::Create("Kavro_AutoSaveManager_InstanceMutex0", true);
        // Each text is recorded. The mask leaves only the button set, so a Yes/No question is
        // recognised whatever icon it carries. It gets the fixture's answer, and other boxes get
        // OK.
        previousBox = CMessageBox::SetResponder([this](const CString& text, UINT type) {
            seen.push_back(text.ToUtf8());
            return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
        });
        // The first start adopts the folder.
        app.RecoverAutoSavedDocuments();
        // This first run comes before a test leaves any copies, so it has nothing to offer and
        // seen is still empty when the test body starts. A fatal failure here skips the body.
        ASSERT_TRUE(app.GetAutoSaveManager()->IsDirectoryUsable());
    }
    // The responder is shared by the whole program and captures this fixture, so it has to be
    // replaced before the fixture is destroyed.
    void TearDown() override { CMessageBox::SetResponder(previousBox); }
    // A copy another run left: a document of the given number of strokes.
    void LeaveCopy(char16_t generation, int strokes)
    {
        // A separate document keeps the application's own one untouched. Slot 4 differs from this
        // run's slot 0, which makes the file look like one left by another run.
        CWBDoc doc;
        doc.OnNewDocument();
        AddStrokes(doc, strokes);
        ASSERT_TRUE(
            doc.OnSaveDocument(CString(recovery_names::FilePath(folder.path, 4, generation, u"Plan").u16string())));
    }

    CTemporarySession session;
    RecoveryFolder folder { session };
    PartialApp app { 19 };
    std::unique_ptr<kavro::CNamedMutex> slotMutex;
    CMessageBox::Responder previousBox;
    std::vector<std::string> seen;
    // Read when a question is shown, not when the responder is set, so a test can change it any
    // time before the recovery step.
    int answer = IDYES;
};

TEST_F(RecoveryAtStart, ATornCurrentCopyIsRefusedWithAMessageAndThePreviousOneIsRecovered)
{
    LeaveCopy(u'1', 2);
    LeaveCopy(u'0', 3);
    const fs::path current = recovery_names::FilePath(folder.path, 4, u'0', u"Plan");
    // Half the file is enough to make the current copy unreadable while its name still parses. The
    // copies hold 3 and 2 strokes, so the count of 2 below proves that the previous one was
    // opened.
    fs::resize_file(current, fs::file_size(current) / 2);

    app.RecoverAutoSavedDocuments();
    // The damage and the offer of the earlier copy come in one box, so the person is asked once.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("copy of the meeting Plan is damaged"), std::string::npos) << seen[0];
    EXPECT_NE(seen[0].find("recover the auto-saved copy before it?"), std::string::npos) << seen[0];
    CWBDoc& doc = *app.GetDocument();
    EXPECT_EQ(doc.GetPageByNumber(1)->GetObjectCount(), 2);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle(), u"Plan");
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    // The copy now belongs to this run's slot and the document's copies.
    EXPECT_EQ(FilesIn(folder.path), (std::set<std::string> { "~~AutoSave00Plan.QSA" }));
    EXPECT_TRUE(app.GetAutoSaveManager()->HasRecoveryFile());

    // A clean save removes it.
    const CString saved = CString::FromUtf8((session.Root() / "plan.qsa").string());
    // The recovered document has no path, so DoSave has to ask for one, and this answers in place
    // of the file dialog.
    auto previousDialog = CFileDialog::SetResponder([&](bool, const CString&, const CString&) { return saved; });
    EXPECT_TRUE(app.DoSave(doc, false));
    CFileDialog::SetResponder(previousDialog);
    EXPECT_TRUE(FilesIn(folder.path).empty());
}

TEST_F(RecoveryAtStart, ARecoveredDocumentKeepsTheNameAndTypeOfItsFileAndSaveOffersThatFile)
{
    // The run before had a lesson of the program's own type open, changed it, and was killed.
    fs::create_directories(session.Root() / "lessons");
    const CString lesson = CString::FromUtf8((session.Root() / "lessons" / "lesson1.wbd").string());
    {
        CWBDoc written;
        written.OnNewDocument();
        AddStrokes(written, 2);
        ASSERT_TRUE(written.OnSaveDocument(lesson));
    }
    {
        // Plays the killed run. It has its own settings file but the same recovery folder, and it
        // goes out of scope without a call to delete its copies, so they remain for the
        // application to find.
        CProfileStore store;
        store.Configure(u"Varnok", u"Tavrin", session.Root() / "killed.hive");
        store.WriteString(u"Settings", u"AutoSaveDirectory", folder.path.u16string().c_str());
        CAutoSaveManager killed(store);
        killed.Initialize(4);
        CWBDoc open;
        // Opening from the file gives the document a path. That path is what lets the later save
        // propose lesson1.wbd, although the copy itself is a .QSA file.
        ASSERT_TRUE(open.OnOpenDocument(lesson));
        AddStrokes(open, 1);
        bool written = false;
        killed.onSaved = [&](bool ok) { written = ok; };
        ASSERT_TRUE(killed.SaveRecoveryCopy(open));
        killed.FinishPendingSave();
        ASSERT_TRUE(written);
    }

    app.RecoverAutoSavedDocuments();
    EXPECT_EQ(seen, (std::vector<std::string> { "Would you like to recover an auto-saved meeting lesson1?" }));
    CWBDoc& doc = *app.GetDocument();
    // Two strokes came from the saved lesson and one from the unsaved change, so 3 shows that the
    // copy was opened and not the lesson file.
    EXPECT_EQ(doc.GetPageByNumber(1)->GetObjectCount(), 3);
    EXPECT_EQ(doc.GetTitle(), u"lesson1.wbd");
    EXPECT_TRUE(doc.GetPathName().IsEmpty()) << "the copy is not the person's file";
    EXPECT_TRUE(doc.IsModified());
    // The note went with the copy to this run's slot.
    EXPECT_EQ(FilesIn(folder.path), (std::set<std::string> { "~~AutoSave00lesson1.QSA", "~~AutoSave0Plesson1.txt" }));

    CString proposed;
    // Returning the proposed name unchanged acts like a person who accepts the dialog as it opens.
    auto previousDialog = CFileDialog::SetResponder([&](bool, const CString&, const CString& name) {
        proposed = name;
        return name;
    });
    EXPECT_TRUE(app.DoSave(doc, false));
    CFileDialog::SetResponder(previousDialog);
    EXPECT_EQ(proposed, lesson);
    EXPECT_EQ(doc.GetPathName(), lesson);
    // The lesson file had 2 strokes, so the save really went over it. The empty folder below shows
    // that the note left together with the copy.
    EXPECT_EQ(ObjectsIn(fs::path(lesson.ToUtf8())), 3);
    EXPECT_TRUE(FilesIn(folder.path).empty());
}

TEST_F(RecoveryAtStart, ADeclinedOfferRemovesTheCopiesAndKeepsTheOpenDocument)
{
    LeaveCopy(u'1', 1);
    LeaveCopy(u'0', 2);
    answer = IDNO;
    app.RecoverAutoSavedDocuments();
    // Two generations of one document lead to a single question, and the one answer No removes
    // both.
    EXPECT_EQ(seen, (std::vector<std::string> { "Would you like to recover an auto-saved meeting Plan?" }));
    EXPECT_TRUE(FilesIn(folder.path).empty());
    // Both left copies hold strokes, so a count of 0 shows that neither was loaded into the open
    // document.
    EXPECT_EQ(app.GetDocument()->GetPageByNumber(1)->GetObjectCount(), 0);
    EXPECT_FALSE(app.GetDocument()->IsModified());
}

} // namespace
