// The capture set-up as a person does it, over the whole pen road: taps
// played by the simulated receiver go through the device service Zentor and
// the front end Pelsor to the capture program's main frame (here, in the
// test's own process), whose calibration dialogs take them. The geometry is
// stored in the device service, and strokes played afterwards land on the
// page where the pen touched the board.

#include "../service/ServiceTestClient.h"
#include "capture/calibration/CalStripDlg.h"
#include "capture/calibration/CaptureCalibrationHost.h"
#include "capture/calibration/FlipChartCalibrDlg.h"
#include "capture/calibration/OnePodCalibrationDlg.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/model/Page.h"
#include "capture/model/WBStroke.h"
#include "capture/resources/Resource.h"
#include "capture/resources/TavrinStrings.h"
#include "capture/view/WB2View.h"
#include "common/InterAppComm.h"
#include "common/KavroServiceConnection.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WndClassRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

using namespace kavro;
using namespace kavro::servicetest;

namespace {

constexpr int kPort = 3;
constexpr const char16_t* kPortSettingsKey = u"Software\\Varnok\\KavroDeviceService\\PortSettings";
constexpr std::uint32_t kMarker = 1;

std::filesystem::path Program(const char* name) { return std::filesystem::path(KAVRO_BIN_DIR) / name; }

// Runs the event loop until the condition holds, at most timeoutMs.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return kavro::tests::WaitUntil(condition, timeoutMs);
}

// The modal dialog of that class, while one runs.
template <typename Dialog> Dialog* RunningDialog()
{
    QWidget* modal = QApplication::activeModalWidget();
    const QVariant handle = modal ? modal->property("kavroHwnd") : QVariant();
    return handle.isValid() ? dynamic_cast<Dialog*>(CWnd::FromHandle(HWND(handle.value<quint32>()))) : nullptr;
}

// Steps run from the event loop while a modal dialog has it: each waits for
// its condition, then acts. A dialog still open when the script's time is up
// is cancelled, so a step that never comes fails the test instead of leaving
// it inside the dialog's own loop for good.
class CScript {
public:
    struct SStep {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit CScript(std::vector<SStep> steps, int timeoutMs = 20000)
        : m_steps(std::move(steps))
        , m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            while (m_next < m_steps.size() && m_steps[m_next].ready()) {
                m_steps[m_next].act();
                ++m_next;
            }
            if (!Done() && std::chrono::steady_clock::now() > m_deadline)
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    ADD_FAILURE() << "step " << m_next << " of the script did not come; its dialog is cancelled";
                    dialog->reject();
                }
        });
        m_timer.start(10);
    }
    bool Done() const { return m_next == m_steps.size(); }

private:
    std::vector<SStep> m_steps;
    size_t m_next = 0;
    std::chrono::steady_clock::time_point m_deadline;
    QTimer m_timer;
};

// Stands where a calibration dialog would and notes the x of each tap's lift.
class CTapCounter : public CWnd {
public:
    CTapCounter()
    {
        MapMessage(kCalibrationPenDown, [](WPARAM, LPARAM) -> LRESULT { return 1; });
        MapMessage(kCalibrationPenMove, [](WPARAM, LPARAM) -> LRESULT { return 1; });
        MapMessage(kCalibrationPenUp, [this](WPARAM wParam, LPARAM) -> LRESULT {
            lifts.push_back(reinterpret_cast<const SPenSample*>(wParam)->x);
            return 1;
        });
    }
    std::vector<double> lifts;
};

struct SPoint {
    double x, y;
};

// Where the receiver reports a board point: the inverse of the geometry of
// the receiver at a corner (mount 1..4), turned by the angle.
SPoint ReceiverPoint(int mount, double angleDegrees, double width, double height, SPoint board)
{
    double rx = board.x, ry = board.y;
    switch (mount) {
    case 2:
        rx = board.y, ry = width - board.x;
        break;
    case 3:
        rx = height - board.y, ry = board.x;
        break;
    case 4:
        rx = width - board.x, ry = height - board.y;
        break;
    default:
        break;
    }
    const double a = angleDegrees * 3.1415926535 / 180.0, c = std::cos(a), s = std::sin(a);
    return { rx * c + ry * s, -rx * s + ry * c };
}

std::string StoredText(const char16_t* name)
{
    const auto text = CRegistryStore(RegistryRoot::LocalMachine).GetString(kPortSettingsKey, name);
    return text ? std::string(text->begin(), text->end()) : std::string();
}

class CaptureSetupRoad : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "capture_setup_road_tests";
        static char* argv[] = { name, nullptr };
        s_sandbox = new CServiceSandbox();
        // The program's own texts, as its application object loads them.
        for (const auto& entry : tavrin_res::TavrinStringTable())
            CStringTable::Instance().Add(entry.id, entry.text);
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        CRegistryStore machine(RegistryRoot::LocalMachine);
        for (const char16_t* app : { u"App3", u"App4" }) {
            machine.SetDword(kPortSettingsKey, std::u16string(app) + u"_Autodetect", 0);
            machine.SetDword(kPortSettingsKey, std::u16string(app) + u"_PortNumber", kPort);
        }
        machine.SetDword(kPortSettingsKey, u"App3_Autolaunch", 0);
        s_service = new CServiceProcess(*s_sandbox, { "-debug" });
        if (!s_service->WaitReady())
            return;
        auto environment = s_sandbox->Environment();
        environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
        s_frontEnd = CProcess::Start(Program("Pelsor"), {}, environment).release();
        PumpUntil([] { return FindAppWindow(kAppPelsor) != 0; });
    }
    static void TearDownTestSuite()
    {
        if (s_frontEnd) {
            s_frontEnd->Terminate();
            s_frontEnd->Wait(5000);
        }
        delete s_frontEnd;
        if (s_service)
            s_service->StopAndWait();
        delete s_service;
        delete s_sandbox;
    }

    // The board the device service keeps: calibrated with the receiver at its
    // top-left corner, unturned (receiver units are board units), or not at all.
    static void StoreBoard(bool calibrated)
    {
        CRegistryStore machine(RegistryRoot::LocalMachine);
        machine.SetDword(kPortSettingsKey, u"CaptureCalibrationIsWB", 1);
        machine.SetString(kPortSettingsKey, u"CaptureCalibrationInfo",
            calibrated ? u"502 1 3000.0 2000.0 0.00 3 2900.00 0.00 0.00 1900.00" : u"");
        machine.SetString(kPortSettingsKey, u"CaptureCalibrationFCInfo", u"");
    }

    void SetUp() override
    {
        ASSERT_NE(FindAppWindow(kAppPelsor), 0u) << "Pelsor published no window";
        StoreBoard(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Wizard")
            == std::string::npos);
        // The questions of the program: asked ones are counted, offers to calibrate accepted.
        m_previousResponder = CMessageBox::SetResponder([this](const CString& text, UINT type) {
            questions.push_back(text);
            // A question asked while the front end is being found waits for it, so
            // that the dialog its answer opens gets only the test's own taps.
            if (m_probe) {
                PumpUntil([this] { return ProbeArrived(); }, 10000);
                EndProbe();
            }
            return (type & MB_YESNO) ? IDYES : IDOK;
        });
        CWndClassRegistry::Instance().Register(kMainFrameClassName);
        ASSERT_TRUE(frame.LoadFrame(128));
        doc = std::make_unique<CWBDoc>(&frame);
        ASSERT_TRUE(doc->OnNewDocument());
        child = std::make_unique<CWB2ChildFrame>(*doc, std::vector<UINT> {});
        ASSERT_TRUE(child->Create(&frame, doc->GetTitle()));
        child->MDIActivate();
        ASSERT_FALSE(CInterAppComm::Instance().Register(kAppTavrin));
        CInterAppComm::Instance().SetWindow(frame.m_hWnd);
    }
    void TearDown() override
    {
        CInterAppComm::Instance().Unregister();
        child->DestroyWindow();
        child.reset();
        doc.reset();
        frame.DestroyWindow();
        CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
        CMessageBox::SetResponder(m_previousResponder);
    }

    // Asks the front end for the device, as the program does at its start, and
    // waits until the front end's samples reach this test's frame.
    bool OpenDeviceSession()
    {
        CInterAppComm::Instance().PostToApp(kAppPelsor, MakeInterAppWParam(kCmdDeviceHandOver, 1), kAppTavrin);
        return PumpUntil([this] { return frame.DeviceSession().IsOpen(); }) && FindThisFrameFromTheFrontEnd();
    }
    // The front end keeps the capture window it looked up for a second, and a
    // window of a live process counts as existing: right after an earlier
    // test's frame, samples still go to that destroyed frame. Taps, each at
    // its own x, go to a stand-in calibration window until one reaches this
    // frame; the front end keeps their order, so once the last one sent has
    // arrived no probe tap is left on the way. A timer plays them, so that a
    // question asked meanwhile can wait for the probe in its own loop.
    bool FindThisFrameFromTheFrontEnd()
    {
        m_probe = std::make_unique<CTapCounter>();
        if (!m_probe->CreateEx(0, CString(), CString(), WS_CHILD, CRect(0, 0, 1, 1), &frame, 0))
            return false;
        frame.SetCalibrationDialog(m_probe->m_hWnd);
        QTimer retap;
        QObject::connect(&retap, &QTimer::timeout, [this] {
            if (m_probe && m_probe->lifts.empty())
                Tap({ 1000.0 + ++m_probeTaps, 1000 });
        });
        Tap({ 1000.0 + ++m_probeTaps, 1000 });
        retap.start(250);
        PumpUntil([this] { return !m_probe || ProbeArrived(); }, 10000);
        return EndProbe();
    }
    bool ProbeArrived() const
    {
        return !m_probe->lifts.empty() && std::abs(m_probe->lifts.back() - (1000 + m_probeTaps)) < 0.5;
    }
    bool EndProbe()
    {
        if (!m_probe)
            return true;
        const bool arrived = ProbeArrived();
        frame.SetCalibrationDialog(0);
        m_probe->DestroyWindow();
        m_probe.reset();
        return arrived;
    }
    static bool Tap(SPoint receiver)
    {
        char line[128];
        std::snprintf(line, sizeof line, "port %d\nstroke %u %.3f %.3f %.3f %.3f 6\n", kPort, kMarker, receiver.x,
            receiver.y, receiver.x, receiver.y);
        return s_service->Pen(line);
    }
    static bool Stroke(SPoint from, SPoint to, int points)
    {
        char line[160];
        std::snprintf(line, sizeof line, "port %d\nstroke %u %.3f %.3f %.3f %.3f %d\n", kPort, kMarker, from.x, from.y,
            to.x, to.y, points);
        return s_service->Pen(line);
    }
    // The points of the newest stroke of the current page, once it has count of them.
    std::vector<SPoint> NewestStroke(size_t strokesBefore, int count)
    {
        std::vector<SPoint> points;
        PumpUntil([&] {
            const CPage* page = doc->GetCurrentPage();
            std::vector<const CWBStroke*> strokes;
            for (int i = 0; page && i < page->GetObjectCount(); ++i)
                if (const auto* stroke = dynamic_cast<const CWBStroke*>(page->GetObjects().GetAt(i)))
                    strokes.push_back(stroke);
            if (strokes.size() <= strokesBefore)
                return false;
            const CPointArray& source = strokes.back()->GetSourcePoints();
            if (source.GetSize() < count - 1)
                return false;
            points.clear();
            for (int i = 0; i < source.GetSize(); ++i)
                points.push_back({ double(source[i].x), double(source[i].y) });
            return true;
        });
        return points;
    }
    size_t StrokeCount() const
    {
        const CPage* page = doc->GetCurrentPage();
        size_t count = 0;
        for (int i = 0; page && i < page->GetObjectCount(); ++i)
            count += dynamic_cast<const CWBStroke*>(page->GetObjects().GetAt(i)) != nullptr;
        return count;
    }
    // A stroke across the board lands where the pen went, within a page unit.
    void ExpectStrokeLandsOnTheBoard(const std::function<SPoint(SPoint)>& toReceiver, SPoint from, SPoint to)
    {
        const int count = 11;
        const size_t before = StrokeCount();
        ASSERT_TRUE(Stroke(toReceiver(from), toReceiver(to), count));
        const std::vector<SPoint> points = NewestStroke(before, count);
        ASSERT_GE(points.size(), size_t(count - 1));
        for (size_t i = 0; i < points.size(); ++i) {
            const double t = double(i) / (count - 1);
            EXPECT_NEAR(points[i].x, from.x + (to.x - from.x) * t, 1.0) << "point " << i;
            EXPECT_NEAR(points[i].y, from.y + (to.y - from.y) * t, 1.0) << "point " << i;
        }
    }

    static CServiceSandbox* s_sandbox;
    static CServiceProcess* s_service;
    static CProcess* s_frontEnd;
    CWB2MainFrame frame;
    std::unique_ptr<CWBDoc> doc;
    std::unique_ptr<CWB2ChildFrame> child;
    std::vector<CString> questions;

private:
    CMessageBox::Responder m_previousResponder;
    std::unique_ptr<CTapCounter> m_probe;
    int m_probeTaps = 0;
};

CServiceSandbox* CaptureSetupRoad::s_sandbox = nullptr;
CServiceProcess* CaptureSetupRoad::s_service = nullptr;
CProcess* CaptureSetupRoad::s_frontEnd = nullptr;

TEST_F(CaptureSetupRoad, WizardCalibratesTheWhiteboardFromPenTapsAndStrokesLandWhereThePenWent)
{
    // An uncalibrated board is offered its calibration when the session opens;
    // Yes runs the wizard, which the taps of two receiver mounts go through in turn.
    const double width = 3000, height = 2000;
    const struct {
        int location, mount;
        double angle;
    } mounts[] = { { 1, 1, 3.0 }, { 0, 2, -2.0 } };
    // The window as a person sees it, large enough to tell a page's shape.
    frame.GetWidget()->resize(1000, 700);
    frame.GetWidget()->show();
    child->MDIMaximize();
    QCoreApplication::processEvents();
    ASSERT_GT(frame.GetActivePageView()->GetWidget()->height(), 300);
    bool first = true;
    for (const auto& m : mounts) {
        auto toReceiver = [&](SPoint board) { return ReceiverPoint(m.mount, m.angle, width, height, board); };
        // The two taps lie on the receiver's axes, 100 units inside the board's far corners.
        const bool sideways = m.mount == 2 || m.mount == 3;
        const double along = sideways ? height : width, across = sideways ? width : height;
        const double a = m.angle * 3.1415926535 / 180.0;
        const SPoint taps[2] = { { (along - 100) * std::cos(a), -(along - 100) * std::sin(a) },
            { (across - 100) * std::sin(a), (across - 100) * std::cos(a) } };
        CScript script({
            { [] { return RunningDialog<COnePodCalibrationDlg>() != nullptr; },
                [&] {
                    COnePodCalibrationDlg* wizard = RunningDialog<COnePodCalibrationDlg>();
                    wizard->ChooseLocation(m.location);
                    wizard->OnNext();
                    Tap(taps[0]);
                } },
            { [] {
                 auto* wizard = RunningDialog<COnePodCalibrationDlg>();
                 return wizard && wizard->GetTapIndex() == 1;
             },
                [&] { Tap(taps[1]); } },
            { [] {
                 auto* wizard = RunningDialog<COnePodCalibrationDlg>();
                 return wizard && wizard->GetStep() == COnePodCalibrationDlg::kApply;
             },
                [] { RunningDialog<COnePodCalibrationDlg>()->OnFinish(); } },
        });
        if (first) {
            ASSERT_TRUE(OpenDeviceSession());
            first = false;
        } else {
            frame.PostMessage(WM_COMMAND, tavrin_res::ID_CALIBRATE_CAPTURE_AREA, 0);
        }
        ASSERT_TRUE(PumpUntil([&] { return script.Done(); })) << "mount " << m.mount;
        ASSERT_TRUE(PumpUntil([&] { return frame.Calibration().IsEnabled(); }));

        // Stored in the device service: mount, size, angle, the receiver's kind and both taps.
        int tag = 0, mount = 0, kind = 0;
        double storedWidth = 0, storedHeight = 0, angle = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const std::string text = StoredText(u"CaptureCalibrationInfo");
        ASSERT_EQ(std::sscanf(text.c_str(), "%d %d %lf %lf %lf %d %lf %lf %lf %lf", &tag, &mount, &storedWidth,
                      &storedHeight, &angle, &kind, &x0, &y0, &x1, &y1),
            10)
            << text;
        EXPECT_EQ(tag, 502);
        EXPECT_EQ(mount, m.mount);
        EXPECT_NEAR(storedWidth, width, 0.5) << text;
        EXPECT_NEAR(storedHeight, height, 0.5) << text;
        EXPECT_NEAR(angle, m.angle, 0.01) << text;
        EXPECT_EQ(kind, 3);
        EXPECT_NEAR(x0, taps[0].x, 0.13) << text;
        EXPECT_NEAR(y1, taps[1].y, 0.13) << text;
        EXPECT_EQ(doc->GetBoardRect(), CRect(0, 0, 3000, 2000));
        // The page that takes the board's ink is the board now, not the screen it had
        // before: a stroke from corner to corner of the board crosses the page.
        EXPECT_EQ(doc->GetPageSize(doc->GetLastPageForNewContent()->GetPageId()), CSize(3000, 2000));
        // The page view shows it fitted anew, not the old page's area stretched over it.
        auto* view = dynamic_cast<CWB2View*>(frame.GetActivePageView());
        ASSERT_NE(view, nullptr);
        const CSize shown = view->GetTotalSize();
        ASSERT_GT(shown.cy, 0);
        EXPECT_NEAR(double(shown.cx) / shown.cy, 1.5, 0.02) << shown.cx << " x " << shown.cy;

        ExpectStrokeLandsOnTheBoard(toReceiver, { 250, 300 }, { 2700, 1600 });
    }
    ASSERT_FALSE(questions.empty());
    EXPECT_NE(questions.front().str().find(u"calibrate the capture area"), std::u16string::npos);
}

TEST_F(CaptureSetupRoad, FlipchartSetupStoresTheSheetAndStrokesLandOnIt)
{
    ASSERT_TRUE(OpenDeviceSession());
    // Switching to the flipchart offers its set-up; the second preset is chosen.
    CScript script({
        { [] { return RunningDialog<CFlipChartCalibrDlg>() != nullptr; },
            [] {
                CFlipChartCalibrDlg* setup = RunningDialog<CFlipChartCalibrDlg>();
                setup->GetWidget()->findChild<QWidget*>("IDC_PRESET_1")->setProperty("checked", true);
                setup->OnOK();
            } },
    });
    frame.SendMessage(WM_COMMAND, tavrin_res::ID_CAPTURE_FLIPCHART, 0);
    ASSERT_TRUE(PumpUntil([&] { return script.Done() && frame.Calibration().IsEnabled(); }));
    EXPECT_FALSE(frame.Calibration().IsWhiteboard());
    EXPECT_EQ(StoredText(u"CaptureCalibrationFCInfo"), "601 1397.0 1759.0");
    EXPECT_EQ(doc->GetBoardRect(), CRect(0, 0, 1497, 1859));
    // The flipchart's receiver sits 340 units left of the sheet.
    ExpectStrokeLandsOnTheBoard(
        [](SPoint board) {
            return SPoint { board.x + 340, board.y };
        },
        { 100, 200 }, { 1200, 1500 });
    frame.SendMessage(WM_COMMAND, tavrin_res::ID_CAPTURE_WHITEBOARD, 0);
}

TEST_F(CaptureSetupRoad, ShortcutStripIsFoundByTwoTapsAndItsButtonsAnswerTaps)
{
    ASSERT_TRUE(OpenDeviceSession());
    ASSERT_TRUE(frame.Calibration().IsEnabled());

    CScript script({
        { [] { return RunningDialog<CCalStripDlg>() != nullptr; },
            [] {
                Tap({ 2800, 100 });
            } },
        { [] {
             auto* strip = RunningDialog<CCalStripDlg>();
             return strip && strip->GetTapState() == CCalStripDlg::kUpperLeftTaken;
         },
            [] {
                Tap({ 2900, 280 });
            } },
        { [] {
             auto* strip = RunningDialog<CCalStripDlg>();
             return strip && strip->GetTapState() == CCalStripDlg::kComplete;
         },
            [] { RunningDialog<CCalStripDlg>()->OnOK(); } },
    });
    frame.PostMessage(WM_COMMAND, tavrin_res::ID_CALIBRATE_SHORTCUT_STRIP, 0);
    ASSERT_TRUE(PumpUntil([&] { return script.Done() && doc->IsShortcutStripEnabled(); }));
    EXPECT_EQ(doc->GetStripRect(), CRect(2800, 100, 2900, 280));
    // Kept in the device service.
    EXPECT_EQ(frame.DeviceSession().Connection()->GetDwordSettingOr(u"StripLowerRightY", 0), 280u);
    // The strip's buttons: new page and duplicate page add pages; calibrate opens the wizard.
    const int pages = doc->GetPageCount();
    auto tapButton = [&](int index) {
        const CRect button = CShortcutStrip::ButtonRect(doc->GetStripRect(), index);
        Tap({ (button.left + button.right) / 2.0, (button.top + button.bottom) / 2.0 });
    };
    tapButton(0);
    ASSERT_TRUE(PumpUntil([&] { return doc->GetPageCount() == pages + 1; })) << "New Page";
    // Only a page with something on it is duplicated: a stroke beside the strip draws.
    ASSERT_TRUE(Stroke({ 200, 300 }, { 900, 700 }, 11));
    ASSERT_TRUE(PumpUntil([&] { return StrokeCount() == 1; }));
    tapButton(1);
    ASSERT_TRUE(PumpUntil([&] { return doc->GetPageCount() == pages + 2; })) << "Duplicate";
    CScript cancel({ { [] { return RunningDialog<COnePodCalibrationDlg>() != nullptr; },
        [] { RunningDialog<COnePodCalibrationDlg>()->OnCancel(); } } });
    tapButton(5);
    ASSERT_TRUE(PumpUntil([&] { return cancel.Done() && !frame.IsCalibrating(); })) << "Calibrate";
    // No tap drew on the page: the duplicate holds the one stroke.
    EXPECT_EQ(StrokeCount(), 1u);
}

} // namespace
