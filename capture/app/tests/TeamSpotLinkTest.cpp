// The link to the collaboration product: its configuration, the run-lock test, the snapshot
// folders and files, and the end command.
#include "capture/app/TeamSpotLink.h"
#include "capture/app/tests/AppTestSupport.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/system/RegistryStore.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The values that configure the link all lie under this one key.
constexpr char16_t kKey[] = u"Software\\Tidebreak\\TeamSpot";

// The paths and the hive are built from the session's folder, so session has to stay the first
// member. The hive is a file of its own, which lets most tests configure the link without the
// machine-wide key.
struct TeamSpotLink : ::testing::Test {
    CTemporarySession session;
    fs::path lockFile = session.Root() / "teamspot.run";
    fs::path root = session.Root() / "snapshots";
    kavro::CRegistryStore machine { session.Root() / "machine.hive" };

    // Writes the smallest configuration that makes the link active, without a title. The lock file
    // exists afterwards but nobody holds it, so TeamSpot still counts as not running.
    void Enable()
    {
        machine.SetDword(kKey, u"KavroMode", 1);
        machine.SetString(kKey, u"TeamSpotRunLockFile", lockFile.u16string());
        machine.SetString(kKey, u"KavroSaveRoot", root.u16string());
        fs::create_directories(root);
        std::ofstream(lockFile) << "running";
    }

    // TeamSpot running: the run-lock file held by an open description of its own.
    struct CRunning {
        // A flock lock belongs to the open file description, so it conflicts with another open of
        // the same file even within one process; that is how a test can play the other program.
        // O_CLOEXEC keeps a child process from inheriting the descriptor and with it the lock.
        explicit CRunning(const fs::path& file)
            : fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
        {
            if (fd >= 0)
                ::flock(fd, LOCK_EX);
        }
        ~CRunning()
        {
            // Closing the only descriptor gives up the lock, so the end of a scope is the end of
            // TeamSpot.
            if (fd >= 0)
                ::close(fd);
        }
        int fd;
    };
};

// Finds a dated folder whose name the test can't know beforehand. A missing folder, an empty one
// or one with several entries all give an empty path; the error code keeps a missing folder from
// throwing.
fs::path OnlyEntry(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        entries.push_back(entry.path());
    return entries.size() == 1 ? entries[0] : fs::path();
}

TEST_F(TeamSpotLink, OnlyAFullConfigurationWithModeOneMakesItActive)
{
    const struct {
        const char* what;
        std::optional<std::uint32_t> mode;
        // nullopt leaves the value out of the key, while an empty string writes it empty. For the
        // lock file an empty value is as bad as none, and for the title both give the default
        // word.
        std::optional<std::u16string> lock, root, title;
        bool active;
        const char16_t* suffix;
    } cases[] = {
        { "no key", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, u"" },
        { "mode 0", 0u, u"/run/ts.lock", u"/srv/ts", std::nullopt, false, u"" },
        { "no save root", 1u, u"/run/ts.lock", std::nullopt, std::nullopt, false, u"" },
        { "an empty run-lock file", 1u, u"", u"/srv/ts", std::nullopt, false, u"" },
        { "no title", 1u, u"/run/ts.lock", u"/srv/ts", std::nullopt, true, u" (TeamSpot Mode)" },
        { "an empty title", 1u, u"/run/ts.lock", u"/srv/ts", u"", true, u" (TeamSpot Mode)" },
        { "a title", 1u, u"/run/ts.lock", u"/srv/ts", u"Room 4", true, u" (Room 4)" },
    };
    for (const auto& c : cases) {
        // Removes the values of the case before; otherwise a left-out value would still be found.
        machine.DeleteKey(kKey);
        if (c.mode)
            machine.SetDword(kKey, u"KavroMode", *c.mode);
        if (c.lock)
            machine.SetString(kKey, u"TeamSpotRunLockFile", *c.lock);
        if (c.root)
            machine.SetString(kKey, u"KavroSaveRoot", *c.root);
        if (c.title)
            machine.SetString(kKey, u"KavroTitleString", *c.title);
        const CTeamSpotLink link(machine);
        EXPECT_EQ(link.IsActive(), c.active) << c.what;
        // The message number is 0 exactly when the link is inactive.
        EXPECT_EQ(link.GetCommandMessage() != 0, c.active) << c.what;
        CString title(u"Tavrin");
        link.AppendTitleSuffix(title);
        // With the title "Room 4" the window title becomes "Tavrin (Room 4)"; an inactive link
        // leaves it at "Tavrin".
        EXPECT_EQ(title, CString(u"Tavrin") + c.suffix) << c.what;
    }
}

// The lock decides, not the file: the same file is tested unheld, held, released and finally
// removed.
TEST_F(TeamSpotLink, TeamSpotRunsOnlyWhileAnotherHoldsTheRunLockFile)
{
    Enable();
    CTeamSpotLink link(machine);
    EXPECT_FALSE(link.IsTeamSpotRunning()) << "the file is there but nobody holds it";
    {
        CRunning running(lockFile);
        EXPECT_TRUE(link.IsTeamSpotRunning());
    }
    EXPECT_FALSE(link.IsTeamSpotRunning());
    fs::remove(lockFile);
    EXPECT_FALSE(link.IsTeamSpotRunning()) << "no file";
}

TEST_F(TeamSpotLink, EachEventHasItsFolderAndEachSnapshotADatedOne)
{
    // tm counts years from 1900 and months from 0, so 126 and 0 mean January 2026. The folder name
    // pads every part: 20260105_09h07m03s.
    std::tm at {};
    at.tm_year = 2026 - 1900;
    at.tm_mon = 0;
    at.tm_mday = 5;
    at.tm_hour = 9;
    at.tm_min = 7;
    at.tm_sec = 3;
    const char* names[] = { "newpage", "savepage", "sessionend", "autosave" };
    // The event number is the index into the names, so their order here fixes the numbering from 0
    // to 3.
    for (int event = 0; event < 4; ++event)
        EXPECT_EQ(CTeamSpotLink::SnapshotFolder("/srv/ts", event, at),
            fs::path("/srv/ts") / names[event] / "20260105_09h07m03s");
}

// Goes through the conditions for a snapshot one by one: TeamSpot has to run, the event has to be
// known and there has to be a document.
TEST_F(TeamSpotLink, ASnapshotHoldsTheWholeDocumentAndThePictureOfItsLastPage)
{
    Enable();
    CTeamSpotLink link(machine);
    CWBDoc doc;
    doc.OnNewDocument();
    doc.AppendNewPage();
    // Only the second page gets a size and a stroke, so the picture's size tells which page was
    // drawn.
    doc.GetCurrentPage()->SetPageSize(800, 600);
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 9, 0x0000FF, 100, 100);
    stroke->AddPoint(400.f, 300.f);
    doc.GetCurrentPage()->GetObjects().Add(stroke);

    link.SaveSnapshot(&doc, CTeamSpotLink::kEventAutoSave);
    link.WaitForWrites();
    EXPECT_FALSE(fs::exists(root / "autosave")) << "nothing while TeamSpot does not run";

    CRunning running(lockFile);
    // The numbers just outside the valid range of 0 to 3, one on each side.
    for (int event : { -1, 4 })
        link.SaveSnapshot(&doc, event);
    link.SaveSnapshot(nullptr, CTeamSpotLink::kEventAutoSave);
    EXPECT_TRUE(fs::is_empty(root)) << "unknown events and no document save nothing";

    link.SaveSnapshot(&doc, CTeamSpotLink::kEventAutoSave);
    // The files may be finished only after SaveSnapshot has returned, so every check of the folder
    // waits first.
    link.WaitForWrites();
    const fs::path folder = OnlyEntry(root / "autosave");
    ASSERT_FALSE(folder.empty());
    CWBDoc back;
    ASSERT_TRUE(back.OnOpenDocument(CString((folder / "kavro_save.wbd").u16string())));
    WaitForDocumentPages(back);
    ASSERT_EQ(back.GetPageCount(), 2);
    // The stroke on page 2 and the count of two pages show that the whole document was stored,
    // although the picture shows one page.
    EXPECT_EQ(back.GetPageByNumber(2)->GetObjectCount(), 1);
    const QImage picture(QString::fromStdString((folder / "kavro_save.png").string()));
    ASSERT_FALSE(picture.isNull());
    // The last page's picture, at that page's size (the first page has none of its own).
    EXPECT_EQ(picture.size(), QSize(800, 600));
    EXPECT_FALSE(doc.GetPathName().GetLength() > 0) << "the document keeps its own name";
}

// lstat looks at a link itself rather than at its target. The mask keeps the permission and
// special bits; a path that can't be read gives 0, which fails every comparison with 0700 or 0600.
mode_t ModeOf(const fs::path& path)
{
    struct stat st { };
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file that can't be opened reads as an empty string, so a deleted file does not pass for an
// unchanged one.
std::string Content(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A one-page document with a stroke on its page.
void Draw(CWBDoc& doc)
{
    doc.OnNewDocument();
    auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 9, 0x0000FF, 100, 100);
    stroke->AddPoint(400.f, 300.f);
    doc.GetCurrentPage()->GetObjects().Add(stroke);
}

// The snapshot folders are the person's own and private, its files too, and a folder made
// beforehand by someone else, or a link planted at a file's name, never leads the writing
// elsewhere.
TEST_F(TeamSpotLink, SnapshotsArePrivateAndNeverWrittenThroughAnotherOnesFolderOrALink)
{
    // Three parts on one fixture: the modes of an ordinary snapshot, links planted at the files'
    // names, and folders owned by another user. The last part needs root and is skipped without
    // it, after the first two have run.
    Enable();
    CTeamSpotLink link(machine);
    CRunning running(lockFile);
    CWBDoc doc;
    Draw(doc);

    link.SaveSnapshot(&doc, CTeamSpotLink::kEventNewPage);
    link.WaitForWrites();
    const fs::path folder = OnlyEntry(root / "newpage");
    ASSERT_FALSE(folder.empty());
    // Exact modes: the owner alone may enter the folders and read or write the files.
    EXPECT_EQ(ModeOf(root / "newpage"), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(folder / "kavro_save.png"), 0600u);
    EXPECT_EQ(ModeOf(folder / "kavro_save.wbd"), 0600u);
    // Counts the entries, so a temporary file that stayed behind would make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
        << "the picture and the document, nothing left behind";

    // The person's own dated folders of the coming seconds, each with links at the files' names
    // that lead to a file of the person's: the snapshot lands in one of them and replaces the
    // links, never writing through them.
    const fs::path victim = session.Root() / "victim.txt";
    std::ofstream(victim) << "keep";
    // The folder name contains the second of the save, which can't be known beforehand, so a
    // folder is prepared for each of 20 seconds from now on. Starting at 09:07:03, that covers
    // 09:07:03 to 09:07:22.
    const std::time_t now = std::time(nullptr);
    std::vector<fs::path> prepared;
    for (std::time_t at = now; at < now + 20; ++at) {
        std::tm local {};
        ::localtime_r(&at, &local);
        // Named by the link's own function from local time, so that the names match those the
        // snapshot will use.
        const fs::path dated = CTeamSpotLink::SnapshotFolder(root, CTeamSpotLink::kEventSavePage, local);
        fs::create_directories(dated);
        // Owner-only rights, the same as the snapshot's own folders get, so that the planted links
        // are the one unusual thing here.
        fs::permissions(dated, fs::perms::owner_all, fs::perm_options::replace);
        for (const char* name : { "kavro_save.png", "kavro_save.wbd" })
            fs::create_symlink(victim, dated / name);
        prepared.push_back(dated);
    }
    link.SaveSnapshot(&doc, CTeamSpotLink::kEventSavePage);
    link.WaitForWrites();
    // Writing through either link would have replaced this text.
    EXPECT_EQ(Content(victim), "keep");
    int written = 0;
    for (const fs::path& dated : prepared) {
        // A link still in place marks a prepared folder that the snapshot did not use.
        if (fs::is_symlink(dated / "kavro_save.wbd"))
            continue;
        ++written;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dated / "kavro_save.png")));
        EXPECT_EQ(ModeOf(dated / "kavro_save.wbd"), 0600u);
    }
    // One snapshot was taken, so one folder has real files. Zero would mean that it was refused or
    // landed outside the prepared seconds, and the checks in the loop would have tested nothing.
    EXPECT_EQ(written, 1);

    // Folders that are not the person's: a root and an event folder of another user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of another user can be made only by root";
    // A user number other than root's 0; chown takes the bare number, so no account with it has to
    // exist.
    const uid_t other = 65534;
    const fs::path foreign = session.Root() / "foreign";
    fs::create_directories(foreign / "autosave");
    ASSERT_EQ(::chown((foreign / "autosave").c_str(), other, other), 0);
    ASSERT_EQ(::chown(foreign.c_str(), other, other), 0);
    // Open to everybody, so that the owner is the reason for a refusal and not a missing right.
    fs::permissions(foreign, fs::perms::all, fs::perm_options::replace);
    fs::permissions(foreign / "autosave", fs::perms::all, fs::perm_options::replace);
    // First the configured root itself belongs to the other user, and not even the event folder
    // may be made in it.
    ASSERT_EQ(::chown(root.c_str(), other, other), 0);
    link.SaveSnapshot(&doc, CTeamSpotLink::kEventAutoSave);
    link.WaitForWrites();
    EXPECT_FALSE(fs::exists(root / "autosave")) << "a root of another user is refused";
    // Given back, so that the root is again the person's own after this part.
    ASSERT_EQ(::chown(root.c_str(), ::geteuid(), ::getegid()), 0);
    // Now the event folder already exists under the other user's name, and a new link is made for
    // the changed save root.
    machine.SetString(kKey, u"KavroSaveRoot", foreign.u16string());
    CTeamSpotLink elsewhere(machine);
    elsewhere.SaveSnapshot(&doc, CTeamSpotLink::kEventAutoSave);
    elsewhere.WaitForWrites();
    EXPECT_TRUE(fs::is_empty(foreign / "autosave")) << "an event folder of another user is refused";
}

// Four things have to agree: the window, the message number, the command in wParam and 1 in
// lParam. Each case after the first gets exactly one of them wrong.
TEST_F(TeamSpotLink, OnlyTheEndCommandToTheMainWindowCounts)
{
    Enable();
    const CTeamSpotLink link(machine);
    // Invented handles are enough, since the test only has them compared and opens no window.
    const HWND main = HWND(0x1234);
    const UINT command = link.GetCommandMessage();
    const struct {
        MSG msg;
        bool end;
    } cases[] = {
        { { main, command, CTeamSpotLink::kEndCommand, 1 }, true },
        { { main, command, CTeamSpotLink::kEndCommand, 2 }, false },
        { { HWND(0x99), command, CTeamSpotLink::kEndCommand, 1 }, false },
        { { main, command, 0xA5C00002, 1 }, false },
        { { main, command + 1, CTeamSpotLink::kEndCommand, 1 }, false },
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(link.IsEndCommand(cases[i].msg, main), cases[i].end) << i;
}

// Plays the whole exchange with a separate process: it takes the lock, notices a snapshot and
// gives the lock up when it ends.
TEST_F(TeamSpotLink, TheStandInProductHoldsTheRunLockAndTakesEachSnapshot)
{
    Enable();
    // Enable has made the file; it is removed so that the product starts without one, as on a
    // first run.
    fs::remove(lockFile);
    QProcess product;
    product.start(QStringLiteral(KAVRO_BIN_DIR "/KavroTeamSpot"),
        { QString::fromStdString(lockFile.string()), QString::fromStdString(root.string()) });
    // Lines of its output as they come, within a deadline.
    QByteArray output;
    // The output is collected across calls and searched as a whole, because a line may come in
    // pieces or together with an earlier one. The 20 seconds cover the whole wait, not each read.
    const auto waitFor = [&](const QByteArray& text) {
        QDeadlineTimer deadline(20000);
        while (!output.contains(text) && !deadline.hasExpired()) {
            // At least 1 ms, so the wait is neither zero nor negative; a negative value would mean
            // waiting without a limit.
            product.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            output += product.readAllStandardOutput();
        }
        return output.contains(text);
    };
    // The process starts on its own time, so the lock may be asked about only after it has
    // reported this line.
    ASSERT_TRUE(waitFor("watching\n")) << output.constData();

    CTeamSpotLink link(machine);
    EXPECT_TRUE(link.IsTeamSpotRunning());
    CWBDoc doc;
    doc.OnNewDocument();
    link.SaveSnapshot(&doc, CTeamSpotLink::kEventNewPage);
    link.WaitForWrites();
    const fs::path folder = OnlyEntry(root / "newpage");
    ASSERT_FALSE(folder.empty());
    // The product names the folder it saw, which has to be the very one found on disk.
    EXPECT_TRUE(waitFor(QByteArray("snapshot newpage/") + folder.filename().c_str())) << output.constData();

    // The product ends on this line by itself; the lock is checked only after the process has
    // finished.
    product.write("quit\n");
    product.closeWriteChannel();
    ASSERT_TRUE(product.waitForFinished(20000));
    EXPECT_FALSE(link.IsTeamSpotRunning()) << "the lock goes with the product";
}

// Here the product writes the configuration itself, and the link reads it through each step:
// installed with a title, installed again without one, removed, and called wrongly.
TEST_F(TeamSpotLink, TheStandInProductsInstallationTurnsTheLinkOnAndItsRemovalOff)
{
    // Gives the exit code, or -1 when the process did not finish in time or crashed, which no
    // expected code equals.
    const auto run = [](const QStringList& arguments) {
        QProcess product;
        product.start(QStringLiteral(KAVRO_BIN_DIR "/KavroTeamSpot"), arguments);
        return product.waitForFinished(20000) && product.exitStatus() == QProcess::NormalExit ? product.exitCode() : -1;
    };
    // The machine-wide key instead of the fixture's hive, because the separate process installs
    // itself there.
    const kavro::CRegistryStore installed(kavro::RegistryRoot::LocalMachine);
    ASSERT_EQ(run({ "--install", QString::fromStdString(lockFile.string()), QString::fromStdString(root.string()),
                  "Board Room" }),
        0);
    {
        CTeamSpotLink link(installed);
        EXPECT_TRUE(link.IsActive());
        EXPECT_EQ(link.GetTitleSuffix(), CString(u" (Board Room)"));
    }
    // Installed again without a title: the default word comes back.
    ASSERT_EQ(
        run({ "--install", QString::fromStdString(lockFile.string()), QString::fromStdString(root.string()) }), 0);
    // A new link is made for each look, so that it reads the configuration as it is now. The title
    // "Board Room" of the first installation must not survive the second.
    EXPECT_EQ(CTeamSpotLink(installed).GetTitleSuffix(), CString(u" (TeamSpot Mode)"));
    ASSERT_EQ(run({ "--uninstall" }), 0);
    EXPECT_FALSE(CTeamSpotLink(installed).IsActive());
    // A lock file without a save root is refused with code 2, and the link stays inactive as the
    // removal left it.
    EXPECT_EQ(run({ "--install", "only-one" }), 2) << "a usage error changes nothing";
    EXPECT_FALSE(CTeamSpotLink(installed).IsActive());
}

} // namespace
