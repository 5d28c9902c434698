/*
 * Drives the recorder the way a host program and a person do: a fake host supplies pictures,
 * recordings are started and stopped through ScrRecorder or the bar's buttons, and the saved file,
 * the settings and the completion box are then examined. Most tests start from SHostedRecorder and
 * let time pass with ProcessEventsFor. Dialogs and message boxes are answered by replaceable
 * global hooks, which a test sets before the action and puts back afterwards, because the hooks
 * refer to the test's local variables. The later tests work on the options dialog, the help and
 * the library's function table.
 */
#include "RecorderTestSupport.h"
#include "platform/media/MovieReader.h"
#include "platform/media/testing/MovieProbe.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"
#include "recorder/AppDlg.h"
#include "recorder/ConfigGeneral.h"
#include "recorder/Display.h"
#include "recorder/DlgConvertProgress.h"
#include "recorder/DlgDiskSpaceWarn.h"
#include "recorder/DlgRecComp.h"
#include "recorder/DlgRecPanel.h"
#include "recorder/MovieExport.h"
#include "recorder/OmbryScrnCap.h"
#include "recorder/RecorderApi.h"
#include "recorder/RecorderHelp.h"
#include "recorder/RecorderStrings.h"
#include "recorder/RecordingFiles.h"

#include "platform/system/testing/EventWait.h"
#include "platform/ui/DialogControl.h"
#include "platform/ui/HelpBook.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

using namespace kavro::recorder;
using namespace kavro::media::testing;

namespace {

// The host's picture: top half red, bottom half blue.
class CPictureHost : public IScrnRecorderCallbackInterface {
public:
    // The counters are atomic so that the test can read them whichever thread the calls come from.
    std::atomic<int> frames { 0 };
    std::atomic<int> saved { 0 };
    // Counts every request, while frames counts only those answered with a picture, so the
    // difference is the number of refusals.
    std::atomic<int> asked { 0 };
    std::atomic<int> picturesLeft { -1 }; // after these the host has no picture in time; -1: always
    bool GetFrameImage(void* bits, BITMAPINFOHEADER* info) override
    {
        ++asked;
        // With 2 set, the first two calls compare 2 and 1 and deliver. The third compares 0 and
        // refuses, but the decrement has left -1, which would mean "always", so the value is put
        // back to 0 and the refusals go on.
        if (picturesLeft >= 0 && picturesLeft-- == 0) {
            picturesLeft = 0;
            return false;
        }
        // Rows of a device-independent bitmap are padded to a multiple of 4 bytes. A width of 640
        // gives 1920 bytes with no padding, while 641 would give 1923, rounded up to 1924.
        const int stride = (info->biWidth * 3 + 3) & ~3;
        auto* p = static_cast<uint8_t*>(bits);
        for (int row = 0; row < info->biHeight; ++row)
            for (int x = 0; x < info->biWidth; ++x) {
                uint8_t* px = p + size_t(row) * stride + size_t(x) * 3;
                // The rows run bottom-up: row 0 is the lowest line of the picture, so the upper
                // half of the rows in memory is the top. Pixels are stored blue, green, red, which
                // makes px[2] the red byte.
                const bool top = row >= info->biHeight / 2;
                px[0] = top ? 0 : 255;
                px[1] = 0;
                px[2] = top ? 255 : 0;
            }
        ++frames;
        return true;
    }
    void OnRecordingSaved() override { ++saved; }
};

// A dialog's control by its numeric id, as a person's tools find it.
template <typename T> T* Control(QWidget* dialog, int id) { return FindDialogControl<T>(*dialog, id); }

// Lets a recording run for ms: the loop sleeps between events instead of spinning, which would
// take the core the recorder's threads need.
void ProcessEventsFor(int ms)
{
    // The timer is also the event that wakes WaitForMoreEvents at the end, so the loop finishes
    // even when nothing else happens.
    QTimer end;
    end.setSingleShot(true);
    end.start(ms);
    while (end.isActive())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A whiteboard recorder with everything it needs around it, set to save native files into a
// temporary folder without questions, sound or a disk space warning. The order of the members
// matters: they are destroyed from the last to the first, so the recorder goes before the window,
// host, folder and registry it works with.
struct SHostedRecorder {
    SRecorderTestRegistry registry;
    QTemporaryDir folder;
    CPictureHost host;
    CWnd window;
    ScrRecorder recorder { SCRCAP_WHITEBOARD };

    SHostedRecorder()
    {
        window.CreateEx(0, CString(), CString(u"host"), 0, CRect(0, 0, 400, 100), nullptr, 0);
        char profile[] = "RecorderTest";
        recorder.SetRegLocation(profile);
        recorder.SetCallbackInterface(&host);
        recorder.SetParentWnd(&window);
        auto& s = recorder.Engine()->Settings();
        s.askToSave = false;
        s.alertDiskSpace = false;
        s.useAudio = false;
        s.saveFolder = folder.path().toStdU16String();
        s.defaultFmtSel = 0; // native
        recorder.Engine()->SaveSettings();
    }
    ~SHostedRecorder()
    {
        // Completion boxes are top-level windows that stay open after Stop. They are removed here,
        // while the recorder still exists, so that the next test does not find an old box in its
        // own search. topLevelWidgets() returns a list of its own, so the loop is not disturbed by
        // the deletion.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CDlgRecComp*>(w))
                delete w;
    }
    // Lists native recordings only, so a converted copy or a partial file beside them does not
    // change the count.
    QStringList Saved() const { return QDir(folder.path()).entryList({ "*.kvm" }, QDir::Files, QDir::Name); }
};

} // namespace

TEST(Recorder, HostFramesRecordedFromTheBarAreSavedAsAPlayableMovie)
{
    if (FfprobePath().isEmpty())
        GTEST_SKIP() << "ffprobe (package ffmpeg) is not installed";
    SHostedRecorder rec;
    CDialogBar* bar = rec.recorder.GetToolBar(&rec.window);
    ASSERT_NE(bar, nullptr);
    // Asking again returns the bar already made, so a host may call this whenever it needs the
    // pointer.
    EXPECT_EQ(rec.recorder.GetToolBar(&rec.window), bar);
    auto* panel = static_cast<CDlgRecPanel*>(bar);

    EXPECT_EQ(rec.recorder.Start(&rec.window, 2), 1);
    EXPECT_EQ(rec.recorder.IsRecording(), 1);
    // The state is 1 while recording, 2 while paused and 0 once stopped.
    EXPECT_EQ(panel->State(), 1);
    EXPECT_FALSE(panel->Button(4086)->isEnabled());
    // 2.6 s lies well inside the third second: the clock reads 00:00:02 from 2.0 up to 3.0, which
    // leaves 0.6 s for a late start and 0.4 s for a late reading.
    ProcessEventsFor(2600);
    EXPECT_GE(rec.recorder.GetCaptureTime(), 2.0);
    EXPECT_EQ(panel->Display()->TimeText(), "00:00:02");

    EXPECT_TRUE(rec.recorder.Stop(&rec.window));
    EXPECT_EQ(rec.recorder.IsRecording(), 0);
    // Both the capture time and the display return to zero on Stop, so the length of the recording
    // has to be read from the file.
    EXPECT_EQ(rec.recorder.GetCaptureTime(), 0.0);
    EXPECT_EQ(panel->Display()->TimeText(), "00:00:00");
    EXPECT_EQ(rec.host.saved, 1);
    ASSERT_EQ(rec.Saved().size(), 1);
    EXPECT_FALSE(QFile::exists(rec.recorder.Engine()->TempFile())) << "the temporary recording goes after the copy";

    const std::string file = QDir(rec.folder.path()).filePath(rec.Saved().first()).toStdString();
    const SProbeReport report = ProbeMovie(file);
    EXPECT_EQ(report.width, 640);
    EXPECT_EQ(report.height, 480);
    EXPECT_NEAR(report.frameRate, 15.0, 0.01);
    EXPECT_NEAR(report.duration, 2.6, 0.5);
    EXPECT_FALSE(report.hasAudio);
    kavro::media::CMovieReader reader;
    ASSERT_TRUE(reader.Open(file));
    const QImage picture = reader.PictureAt(10);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(qRed(picture.pixel(320, 100)), 230);
    EXPECT_GT(qBlue(picture.pixel(320, 400)), 230);

    // The completion dialog is open: the host may not close yet.
    EXPECT_FALSE(rec.recorder.Close());
}

TEST(Recorder, CompletionBoxOverAModalOnTopRecorderWindowClosesAndCountsLostPictures)
{
    SHostedRecorder rec;
    // As the standalone recorder's window: modal, and on top of everything.
    QWidget* host = rec.window.GetWidget();
    // Flags and modality are set before show(): changing the flags hides a visible window, and a
    // new modality has no effect on a window that is already shown.
    host->setWindowFlag(Qt::WindowStaysOnTopHint);
    host->setWindowModality(Qt::ApplicationModal);
    host->show();
    ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
    ProcessEventsFor(300);
    ASSERT_TRUE(rec.recorder.Stop(&rec.window));
    // A QPointer becomes null when its widget is destroyed, which is how the test can tell below
    // that the box is gone and not merely hidden.
    QPointer<CDlgRecComp> box;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<CDlgRecComp*>(w); found && found->isVisible())
            box = found;
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint) << "the recorder window would cover it";
    auto* frames = box->findChild<QLabel*>("IDC_REC_FRAMES");
    ASSERT_TRUE(frames);
    EXPECT_TRUE(frames->text().contains("lost")) << frames->text().toStdString();

    QTest::mouseClick(box->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
    // The box may be deleted from the event loop some time after the click, so its end is waited
    // for, up to 5 s.
    kavro::tests::WaitUntil([&] { return !box; }, 5000);
    EXPECT_FALSE(box) << "Close did nothing";
    host->hide();
}

// A frame for which the host had no picture in time repeats the picture before: it is counted
// and shown as such, not as a new picture of its own.
TEST(Recorder, PicturesRepeatedForALateHostAreCountedAndSaidSo)
{
    SHostedRecorder rec;
    // The host delivers two pictures and then refuses, so from then on the recorder has to repeat
    // the second one.
    rec.host.picturesLeft = 2;
    ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
    COmbryScrnCap& engine = *rec.recorder.Engine();
    // Repeats, not asks: two asks a late timer puts in one frame's slot make one frame.
    ASSERT_TRUE(kavro::tests::WaitUntil([&] {
        QApplication::processEvents();
        return engine.FramesRepeatedSoFar() >= 5;
    }));
    ASSERT_TRUE(rec.recorder.Stop(&rec.window));
    // Exactly two, since refused requests are not counted here however often the recorder asked.
    EXPECT_EQ(rec.host.frames, 2);
    EXPECT_GE(engine.FramesRepeated(), 5);
    // The limit is one below the frames written, not two, because both of the host's pictures can
    // fall into the slot of a single frame. With 8 frames written, 7 repeats are still right and 8
    // are not.
    EXPECT_LE(engine.FramesRepeated(), engine.FramesWritten() - 1) << "the host's own pictures are no repeats";
    QPointer<CDlgRecComp> box;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<CDlgRecComp*>(w); found && found->isVisible())
            box = found;
    ASSERT_TRUE(box);
    const QString text = box->findChild<QLabel*>("IDC_REC_FRAMES")->text();
    EXPECT_TRUE(text.contains(QStringLiteral("(%1 repeating the one before)").arg(engine.FramesRepeated())))
        << text.toStdString();
}

TEST(Recorder, ClosingWhileRecordingAsksWhereToSaveOverTheRecordingWindow)
{
    SHostedRecorder rec;
    auto& s = rec.recorder.Engine()->Settings();
    s.askToSave = true;
    rec.recorder.Engine()->SaveSettings();
    QWidget* host = rec.window.GetWidget();
    host->setWindowFlag(Qt::WindowStaysOnTopHint); // as the standalone recorder's window
    host->show();
    QWidget* owner = nullptr;
    bool asked = false;
    // The runner is called in place of showing a dialog. It fills in the file name and returns the
    // answer at once, so no dialog waits for a person.
    const DialogRunner previous = SetDialogRunner([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            asked = true;
            // window() climbs from the parent to its top-level window, so the comparison with the
            // host holds even if the dialog was given a child widget as parent.
            owner = files->parentWidget() ? files->parentWidget()->window() : nullptr;
            files->selectFile(QDir(rec.folder.path()).filePath(QStringLiteral("closing.kvm")));
        }
        return int(QDialog::Accepted);
    });
    ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
    ProcessEventsFor(300);
    // The stop question is answered Yes; the stop names no window.
    EXPECT_TRUE(rec.recorder.Close());
    // The runner refers to local variables of this test, so the previous one goes back as soon as
    // the recording is saved.
    SetDialogRunner(previous);
    host->hide();
    ASSERT_TRUE(asked);
    EXPECT_EQ(owner, host) << "the save dialog opened under the recorder window";
    EXPECT_TRUE(QFile::exists(QDir(rec.folder.path()).filePath(QStringLiteral("closing.kvm"))));
}

TEST(Recorder, ABarWhoseRecordingTheHostsCloseStoppedCanRecordAgain)
{
    SHostedRecorder rec;
    auto* bar = static_cast<CDlgRecPanel*>(rec.recorder.GetToolBar(&rec.window));
    ASSERT_TRUE(bar);
    bar->Button(4039)->click();
    ASSERT_TRUE(rec.recorder.IsRecording());
    ProcessEventsFor(300);
    // The host closes: the stop question is answered Yes and the recording is saved, but the
    // host stays open (a person cancelled its own question about the document).
    ASSERT_TRUE(rec.recorder.Close());
    // The host's Close saves exactly as a Stop from the bar would: one file, and the bar back in
    // its idle state.
    EXPECT_EQ(rec.Saved().size(), 1);
    EXPECT_EQ(bar->State(), 0);
    EXPECT_TRUE(bar->Button(4039)->isEnabled()) << "Record stayed disabled: nothing can be recorded any more";
    EXPECT_FALSE(bar->Button(4041)->isEnabled());
    EXPECT_FALSE(bar->Button(4040)->isEnabled());
    EXPECT_EQ(bar->Display()->TimeText(), QStringLiteral("00:00:00"));
    // A second click shows that the recorder itself is ready again, which the state of the buttons
    // alone would not prove.
    bar->Button(4039)->click();
    EXPECT_TRUE(rec.recorder.IsRecording());
    rec.recorder.Stop(&rec.window);
}

// Pause toggles: pressed again (by the mouse, or by its key with the focus still on it) the
// recording goes on, where a disabled Pause once handed the focus and the key to Stop.
TEST(Recorder, PausePressedAgainResumesTheRecording)
{
    SHostedRecorder rec;
    auto* bar = static_cast<CDlgRecPanel*>(rec.recorder.GetToolBar(&rec.window));
    ASSERT_TRUE(bar);
    rec.window.GetWidget()->show();
    rec.window.GetWidget()->activateWindow();
    bar->Button(4039)->click();
    ASSERT_TRUE(rec.recorder.IsRecording());
    QToolButton* pause = bar->Button(4040);
    pause->click();
    // While paused the button stays enabled and is shown pressed in. IsRecording() and IsPaused()
    // are separate answers: a paused recording still counts as a recording.
    EXPECT_EQ(bar->State(), 2);
    EXPECT_TRUE(rec.recorder.Engine()->IsPaused());
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_TRUE(pause->isChecked());
    // The tool tip changes with the state. It is compared with the recorder's text of that number,
    // so a change of wording does not break the test.
    EXPECT_EQ(pause->toolTip(), RecorderText(1007));
    pause->click();
    EXPECT_EQ(bar->State(), 1);
    EXPECT_TRUE(rec.recorder.IsRecording());
    EXPECT_FALSE(rec.recorder.Engine()->IsPaused());
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(pause->toolTip(), RecorderText(33));

    // By the keyboard: the focus stays on Pause.
    pause->setFocus();
    // The first press pauses and the second resumes. Each key goes to the widget that has the
    // focus at that moment, so if the first press moved the focus to another button, the second
    // would press that one and the checks below would fail. Without a focused widget the key goes
    // straight to Pause.
    for (int press = 0; press < 2; ++press)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : pause, Qt::Key_Space);
    EXPECT_TRUE(rec.recorder.IsRecording()) << "the second press stopped the recording";
    EXPECT_EQ(bar->State(), 1);
    // A stop in between would have left a file, so an empty folder shows that it is still the same
    // recording.
    EXPECT_EQ(rec.Saved().size(), 0);

    // The host's Pause only pauses, and its Continue shows the recording on the bar again.
    rec.recorder.Pause();
    rec.recorder.Pause();
    EXPECT_EQ(bar->State(), 2);
    rec.recorder.Continue();
    EXPECT_EQ(bar->State(), 1);
    EXPECT_FALSE(rec.recorder.Engine()->IsPaused());
    rec.recorder.Stop(&rec.window);
    EXPECT_FALSE(pause->isChecked());
    rec.window.GetWidget()->hide();
}

// The warning before a start looks at the folder the recording is kept in, not only at the
// temporary folder it is written to first.
namespace {
// FullSaveFolder is handed over as a plain function, which cannot capture anything, so the folder
// it treats as full is kept here. It has to be set before the measure is used.
QString g_fullFolder;
// Reports 10 MB for the save folder and anything below it, and 1000000 MB everywhere else. With
// the limit at 500 MB only the save folder falls short, so a recorder that measured just the
// temporary folder would give no warning.
std::optional<int64_t> FullSaveFolder(const QString& folder)
{
    return folder.startsWith(g_fullFolder) ? std::optional<int64_t>(10) : std::optional<int64_t>(1000000);
}
} // namespace

TEST(Recorder, TheLowDiskSpaceWarningLooksAtTheSaveFolder)
{
    SHostedRecorder rec;
    auto& s = rec.recorder.Engine()->Settings();
    s.alertDiskSpace = true;
    s.diskSpaceSel = 1; // 500 MB
    rec.recorder.Engine()->SaveSettings();
    g_fullFolder = rec.folder.path();
    const FreeSpaceMeasure before = SetFreeSpaceMeasure(&FullSaveFolder);
    QString warned;
    const DialogRunner previous = SetDialogRunner([&](QDialog& dialog) {
        if (auto* warning = qobject_cast<CDlgDiskSpaceWarn*>(&dialog))
            warned = warning->Text();
        // Rejected is the "No" to the warning, and Start then returns 0.
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(rec.recorder.Start(&rec.window, -1), 0) << "No to the warning starts nothing";
    SetDialogRunner(previous);
    SetFreeSpaceMeasure(before);
    EXPECT_TRUE(warned.contains("10 MB")) << warned.toStdString();
    EXPECT_FALSE(rec.recorder.IsRecording());
    // With neither folder named there is nothing to measure. The answer is "unknown" and not 0,
    // which would read as a full disk.
    EXPECT_EQ(FreeSpaceForRecording(QString(), QString()), std::nullopt);
}

TEST(Recorder, TheDocumentCamerasRecordingWithNoFolderGoesToMyRecordings)
{
    // The document camera's host gives its recorder no save folder. Its recordings must not land
    // in the program's working folder, where a person would never look.
    const QString expected = QString::fromStdU16String(DefaultRecorderSettings(kHostScreen).saveFolder);
    ASSERT_FALSE(expected.isEmpty());
    // Both ways of saving are tried: without a question the recorder picks the folder itself, and
    // with one the dialog has to open there.
    for (const bool ask : { false, true }) {
        SRecorderTestRegistry registry;
        CPictureHost host;
        CWnd window;
        window.CreateEx(0, CString(), CString(u"camera"), 0, CRect(0, 0, 400, 100), nullptr, 0);
        // SHostedRecorder does not fit here, as it sets a save folder and records for a
        // whiteboard. This case needs a document camera whose folder is empty.
        ScrRecorder recorder { SCRCAP_DOCCAM };
        char profile[] = "RecorderCameraTest";
        recorder.SetRegLocation(profile);
        recorder.SetCallbackInterface(&host);
        recorder.SetParentWnd(&window);
        auto& s = recorder.Engine()->Settings();
        ASSERT_TRUE(s.saveFolder.empty());
        s.askToSave = ask;
        s.alertDiskSpace = false;
        s.useAudio = false;
        // The document camera keeps its format in a setting of its own with its own numbering:
        // native is 2 here but 0 in defaultFmtSel.
        s.defaultFmtSelDocCam = 2; // native
        recorder.Engine()->SaveSettings();
        QString offered;
        const DialogRunner previous = SetDialogRunner([&](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                // The folder is read before selectFile, so it is the one the recorder offered and
                // not one the test chose.
                offered = files->directory().absolutePath();
                files->selectFile(QDir(offered).filePath(QStringLiteral("camera.kvm")));
            }
            return int(QDialog::Accepted);
        });
        ASSERT_EQ(recorder.Start(&window, -1), 1);
        ProcessEventsFor(300);
        EXPECT_TRUE(recorder.Stop(&window));
        SetDialogRunner(previous);
        const QString saved = recorder.Engine()->LastSavedPath();
        EXPECT_EQ(QFileInfo(saved).absolutePath().toStdString(), expected.toStdString()) << ask;
        if (ask) {
            EXPECT_EQ(offered.toStdString(), expected.toStdString());
        }
        // The recording was saved outside the test's temporary folders, so it has to be removed by
        // hand.
        QFile::remove(saved);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CDlgRecComp*>(w))
                delete w;
    }
}

// "Recording complete" gives the length of the file: the recorder's clock counts whole seconds
// and lost what ran between its ticks at every pause (a file of 8.4 s was said to last 7 s).
TEST(Recorder, TheDurationOfARecordingPausedOnTheWayIsTheFilesOwn)
{
    SHostedRecorder rec;
    ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
    // Three parts of 1.5 s are recorded, 4.5 s together, with a pause after each, so the stop
    // comes from the paused state. A clock that dropped the rest of a second at every pause would
    // reach only 3 s, below the 4.0 s asked for. The first part is begun by Start, hence Continue
    // only from the second on.
    for (int part = 0; part < 3; ++part) {
        if (part > 0)
            rec.recorder.Continue();
        ProcessEventsFor(1500);
        rec.recorder.Pause();
    }
    ASSERT_TRUE(rec.recorder.Stop(&rec.window));
    QPointer<CDlgRecComp> box;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<CDlgRecComp*>(w); found && found->isVisible())
            box = found;
    ASSERT_TRUE(box);
    kavro::media::CMovieReader reader;
    ASSERT_TRUE(reader.Open(QFile::encodeName(rec.recorder.Engine()->LastSavedPath()).toStdString()));
    const double seconds = reader.Info().durationSeconds;
    EXPECT_GE(seconds, 4.0) << "three parts of a second and a half were recorded";
    // The label is compared with the duration read back from the finished file, in the same
    // formatting, so the two cannot drift apart unnoticed.
    EXPECT_EQ(box->findChild<QLabel*>("IDC_REC_DURATION")->text(), DurationText(seconds)) << seconds;
}

namespace {

// A home folder of the test's own, so that what the recorder keeps "where the person finds it"
// lands in it; and a folder nobody can write, root included: one below a plain file.
struct SPersonsFolders {
    QTemporaryDir home;
    // Member initialisers run before the constructor's body, so this still reads the old HOME.
    QString previousHome = qEnvironmentVariable("HOME");
    QString unwritable;
    SPersonsFolders()
    {
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        ::unsetenv("XDG_CONFIG_HOME"); // the person's folders are the home's own
        QFile plain(home.filePath(QStringLiteral("plain-file")));
        // Opening for writing creates the empty file. A path below it can never become a folder,
        // whereas a folder closed by permissions alone would still be open to root.
        plain.open(QIODevice::WriteOnly);
        unwritable = home.filePath(QStringLiteral("plain-file/recordings"));
    }
    ~SPersonsFolders() { ::setenv("HOME", previousHome.toLocal8Bit().constData(), 1); }
    QString KeptFolder() const { return home.filePath(QStringLiteral("Documents/My Recordings")); }
};

} // namespace

// A recording stopped when its folder cannot be written is kept in the person's recordings folder
// under its own name, and the person is told where, rather than "kept" in the temporary folder,
// which the computer empties when it starts. The save dialog refuses such a folder at once.
TEST(Recorder, ARecordingWhoseFolderCannotBeWrittenIsKeptUnderItsOwnNameWhereThePersonFindsIt)
{
    // Without the question the failure only shows at the stop, and the recorder falls back to the
    // person's folder. With it, the dialog refuses the bad folder and asks a second time.
    for (const bool ask : { false, true }) {
        // Declared before the recorder and so destroyed after it: HOME points to the test's folder
        // for as long as the recorder lives.
        SPersonsFolders folders;
        SHostedRecorder rec;
        auto& s = rec.recorder.Engine()->Settings();
        s.saveFolder = folders.unwritable.toStdU16String();
        s.askToSave = ask;
        rec.recorder.Engine()->SaveSettings();
        QStringList shown;
        // Collects the text of each message and answers with the first button, so the number and
        // the order of the messages can be checked.
        auto previousResponder = CMessageBox::SetResponder([&shown](const CString& text, UINT type) {
            shown << QString::fromStdU16String(text.str());
            return CMessageBox::FirstButton(type);
        });
        int dialogs = 0;
        const QString chosen = rec.folder.filePath(QStringLiteral("chosen.kvm"));
        const DialogRunner previousRunner = SetDialogRunner([&](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog))
                // First a folder that is there but takes no file, whoever asks.
                files->selectFile(++dialogs == 1 ? QStringLiteral("/proc/first.kvm") : chosen);
            return int(QDialog::Accepted);
        });
        ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
        ProcessEventsFor(300);
        ASSERT_TRUE(rec.recorder.Stop(&rec.window));
        SetDialogRunner(previousRunner);
        CMessageBox::SetResponder(previousResponder);

        // TempFile() still gives the path after the stop, which allows the check that the file
        // itself has gone.
        const QString temporary = rec.recorder.Engine()->TempFile();
        EXPECT_FALSE(QFile::exists(temporary)) << "left in the temporary folder";
        const QString saved = rec.recorder.Engine()->LastSavedPath();
        ASSERT_FALSE(shown.isEmpty()) << ask;
        EXPECT_TRUE(shown.first().contains(ask ? QStringLiteral("/proc") : folders.unwritable))
            << shown.first().toStdString();
        if (ask) {
            // Refused in the dialog, which asked again; no word at the end.
            EXPECT_EQ(dialogs, 2);
            EXPECT_TRUE(shown.first().contains("cannot be written")) << shown.first().toStdString();
            EXPECT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
            EXPECT_EQ(saved, chosen);
        } else {
            EXPECT_EQ(QFileInfo(saved).absolutePath(), folders.KeptFolder());
            EXPECT_TRUE(QFileInfo(saved).fileName().startsWith("Recording ")) << saved.toStdString();
            // The message must name both the folder that failed and the full path of the file that
            // was kept.
            EXPECT_TRUE(shown.first().contains(saved)) << shown.first().toStdString();
            QPointer<CDlgRecComp> box;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<CDlgRecComp*>(w); found && found->isVisible())
                    box = found;
            ASSERT_TRUE(box);
            EXPECT_EQ(box->findChild<QPlainTextEdit*>("IDC_REC_PATH")->toPlainText(), saved);
        }
        // An empty file under the right name would pass the checks before this one.
        EXPECT_TRUE(QFileInfo(saved).size() > 0) << saved.toStdString();
    }
}

TEST(Recorder, ARecordingSavedAsAnotherKindIsReportedWithTheConvertedFile)
{
    SHostedRecorder rec;
    auto& s = rec.recorder.Engine()->Settings();
    s.defaultFmtSel = 3; // Flash Video
    rec.recorder.Engine()->SaveSettings();
    ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
    ProcessEventsFor(300);
    ASSERT_TRUE(rec.recorder.Stop(&rec.window));
    const QString converted = rec.recorder.Engine()->LastSavedPath();
    // After a conversion LastSavedPath() names the converted file and not the native recording it
    // was made from.
    ASSERT_TRUE(converted.endsWith(QStringLiteral(".flv"))) << converted.toStdString();
    QPointer<CDlgRecComp> box;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<CDlgRecComp*>(w); found && found->isVisible())
            box = found;
    ASSERT_TRUE(box) << "the recording was converted and saved without a word";
    // The box must already be in its final state when Stop returns, with the path of the converted
    // file.
    EXPECT_FALSE(box->IsSaving());
    EXPECT_EQ(box->findChild<QPlainTextEdit*>("IDC_REC_PATH")->toPlainText(), converted);
}

// Saving as another kind converts on a worker: the interface thread keeps answering while the
// conversion runs (here the conversion is held at a picture until the interface thread has shown
// its progress), and Cancel stops it, leaving the native recording and no partial copy.
TEST(Recorder, AConversionRunsOnAWorkerWithItsProgressAndCancel)
{
    for (const bool cancel : { false, true }) {
        SHostedRecorder rec;
        auto& s = rec.recorder.Engine()->Settings();
        s.defaultFmtSel = 1; // AVI
        rec.recorder.Engine()->SaveSettings();
        ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
        // At 15 pictures a second 700 ms give about ten pictures, so there is a picture with index
        // 4 to hold the conversion at, and more after it.
        ProcessEventsFor(700);

        std::mutex lock;
        std::condition_variable changed;
        bool shown = false; // the interface thread saw progress while the conversion was held
        bool heldOnTheInterfaceThread = false;
        const std::thread::id interfaceThread = std::this_thread::get_id();
        // Called by the conversion with the index of a picture. At index 4 it waits until the
        // timer below has seen progress, which can only happen if the interface thread keeps
        // running. If the hook finds itself on the interface thread it does not wait, since the
        // timer that should release it could not fire. The limit of 20 s turns a hang into a
        // failed check.
        SetConversionPictureHook([&](int64_t index) {
            if (index != 4)
                return;
            std::unique_lock held(lock);
            heldOnTheInterfaceThread = std::this_thread::get_id() == interfaceThread;
            if (!heldOnTheInterfaceThread)
                changed.wait_for(held, std::chrono::seconds(20), [&] { return shown; });
        });
        int progressSeen = -1;
        // The progress box is really run with exec(), because its event loop has to serve the
        // timer during the conversion. Other dialogs are simply accepted.
        const DialogRunner previous = SetDialogRunner([&](QDialog& dialog) {
            auto* box = qobject_cast<CDlgConvertProgress*>(&dialog);
            if (!box)
                return int(QDialog::Accepted);
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                // Only the first value above zero counts; progressSeen is no longer negative after
                // that, so Cancel is pressed once at most.
                if (box->value() > 0 && progressSeen < 0) {
                    progressSeen = box->value();
                    // Cancel comes before the worker is released. The other way round, a short
                    // conversion could finish before the request arrived.
                    if (cancel)
                        box->cancel();
                    std::lock_guard held(lock);
                    shown = true;
                    changed.notify_all();
                }
            });
            watch.start(5);
            return box->exec();
        });
        const QStringList before = rec.Saved();
        ASSERT_TRUE(rec.recorder.Stop(&rec.window));
        SetDialogRunner(previous);
        // The hook refers to the mutex and flags of this turn of the loop, so it is taken away
        // before they are destroyed.
        SetConversionPictureHook(nullptr);
        EXPECT_FALSE(heldOnTheInterfaceThread) << "the conversion ran on the interface thread";
        EXPECT_GT(progressSeen, 0) << cancel;
        // A value below 100 shows that the progress was seen on the way and not only at the end.
        EXPECT_LT(progressSeen, 100) << cancel;
        // A cancelled conversion must leave neither a finished copy nor a partial one. A finished
        // one leaves just the .avi, and a forgotten .part beside it would make the count 2.
        const QStringList avi = QDir(rec.folder.path()).entryList({ "*.avi", "*.part" }, QDir::Files);
        EXPECT_EQ(avi.size(), cancel ? 0 : 1) << avi.join(", ").toStdString();
        EXPECT_EQ(rec.Saved().size(), 1) << "the native recording stays";
        EXPECT_FALSE(rec.recorder.Engine()->IsBusy());
    }
}

TEST(Recorder, TheLibrarysMessagesCarryItsNameWhateverProgramHostsIt)
{
    // A real box, as a person sees it: its caption is read and it is answered once it is up.
    auto old = CMessageBox::SetResponder(nullptr);
    QString caption, text;
    QTimer answer;
    // Start blocks in the message box's own event loop, so the box can only be read and answered
    // from a timer. The timer looks every 10 ms and passes over boxes that are not visible yet.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                caption = box->windowTitle();
                text = box->text();
                box->buttons().first()->click();
            }
    });
    answer.start(10);
    COmbryScrnCap engine(kHostScreen); // no capture control: the start says so
    EXPECT_EQ(engine.Start(nullptr, -1), 0);
    answer.stop();
    CMessageBox::SetResponder(old);
    EXPECT_EQ(text, RecorderText(37));
    EXPECT_EQ(caption.toStdString(), "Recorder");
}

TEST(Recorder, PlayThatCannotStartAPlayerSaysWhereTheRecordingIs)
{
    for (const bool started : { false, true }) {
        const auto previous = CDlgRecComp::SetPlayer([started](const QString&) { return started; });
        std::vector<QString> shown;
        auto old = CMessageBox::SetResponder([&shown](const CString& text, UINT type) {
            shown.push_back(QString::fromStdU16String(std::u16string(text.view())));
            return CMessageBox::FirstButton(type);
        });
        // The box is expected to delete itself when it closes, so the test keeps only a QPointer
        // to it.
        QPointer<CDlgRecComp> box
            = new CDlgRecComp(QStringLiteral("/r/lesson.kvm"), QStringLiteral("00:00:03"), nullptr);
        box->show();
        QTest::mouseClick(box->findChild<QPushButton*>("IDC_REC_PLAY"), Qt::LeftButton);
        // The message has to appear during the click itself, so the hooks can go back before the
        // box is waited for.
        CMessageBox::SetResponder(old);
        CDlgRecComp::SetPlayer(previous);
        if (started) {
            // The text after << is evaluated only when the check fails, and then the list has a
            // first element.
            EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
        } else {
            ASSERT_EQ(shown.size(), 1u) << "Play closed the box and played nothing, without a word";
            EXPECT_TRUE(shown[0].contains(QStringLiteral("/r/lesson.kvm"))) << shown[0].toStdString();
        }
        kavro::tests::WaitUntil([&] { return !box; }, 5000);
        EXPECT_FALSE(box) << "Play closes the box";
    }
}

TEST(Recorder, RecordOnTheScreenRecordersBarUsesTheRegionOrWindowChosenInRecordOptions)
{
    SRecorderTestRegistry registry;
    CWnd window;
    window.CreateEx(0, CString(), CString(u"recorder"), 0, CRect(0, 0, 400, 100), nullptr, 0);
    for (int chosen : { 1, 2 }) {
        COmbryScrnCap engine(kHostScreen);
        engine.CreateCaptureControl(&window);
        {
            // The options dialog keeps the engine busy for as long as it exists, so it gets a
            // block of its own and is gone before Record is pressed.
            CConfigGeneral options(&engine);
            auto* area = options.findChild<QComboBox*>("IDC_RECORD_AREA");
            ASSERT_TRUE(area);
            EXPECT_FALSE(area->isHidden());
            area->setCurrentIndex(chosen);
            options.accept();
        }
        engine.Settings().alertDiskSpace = false;
        engine.SaveSettings();
        CDlgRecPanel bar(&engine);
        ASSERT_TRUE(bar.Create(&window));
        std::vector<QString> shown;
        auto old = CMessageBox::SetResponder([&shown](const CString& text, UINT type) {
            shown.push_back(QString::fromStdU16String(std::u16string(text.view())));
            return CMessageBox::FirstButton(type);
        });
        bar.Button(4039)->click();
        CMessageBox::SetResponder(old);
        // Without X11 no region can be chosen: the recorder says so instead of recording the whole screen.
        ASSERT_EQ(shown.size(), 1u) << chosen;
        EXPECT_EQ(shown[0], RecorderText(1001)) << chosen;
        EXPECT_FALSE(engine.IsRecording()) << chosen;
        // The refusal must not reset the choice to the whole screen: what was picked in the
        // options is still there for the next try.
        EXPECT_EQ(engine.Settings().regionSel, chosen);
    }
}

TEST(Recorder, TwoRecordingsStoppedInTheSameSecondKeepBothFiles)
{
    SHostedRecorder rec;
    // The two stops are only about 300 ms apart and so often fall into the same second. If the
    // second recording took the name of the first, one file would replace the other and the count
    // would be 1.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
        ProcessEventsFor(300);
        ASSERT_TRUE(rec.recorder.Stop(&rec.window));
    }
    EXPECT_EQ(rec.Saved().size(), 2) << rec.Saved().join(", ").toStdString();
    EXPECT_FALSE(rec.recorder.Stop(&rec.window)) << "nothing is recording any more";
}

TEST(Recorder, TheSaveDialogOpensInTheDefaultFolderEvenBeforeItExists)
{
    // A first recording: the default folder (Documents/My Recordings) is not made yet. The save
    // dialog must still offer it, not whatever folder the program was started from.
    SHostedRecorder rec;
    // Only the path is put together here. The folder is not created until the recording is saved,
    // which the last check confirms.
    const QString folder = QDir(rec.folder.path()).filePath(QStringLiteral("My Recordings"));
    auto& s = rec.recorder.Engine()->Settings();
    s.askToSave = true;
    s.saveFolder = folder.toStdU16String();
    rec.recorder.Engine()->SaveSettings();
    QString offered;
    const DialogRunner previous = SetDialogRunner([&](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            // Read before a file is selected, so it shows where the dialog opened by itself.
            offered = files->directory().absolutePath();
            files->selectFile(QDir(folder).filePath(QStringLiteral("first.kvm")));
        }
        return int(QDialog::Accepted);
    });
    ASSERT_EQ(rec.recorder.Start(&rec.window, -1), 1);
    ProcessEventsFor(300);
    EXPECT_TRUE(rec.recorder.Stop(&rec.window));
    SetDialogRunner(previous);
    EXPECT_EQ(offered.toStdString(), folder.toStdString());
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("first.kvm"))));
}

TEST(Recorder, LibraryExportsItsTableForHostsThatLoadItAtRunTime)
{
    const SKelvraRecorderApi* api = KelvraRecorderApi();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->version, 1);
    SRecorderTestRegistry registry;
    // A recorder made through the table is given back through the table's destroy, so it is
    // allocated and freed on the library's side.
    ScrRecorder* recorder = api->create(SCRCAP_DOCCAM);
    EXPECT_EQ(api->isRecording(recorder), 0);
    EXPECT_EQ(api->start(recorder, nullptr, -1), 0) << "no control without a parent window";
    // A document camera begins with an empty save folder, so this first call takes effect. The
    // second finds a folder already set and changes nothing.
    api->setDefaultSaveFolder(recorder, u"/tmp/camera");
    EXPECT_EQ(recorder->Engine()->Settings().saveFolder, u"/tmp/camera");
    api->setDefaultSaveFolder(recorder, u"/tmp/other");
    EXPECT_EQ(recorder->Engine()->Settings().saveFolder, u"/tmp/camera") << "a chosen folder is kept";
    api->destroy(recorder);
}

TEST(RecordOptions, ControlsFollowTheHostTypeAndValidateTheCustomRate)
{
    SRecorderTestRegistry registry;
    for (int hostType : { kHostWhiteboard, kHostScreen, kHostDocCam }) {
        // A new engine for each kind of host, because the dialog decides from the host type which
        // controls it hides.
        COmbryScrnCap engine(hostType);
        engine.CreateCaptureControl(nullptr);
        CConfigGeneral dialog(&engine);
        EXPECT_TRUE(engine.IsBusy());
        // Control 4196 belongs to the screen recorder alone, while 4077 is shown for the other two
        // hosts, so exactly one of the pair is hidden in each case.
        EXPECT_EQ(Control<QCheckBox>(&dialog, 4196)->isHidden(), hostType != kHostScreen) << hostType;
        EXPECT_EQ(Control<QComboBox>(&dialog, 4077)->isHidden(), hostType == kHostScreen) << hostType;
        EXPECT_EQ(Control<QComboBox>(&dialog, 4145)->objectName(), "IDC_FRAMERATE");
        EXPECT_TRUE(Control<QPushButton>(&dialog, 4169)->isHidden());
        EXPECT_EQ(Control<QComboBox>(&dialog, 4210)->count(), 5);
    }

    COmbryScrnCap engine(kHostScreen);
    engine.CreateCaptureControl(nullptr);
    // A copy and not a reference, so it keeps the old values for the comparison after the refused
    // change.
    const SRecorderSettings before = engine.Settings();
    {
        CConfigGeneral dialog(&engine);
        Control<QCheckBox>(&dialog, 4146)->click();
        // The list of rates and the field for a custom one exclude each other: ticking the box
        // enables the field and disables the list.
        EXPECT_TRUE(Control<QSpinBox>(&dialog, 4147)->isEnabled());
        EXPECT_FALSE(Control<QComboBox>(&dialog, 4145)->isEnabled());
        Control<QSpinBox>(&dialog, 4147)->setValue(31);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "31 frames per second is refused";
        // A dialog's result is Rejected from the start, so it is the unchanged setting that proves
        // nothing was stored. The dialog is still open after the refusal and is closed by
        // reject().
        EXPECT_EQ(engine.Settings().useCustomFrameRate, before.useCustomFrameRate);
        dialog.reject();
    }
    // The engine is free again once the dialog has been destroyed.
    EXPECT_FALSE(engine.IsBusy());
    {
        CConfigGeneral dialog(&engine);
        Control<QCheckBox>(&dialog, 4146)->click();
        // 30 is accepted where 31 was refused above, which puts the upper limit exactly between
        // them.
        Control<QSpinBox>(&dialog, 4147)->setValue(30);
        Control<QComboBox>(&dialog, 4210)->setCurrentIndex(1);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(engine.Settings().useCustomFrameRate);
    EXPECT_EQ(FrameRateOf(engine.Settings()), 30.0);
    EXPECT_EQ(engine.Settings().defaultFmtSel, 1);
}

// "frames/sec" names the custom rate's field: it stands on the field's line, right of it.
TEST(RecordOptions, TheFramesPerSecondLabelStandsBesideItsField)
{
    SRecorderTestRegistry registry;
    COmbryScrnCap engine(kHostWhiteboard);
    engine.CreateCaptureControl(nullptr);
    CConfigGeneral dialog(&engine);
    // The dialog is shown first so that its layout has run; before that the positions would mean
    // nothing.
    dialog.show();
    auto* field = Control<QSpinBox>(&dialog, 4147);
    auto* label = dialog.findChild<QLabel*>("IDC_LABEL_FPS");
    ASSERT_TRUE(field && label);
    // The two widgets may have different parents, so both rectangles are brought into the dialog's
    // coordinates before they are compared.
    const QRect f(field->mapTo(&dialog, QPoint(0, 0)), field->size());
    const QRect l(label->mapTo(&dialog, QPoint(0, 0)), label->size());
    EXPECT_GE(l.left(), f.right()) << "the label is not right of the field";
    // Two centres less than half the field's height apart are on one line: for a field 24 pixels
    // high the difference must stay below 12.
    EXPECT_LT(std::abs(l.center().y() - f.center().y()), f.height() / 2) << "the label is on a line of its own";
    dialog.reject();
}

// Record Options' Help (and F1) opens the recorder's page about its options: in the host's own
// help book when a host records, in the library's help window for the recorder window.
TEST(RecordOptions, HelpOpensThePageAboutTheOptions)
{
    SRecorderTestRegistry registry;
    ::setenv("KAVRO_HELP_DIR", KAVRO_BIN_DIR "/help", 1);
    // A host with a help book of its own. It gives no pictures and only notes which topics it was
    // asked to show.
    struct SHelpHost : IScrnRecorderCallbackInterface {
        bool GetFrameImage(void*, BITMAPINFOHEADER*) override { return false; }
        void ShowRecorderHelp(int topic) override { topics.push_back(topic); }
        std::vector<int> topics;
    } host;
    // All four pairs are tried, the button and the key, each with and without a host. The passes
    // without a host come first, so a help window left over from them would be caught by the
    // hosted checks.
    for (const bool hosted : { false, true }) {
        for (const bool byKey : { false, true }) {
            COmbryScrnCap engine(kHostWhiteboard);
            engine.CreateCaptureControl(nullptr);
            if (hosted)
                engine.SetCallback(&host);
            CConfigGeneral dialog(&engine);
            dialog.show();
            dialog.activateWindow();
            // Qt matches shortcuts only in the active window, so F1 is not sent before the dialog
            // is active.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            if (byKey)
                QTest::keyClick(&dialog, Qt::Key_F1);
            else
                Control<QPushButton>(&dialog, 57670)->click(); // Help
            if (hosted) {
                // Exactly one entry: if both the dialog and something around it answered the key,
                // the list would hold two.
                EXPECT_EQ(host.topics, std::vector<int> { 0 }) << byKey;
                EXPECT_FALSE(CRecorderHelp::Current()) << "the host has its own book";
                host.topics.clear();
            } else {
                CHelpBook* help = CRecorderHelp::Current();
                ASSERT_TRUE(help) << byKey;
                EXPECT_TRUE(help->isVisible());
                EXPECT_EQ(help->Browser().documentTitle(), QStringLiteral("Record Options")) << byKey;
                // Removed here so that each pass has to open the help window anew.
                delete help;
            }
            dialog.reject();
        }
    }
    ::unsetenv("KAVRO_HELP_DIR");
}

// F1 in the recorder window, on its bar's buttons too, opens the recorder's help: a second F1 of
// the window's own would leave the key unanswered.
TEST(RecorderWindow, FOneOnItOpensTheRecordersHelp)
{
    SRecorderTestRegistry registry;
    ::setenv("KAVRO_HELP_DIR", KAVRO_BIN_DIR "/help", 1);
    CAppDlg window(false);
    ASSERT_TRUE(window.Create(4054));
    QWidget* widget = window.GetWidget();
    widget->show();
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    ASSERT_TRUE(window.Bar());
    // The key is sent once to the window and once to a button on its bar, which has the focus in
    // daily use. The second case checks that F1 is answered from there as well.
    for (QWidget* target :
        { widget, static_cast<QWidget*>(window.Bar()->GetWidget()->findChild<QAbstractButton*>()) }) {
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key_F1);
        CHelpBook* help = CRecorderHelp::Current();
        ASSERT_TRUE(help) << target->objectName().toStdString();
        EXPECT_TRUE(help->isVisible());
        // Without this the second key press could pass on the window that the first one opened.
        delete help;
    }
    window.DestroyWindow();
    ::unsetenv("KAVRO_HELP_DIR");
}

// Record Options says at once that a folder cannot be written, and keeps the dialog open on it;
// the recorders' default (an empty field) and a folder still to be made are taken.
TEST(RecordOptions, AFolderThatCannotBeWrittenIsRefusedAtOnce)
{
    SRecorderTestRegistry registry;
    SPersonsFolders folders;
    COmbryScrnCap engine(kHostScreen);
    engine.CreateCaptureControl(nullptr);
    // The refused cases are a path below a plain file and the plain file itself. The accepted ones
    // are a folder that does not exist yet but could be made, and the empty field for the default.
    const struct {
        QString folder;
        bool taken;
    } cases[] = {
        { folders.unwritable, false },
        { folders.home.filePath(QStringLiteral("plain-file")), false },
        { folders.home.filePath(QStringLiteral("new/recordings")), true },
        { QString(), true },
    };
    for (const auto& c : cases) {
        // A known value set before each case, so the checks below can tell a stored folder from an
        // untouched setting.
        engine.Settings().saveFolder = u"/before";
        QStringList shown;
        auto previous = CMessageBox::SetResponder([&shown](const CString& text, UINT type) {
            shown << QString::fromStdU16String(text.str());
            return CMessageBox::FirstButton(type);
        });
        CConfigGeneral dialog(&engine);
        Control<QLineEdit>(&dialog, 4150)->setText(c.folder);
        dialog.accept();
        CMessageBox::SetResponder(previous);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.taken) << c.folder.toStdString();
        // One message for a refused folder, none for an accepted one.
        EXPECT_EQ(shown.size(), c.taken ? 0 : 1) << c.folder.toStdString();
        if (!c.taken) {
            EXPECT_TRUE(shown.value(0).contains(c.folder) && shown.value(0).contains("cannot be written"))
                << shown.value(0).toStdString();
            EXPECT_EQ(engine.Settings().saveFolder, u"/before");
            // A refused dialog is still open on the bad folder and has to be closed by hand.
            dialog.reject();
        } else {
            EXPECT_EQ(QString::fromStdU16String(engine.Settings().saveFolder), c.folder);
        }
    }
    // Accepting a folder only finds out whether it could be used. The folder is not created until
    // something is recorded into it.
    EXPECT_FALSE(QDir(folders.home.filePath(QStringLiteral("new"))).exists()) << "made before any recording";
}

TEST(RecordOptions, WithoutSoundInputsTheAudioChoicesShowNone)
{
    SRecorderTestRegistry registry;
    COmbryScrnCap engine(kHostScreen); // no control: no inputs
    CConfigGeneral dialog(&engine);
    EXPECT_EQ(Control<QComboBox>(&dialog, 4154)->currentText(), "None");
    EXPECT_EQ(Control<QComboBox>(&dialog, 4149)->currentText(), "None");
    // The check box must be both disabled and clear: a box that was only disabled could still show
    // sound as switched on.
    EXPECT_FALSE(Control<QCheckBox>(&dialog, 4148)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(&dialog, 4148)->isChecked());
}
