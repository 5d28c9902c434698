// The document camera panel: which camera it chooses, where the picture and the floating
// windows go, and the stand-in camera's frames reaching the panel, the page and the recorder.
#include "capture/frame/DocCamFrameWnd.h"
#include "capture/frame/KelvraScreenRecorder.h"
#include "capture/gallery/DocCamView.h"
#include "capture/gallery/TestPatternCamera.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"
#include "recorder/DlgConvertProgress.h"
#include "recorder/DlgRecComp.h"
#include "recorder/MovieExport.h"
#include "recorder/OmbryScrnCap.h"
#include "recorder/RecorderStrings.h"
#include "recorder/ScrRecorder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Checks the document camera panel in two ways: tables for the static functions that choose a
// camera and place the picture and floating windows, and whole panels running on a generated test
// pattern. SPanelFixture gives such a panel an owner window, settings kept in maps, and hooks that
// list and open the camera and collect the pictures meant for the page. OnPanelShown starts the
// camera; its frames then go through the view to the page hook and to GetFrameImage, until
// OnPanelHidden stops them. The recording test also swaps process-wide factories and hooks, and
// puts them back when it is done.
SDocCamDevice Device(const char* name, int vendor, int product, const char* path)
{
    return { QString::fromLatin1(name), vendor, product, QString::fromLatin1(path) };
}

TEST(DocCamFrameWnd, TheStoredCameraWinsThenTheMakersThenTheFirst)
{
    const std::vector<SDocCamDevice> two
        = { Device("Webcam", 0x046D, 0x0825, "/dev/video0"), Device("Doc cam", 0xEB1A, 0x56AF, "/dev/video2") };
    // Begins with the same webcam as `two` and differs only in the second device's ids, so the
    // different answers for an unplugged path come from those ids and not from the order.
    const std::vector<SDocCamDevice> others
        = { Device("Webcam", 0x046D, 0x0825, "/dev/video0"), Device("Other", 1, 2, "/dev/video4") };
    struct Case {
        const std::vector<SDocCamDevice>* devices;
        const char* stored;
        // Counted from 1, with 0 for no camera at all.
        int expected;
    };
    const std::vector<SDocCamDevice> none;
    const Case cases[] = {
        { &two, "/dev/video0", 1 }, // the stored path, exactly
        { &two, "/dev/VIDEO0", 2 }, // paths compare with case
        { &two, "/dev/video9", 2 }, // unplugged: the maker's camera
        { &two, "", 2 },
        { &others, "/dev/video9", 1 }, // no maker's camera: the first
        { &none, "/dev/video0", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDocCamFrameWnd::ChooseDevice(*c.devices, QString::fromLatin1(c.stored)), c.expected) << c.stored;
}

TEST(DocCamFrameWnd, ThePictureKeepsTheCamerasProportionsAndIsCentred)
{
    struct Case {
        QSize client, video;
        bool fullScreen;
        int toolbar, recorder;
        QRect expected;
    };
    // The picture takes the largest size that fits. In the first case the height limits it: 1080 *
    // 640 / 480 is 1440 wide. The left edge is 5 plus half the spare width, 5 + 480 / 2 = 245, in
    // full screen as well. In the docked case 600 - 10 - 40 - 30 leaves 520 for a height of 480,
    // so 20 of the 40 spare pixels go above it, after the toolbar's 40 and a margin of 5.
    const Case cases[] = {
        { { 1920, 1080 }, { 640, 480 }, true, 0, 0, { 245, 0, 1440, 1080 } },
        // Docked: 10 pixels of margin, the bars' heights taken off, placed below the toolbar.
        { { 650, 600 }, { 640, 480 }, false, 40, 30, { 5, 20 + 45, 640, 480 } },
        { { 500, 800 }, { 1600, 900 }, false, 0, 0, { 5, 5 + (790 - 276) / 2, 490, 276 } },
        { { 5, 5 }, { 640, 480 }, false, 0, 0, QRect() }, // no room
        { { 800, 600 }, { 0, 0 }, false, 0, 0, QRect() }, // no picture size
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDocCamFrameWnd::FitVideo(c.client, c.video, c.fullScreen, c.toolbar, c.recorder), c.expected)
            << c.client.width() << "x" << c.client.height();
}

TEST(DocCamFrameWnd, FloatingWindowsUseTheirStoredPlaceOnlyOnThePanelsMonitor)
{
    const QRect monitor(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    struct Case {
        const char* stored;
        QRect monitor;
        int width;
        QPoint expected;
    };
    // Without a usable stored place the window is centred across the monitor: (1920 - 300) / 2 is
    // 810, and a width of 400 gives 760. A stored place has to be exactly two numbers, though a
    // leading space does no harm, and has to lie on the given monitor: 2000 is refused on the
    // first, which ends at 1920, and taken on the second, which starts there.
    const Case cases[] = {
        { "", monitor, 300, { 810, 810 } }, { "", monitor, 400, { 760, 810 } },
        { " 100 200", monitor, 300, { 100, 200 } },
        { "100 200 7", monitor, 300, { 810, 810 } }, // a third item: malformed
        { "100", monitor, 300, { 810, 810 } }, { "2000 100", monitor, 300, { 810, 810 } }, // on another monitor
        { "2000 100", second, 300, { 2000, 100 } },
        { "-40 100", monitor, 300, { 810, 810 } }, // its caption would be off the screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDocCamFrameWnd::FloatPoint(QString::fromLatin1(c.stored), c.monitor, c.width, 20), c.expected)
            << c.stored;
}

// A panel on the stand-in camera with settings in memory and the pictures it hands on.
struct SPanelFixture {
    explicit SPanelFixture(CWnd* recorderParent = nullptr)
    {
        CFloatingPanelFrameWnd::SSettings settings;
        // A name that was never written reads as an empty string, because the map's operator[]
        // adds an empty entry for it.
        settings.readString = [this](const CString& name) { return strings[name.str()]; };
        settings.writeString = [this](const CString& name, const CString& value) { strings[name.str()] = value; };
        // A missing number gives back the caller's fallback, so the panel's own defaults show
        // through until something is stored.
        settings.readInt = [this](const CString& name, int fallback) {
            const auto it = ints.find(name.str());
            return it == ints.end() ? fallback : it->second;
        };
        settings.writeInt = [this](const CString& name, int value) { ints[name.str()] = value; };
        CDocCamFrameWnd::SHooks hooks;
        hooks.addPicture = [this](const QImage& picture, bool asBackground) {
            pictures.push_back({ picture, asBackground });
            return true;
        };
        hooks.enumerateDevices
            = [] { return std::vector<SDocCamDevice> { Device("Test camera", 0xEB1A, 0x56AF, "test:pattern") }; };
        // The index counts from 1, as in ChooseDevice, and the list above has one camera, so 1 is
        // the only one that opens.
        hooks.openDevice = [this](const std::vector<SDocCamDevice>&, int index) -> std::unique_ptr<ICameraSource> {
            if (index != 1)
                return nullptr;
            auto camera = std::make_unique<CTestPatternCamera>(QSize(320, 240));
            // The panel owns the camera. This plain pointer lets tests read its frame count, is
            // null until a camera has been opened, and is good only as long as the panel keeps
            // that camera.
            camera_ = camera.get();
            return camera;
        };
        frame = std::make_unique<CDocCamFrameWnd>(settings, hooks);
        owner.resize(800, 600);
        created = frame->CreatePanel(&owner, recorderParent, CString(u"Document Camera"));
        if (created)
            frame->SetPanel(frame->PanelWidget());
    }
    // The panel goes before the maps its settings lambdas write to and before its owner window.
    ~SPanelFixture() { frame.reset(); }

    QWidget owner;
    std::map<std::u16string, CString> strings;
    std::map<std::u16string, int> ints;
    std::vector<std::pair<QImage, bool>> pictures;
    CTestPatternCamera* camera_ = nullptr;
    std::unique_ptr<CDocCamFrameWnd> frame;
    bool created = false;
};

TEST(DocCamFrameWnd, TheStandInCamerasFramesReachThePanelThePageAndTheRecorder)
{
    SPanelFixture f;
    ASSERT_TRUE(f.created);
    f.frame->OnPanelShown();
    ASSERT_TRUE(f.frame->View()->IsRunning());
    EXPECT_EQ(f.frame->DeviceIndex(), 1);
    EXPECT_EQ(f.frame->DeviceCombo()->count(), 1);
    // Steps the view by hand, so a frame is there without running the event loop.
    f.frame->View()->Tick();
    const QImage shown = f.frame->View()->LastFrame();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(320, 240));

    // A picture as an object, then as the background: handed on directly, in full size.
    f.frame->View()->RunCommand(CDocCamView::kAddAsObject);
    f.frame->View()->RunCommand(CDocCamView::kAddAsBackground);
    ASSERT_EQ(f.pictures.size(), 2u);
    EXPECT_FALSE(f.pictures[0].second);
    EXPECT_TRUE(f.pictures[1].second);
    EXPECT_EQ(f.pictures[0].first.size(), QSize(320, 240));

    // The recorder's frame: the camera's picture scaled into the size it asks for.
    std::vector<std::uint32_t> bits(160 * 120, 0);
    // The size asked for is half the camera's 320 x 240 each way. The buffer starts as zeros, so a
    // coloured pixel in it must have come from the camera.
    ASSERT_TRUE(f.frame->GetFrameImage(bits.data(), 160, 120));
    // The mask drops the top byte, so a buffer with nothing but alpha filled in would not pass.
    EXPECT_TRUE(std::any_of(bits.begin(), bits.end(), [](std::uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; }));
    EXPECT_FALSE(f.frame->GetFrameImage(nullptr, 160, 120));

    f.frame->OnPanelHidden();
    EXPECT_FALSE(f.frame->View()->IsRunning());
}

// Counts the actions that carry a command number. Separators and other actions without data read
// as 0 and are left out.
int CommandButtons(QToolBar* bar)
{
    const QList<QAction*> actions = bar->actions();
    return int(
        std::count_if(actions.begin(), actions.end(), [](QAction* action) { return action->data().toUInt() != 0; }));
}

TEST(DocCamFrameWnd, FullScreenMovesTheToolbarOutAndEscapeBringsItBack)
{
    SPanelFixture f;
    ASSERT_TRUE(f.created);
    f.frame->OnPanelShown();
    QToolBar* bar = f.frame->ToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->window(), f.frame->Widget());
    EXPECT_EQ(CommandButtons(bar), 6);
    f.frame->ToggleFullScreen();
    EXPECT_TRUE(f.frame->IsFullScreen());
    // The same toolbar object is moved to another top-level window, where it shows four commands
    // instead of six.
    EXPECT_NE(bar->window(), f.frame->Widget());
    EXPECT_EQ(CommandButtons(bar), 4);
    EXPECT_TRUE(f.frame->OnEscapeKey(Qt::Key_Escape));
    EXPECT_FALSE(f.frame->IsFullScreen());
    EXPECT_EQ(bar->window(), f.frame->Widget());
    // The floating toolbar's place is stored as "x y" for the next time.
    EXPECT_FALSE(f.strings[u"DocCamToolbarFloatCoord"].IsEmpty());
}

TEST(DocCamFrameWnd, TheRecorderToolbarSwitchIsStoredWithThePanel)
{
    // Kept outside the block because the fixture's maps end with it.
    std::map<std::u16string, int> stored;
    {
        SPanelFixture f;
        EXPECT_TRUE(f.frame->IsRecorderToolbarShown()); // shown by default
        f.frame->ToggleRecorderToolbar();
        EXPECT_FALSE(f.frame->IsRecorderToolbarShown());
        // Destroying the panel before the copy lets settings that are written as it goes be part
        // of what is compared. The fixture's destructor then finds nothing left to reset.
        f.frame.reset();
        stored = f.ints;
    }
    EXPECT_EQ(stored[u"DocCamShowRecToolbar"], 0);
}

// Saving the camera's recording as another kind converts on a worker: the panel goes on showing
// the camera while the conversion is held at its first picture, the progress box offers Cancel,
// and a cancelled conversion leaves the native recording and no partial copy.
TEST(DocCamFrameWnd, ARecordingSavedAsAnotherKindConvertsWhileTheCameraGoesOnWithCancel)
{
    // The factory is shared by the whole process, so the previous one is kept and put back after
    // both runs.
    const ScreenRecorderFactory previousFactory = SetScreenRecorderFactory(CreateKelvraScreenRecorder);
    for (const bool cancel : { false, true }) {
        QTemporaryDir folder;
        {
            // The panel's recorder reads these as it is made: AVI, straight into the folder.
            ScrRecorder seed(SCRCAP_DOCCAM);
            char profile[] = "Pindrel";
            seed.SetRegLocation(profile);
            auto& s = seed.Engine()->Settings();
            s.askToSave = false;
            s.alertDiskSpace = false;
            s.useAudio = false;
            s.saveFolder = folder.path().toStdU16String();
            s.defaultFmtSelDocCam = 3; // AVI
            // The changes above have to be saved before the fixture below makes its recorder,
            // which is a different object from this one.
            seed.Engine()->SaveSettings();
        }
        // Declared before the fixture so that it outlives the panel and the recorder that use it.
        CWnd recorderParent;
        recorderParent.CreateEx(0, CString(), CString(u"document"), 0, CRect(0, 0, 400, 100), nullptr, 0);
        SPanelFixture f(&recorderParent);
        ASSERT_TRUE(f.created);
        ASSERT_NE(f.frame->Recorder(), nullptr);
        f.frame->OnPanelShown();
        ASSERT_NE(f.camera_, nullptr);

        f.frame->Recorder()->Start(recorderParent, -1);
        ASSERT_TRUE(f.frame->Recorder()->IsRecording());
        const int recordingFrom = f.camera_->FramesDelivered();
        // The camera has been counting since the panel was shown, so the 15 frames are measured
        // from the start of the recording.
        ASSERT_TRUE(kavro::tests::WaitUntil([&] { return f.camera_->FramesDelivered() >= recordingFrom + 15; }));

        std::mutex lock;
        std::condition_variable changed;
        bool served = false; // the camera went on while the conversion was held
        bool heldOnTheInterfaceThread = false;
        const std::thread::id interfaceThread = std::this_thread::get_id();
        // Called as pictures are converted; only the first one holds the conversion up.
        kavro::recorder::SetConversionPictureHook([&](int64_t index) {
            if (index != 0)
                return;
            // The wait releases this mutex while it sleeps, which lets the timer below take it to
            // set `served`.
            std::unique_lock held(lock);
            heldOnTheInterfaceThread = std::this_thread::get_id() == interfaceThread;
            // On the interface thread a wait would block the very timer that ends it, so the flag
            // alone is set and the check further down fails at once. On a worker the wait ends
            // after 20 seconds at the latest, so a camera that stands still fails the test instead
            // of hanging it.
            if (!heldOnTheInterfaceThread)
                changed.wait_for(held, std::chrono::seconds(20), [&] { return served; });
        });
        bool boxShown = false;
        // Any other dialog is accepted without being shown. The progress box really runs, because
        // its event loop is what drives the timer and the camera.
        const kavro::recorder::DialogRunner previousRunner = kavro::recorder::SetDialogRunner([&](QDialog& dialog) {
            auto* box = qobject_cast<CDlgConvertProgress*>(&dialog);
            if (!box)
                return int(QDialog::Accepted);
            boxShown = true;
            const int shownAt = f.camera_->FramesDelivered();
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (f.camera_->FramesDelivered() < shownAt + 3)
                    return;
                // Stopped first, so that the cancel and the wake-up happen once.
                watch.stop();
                // The cancel comes before the worker is released. The other way round, a short
                // conversion could finish before it was told to stop.
                if (cancel)
                    box->cancel();
                std::lock_guard held(lock);
                served = true;
                changed.notify_all();
            });
            watch.start(5);
            return box->exec();
        });
        std::vector<std::string> told;
        const CMessageBox::Responder previousResponder = CMessageBox::SetResponder([&](const CString& text, UINT) {
            told.push_back(text.ToUtf8());
            return IDOK;
        });
        // The box, the timer and the conversion have to be done when Stop returns, as the hooks
        // that refer to this pass's local variables are taken out right after it.
        f.frame->Recorder()->Stop(recorderParent);
        CMessageBox::SetResponder(previousResponder);
        kavro::recorder::SetDialogRunner(previousRunner);
        kavro::recorder::SetConversionPictureHook(nullptr);
        // Qt returns this list by value, so deleting widgets does not disturb the loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CDlgRecComp*>(w))
                delete w;

        EXPECT_FALSE(f.frame->Recorder()->IsRecording());
        EXPECT_TRUE(boxShown) << "no progress box with Cancel";
        EXPECT_FALSE(heldOnTheInterfaceThread) << "the conversion ran on the interface thread";
        EXPECT_TRUE(served) << "the camera stood still during the conversion";
        const QDir dir(folder.path());
        // Finished and partial copies are counted together: a full run leaves just the one AVI,
        // and a cancelled run leaves neither kind.
        EXPECT_EQ(dir.entryList({ "*.avi", "*.part" }, QDir::Files).size(), cancel ? 0 : 1) << cancel;
        EXPECT_EQ(dir.entryList({ "*.kvm" }, QDir::Files).size(), 1) << "the native recording stays";
        // A cancelled conversion says so, and where the recording is.
        EXPECT_EQ(told.size(), cancel ? 1u : 0u);
        f.frame->OnPanelHidden();
    }
    SetScreenRecorderFactory(previousFactory);
}

} // namespace
