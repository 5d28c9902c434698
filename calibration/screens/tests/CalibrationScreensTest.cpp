/*
 * Runs the calibration screens headless against a fake device connection and checks targets, cues,
 * stored settings and the order of device calls. The run functions block in a modal loop, so each
 * test first registers a WhenModal action, which then plays the user and the receiver from inside
 * that loop. Messages posted to a dialog take effect when Pump runs the event queue. The fixture
 * installs the geometry provider and the sound player globally and removes them again after each
 * test.
 */
#include "calibration/CalibrationLayout.h"
#include "calibration/CalibrationTransform.h"
#include "calibration/DisplayGeometry.h"
#include "calibration/screens/CalibrationDlg.h"
#include "calibration/screens/QtCalibrationScreens.h"
#include "calibration/screens/SelectMonitorDlg.h"
#include "calibration/screens/StitchCalibrationDlg.h"
#include "calibration/screens/tests/ScreenTestSupport.h"
#include "calibration/tests/FakeConnection.h"
#include "platform/sound/SoundCue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// A 1280 x 1024 primary monitor and a 1920 x 1080 one to its right.
constexpr const char* kTwoScreens = R"({
  "synchronousWindowSystemEvents": true,
  "windowFrameMargins": false,
  "screens": [
    {"name": "primary", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "right", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]
})";

// Cue kinds in the order they were played; global because the player installed in SetUp is a
// lambda without captures. SetUp empties it, so each test sees just its own cues.
std::vector<int> g_cues;

// What ends or tries to end a run: the Escape key (message 0) or a message from the receiver.
void EndRunBy(CCalibrationDlg& dialog, unsigned message, std::uintptr_t wParam)
{
    // The key goes straight to the dialog through sendEvent, while a receiver message takes the
    // same entry point the connection uses.
    if (message == 0) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &escape);
    } else {
        dialog.PostPortMessage(message, wParam, 0, nullptr);
    }
}

// Which target the screen shows as current: the one whose icon box holds
// red pixels (pending targets are grey).
int RedTargetOf(QWidget& screen, const std::vector<QPoint>& targets)
{
    // Returns the target's index, -1 if none is red, -2 if several are and -3 if one shows neither
    // colour. The boxes are in widget coordinates and must lie inside the grabbed image, which has
    // the same scale because the test screens use a pixel ratio of 1.
    const QImage image = screen.grab().toImage();
    int found = -1;
    for (int i = 0; i < static_cast<int>(targets.size()); ++i) {
        const QPoint t = targets[static_cast<std::size_t>(i)];
        bool red = false, grey = false;
        for (int y = t.y() - 16; y < t.y() + 16; ++y) {
            for (int x = t.x() - 15; x < t.x() + 15; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The outline colour (220, 0, 0) passes, while the pale fill (255, 210, 210) fails
                // on its green and blue, so only the outline and cross count.
                red = red || (c.red() > 180 && c.green() < 90 && c.blue() < 90);
                grey = grey
                    || (c.red() < 200 && std::abs(c.red() - c.green()) < 8 && std::abs(c.green() - c.blue()) < 8);
            }
        }
        if (red)
            found = found == -1 ? i : -2; // -2: more than one
        else if (!grey)
            return -3; // a target not drawn at all
    }
    return found;
}

// Stands in for the window that held the port before the run. It keeps the message numbers only,
// enough to show what a screen passes on and that the port is given back.
class RecordingWindow : public ICalibrationPortWindow {
public:
    std::vector<unsigned> messages;
    void PostPortMessage(unsigned message, std::uintptr_t, std::intptr_t, const SCalibrationPenData*) override
    {
        messages.push_back(message);
    }
};

class CalibrationScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application has to exist before any screen or widget is used; later calls return the
        // one already created.
        TestApplication(kTwoScreens);
        SetDisplayGeometryProvider(&CQtCalibrationScreens::QtDisplayGeometry);
        g_cues.clear();
        SetSoundCuePlayer([](int kind) { g_cues.push_back(kind); });
        device.SetPortWindow(3, &previous);
        // Installing the previous window is itself recorded as a call, so the list is cleared
        // afterwards to let tests compare it from the start of the run.
        device.calls.clear();
    }
    void TearDown() override
    {
        SetSoundCuePlayer(nullptr);
        SetDisplayGeometryProvider(nullptr);
    }

    FakeConnection device;
    RecordingWindow previous;
    CQtCalibrationScreens screens;
};

TEST_F(CalibrationScreensTest, OffscreenPlatformHasTwoMonitors)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const SDisplayGeometry geometry = CQtCalibrationScreens::QtDisplayGeometry();
    // CalibrationRect holds left, top, right and bottom, unlike QRect with its width and height.
    // The union is 1280 + 1920 = 3200 wide and as high as the taller monitor, 1080.
    EXPECT_EQ(geometry.desktop, (CalibrationRect { 0, 0, 3200, 1080 }));
    EXPECT_EQ(geometry.primaryWidth, 1280);
}

TEST_F(CalibrationScreensTest, RunOnTheChosenMonitorCollectsTheTargetsInOrder)
{
    // Raw pen positions, x then y, one for each corner target in the order the screen asks for
    // them.
    const double pens[4][2] = { { 400, 300 }, { 420, 1500 }, { 2100, 280 }, { 2150, 1520 } };
    std::vector<int> currentAfterTap;
    std::vector<int> drawnCurrent;
    QRect dialogGeometry;
    std::vector<QPoint> targets;

    // The actions are nested because the dialogs follow each other: the second must be waiting
    // before the click below closes the first and lets the run go on.
    WhenModal<CSelectMonitorDlg>([&](CSelectMonitorDlg& choose) {
        EXPECT_EQ(choose.Monitors().size(), 2u);
        EXPECT_EQ(choose.geometry(), QRect(0, 0, 3200, 1080));
        WhenModal<CCalibrationDlg>([&](CCalibrationDlg& dialog) {
            dialogGeometry = dialog.geometry();
            targets = dialog.Targets();
            ASSERT_EQ(device.portWindow, &dialog);
            // Taps come from the connection's reader thread.
            for (const auto& p : pens) {
                // Grabbed before the tap, so this records the target the user is being asked for,
                // 0 to 3, whereas CurrentTarget after the tap is already one further.
                drawnCurrent.push_back(RedTargetOf(dialog, targets));
                std::thread reader([&] { PostTap(device.portWindow, p[0], p[1], 6); });
                // Joining first ensures that the whole tap has been posted before Pump handles it
                // on the GUI thread.
                reader.join();
                Pump();
                currentAfterTap.push_back(dialog.CurrentTarget());
            }
        });
        // A click on the right-hand monitor chooses it.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1280 + 500, 300), QPointF(1280 + 500, 300),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&choose, &release);
    });

    CalibrationRect rect;
    auto transform = screens.RunCalibrationScreen(&device, 3, false, CCalibrationLayout::FourCorners, false, rect);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(rect, (CalibrationRect { 1280, 0, 3200, 1080 }));
    EXPECT_EQ(dialogGeometry, QRect(1280, 0, 1920, 1080));
    // Targets are relative to the dialog, not the desktop: 15% and 85% of 1920 give 288 and 1632,
    // 10% and 90% of 1080 give 108 and 972. The left column comes first, from top to bottom.
    EXPECT_EQ(targets, (std::vector<QPoint> { { 288, 108 }, { 288, 972 }, { 1632, 108 }, { 1632, 972 } }));
    EXPECT_EQ(currentAfterTap, (std::vector<int> { 1, 2, 3, 4 }));
    EXPECT_EQ(drawnCurrent, (std::vector<int> { 0, 1, 2, 3 }));
    // Cue 3 follows each accepted tap that leaves targets to do, cue 2 the last one.
    EXPECT_EQ(g_cues, (std::vector<int> { 3, 3, 3, 2 }));

    // Each pair: the tap's newest sample and its target in the primary
    // screen's absolute units.
    ASSERT_EQ(transform->GetPointCount(), 4);
    for (int i = 0; i < 4; ++i) {
        double px, py, sx, sy;
        transform->GetPointPair(i, px, py, sx, sy);
        const QPoint t = targets[static_cast<std::size_t>(i)];
        // The dialog's offset of 1280 is added before scaling by the primary monitor's size. For
        // the first target (1568 * 65536 + 32768) / 1280 gives 80307, above 65535 because the
        // point lies to the right of the primary monitor.
        EXPECT_EQ(sx, ((1280 + t.x()) * 65536 + 32768) / 1280);
        EXPECT_EQ(sy, (t.y() * 65536 + 32768) / 1024);
        // PostTap shifts x by up to 2 while it moves, and its sixth sample is at x + 2, hence the
        // tolerance.
        EXPECT_NEAR(px, pens[i][0], 2);
    }
    // The port is given back and the debug switches stored.
    EXPECT_EQ(device.portWindow, &previous);
    EXPECT_EQ(device.dwordSettings.count(u"PortSettings\\CalibDebug"), 1u);
    // The test sets no value beforehand, so 50 is the default being written back.
    EXPECT_EQ(device.dwordSettings[u"PortSettings\\CalibDebugPtsToCollect"], 50u);
    EXPECT_EQ(device.calls.front(), "SetMouseMode:1");
}

TEST_F(CalibrationScreensTest, ShortTapsAreRefusedAndTheTargetStays)
{
    std::vector<int> current;
    // No monitor choice is expected here: the fifth argument of RunCalibrationScreen is true,
    // which takes the whole desktop.
    WhenModal<CCalibrationDlg>([&](CCalibrationDlg& dialog) {
        PostTap(&dialog, 500, 500, 3); // down and two moves
        Pump();
        current.push_back(dialog.CurrentTarget());
        PostTap(&dialog, 500, 500, 6);
        Pump();
        current.push_back(dialog.CurrentTarget());
        PostTap(&dialog, 520, 540, 6); // too close to the first tap
        Pump();
        current.push_back(dialog.CurrentTarget());
        // A pen up without a pen down is no tap.
        SCalibrationPenData pen { 0, 3000, 3000, -1 };
        dialog.PostPortMessage(kMsgPenUp, 0, 0, &pen);
        Pump();
        current.push_back(dialog.CurrentTarget());
        dialog.reject();
    });
    CalibrationRect rect;
    EXPECT_EQ(screens.RunCalibrationScreen(&device, 3, false, CCalibrationLayout::NinePoints, true, rect), nullptr);
    EXPECT_EQ(current, (std::vector<int> { 0, 1, 1, 1 }));
    // One cue per tap in the order above: 1 for a refused tap, 3 for the accepted one. The lone
    // pen up is refused with cue 1 as well.
    EXPECT_EQ(g_cues, (std::vector<int> { 1, 3, 1, 1 }));
}

TEST_F(CalibrationScreensTest, AutoAdvanceTakesTheTapAfterPointsToCollectSamples)
{
    device.dwordSettings[u"PortSettings\\CalibDebug"] = 1;
    device.dwordSettings[u"PortSettings\\CalibDebugAutoAdvance"] = 1;
    device.dwordSettings[u"PortSettings\\CalibDebugPtsToCollect"] = 50;
    std::vector<int> current;
    QString firstLine;
    WhenModal<CCalibrationDlg>([&](CCalibrationDlg& dialog) {
        EXPECT_TRUE(dialog.IsDebug());
        EXPECT_TRUE(dialog.IsAutoAdvance());
        SCalibrationPenData pen { 0, 700, 800, -1 };
        dialog.PostPortMessage(kMsgPenDown, 0, 0, &pen);
        // The pen down counts as a sample, so 49 moves make exactly 50, which is not yet enough;
        // the next one takes the tap without any pen up.
        for (int i = 0; i < 49; ++i)
            dialog.PostPortMessage(kMsgPenMove, 0, 0, &pen);
        Pump();
        current.push_back(dialog.CurrentTarget()); // 50 samples
        dialog.PostPortMessage(kMsgPenMove, 0, 0, &pen);
        Pump();
        current.push_back(dialog.CurrentTarget()); // the 51st
        firstLine = dialog.DebugLog()->item(0)->text();
        dialog.reject();
    });
    CalibrationRect rect;
    screens.RunCalibrationScreen(&device, 3, false, CCalibrationLayout::NinePoints, true, rect);
    EXPECT_EQ(current, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(firstLine, QStringLiteral("PenDown=1, PenMove = 0, PenUp=0, x=700.00, y=800.00"));
}

TEST_F(CalibrationScreensTest, DeviceEventsAndEscapeCancel)
{
    // An event either cancels the run or leaves the dialog open; only the loss of the device is
    // also passed to the previous port window.
    struct Case {
        const char* name;
        unsigned message;
        std::uintptr_t wParam;
        bool cancels;
        bool forwarded;
    } cases[] = {
        { "device lost", kMsgDeviceLost, 0, true, true },
        { "button 252", kMsgDeviceButton, 252, true, false },
        { "other button", kMsgDeviceButton, 3, false, false },
        { "extended button", kMsgDeviceButtonEx, 1, true, false },
        { "extended button 0", kMsgDeviceButtonEx, 0, false, false },
        { "escape", 0, 0, true, false },
    };
    for (const auto& c : cases) {
        previous.messages.clear();
        bool stillOpen = false;
        WhenModal<CCalibrationDlg>([&](CCalibrationDlg& dialog) {
            EndRunBy(dialog, c.message, c.wParam);
            Pump();
            // The dialog can still be asked here because the action runs inside its modal loop,
            // before the run function returns.
            stillOpen = dialog.isVisible();
            // An open dialog has to be closed or the run would never return. The result is then
            // null as well, so stillOpen is what tells a cancelling event from an ignored one.
            if (stillOpen)
                dialog.reject();
        });
        CalibrationRect rect;
        EXPECT_EQ(screens.RunCalibrationScreen(&device, 3, false, 0, true, rect), nullptr) << c.name;
        EXPECT_EQ(stillOpen, !c.cancels) << c.name;
        EXPECT_EQ(previous.messages == std::vector<unsigned> { kMsgDeviceLost }, c.forwarded) << c.name;
        EXPECT_EQ(device.portWindow, &previous) << c.name;
    }
}

TEST_F(CalibrationScreensTest, EmbeddedUnitTakesTargetsFromTheDeviceAndComputesThere)
{
    // Positions are fractions of the whole desktop: 0.25 * 3200 = 800 and 0.25 * 1080 = 270 for
    // the first target.
    device.guiTargets = { { 0.25, 0.25 }, { 0.75, 0.25 }, { 0.5, 0.75 } };
    std::vector<QPoint> targets;
    bool storing = false;
    WhenModal<CCalibrationDlg>([&](CCalibrationDlg& dialog) {
        targets = dialog.Targets();
        SCalibrationPenData pen { 0, 10, 10, -1 };
        for (int i = 0; i < 3; ++i)
            dialog.PostPortMessage(kMsgPenUp, 0, 0, &pen); // the device collects the taps
        Pump();
        // After the last tap the dialog is storing and still open. The action does not close it,
        // so the run returns only if the dialog finishes by itself.
        storing = dialog.IsStoring();
    });
    CalibrationRect rect;
    auto result = screens.RunCalibrationScreen(&device, 3, true, 0, true, rect);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(storing);
    EXPECT_EQ(targets, (std::vector<QPoint> { { 800, 270 }, { 2400, 270 }, { 1600, 810 } }));
    // Width sits in bits 20 to 31 and height in bits 8 to 19, so each has room for values up to
    // 4095. The unsigned literal matters, since 3200 shifted by 20 exceeds a signed 32-bit int.
    const std::uint32_t key = 3200u << 20 | (1080u << 8 & 0xFFF00);
    // The order is part of the check: parameters are set before the dialog takes the port, the
    // computation runs before calibration mode ends, size and resolution follow, and the port is
    // given back last.
    const std::vector<std::string> expected = { "SetMouseMode:1", "SetCalibrationMode:1",
        "SetCalibrationParams:1," + std::to_string(key), "SetPortWindow", "ComputeCalibration:0",
        "SetCalibrationMode:0", "SetResolution:" + std::to_string(key), "SetScreenSize:3200,1080", "SetPortWindow" };
    EXPECT_EQ(device.calls, expected);
}

TEST_F(CalibrationScreensTest, CancelledEmbeddedUnitLeavesCalibrationMode)
{
    struct Case {
        const char* name;
        unsigned message; // 0: the Escape key
        std::uintptr_t wParam;
    } cases[] = {
        { "escape", 0, 0 },
        { "button 252", kMsgDeviceButton, 252 },
        { "extended button", kMsgDeviceButtonEx, 1 },
    };
    // Targets and recorded calls are set afresh for each case, as all cases share one device.
    for (const auto& c : cases) {
        device.guiTargets = { { 0.25, 0.25 }, { 0.75, 0.25 }, { 0.5, 0.75 } };
        device.calls.clear();
        WhenModal<CCalibrationDlg>([&](CCalibrationDlg& dialog) {
            SCalibrationPenData pen { 0, 10, 10, -1 };
            dialog.PostPortMessage(kMsgPenUp, 0, 0, &pen); // one target of three
            EndRunBy(dialog, c.message, c.wParam);
            Pump();
        });
        CalibrationRect rect;
        EXPECT_EQ(screens.RunCalibrationScreen(&device, 3, true, 0, true, rect), nullptr) << c.name;
        std::vector<std::string> modes;
        for (const std::string& call : device.calls)
            if (call.rfind("SetCalibrationMode:", 0) == 0)
                modes.push_back(call);
        // The mode must be entered and left exactly once, whichever way the run was cancelled.
        EXPECT_EQ(modes, (std::vector<std::string> { "SetCalibrationMode:1", "SetCalibrationMode:0" })) << c.name;
        EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), std::string("ComputeCalibration:0")), 0)
            << c.name;
    }
}

TEST_F(CalibrationScreensTest, EmbeddedUnitWithoutTargetsShowsTheErrorAndEnds)
{
    device.guiTargets = { { 0.25, 0.25 }, { 0.75, 0.25 } };
    device.failGuiTargetAt = 1;
    bool messageShown = false;
    // The error box is modal too, so it has to be dismissed from here before the run can return.
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        messageShown = true;
        box.reject();
    });
    CalibrationRect rect;
    EXPECT_EQ(screens.RunCalibrationScreen(&device, 3, true, 0, true, rect), nullptr);
    EXPECT_TRUE(messageShown);
    // Calibration mode was entered before the targets were requested, so it must be left on this
    // path as well.
    EXPECT_EQ(device.calls.back(), "SetCalibrationMode:0");
}

TEST_F(CalibrationScreensTest, OneMonitorNeedsNoChoiceAndLayoutWithoutTargetsShowsNothing)
{
    CalibrationRect rect;
    // No action is registered in this test: a dialog shown by mistake would block it rather than
    // pass unnoticed.
    EXPECT_TRUE(
        CQtCalibrationScreens::ChooseCalibrationMonitor({ QRect(0, 0, 800, 600) }, QRect(0, 0, 800, 600), rect));
    EXPECT_EQ(rect, (CalibrationRect { 0, 0, 800, 600 }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Layout 4 has no points, so the run ends without a dialog and the port stays with the
    // previous window.
    EXPECT_EQ(screens.RunCalibrationScreen(&device, 3, false, 4, true, rect), nullptr);
    EXPECT_EQ(device.portWindow, &previous);
}

TEST_F(CalibrationScreensTest, EscapeOnTheMonitorChoiceCancelsTheRun)
{
    WhenModal<CSelectMonitorDlg>([](CSelectMonitorDlg& choose) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&choose, &escape);
    });
    CalibrationRect rect { 1, 2, 3, 4 };
    EXPECT_EQ(screens.RunCalibrationScreen(&device, 3, false, 0, false, rect), nullptr);
    // A cancelled choice must leave the caller's rectangle as it was.
    EXPECT_EQ(rect, (CalibrationRect { 1, 2, 3, 4 }));
}

TEST_F(CalibrationScreensTest, HiddenKeySequencesToggleDebugAndAutoAdvance)
{
    CCalibrationTransform transform;
    // The dialog is never executed; the keys are sent to it directly, so no event loop or
    // WhenModal is needed.
    CCalibrationDlg dialog(&device, 3, false, { { 10, 10 } }, &transform, { 0, 0, 800, 600 });
    auto type = [&dialog](const char* keys) {
        for (const char* k = keys; *k; ++k) {
            // Qt's key codes for letters equal their upper-case ASCII codes, so the strings must
            // be in capitals.
            QKeyEvent press(QEvent::KeyPress, *k, Qt::NoModifier, QString(QChar(*k)));
            QCoreApplication::sendEvent(&dialog, &press);
        }
    };
    type("NWAXRT"); // a stray key changes nothing
    EXPECT_TRUE(dialog.IsDebug());
    ASSERT_NE(dialog.DebugLog(), nullptr);
    type("PLEK");
    EXPECT_TRUE(dialog.IsAutoAdvance());
    // The same sequence switches debug off again and takes the log away with it.
    type("NWART");
    EXPECT_FALSE(dialog.IsDebug());
    EXPECT_EQ(dialog.DebugLog(), nullptr);
}

TEST_F(CalibrationScreensTest, DebugPanelSetsPointsAndTurnsItselfOff)
{
    device.dwordSettings[u"PortSettings\\CalibDebug"] = 1;
    device.dwordSettings[u"PortSettings\\CalibDebugAutoAdvance"] = 1;
    device.dwordSettings[u"PortSettings\\CalibDebugPtsToCollect"] = 90;
    {
        CCalibrationTransform transform;
        CCalibrationDlg dialog(&device, 3, false, { { 10, 10 } }, &transform, { 0, 0, 800, 600 });
        ASSERT_NE(dialog.DebugLog(), nullptr);
        EXPECT_EQ(dialog.DebugLog()->geometry(), QRect(150, 150, 500, 200));
        auto* points = dialog.findChild<QComboBox*>();
        ASSERT_NE(points, nullptr);
        EXPECT_EQ(points->currentText(), QStringLiteral("90"));
        // findText returns -1 for a missing entry, so the check below also proves that 130 is on
        // offer.
        points->setCurrentIndex(points->findText(QStringLiteral("130")));
        EXPECT_EQ(dialog.PointsToCollect(), 130);

        QCheckBox* off = nullptr;
        // The panel's check boxes share one type and are told apart by their text.
        for (auto* box : dialog.findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("Turn Debug Off"))
                off = box;
        ASSERT_NE(off, nullptr);
        off->setChecked(true);
        EXPECT_FALSE(dialog.IsDebug());
        // Turning debug off ends auto advance too, while the chosen number of points is kept, as
        // the stored 130 shows.
        EXPECT_FALSE(dialog.IsAutoAdvance());
        EXPECT_EQ(dialog.DebugLog(), nullptr);
    }
    // What the panel changed is kept for the next run.
    EXPECT_EQ(device.dwordSettings[u"PortSettings\\CalibDebug"], 0u);
    EXPECT_EQ(device.dwordSettings[u"PortSettings\\CalibDebugAutoAdvance"], 0u);
    EXPECT_EQ(device.dwordSettings[u"PortSettings\\CalibDebugPtsToCollect"], 130u);
}

TEST_F(CalibrationScreensTest, StitchedSystemStoresTheBlockOnlyAfterASuccessfulComputation)
{
    device.guiTargets = { { 0.1, 0.1 }, { 0.5, 0.5 }, { 0.9, 0.9 } };
    // A non-zero status makes the first computation fail; it is set to 0 below, before the second
    // series.
    device.computeStatus = 1;
    device.calibrationBlock = { 1, 2, 3, 4, 5 };
    std::vector<int> current;
    WhenModal<CStitchCalibrationDlg>([&](CStitchCalibrationDlg& dialog) {
        EXPECT_EQ(dialog.Targets(), (std::vector<QPoint> { { 320, 108 }, { 1600, 540 }, { 2880, 972 } }));
        // The library collects the pen data itself, so the messages carry none; the dialog only
        // needs the press and release pair to advance.
        dialog.PostPortMessage(kMsgPenUp, 0, 0, nullptr); // no press: no advance
        Pump();
        current.push_back(dialog.CurrentTarget());
        for (int i = 0; i < 3; ++i) {
            dialog.PostPortMessage(kMsgPenDown, 0, 0, nullptr);
            dialog.PostPortMessage(kMsgPenUp, 0, 0, nullptr);
        }
        Pump();
        // Three taps would leave the index at 3, so 0 here shows that the failed computation
        // restarted the series in the same dialog.
        current.push_back(dialog.CurrentTarget()); // failed: the series starts again
        EXPECT_TRUE(device.binarySettings.empty());
        device.computeStatus = 0;
        for (int i = 0; i < 3; ++i) {
            dialog.PostPortMessage(kMsgPenDown, 0, 0, nullptr);
            dialog.PostPortMessage(kMsgPenUp, 0, 0, nullptr);
        }
        Pump();
    });
    EXPECT_TRUE(screens.RunStitchedCalibrationScreen(&device, kStitchedSystemPort));
    EXPECT_EQ(current, (std::vector<int> { 0, 0 }));
    EXPECT_EQ(device.binarySettings[u"PortSettings\\StitchCalInfo"], (std::vector<std::uint8_t> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(device.portWindow, &previous);
    // Taking or returning the port is recorded as a call too, so this also shows that the port was
    // given back before calibration mode ended.
    EXPECT_EQ(device.calls.back(), "SetCalibrationMode:0");
    // Two runs of six: both start with 3, 3, 3, 3, 2, then 1 marks the failed computation and 4
    // the successful one.
    EXPECT_EQ(g_cues, (std::vector<int> { 3, 3, 3, 3, 2, 1, 3, 3, 3, 3, 2, 4 }));
}

} // namespace
