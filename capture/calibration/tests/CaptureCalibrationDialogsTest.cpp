// The capture set-up dialogs driven as the main window drives them: pen
// samples sent to the registered dialog window, taps made of whole strokes.

#include "capture/calibration/CalStripDlg.h"
#include "capture/calibration/CalibrationDataFC.h"
#include "capture/calibration/CaptureCalibrationHost.h"
#include "capture/calibration/FlipChartCalibrDlg.h"
#include "capture/calibration/InitialModeSelectionDlg.h"
#include "capture/calibration/OnePodCalibrationDlg.h"
#include "platform/sound/SoundCue.h"
#include "platform/system/testing/EventWait.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <vector>

namespace {

std::vector<int> g_cues;

struct SStroke {
    // Tool 0 is accepted as a marker throughout these tests; 4, 14 and 16 are the ids refused as
    // erasers.
    std::uint32_t tool = 0;
    std::vector<std::pair<double, double>> points;
};

// The host as the main window is: it remembers the registered window and maps
// receiver units onto the board by a shift.
class CTestHost : public ICaptureCalibrationHost {
public:
    // The wizard registers its window here when created and is expected to pass 0 when destroyed,
    // so registered shows who owns the pen at any moment.
    void SetCalibrationDialog(HWND dialog) override { registered = dialog; }
    // Changes the coordinates in place and always succeeds, so no test here covers a host that
    // cannot transform a point.
    bool TransformToBoard(double& x, double& y) const override
    {
        x += shiftX;
        y += shiftY;
        return true;
    }
    HWND registered = 0;
    double shiftX = 0.0, shiftY = 0.0;
};

// Sends the first point as pen down, the last as pen up and those between as moves. An empty
// stroke sends nothing, and a single point sends only a pen down, so a stroke needs at least two
// points to be complete.
void Play(HWND dialog, const SStroke& stroke)
{
    for (size_t i = 0; i < stroke.points.size(); ++i) {
        // The message carries the address of this local sample. That works because SendMessage
        // returns only after the dialog has handled it; a posted message would find the sample
        // gone.
        SPenSample sample;
        sample.toolId = stroke.tool;
        sample.x = stroke.points[i].first;
        sample.y = stroke.points[i].second;
        const UINT message = i == 0         ? kCalibrationPenDown
            : i + 1 == stroke.points.size() ? kCalibrationPenUp
                                            : kCalibrationPenMove;
        ::SendMessage(dialog, message, reinterpret_cast<WPARAM>(&sample), 1);
    }
}

// A tap: a short stroke that stays on the point.
SStroke Tap(double x, double y, std::uint32_t tool = 0) { return { tool, std::vector(6, std::pair(x, y)) }; }

// Installs the sound and message box hooks before each test and removes them after it. Both hooks
// are process-wide, so a test that creates a dialog outside this fixture would get neither the
// recording nor the automatic answers.
class CaptureCalibrationDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is global and outlives the fixture object, so cues of the previous test would
        // otherwise break the exact comparisons.
        g_cues.clear();
        SetSoundCuePlayer([](int kind) { g_cues.push_back(kind); });
        // The responder captures this, so it must be replaced before the fixture is destroyed;
        // TearDown puts the earlier one back.
        m_previousResponder = CMessageBox::SetResponder([this](const CString& text, UINT type) {
            boxes.push_back(text);
            return CMessageBox::FirstButton(type);
        });
    }
    void TearDown() override
    {
        SetSoundCuePlayer(nullptr);
        CMessageBox::SetResponder(m_previousResponder);
    }

    // Texts of the message boxes in the order they were raised; tests check its size as well, to
    // prove that no further box appeared.
    std::vector<CString> boxes;
    CTestHost host;

private:
    CMessageBox::Responder m_previousResponder;
};

bool Contains(const CString& text, const char16_t* part) { return text.str().find(part) != std::u16string::npos; }

TEST_F(CaptureCalibrationDialogs, WizardTapIsTheMeanOfTheLastFourSamplesOfAStroke)
{
    // A quick tap, a press and a lift without a move between them, taps as a longer one does.
    for (const SStroke& quick :
        { SStroke { 0, { { 2900, 0 }, { 2902, 4 } } }, SStroke { 0, { { 2898, 2 }, { 2901, 0 }, { 2904, 4 } } } }) {
        // Both strokes have fewer than four samples, so all of them count: x is (2900 + 2902) / 2
        // = 2901 and (2898 + 2901 + 2904) / 3 = 2901, and y is 2 both times.
        CCalibrationDataWB geometry;
        COnePodCalibrationDlg wizard(&geometry, false, false, nullptr, false, &host);
        ASSERT_TRUE(wizard.Create(COnePodCalibrationDlg::kTemplateId));
        wizard.ChooseLocation(1);
        wizard.OnNext();
        Play(wizard.m_hWnd, quick);
        EXPECT_EQ(wizard.GetTapIndex(), 1) << quick.points.size() << " samples";
        EXPECT_DOUBLE_EQ(geometry.GetPoint(0).x, 2901.0);
        EXPECT_DOUBLE_EQ(geometry.GetPoint(0).y, 2.0);
        wizard.DestroyWindow();
    }
    // Drops the cues of the two quick taps, so that the comparison below sees only the cue of the
    // ten-sample stroke.
    g_cues.clear();

    CCalibrationDataWB geometry;
    COnePodCalibrationDlg wizard(&geometry, false, false, nullptr, false, &host);
    ASSERT_TRUE(wizard.Create(COnePodCalibrationDlg::kTemplateId));
    EXPECT_EQ(host.registered, wizard.m_hWnd);
    wizard.ChooseLocation(1);
    wizard.OnNext();
    ASSERT_EQ(wizard.GetStep(), COnePodCalibrationDlg::kRegistration);

    // Ten samples: the tap lies at the mean of the last four.
    SStroke stroke;
    // The last four samples are i = 6 to 9: x runs 2060, 2070, 2080, 2090 with mean 2075, and y
    // runs 30, 35, 40, 45 with mean 37.5. The mean of all ten would be 2045 and 22.5, so the two
    // rules cannot be confused.
    for (int i = 0; i < 10; ++i)
        stroke.points.push_back({ 2000.0 + 10 * i, 5.0 * i });
    Play(wizard.m_hWnd, stroke);
    EXPECT_EQ(wizard.GetTapIndex(), 1);
    EXPECT_DOUBLE_EQ(geometry.GetPoint(0).x, 2075.0);
    EXPECT_DOUBLE_EQ(geometry.GetPoint(0).y, 37.5);
    EXPECT_EQ(g_cues, std::vector<int>({ 3 }));
    wizard.DestroyWindow();
    EXPECT_EQ(host.registered, 0u) << "the pen goes back to the page";
}

TEST_F(CaptureCalibrationDialogs, WizardMeasuresTheBoardFromTwoTapsOfEitherReceiver)
{
    // A 3000 x 2000 board: tapped from a receiver at its top-left corner, and
    // from one in the middle of its top side that measures two distances.
    const struct {
        // Selects how taps become a size. Without it, taps at 2900 across and 1900 down are
        // expected to give 3000 x 2000, 100 more each way. With it, the taps at -1500 and 1500
        // span the full 3000 and their y of 2000 is the height itself.
        bool distanceReceiver;
        int location;
        std::pair<double, double> taps[2];
        std::int32_t mount;
    } cases[] = {
        { false, 1, { { 2900, 0 }, { 0, 1900 } }, CCalibrationDataWB::kMountTopLeft },
        { true, 0, { { -1500, 2000 }, { 1500, 2000 } }, CCalibrationDataWB::kMountTop },
    };
    for (const auto& c : cases) {
        CCalibrationDataWB geometry;
        COnePodCalibrationDlg wizard(&geometry, false, false, nullptr, c.distanceReceiver, &host);
        ASSERT_TRUE(wizard.Create(COnePodCalibrationDlg::kTemplateId));
        wizard.ChooseLocation(c.location);
        wizard.OnNext();
        // The second accepted tap completes the registration, so the wizard reaches the apply step
        // without another OnNext.
        for (const auto& tap : c.taps)
            Play(wizard.m_hWnd, Tap(tap.first, tap.second));
        ASSERT_EQ(wizard.GetStep(), COnePodCalibrationDlg::kApply) << "distance " << c.distanceReceiver;
        EXPECT_EQ(geometry.GetMount(), c.mount);
        EXPECT_NEAR(geometry.GetWidth(), 3000.0, 1.0);
        EXPECT_NEAR(geometry.GetHeight(), 2000.0, 1.0);
        // 3000 units are 1.47 m, 4' 10"; 2000 units 0.98 m, 3' 2\u00BE".
        EXPECT_EQ(wizard.GetHeader(), CString(u"Step 3. Apply Calibration"));
        EXPECT_TRUE(Contains(wizard.GetDetails(), u"4' 10\" (1.47m) x 3' 2\u00BE\" (0.98m)"))
            << wizard.GetDetails().ToUtf8();
        EXPECT_TRUE(wizard.IsFinishShown());
        // The tap that completes the registration plays cue 4, while a first accepted tap plays 3.
        EXPECT_EQ(g_cues.back(), 4);
        wizard.OnFinish();
        EXPECT_FALSE(wizard.IsWindowVisible());
        wizard.DestroyWindow();
    }
}

TEST_F(CaptureCalibrationDialogs, WizardPlacementIsChosenByKeyboardOnceTabReachesTheDiagram)
{
    // Each key is pressed in the diagram; the location chosen after it, -1 for none (4).
    struct SCase {
        const char* what;
        bool distanceReceiver, mirror;
        // The keys build on one another, since the same wizard receives them all. For corners,
        // Left goes from 0 to 1, a second Left stays at 1, Down gives 2, Right 3 and Up returns to
        // 0; Home changes nothing. A mirrored receiver has only 1 and 3, so either axis moves
        // between those two.
        std::vector<std::pair<int, int>> keys;
    };
    const SCase cases[] = {
        { "corners", false, false,
            { { Qt::Key_Space, 0 }, { Qt::Key_Left, 1 }, { Qt::Key_Left, 1 }, { Qt::Key_Down, 2 }, { Qt::Key_Right, 3 },
                { Qt::Key_Up, 0 }, { Qt::Key_Home, 0 } } },
        { "sides", true, false,
            { { Qt::Key_Return, 0 }, { Qt::Key_Left, 1 }, { Qt::Key_Down, 2 }, { Qt::Key_Right, 3 },
                { Qt::Key_Up, 0 } } },
        { "a mirrored receiver's two corners", false, true,
            { { Qt::Key_Enter, 1 }, { Qt::Key_Right, 3 }, { Qt::Key_Up, 1 }, { Qt::Key_Down, 3 },
                { Qt::Key_Left, 1 } } },
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CCalibrationDataWB geometry;
        // The mirror flag has to be in the geometry before the wizard is built over it, because it
        // decides which locations the diagram offers.
        geometry.SetMirror(c.mirror);
        COnePodCalibrationDlg wizard(&geometry, false, false, nullptr, c.distanceReceiver, &host);
        ASSERT_TRUE(wizard.Create(COnePodCalibrationDlg::kTemplateId));
        auto* dialog = static_cast<QWidget*>(wizard.GetWidget());
        auto* diagram = dialog->findChild<QWidget*>(QStringLiteral("IDC_DIAGRAM"));
        ASSERT_NE(diagram, nullptr);
        // Tab reaches it; a click does not give it the focus, so a mouse user sees no mark.
        EXPECT_TRUE(diagram->focusPolicy() & Qt::TabFocus);
        EXPECT_FALSE(diagram->focusPolicy() & Qt::ClickFocus);
        EXPECT_EQ(wizard.GetLocation(), COnePodCalibrationDlg::kNoLocation);
        for (const auto& [key, location] : c.keys) {
            // The keypad's Enter arrives in Qt as a key of its own with the keypad modifier, so it
            // is sent that way to show that it chooses a location just as Return does.
            QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCoreApplication::sendEvent(diagram, &press);
            EXPECT_EQ(wizard.GetLocation(), location) << "key " << key;
        }
        // The first Space, Return or Enter only chose a location; had it also gone on, the wizard
        // would have left the placement step by now.
        EXPECT_EQ(wizard.GetStep(), COnePodCalibrationDlg::kPlacement);
        // Enter on the location chosen goes on, as the default button does.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(diagram, &enter);
        EXPECT_EQ(wizard.GetStep(), COnePodCalibrationDlg::kRegistration);
        wizard.DestroyWindow();
    }
}

TEST_F(CaptureCalibrationDialogs, TabStopsOnTheWizardDiagramOnlyInTheStepWhereItsKeysWork)
{
    CCalibrationDataWB geometry;
    COnePodCalibrationDlg wizard(&geometry, false, false, nullptr, false, &host);
    ASSERT_TRUE(wizard.Create(COnePodCalibrationDlg::kTemplateId));
    auto* dialog = static_cast<QWidget*>(wizard.GetWidget());
    auto* diagram = dialog->findChild<QWidget*>(QStringLiteral("IDC_DIAGRAM"));
    ASSERT_NE(diagram, nullptr);
    dialog->activateWindow();
    // Qt gives keyboard focus only within the active window. Until the dialog is active,
    // focusWidget may be null and the key events below would have no receiver.
    ASSERT_TRUE(kavro::tests::WaitUntil([&] { return QApplication::activeWindow() == dialog; }, 10000));
    // Looks up the focused widget anew for each key, because the previous key may have moved the
    // focus.
    const auto press = [](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(QApplication::focusWidget(), &event);
    };
    // Tab pressed round the dialog: whether it stops on the diagram, where it is left then.
    const auto tabReachesDiagram = [&] {
        bool reached = false;
        // The bound ends the search when Tab passes the diagram by. It must cover a full round of
        // the dialog's tab stops, or the negative check below would prove nothing; raise it if the
        // dialog gains many controls.
        for (int i = 0; i < 8 && !reached; ++i) {
            press(Qt::Key_Tab);
            reached = QApplication::focusWidget() == diagram;
        }
        return reached;
    };
    ASSERT_TRUE(tabReachesDiagram());
    // Relies on the search having left the focus on the diagram: Space chooses the first location
    // there and Return then goes on to the registration.
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    ASSERT_EQ(wizard.GetStep(), COnePodCalibrationDlg::kRegistration);
    // The focus leaves the diagram for the buttons, and Tab passes it by.
    EXPECT_NE(qobject_cast<QPushButton*>(QApplication::focusWidget()), nullptr);
    EXPECT_FALSE(tabReachesDiagram());
    wizard.OnBack();
    ASSERT_EQ(wizard.GetStep(), COnePodCalibrationDlg::kPlacement);
    // Going back must restore the tab stop as well as the step, or a keyboard user could no longer
    // change the placement.
    EXPECT_TRUE(tabReachesDiagram());
    wizard.DestroyWindow();
}

TEST_F(CaptureCalibrationDialogs, WizardWithoutPlacementNumbersItsStepsFromOne)
{
    CCalibrationDataWB geometry;
    // The second argument leaves out the placement step: the wizard opens on the registration with
    // location 1 already set, and the numbers in its headers shift down by one.
    COnePodCalibrationDlg wizard(&geometry, true, false, nullptr, false, &host);
    ASSERT_TRUE(wizard.Create(COnePodCalibrationDlg::kTemplateId));
    EXPECT_EQ(wizard.GetStep(), COnePodCalibrationDlg::kRegistration);
    EXPECT_EQ(wizard.GetLocation(), 1);
    EXPECT_EQ(wizard.GetHeader(), CString(u"Step 1. Board Registration"));
    EXPECT_FALSE(wizard.IsBackEnabled()) << "nothing to go back to before a tap";
    Play(wizard.m_hWnd, Tap(2900, 0));
    EXPECT_TRUE(wizard.IsBackEnabled());
    Play(wizard.m_hWnd, Tap(0, 1900));
    EXPECT_EQ(wizard.GetHeader(), CString(u"Step 2. Apply Calibration"));
    // Back from the size starts the registration over, never the placement.
    wizard.OnBack();
    EXPECT_EQ(wizard.GetStep(), COnePodCalibrationDlg::kRegistration);
    // The taps already taken are discarded, so both corners have to be tapped again.
    EXPECT_EQ(wizard.GetTapIndex(), 0);
    wizard.DestroyWindow();
}

TEST_F(CaptureCalibrationDialogs, WizardRefusesTheEraserAndATapTooCloseToTheFirst)
{
    CCalibrationDataWB geometry;
    COnePodCalibrationDlg wizard(&geometry, false, false, nullptr, false, &host);
    ASSERT_TRUE(wizard.Create(COnePodCalibrationDlg::kTemplateId));
    wizard.ChooseLocation(1);
    wizard.OnNext();
    for (std::uint32_t eraser : { 4u, 14u, 16u })
        Play(wizard.m_hWnd, Tap(2900, 0, eraser));
    EXPECT_EQ(wizard.GetTapIndex(), 0);
    // One box for each eraser stroke, and the tap index stays at 0, so a refused stroke does not
    // use up a tap.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(Contains(boxes[0], u"do not use the eraser"));

    Play(wizard.m_hWnd, Tap(2900, 0));
    Play(wizard.m_hWnd, Tap(2900, 400)); // 400 units from the first: too close
    // The refused second tap leaves the first one in place; only the second has to be repeated.
    EXPECT_EQ(wizard.GetTapIndex(), 1);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_TRUE(Contains(boxes[3], u"Possibly the wrong point was tapped"));
    // Cue 3 belongs to the accepted tap and cue 1 to the one too close. The three eraser strokes
    // played none, although each raised a box.
    EXPECT_EQ(g_cues, std::vector<int>({ 3, 1 }));
    wizard.DestroyWindow();
}

TEST_F(CaptureCalibrationDialogs, LengthsAreWrittenInFeetQuarterInchesAndMetres)
{
    const struct {
        double metres;
        const char16_t *feet, *inches, *shown;
    } cases[] = {
        { 1.0, u"3", u"3\u00BC", u"1.00" }, // 39.37 inches
        { 0.3048, u"1", u"0", u"0.30" }, // a foot exactly: no fraction
        { 0.0127, u"0", u"\u00BD", u"0.01" }, // half an inch: the 0 is left out
        { 0.0635, u"0", u"2\u00BD", u"0.06" }, // 2.5 inches
        { 0.07366, u"0", u"3", u"0.07" }, // 2.9 inches: an eighth rounds up to the next inch
    };
    for (const auto& c : cases) {
        const COnePodCalibrationDlg::SLengthText text = COnePodCalibrationDlg::LengthText(c.metres);
        EXPECT_EQ(text.feet, CString(c.feet)) << c.metres;
        EXPECT_EQ(text.inches, CString(c.inches)) << c.metres;
        EXPECT_EQ(text.metres, CString(c.shown)) << c.metres;
    }
}

TEST_F(CaptureCalibrationDialogs, FlipchartCustomSizesAreOneNumberBetween500And6000Units)
{
    const struct {
        const char16_t* text;
        int unit;
        // No value means the text was refused, either for its form or for its size. Surrounding
        // blanks are allowed, but a second number or a unit after the number is not. The limits
        // apply to the converted size: 9.7 inches are 246.38 mm, about 501.6 units, which rounds
        // to 502 and passes.
        std::optional<int> units;
    } cases[] = {
        { u"9.5", CFlipChartCalibrDlg::kInches, std::nullopt }, // 491 units
        { u" 9.7 ", CFlipChartCalibrDlg::kInches, 502 },
        { u"1000", CFlipChartCalibrDlg::kMillimetres, 2036 },
        { u"3000", CFlipChartCalibrDlg::kMillimetres, std::nullopt }, // 6109 units
        { u"30 40", CFlipChartCalibrDlg::kInches, std::nullopt },
        { u"30in", CFlipChartCalibrDlg::kInches, std::nullopt },
        { u"", CFlipChartCalibrDlg::kInches, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFlipChartCalibrDlg::ParseCustomSize(CString(c.text), c.unit), c.units) << CString(c.text).ToUtf8();
}

TEST_F(CaptureCalibrationDialogs, FlipchartSetupReplacesTheGeometryWithTheChosenSize)
{
    // A stored pad of the second preset's size is recognised as that preset.
    CCalibrationDataFC geometry(1397, 1759);
    // Enabled at the start so that the check at the end can show that OnOK switches it off.
    geometry.SetEnabled(true);
    CFlipChartCalibrDlg setup(&geometry);
    ASSERT_TRUE(setup.Create(CFlipChartCalibrDlg::kTemplateId));
    EXPECT_EQ(setup.GetSelection(), CFlipChartCalibrDlg::kPreset1);

    auto* custom = dynamic_cast<QRadioButton*>(setup.GetWidget()->findChild<QRadioButton*>("IDC_CUSTOM"));
    auto* width = setup.GetWidget()->findChild<QLineEdit*>("IDC_CUSTOM_WIDTH");
    ASSERT_TRUE(custom && width);
    // The custom choice has to be checked first; with the recognised preset still selected, the
    // typed width would not be what OnOK takes.
    custom->setChecked(true);
    width->setText(QStringLiteral("9.5"));
    setup.OnOK();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], CString(u"Incorrect custom flipchart size"));
    EXPECT_TRUE(setup.IsWindowVisible()) << "the dialog stays for a correction";

    width->setText(QStringLiteral("40"));
    setup.OnOK();
    EXPECT_EQ(setup.GetWidth(), 2069);
    // The height field was never typed in, so the 1759 of the stored pad remains; only the width
    // changes, to 40 inches or 2069 units.
    EXPECT_EQ(setup.GetHeight(), 1759);
    EXPECT_DOUBLE_EQ(geometry.GetStoredWidth(), 2069.0);
    EXPECT_FALSE(geometry.IsEnabled()) << "the caller enables and stores the new size";
    setup.DestroyWindow();
}

TEST_F(CaptureCalibrationDialogs, StripLowerRightTapMustEndAStripOfItsSize)
{
    // Upper-left at (1000, 500) of a 3000 x 2000 board; the lower-right is
    // expected 100 right and 175 down, 60 and 40 either way.
    // A refused tap says which rule it broke.
    const char16_t* offBoard = u"The point you have chosen lies outside the board. Please try again.";
    const char16_t* notBelowRight
        = u"The lower-right corner must lie below and to the right of the upper-left corner. Please try again.";
    // The pairs of cases sit on either side of each limit: x 1160 is 160 across, the most allowed,
    // and 1161 is one too many. The order of the rules shows too. The tap at 990 is also the wrong
    // width and the one at 2001 also the wrong height, yet they report the corner order and the
    // board edge, so the size is judged last.
    const struct {
        int x, y;
        // For accepted cases the status text in the table is only a filler and is not compared.
        bool accepted;
        const char16_t* status;
    } cases[] = {
        { 1160, 675, true, u"" },
        { 1161, 675, false,
            u"The corners you have chosen are 7.9 cm apart across and 8.6 cm down; the shortcut strip's are about "
            u"4.9 cm across and 8.6 cm down. Please tap its lower-right corner again." },
        { 1040, 675, true, u"" },
        { 1039, 675, false,
            u"The corners you have chosen are 1.9 cm apart across and 8.6 cm down; the shortcut strip's are about "
            u"4.9 cm across and 8.6 cm down. Please tap its lower-right corner again." },
        { 1100, 715, true, u"" },
        { 1100, 716, false,
            u"The corners you have chosen are 4.9 cm apart across and 10.6 cm down; the shortcut strip's are about "
            u"4.9 cm across and 8.6 cm down. Please tap its lower-right corner again." },
        { 1100, 634, false,
            u"The corners you have chosen are 4.9 cm apart across and 6.6 cm down; the shortcut strip's are about "
            u"4.9 cm across and 8.6 cm down. Please tap its lower-right corner again." },
        { 990, 675, false, notBelowRight },
        { 1100, 2001, false, offBoard },
    };
    for (const auto& c : cases) {
        // A new dialog for each case, since an accepted tap completes the strip and would leave no
        // state for the next one.
        CCalStripDlg strip(0, 0, 3000, 2000, 0, 0, 0, 0, false, &host);
        ASSERT_TRUE(strip.Create(CCalStripDlg::kTemplateId));
        // OnTap takes board units directly, without the host's transform and the averaging of
        // samples.
        strip.OnTap(1000, 500);
        ASSERT_EQ(strip.GetTapState(), CCalStripDlg::kUpperLeftTaken);
        strip.OnTap(c.x, c.y);
        // A refused second tap keeps the upper-left corner, so only the lower-right one is asked
        // for again.
        EXPECT_EQ(strip.GetTapState(), c.accepted ? CCalStripDlg::kComplete : CCalStripDlg::kUpperLeftTaken)
            << c.x << "," << c.y;
        if (!c.accepted) {
            EXPECT_EQ(strip.GetStatus(), CString(c.status)) << c.x << "," << c.y;
        }
        strip.DestroyWindow();
    }
    // The upper-left may lie up to 400 units past the board, never before it.
    for (auto [x, accepted] : { std::pair(3400, true), std::pair(3401, false), std::pair(-1, false) }) {
        CCalStripDlg strip(0, 0, 3000, 2000, 0, 0, 0, 0, false, &host);
        ASSERT_TRUE(strip.Create(CCalStripDlg::kTemplateId));
        strip.OnTap(x, 100);
        EXPECT_EQ(strip.GetTapState(), accepted ? CCalStripDlg::kUpperLeftTaken : CCalStripDlg::kNoTap) << x;
        if (!accepted) {
            EXPECT_EQ(strip.GetStatus(), CString(offBoard)) << x;
        }
        strip.DestroyWindow();
    }
}

TEST_F(CaptureCalibrationDialogs, StripTakesPenTapsThroughTheGeometryAndClosesAfterItsCountdown)
{
    host.shiftX = 1000.0; // the receiver sees the board shifted
    CCalStripDlg strip(0, 0, 3000, 2000, 10, 10, 110, 185, true, &host);
    ASSERT_TRUE(strip.Create(CCalStripDlg::kTemplateId));
    EXPECT_EQ(strip.GetInstruction(), CString(u"Tap the upper-left corner of the shortcut strip with the marker."));
    // The strip dialog reports the eraser in its status line instead of a message box, and without
    // a cue.
    Play(strip.m_hWnd, Tap(200, 300, 4));
    EXPECT_EQ(strip.GetStatus(), CString(u"Please do not use the eraser for the calibration. Use any of the markers."));
    EXPECT_EQ(strip.GetTapState(), CCalStripDlg::kNoTap);

    // The shift makes this (1200.4, 300.4), stored as whole units (1200, 300). The next tap
    // becomes (1300, 475), exactly 100 right and 175 down, so the strip is accepted.
    Play(strip.m_hWnd, Tap(200.4, 300.4));
    Play(strip.m_hWnd, Tap(300, 475));
    ASSERT_EQ(strip.GetTapState(), CCalStripDlg::kComplete);
    EXPECT_EQ(strip.GetStripRect(), CRect(1200, 300, 1300, 475));
    // The countdown's first second is shown at once, without a sound.
    EXPECT_EQ(strip.GetStatus(), CString(u"The calibration window will be closed in 5 sec."));
    // One cue 2 for each accepted tap.
    EXPECT_EQ(g_cues, std::vector<int>({ 2, 2 }));
    // The timer messages are sent by hand, so the test need not wait for real seconds. Four of
    // them take the display from 5 to 1: cue 3 sounds at 4, 3 and 2, and cue 4 at 1. The fifth
    // message closes the dialog with cue 5.
    for (int second = 0; second < 4; ++second)
        strip.SendMessage(WM_TIMER, CCalStripDlg::kCountdownTimer);
    EXPECT_EQ(strip.GetStatus(), CString(u"The calibration window will be closed in 1 sec."));
    EXPECT_EQ(g_cues, std::vector<int>({ 2, 2, 3, 3, 3, 4 }));
    strip.SendMessage(WM_TIMER, CCalStripDlg::kCountdownTimer);
    EXPECT_FALSE(strip.IsWindowVisible()) << "closed as with OK";
    EXPECT_EQ(g_cues.back(), 5);
    strip.DestroyWindow();
}

TEST_F(CaptureCalibrationDialogs, StripRetryStartsOverFromTheStripItHad)
{
    CCalStripDlg strip(0, 0, 3000, 2000, 10, 10, 110, 185, true, &host);
    ASSERT_TRUE(strip.Create(CCalStripDlg::kTemplateId));
    strip.OnTap(1000, 500);
    strip.OnTap(1100, 675);
    ASSERT_EQ(strip.GetTapState(), CCalStripDlg::kComplete);
    // Retry must undo both taps, put back the rectangle given to the constructor and stop the
    // countdown; a countdown left running would close the dialog while the person taps again.
    strip.OnRetry();
    EXPECT_EQ(strip.GetTapState(), CCalStripDlg::kNoTap);
    EXPECT_EQ(strip.GetStripRect(), CRect(10, 10, 110, 185));
    // No countdown is left to close it.
    strip.SendMessage(WM_TIMER, CCalStripDlg::kCountdownTimer);
    EXPECT_TRUE(strip.IsWindowVisible());
    // The restored rectangle does not count as an entry: OK without new taps is refused with a
    // box.
    strip.OnOK();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], CString(u"No calibration entered. Please try again."));
    strip.DestroyWindow();
}

TEST_F(CaptureCalibrationDialogs, FirstStartQuestionIsAskedOnce)
{
    // Stands in for the stored setting and is shared by both dialogs through the two functions,
    // which hold it by reference; it therefore has to outlive them.
    int asked = 0;
    auto read = [&] { return asked; };
    auto write = [&](int value) { asked = value; };
    {
        CInitialModeSelectionDlg question;
        question.SetProfile(read, write);
        ASSERT_TRUE(question.Create(CInitialModeSelectionDlg::kTemplateId));
        question.GetWidget()->findChild<QRadioButton*>("IDC_FLIPCHART")->setChecked(true);
        question.OnOK();
        EXPECT_EQ(question.GetChoice(), CInitialModeSelectionDlg::kFlipchart);
        // OK writes -1, and that stored value is what makes the second dialog cancel itself.
        EXPECT_EQ(asked, -1);
        question.DestroyWindow();
    }
    // The second start: the dialog closes with Cancel before it shows.
    CInitialModeSelectionDlg again;
    again.SetProfile(read, write);
    // DoModal can be called here without anybody to answer only because the dialog ends itself; if
    // the stored answer were ignored, this call would wait for input.
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(again.GetChoice(), CInitialModeSelectionDlg::kNoChoice);
}

} // namespace
