// The hidden main window with a scripted service: the commands of the other
// suite programs, device events and the popups they give.

#include "frontend/MainFrame.h"
#include "FrontendTestSupport.h"
#include "common/InterAppComm.h"
#include "common/PenSampleRing.h"
#include "frontend/AskToCalibrateDlg.h"
#include "frontend/DetectDlg.h"
#include "frontend/MsgDlg.h"
#include "frontend/OptionsSheet.h"
#include "frontend/PenMessageEncoder.h"
#include "frontend/PointerInputRecorder.h"
#include "platform/system/Process.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/WndClassRegistry.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>

#include <QTabWidget>

using namespace frontend_test;

namespace {

// A window of a pen-aware program: it keeps the commands it receives.
class CRecordingWindow : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    // The pen messages ("KavroMouseMessage234_8x") and tool changes it was posted.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pen, toolChanges;
    // The handlers capture this object, so it has to stay in place for as long as its window can
    // receive messages. Messages are recorded in order of arrival, which the tests rely on when
    // they compare whole lists.
    BOOL Create(const CRect& rect = CRect(0, 0, 10, 10))
    {
        CWndClassRegistry::Instance().Register(u"KavroTestPenWindow");
        if (!CreateEx(0, u"KavroTestPenWindow", u"", WS_POPUP, rect, nullptr, 0))
            return FALSE;
        MapMessage(GetInterAppMessage(), [this](WPARAM w, LPARAM l) {
            commands.emplace_back(w, l);
            return LRESULT(1);
        });
        MapMessage(RegisterWindowMessage(CString(kMousePenMessage)), [this](WPARAM w, LPARAM l) {
            pen.emplace_back(std::uint32_t(w), std::uint32_t(l));
            return LRESULT(1);
        });
        MapMessage(RegisterWindowMessage(CString(kToolChangeMessage)), [this](WPARAM w, LPARAM l) {
            toolChanges.emplace_back(std::uint32_t(w), std::uint32_t(l));
            return LRESULT(1);
        });
        return TRUE;
    }
};

class MainFrame : public ::testing::Test {
protected:
    // The frame takes ownership of the recorder and the app owns the service, so both are kept
    // here as plain pointers for looking at. Dialogs are answered at once with Rejected and their
    // class names noted, so no test blocks in a modal loop.
    MainFrame()
    {
        Application();
        service = app.service;
        auto output = std::make_unique<CPointerInputRecorder>();
        recorder = output.get();
        frame = app.CreateFrame(std::move(output));
        app.runDialog = [this](QDialog& dialog) {
            dialogs.push_back(dialog.metaObject()->className());
            return int(QDialog::Rejected);
        };
    }
    // The body of the destructor runs before the members go, so the window is destroyed while the
    // app and its scripted service still exist.
    ~MainFrame() override
    {
        if (frame)
            frame->DestroyWindow();
    }
    // The high word of wParam is the command and the low word its sub-command or argument. lParam
    // is taken as 64 bits so that a window handle passes through uncut. The call returns once the
    // frame has handled the command.
    LRESULT Command(std::uint32_t wParam, std::int64_t lParam)
    {
        return frame->SendMessage(GetInterAppMessage(), wParam, static_cast<LPARAM>(lParam));
    }

    CTestProjectionApp app;
    CScriptedService* service = nullptr;
    CMainFrame* frame = nullptr;
    CPointerInputRecorder* recorder = nullptr;
    std::vector<std::string> dialogs;
};

// The stored text has pen x from 1000 to 9000 and y from 1000 to 5000, so the window is told 4000
// by 2000, width in the low word. Registering twice succeeds both times but sends the extents
// once.
TEST_F(MainFrame, PenTargetGetsItsCalibrationExtentsOnceAndIsForgottenWithoutKeepAlive)
{
    ASSERT_TRUE(frame);
    service->ConfigureSlot(kAppPelsor, false, 5);
    // Status 0 lets port 5 open; a port missing from this table answers 8 and fails. Tests take a
    // receiver away by removing its entry.
    service->openStatus = { { 5, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    service->strings[u"PortSettings\\CalibrationPort.5"] = u"42 103 0 0 1920 1080 9 1000 1000 1 1 9000 5000 2 2";

    CRecordingWindow pen;
    ASSERT_TRUE(pen.Create());
    EXPECT_EQ(Command(0x13020000, pen.m_hWnd), 1);
    EXPECT_EQ(Command(0x13020000, pen.m_hWnd), 1);
    Pump();
    ASSERT_EQ(pen.commands.size(), 1u) << "a second registration sends no second 0x1306";
    EXPECT_EQ(pen.commands[0].first, 0x13060000u);
    EXPECT_EQ(static_cast<std::uint32_t>(pen.commands[0].second), (2000u << 16) | 4000u);

    // The minute's tick pings the kept-alive target, then forgets it unanswered.
    frame->SendMessage(WM_TIMER, CMainFrame::kKeepAliveTimer);
    Pump();
    ASSERT_EQ(pen.commands.size(), 2u);
    EXPECT_EQ(pen.commands[1].first, 0x13070000u);
    // The window merely recorded the 0x1307 ping and sent no command back, so this second tick
    // finds it unanswered.
    frame->SendMessage(WM_TIMER, CMainFrame::kKeepAliveTimer);
    EXPECT_FALSE(frame->PenTargets().HasTargets());
    pen.DestroyWindow();
}

TEST_F(MainFrame, SlotCommandsCloseAndReconnectAsAsked)
{
    ASSERT_TRUE(frame);
    service->ConfigureSlot(kAppPelsor, false, 5);
    service->ConfigureSlot(kAppTavrin, false, 6);
    service->openStatus = { { 5, 0 }, { 6, 0 } };
    for (std::int32_t slot : { kSlotMouse, kSlotCapture }) {
        app.IsSlotAutodetectAllowed(slot);
        ASSERT_EQ(app.ConnectSlot(slot, false, true), 0u);
    }
    // Connecting the two slots opened ports as well; clearing the list leaves the opens that the
    // commands below cause.
    service->opens.clear();

    // Sub-command 0 for a slot whose settings disable automatic detection does nothing.
    Command(0x12130000, kAppPelsor);
    EXPECT_TRUE(service->opens.empty());
    EXPECT_TRUE(app.Slot(kSlotMouse).IsOpen());

    // Sub-command 1 with lParam 0x00010003: both close, slot 1 comes back without the dialog.
    service->openStatus.erase(6);
    // Port 6 now answers 8, so the reconnection fails. That shows the difference between the
    // sub-commands: 1 stays silent after a failed search, while 2 further down offers the
    // detection dialog. The single open of port 6 also shows that slot 0 isn't tried again.
    Command(0x12130001, 0x00010003);
    EXPECT_FALSE(app.Slot(kSlotMouse).IsOpen());
    EXPECT_FALSE(app.Slot(kSlotCapture).IsOpen());
    EXPECT_EQ(service->closes, (std::vector<std::int32_t> { 6, 5 }));
    EXPECT_EQ(service->opens, (std::vector<std::int32_t> { 6 }));
    EXPECT_TRUE(dialogs.empty());

    // Sub-command 2 asks with the dialog: the failed search offers it.
    Command(0x12130002, kAppTavrin);
    EXPECT_EQ(dialogs, (std::vector<std::string> { "CDetectDlg" }));
}

TEST_F(MainFrame, SettingsCommandRunsOneSheetForTheAskedApplication)
{
    ASSERT_TRUE(frame);
    std::vector<std::pair<std::int32_t, int>> sheets;
    std::vector<bool> minimizedAfterSecondRequest;
    // Stands in for running the sheet modally. The command sent from inside it arrives while the
    // sheet still counts as open, which is the situation under test; if it opened another sheet,
    // this function would run again and add a further entry to the list.
    frame->runSettingsSheet = [&](COptionsSheet& sheet) {
        sheets.emplace_back(sheet.AppId(), sheet.Pages()->count());
        // A second request while the sheet is open opens no second sheet; it brings back the
        // open one, which the person may have minimized out of sight.
        sheet.showMinimized();
        Command(0x12120004, 0);
        minimizedAfterSecondRequest.push_back(sheet.isMinimized());
        sheet.hide();
        return int(QDialog::Rejected);
    };
    Command(0x12120003, 0);
    // The low word is read as a signed 16-bit number, so 0xFFFF is -1 and falls back to
    // application 4.
    Command(0x1212FFFF, 0);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0], std::make_pair(3, 1)) << "capture: the System page only";
    EXPECT_EQ(sheets[1].first, 4) << "a negative id means the front end's own";
    EXPECT_EQ(minimizedAfterSecondRequest, (std::vector<bool> { false, false }));
}

TEST_F(MainFrame, LowBatteryShowsOnePopupInFiveMinutes)
{
    ASSERT_TRUE(frame);
    std::int64_t now = 1000000;
    // The frame reads the time through this function, so the test moves five minutes ahead without
    // waiting.
    frame->clock = [&] { return now; };
    // The high word of lParam names the tool: 6 gives the stylus text and 1, further down, the
    // marker sleeve text.
    frame->SendMessage(CMainFrame::kBatteryEvent, 2, 0x60000);
    auto* popup = qobject_cast<CMsgDlg*>(frame->LastPopup());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->Text(), QStringLiteral("Detected a low battery condition on the Kavro Stylus."));
    EXPECT_EQ(popup->VisibleMs(), 5000);
    popup->close();

    // One millisecond short of the interval shows nothing, even for a different tool, as the
    // interval is shared. The suppressed notice doesn't start it afresh: one more millisecond,
    // exactly kLowBatteryRepeatMs after the first popup, is enough for the next.
    now += CMainFrame::kLowBatteryRepeatMs - 1;
    frame->SendMessage(CMainFrame::kBatteryEvent, 2, 0x10000);
    // Nothing has been pumped since the popup was closed, so LastPopup still gives it and the
    // pointers can be compared.
    EXPECT_EQ(frame->LastPopup(), popup) << "a second notice within five minutes shows nothing";
    now += 1;
    frame->SendMessage(CMainFrame::kBatteryEvent, 2, 0x10000);
    auto* marker = qobject_cast<CMsgDlg*>(frame->LastPopup());
    ASSERT_TRUE(marker && marker != popup);
    EXPECT_EQ(marker->Text(), QStringLiteral("Detected a low battery condition on the Marker Sleeve."));
    marker->close();
    Pump();
}

// Device notices only start a settling period; the work is done on the settle timer, which the
// test fires by hand. Between notice and timer it checks that no dialog has appeared and no port
// has been opened.
TEST_F(MainFrame, ReceiverGoneBackAndSecondReceiverReconnectThroughTheLostPortPath)
{
    ASSERT_TRUE(frame);
    service->ConfigureSlot(kAppPelsor, true, 240);
    service->ConfigureSlot(kAppTavrin, false, 9);
    service->openStatus = { { 240, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);

    // Gone: the search after the settle time finds nothing and offers the detection dialog.
    service->openStatus.clear();
    frame->OnDeviceChange(CMainFrame::kDeviceRemoveComplete, u"\\\\?\\HID#VID_2650&PID_1200#1#{g}");
    EXPECT_TRUE(dialogs.empty()) << "nothing happens before the settle timer";
    // The slot is set to detect its port automatically, but with the status table empty nothing
    // opens, so the search ends in the dialog.
    frame->SendMessage(WM_TIMER, CMainFrame::kDeviceSettleTimer);
    Pump();
    EXPECT_FALSE(app.Slot(kSlotMouse).IsOpen());
    EXPECT_EQ(dialogs, (std::vector<std::string> { "CDetectDlg" }));

    // Back: the receiver that closes both slots at once; the settle timer reconnects on port 240.
    service->openStatus = { { 240, 0 } };
    service->opens.clear();
    frame->OnDeviceChange(CMainFrame::kDeviceArrival, u"\\\\?\\HID#VID_2650&PID_1313#1#{g}");
    EXPECT_TRUE(service->opens.empty());
    frame->SendMessage(WM_TIMER, CMainFrame::kDeviceSettleTimer);
    Pump();
    EXPECT_TRUE(app.Slot(kSlotMouse).IsOpen());
    EXPECT_EQ(app.Slot(kSlotMouse).openPort, 240);

    // A second receiver while the slot is open changes nothing; a USB path is ignored.
    service->opens.clear();
    frame->OnDeviceChange(CMainFrame::kDeviceArrival, u"\\\\?\\HID#VID_2650&PID_1200#2#{g}");
    frame->OnDeviceChange(CMainFrame::kDeviceArrival, u"\\\\?\\USB#VID_2650&PID_1313#2#{g}");
    frame->SendMessage(WM_TIMER, CMainFrame::kDeviceSettleTimer);
    Pump();
    EXPECT_TRUE(service->opens.empty());
    // The one dialog is still that of the failed search; neither the reconnection nor the extra
    // arrivals added another.
    EXPECT_EQ(dialogs.size(), 1u);
}

// Another user's session comes to the front on the same seat: this front end lets go of the
// receiver (and tells the capture program to), and takes it again once its session is back.
TEST_F(MainFrame, ASessionSwitchedAwayLetsGoOfTheReceiverAndTakesItAgainWhenBack)
{
    ASSERT_TRUE(frame);
    app.installed = { kAppToolPalette };
    service->ConfigureSlot(kAppPelsor, true, 240);
    service->ConfigureSlot(kAppTavrin, true, 240);
    service->openStatus = { { 240, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    // Command 0x1213 with sub-command 4, carrying this front end's application id, is what tells
    // the capture program to let go.
    const std::pair<std::uint32_t, std::int32_t> handOver { 0x12130004u, kAppPelsor };
    const auto tick = [&] {
        frame->SendMessage(WM_TIMER, CMainFrame::kConnectionCheckTimer);
        Pump();
    };

    tick();
    EXPECT_TRUE(app.Slot(kSlotMouse).IsOpen()) << "a session in front keeps its receiver";
    // Connecting may have sent commands of its own, so the count starts from an empty list.
    app.broadcasts.clear();
    app.sessionActive = false;
    tick();
    EXPECT_FALSE(app.Slot(kSlotMouse).IsOpen());
    EXPECT_EQ(std::count(app.broadcasts.begin(), app.broadcasts.end(), handOver), 1);
    // The session is still away on this tick, so the message has to follow the change of state and
    // not be repeated on each check.
    tick();
    EXPECT_EQ(std::count(app.broadcasts.begin(), app.broadcasts.end(), handOver), 1) << "told once";

    app.sessionActive = true;
    tick();
    EXPECT_TRUE(app.Slot(kSlotMouse).IsOpen());
    EXPECT_EQ(app.Slot(kSlotMouse).openPort, 240);
    // Both slots are set to port 240, and both are expected open after the return although the
    // test itself connected just the mouse slot.
    EXPECT_TRUE(app.Slot(kSlotCapture).IsOpen());
}

// A front end the service started must not outlive it (the next service starts its own);
// one a person or the run script started waits for a service to come back.
TEST_F(MainFrame, AFrontEndTheServiceStartedEndsWithItAnyOtherWaitsForItsReturn)
{
    ASSERT_TRUE(frame);
    // The table below holds references to these two functions, so they are named objects that live
    // as long as the loop. One stands for the regular check, the other for a notice that port 240
    // is gone.
    const std::function<void()> tick = [&] {
        frame->SendMessage(WM_TIMER, CMainFrame::kConnectionCheckTimer);
        Pump();
    };
    const std::function<void()> portLost = [&] { frame->SendMessage(CMainFrame::kDeviceLost, 0, 240); };
    const struct {
        const char* what;
        pid_t startingService;
        const std::function<void()>& notice;
        std::vector<int> quits;
    } cases[] = {
        { "started by hand, checked each second", 0, tick, {} },
        { "started by hand, told the port is lost", 0, portLost, {} },
        { "started by the service, checked each second", 4242, tick, { 1 } },
        { "started by the service, told the port is lost", 4242, portLost, { 1 } },
    };
    // The app is shared by the cases, so its state is set anew each time. The notice is given
    // twice: with the service present it must end nothing, and with the service gone it ends the
    // program with code 1 if a starting service is set. The process id 0 means there is none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.quits.clear();
        app.SetStartingService(c.startingService);
        app.serviceConnected = true;
        c.notice();
        EXPECT_TRUE(app.quits.empty()) << "the service is still there";
        app.serviceConnected = false;
        c.notice();
        EXPECT_EQ(app.quits, c.quits);
    }
}

// A reseller's library converts the pen's position for mouse input when it says it did; else a
// receiver that calibrates itself gives pixels, and any other gives the position as it is.
TEST(PenPosition, ResellersConversionThenPixelsOfAnEmbeddedUnitThenAsItIs)
{
    // Converts for device type 51 and returns 1 to say so. With 1000 and 500 it gives 500 and 250,
    // and that result wins even for an embedded unit. For type 5 it returns 0, and the position
    // stays as it was.
    const OEMConvertXYPointFn halves = [](void* x, void* y, int deviceType, int zero) {
        if (deviceType != 51 || zero != 0)
            return 0;
        *static_cast<double*>(x) /= 2;
        *static_cast<double*>(y) /= 2;
        return 1;
    };
    // Spoils x before declining, so a caller that handed over its own variable without keeping the
    // old value would show -1 in the two cases that use it.
    const OEMConvertXYPointFn declines = [](void* x, void*, int, int) {
        *static_cast<double*>(x) = -1; // a library that leaves a value but says no
        return 0;
    };
    // With this size the position 1000, 500 is the far corner, so scaling pixels to the absolute
    // range gives 1000 * 65535 / 1000 = 65535 and 500 * 65535 / 500 = 65535.
    const QSize screen(1000, 500);
    const struct {
        const char* what;
        OEMConvertXYPointFn convert;
        std::uint32_t deviceType;
        bool embedded;
        double x, y;
    } cases[] = {
        { "converted by the library", halves, 51, true, 500, 250 },
        { "the library declines, embedded unit", declines, 51, true, 65535, 65535 },
        { "the library declines, other unit", declines, 51, false, 1000, 500 },
        { "no library, embedded unit", nullptr, 51, true, 65535, 65535 },
        { "no library, other unit", nullptr, 51, false, 1000, 500 },
        { "the library declines this device", halves, 5, false, 1000, 500 },
    };
    for (const auto& c : cases) {
        double x = 1000, y = 500;
        CMainFrame::ToScreenAbsolute(x, y, c.convert, c.deviceType, c.embedded, screen);
        EXPECT_DOUBLE_EQ(x, c.x) << c.what;
        EXPECT_DOUBLE_EQ(y, c.y) << c.what;
    }
}

// The desktop's double-click time and area as the front end widens and restores them.
struct CDoubleClickRecord {
    SDoubleClick current { 400, 5, 5 };
    // Empty means that the suite keeps no value of its own and the desktop's applies.
    std::optional<SDoubleClick> stored;
    std::vector<SDoubleClick> written;
    int forgotten = 0;
    // The functions are, in order: the value in effect, the value the suite keeps, storing one and
    // forgetting it. They capture this record, so it has to outlive the app that uses them.
    CProjectionApp::SDoubleClickAccess Access()
    {
        return { [this] { return stored.value_or(current); }, [this] { return stored; },
            [this](const SDoubleClick& value) {
                written.push_back(value);
                stored = value;
                return true;
            },
            [this] {
                ++forgotten;
                stored.reset();
            } };
    }
};

// In the third case the desktop's value is already the widened one and nothing is stored. Taking
// it for the user's own would make the widening permanent, so 500 ms and 4 by 4 are put back
// instead.
TEST(DoubleClickWidening, WidenedWhileThePenWorksTheDesktopAndPutBackAsItWas)
{
    Application();
    const SDoubleClick widened { 1013, 20, 20 };
    const struct {
        const char* what;
        SDoubleClick current;
        std::optional<SDoubleClick> stored;
        SDoubleClick restored;
        bool forgotten; // the suite's programs follow the desktop's own value again
    } cases[] = {
        { "the desktop's own value", { 400, 5, 5 }, std::nullopt, { 400, 5, 5 }, true },
        { "a value the suite keeps", { 400, 5, 5 }, SDoubleClick { 600, 8, 8 }, { 600, 8, 8 }, false },
        { "an earlier run's leftover", { 1013, 20, 20 }, std::nullopt, { 500, 4, 4 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the app, so it is destroyed after it and the functions from Access stay
        // valid to the end.
        CDoubleClickRecord record;
        record.current = c.current;
        record.stored = c.stored;
        CTestProjectionApp app;
        // Has to be set before the frame is created, since the creation already widens the double
        // click.
        app.doubleClick = record.Access();
        CMainFrame* frame = app.CreateFrame(std::make_unique<CPointerInputRecorder>());
        ASSERT_TRUE(frame);
        EXPECT_TRUE(app.IsDoubleClickWidened()) << "widened from the start";
        ASSERT_FALSE(record.written.empty());
        EXPECT_EQ(record.written.back(), widened);

        // No receiver for the mouse slot: put back; one found: widened again.
        app.service->ConfigureSlot(kAppPelsor, false, 5);
        app.IsSlotAutodetectAllowed(kSlotMouse);
        // Port 5 isn't in the status table yet, so this connection fails on purpose and the old
        // value comes back. Once the table lists it, the same call succeeds and widens again.
        app.ConnectSlot(kSlotMouse, false, true);
        EXPECT_EQ(record.written.back(), c.restored);
        EXPECT_FALSE(app.IsDoubleClickWidened());
        app.service->openStatus = { { 5, 0 } };
        ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
        EXPECT_EQ(record.written.back(), widened);

        const size_t writes = record.written.size();
        frame->DestroyWindow();
        // Exactly one more write: the value is put back a single time on the way out.
        ASSERT_EQ(record.written.size(), writes + 1) << "put back once when the front end ends";
        EXPECT_EQ(record.written.back(), c.restored);
        // Where the suite kept no value, the restored one is written first and then forgotten, so
        // nothing remains stored. A value of 600 ms that the suite kept stays stored.
        EXPECT_EQ(record.stored.has_value(), !c.forgotten);
    }
}

TEST_F(MainFrame, CaptureProgramHearsOfSlotResultsAndToolButtons)
{
    ASSERT_TRUE(frame);
    // This test process stands in for the capture program: its window is application 3's.
    CRecordingWindow capture;
    ASSERT_TRUE(capture.Create());
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppTavrin));
    CInterAppComm::Instance().SetWindow(capture.m_hWnd);

    service->ConfigureSlot(kAppTavrin, false, 6);
    service->openStatus = { { 6, 0 } };
    app.IsSlotAutodetectAllowed(kSlotCapture);
    ASSERT_EQ(app.ConnectSlot(kSlotCapture, false, true), 0u);
    // With the table empty the next connection fails, which gives the second of the two slot
    // results.
    service->openStatus.clear();
    app.CloseSlot(kSlotCapture);
    app.ConnectSlot(kSlotCapture, false, true);
    frame->SendMessage(CMainFrame::kToolButton, 5, 0);
    Pump();
    // CInterAppComm is a single instance for the whole test process, and the next test registers
    // the same application, so the registration is taken back here.
    CInterAppComm::Instance().Unregister();

    // Sub-command 1 reports the slot connected and 3 reports the failure, both with application id
    // 3. Closing the slot in between sends nothing of its own. Button 5 arrives in the low word of
    // 0x121D.
    const std::vector<std::pair<WPARAM, LPARAM>> expected = { { 0x12130001, 3 }, { 0x12130003, 3 }, { 0x121D0005, 0 } };
    EXPECT_EQ(capture.commands, expected);
    capture.DestroyWindow();
}

TEST_F(MainFrame, ToolButton64StartsTheCaptureProgramAloneInstalledAndHandsItTheButtonOnceItIsUp)
{
    ASSERT_TRUE(frame);
    // The capture program installed alone, in a folder of its own; it starts but shows no window yet.
    char pattern[] = "/tmp/kpelsor-tavrin.XXXXXX";
    // mkdtemp writes the generated name into its argument, so the pattern is a writable array and
    // not a literal.
    const std::filesystem::path folder = ::mkdtemp(pattern);
    {
        // The inner block closes the stream, so the script is written out and no longer open for
        // writing when it is started.
        std::ofstream script(folder / "Tavrin");
        script << "#!/bin/sh\nsleep 2\n";
    }
    std::filesystem::permissions(folder / "Tavrin", std::filesystem::perms::owner_all);
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    const std::u16string key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrin_is1";
    // The program is found through the InstallLocation of its uninstall entry, which is pointed at
    // the temporary folder and deleted again after the test.
    ASSERT_TRUE(machine.SetString(key, u"InstallLocation", QString::fromStdString(folder.string()).toStdU16String()));
    app.installed = { kAppTavrin };

    // No capture window is registered at this moment, so the button has to be held back. The
    // window is registered afterwards, and the next connection check delivers the button: 64 is
    // 0x40, hence 0x121D0040.
    frame->SendMessage(CMainFrame::kToolButton, 64, 0);
    CRecordingWindow capture;
    ASSERT_TRUE(capture.Create());
    ASSERT_FALSE(CInterAppComm::Instance().Register(kAppTavrin));
    CInterAppComm::Instance().SetWindow(capture.m_hWnd);
    frame->SendMessage(WM_TIMER, CMainFrame::kConnectionCheckTimer);
    Pump();
    CInterAppComm::Instance().Unregister();
    machine.DeleteKey(key);
    EXPECT_EQ(capture.commands, (std::vector<std::pair<WPARAM, LPARAM>> { { 0x121D0040, 0 } }));
    capture.DestroyWindow();
    std::filesystem::remove_all(folder);
}

TEST_F(MainFrame, UncalibratedBoardOffersCalibrationOnceToTheStylusNotToCapturePens)
{
    ASSERT_TRUE(frame);
    service->ConfigureSlot(kAppPelsor, false, 5);
    service->openStatus = { { 5, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    CPenSampleRing ring;
    // A pen event carries no sample itself. The sample goes into the ring, and the message holds
    // what Write returned plus the port number, 5, so the write has to come before the send.
    auto press = [&](std::uint32_t kind) {
        SPenSample sample;
        sample.toolId = kind;
        const auto posted = ring.Write(sample);
        frame->SendMessage(kPenDownEvent, posted.wParam, CPenSampleRing::MessageLParam(5, posted.ticket));
    };
    press(0); // a marker sleeve
    EXPECT_EQ(frame->LastPopup(), nullptr);
    press(6);
    auto* ask = qobject_cast<CAskToCalibrateDlg*>(frame->LastPopup());
    ASSERT_TRUE(ask);
    ask->close();
    Pump();
    // The port is still uncalibrated, as the scripted service lists no calibrated ports; the
    // earlier offer alone keeps this press quiet. Closing and reopening the slot makes the offer
    // due again.
    press(6);
    EXPECT_EQ(frame->LastPopup(), nullptr) << "once per connection";

    // A new connection asks again.
    app.CloseSlot(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    press(6);
    ask = qobject_cast<CAskToCalibrateDlg*>(frame->LastPopup());
    ASSERT_TRUE(ask);
    ask->close();
    Pump();
}

// A press of the stylus that the desktop takes brings up the tools program, which is looked for
// again only after 10 s.
TEST_F(MainFrame, APressTheDesktopTakesStartsTheToolsProgramAtMostOnceInTenSeconds)
{
    ASSERT_TRUE(frame);
    char pattern[] = "/tmp/kpelsor-tools.XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    {
        std::ofstream script(folder / "Hollin");
        // Sleeps far longer than the test takes, so a program started earlier is still running and
        // counted when the next one starts.
        script << "#!/bin/sh\nsleep 30\n";
    }
    std::filesystem::permissions(folder / "Hollin", std::filesystem::perms::owner_all);
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    const std::u16string key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mervane_is1";
    ASSERT_TRUE(machine.SetString(key, u"InstallLocation", QString::fromStdString(folder.string()).toStdU16String()));
    // The tools programs this test started: its children that run the script (the name is the
    // script's from the start of its run on).
    const auto own = [] {
        std::vector<pid_t> own;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            // Folders of /proc that aren't plain numbers belong to no process.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // The name stands in parentheses and may itself contain spaces or a closing
            // parenthesis, so its end is searched from the back. A process that ended meanwhile
            // leaves an empty line, which the next check skips.
            const auto open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
                continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            // State and parent follow the name directly. A child that has ended but not been
            // collected shows as Z and isn't counted as running.
            if (parent == ::getpid() && state != 'Z' && line.substr(open + 1, close - open - 1) == "Hollin")
                own.push_back(static_cast<pid_t>(std::stol(name)));
        }
        return own;
    };
    const auto started = [&own] { return own().size(); };

    service->ConfigureSlot(kAppPelsor, false, 5);
    service->openStatus = { { 5, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    std::int64_t now = 1000000;
    frame->clock = [&now] { return now; };
    CPenSampleRing ring;
    // Sends a full click, down and up, each with its own entry in the ring. The coordinates are on
    // the 0 to 65535 scale of the screen, not in pixels.
    auto tap = [&] {
        SPenSample sample;
        sample.toolId = 6; // the stylus's tip: a left click
        sample.screenX = sample.screenY = 1000;
        sample.flags = 1;
        for (UINT event : { kPenDownEvent, kPenUpEvent }) {
            const auto posted = ring.Write(sample);
            frame->SendMessage(event, posted.wParam, CPenSampleRing::MessageLParam(5, posted.ticket));
        }
    };
    tap();
    EXPECT_EQ(started(), 1u) << "the first press starts it";
    // Exactly 10000 ms after the first press still counts as too soon. The third press comes 10001
    // ms after the second and starts another program although the first still runs, so time
    // decides here and not the running process.
    now += 10000;
    tap();
    EXPECT_EQ(started(), 1u) << "not again within 10 s of the last press";
    now += 10001;
    tap();
    EXPECT_EQ(started(), 2u) << "again once 10 s have passed";

    // The scripts would sleep on after the test, so they are ended before their folder is removed.
    for (pid_t pid : own())
        ::kill(pid, SIGTERM);
    machine.DeleteKey(key);
    std::filesystem::remove_all(folder);
}

TEST_F(MainFrame, PenAwareWindowGetsPenMessagesWhileAnotherWindowGetsMouseInput)
{
    ASSERT_TRUE(frame);
    service->ConfigureSlot(kAppPelsor, false, 5);
    service->openStatus = { { 5, 0 } };
    app.IsSlotAutodetectAllowed(kSlotMouse);
    ASSERT_EQ(app.ConnectSlot(kSlotMouse, false, true), 0u);
    CRecordingWindow penAware, other;
    // The two windows don't overlap, so the position of a stroke alone decides which one it
    // belongs to: 100.5, 50.25 lies in this one and 500, 300 in the other.
    ASSERT_TRUE(penAware.Create(CRect(0, 0, 300, 200)));
    ASSERT_TRUE(other.Create(CRect(400, 250, 700, 450)));
    penAware.ShowWindow(SW_SHOW);
    other.ShowWindow(SW_SHOW);
    Command(0x13020000, penAware.m_hWnd);
    Command(0x13040009, penAware.m_hWnd); // tagged 9: its strokes come as pen messages
    Command(0x13080001, 0); // tool changes on
    Pump();

    const QSize screen = CProjectionApp::ScreenSize();
    CPenSampleRing ring;
    // A stroke between two screen pixels (fractions kept), as the calibrated mouse slot reports it.
    auto stroke = [&](std::uint32_t kind, QPointF from, QPointF to) {
        // Three events for each stroke: down at the start, then move and up at the end point.
        // Hence the pen-aware window holds 3 messages after the first stroke and 6 after the
        // second.
        for (auto [event, at] :
            { std::pair(kPenDownEvent, from), std::pair(kPenMoveEvent, to), std::pair(kPenUpEvent, to) }) {
            SPenSample sample;
            sample.toolId = kind;
            sample.flags = 1;
            // Pixels are scaled to the 0 to 65535 range without rounding; rounding here would lose
            // the fraction that the test looks for.
            sample.screenX = at.x() * 65535 / screen.width();
            sample.screenY = at.y() * 65535 / screen.height();
            const auto posted = ring.Write(sample);
            frame->SendMessage(event, posted.wParam, CPenSampleRing::MessageLParam(5, posted.ticket));
        }
        Pump();
    };
    // What a pixel position travels as: eighths, the fraction of the pixel kept.
    auto eighths = [](double pixels, int size) {
        // Goes the same way from pixels to the absolute range and back as the stroke does, so both
        // are cut alike. 100.5 * 8 is 804, but the detour may land just under it and be cut to
        // 803, which is why the plain number is checked with a tolerance of 1.
        const double absolute = pixels * 65535 / size;
        return std::uint32_t(std::trunc(size * absolute / 65535 * 8));
    };
    stroke(6, { 100.5, 50.25 }, { 150.75, 80.5 });
    ASSERT_EQ(penAware.pen.size(), 3u);
    EXPECT_NEAR(penAware.pen[0].first & 0xFFFFFF, 804u, 1u) << "100.5 pixels in eighths";
    EXPECT_EQ(penAware.pen[0].first & 0xFFFFFF, eighths(100.5, screen.width()));
    // The position fills the low bits and the top four bits tell the event: 2 for down, 8 for
    // move, 4 for up, with 1 added for the eraser.
    EXPECT_EQ(penAware.pen[0].second, eighths(50.25, screen.height()) | 0x20000000u) << "pressed";
    EXPECT_EQ(penAware.pen[1].first & 0xFFFFFF, eighths(150.75, screen.width()));
    EXPECT_EQ(penAware.pen[1].second, eighths(80.5, screen.height()) | 0x80000000u) << "moved";
    EXPECT_EQ(penAware.pen[2].second & 0xF0000000u, 0x40000000u);
    // Tool changes come for down and up but not for the move, with the tool's number in the top
    // byte of the first value.
    EXPECT_EQ(penAware.toolChanges,
        (std::vector<std::pair<std::uint32_t, std::uint32_t>> {
            { 6u << 24, 0x20000000u }, { 6u << 24, 0x40000000u } }));
    EXPECT_TRUE(recorder->Inputs().empty()) << "nothing of it reached the desktop";

    stroke(4, { 120, 60 }, { 130, 70 });
    ASSERT_EQ(penAware.pen.size(), 6u);
    for (size_t i = 3; i < 6; ++i)
        EXPECT_TRUE(penAware.pen[i].second & 0x10000000u) << "eraser bit on message " << i;
    EXPECT_TRUE(recorder->Inputs().empty());

    stroke(6, { 500, 300 }, { 520, 320 });
    // The count stays at 6 while the recorder now holds a left button press: the stroke took the
    // mouse path instead.
    EXPECT_EQ(penAware.pen.size(), 6u) << "another window's stroke is no pen message";
    ASSERT_FALSE(recorder->Inputs().empty());
    EXPECT_TRUE(std::any_of(recorder->Inputs().begin(), recorder->Inputs().end(),
        [](const auto& input) { return input.flags & CPenMouseEngine::kLeftDown; }));
    penAware.DestroyWindow();
    other.DestroyWindow();
}

} // namespace
