// The application shell as a person meets it: the Options sheet's Preferences and Image Size
// pages, About with its scrolling text and credits, the help book on F1, and Print Setup.
#include "capture/app/AutoSaveManager.h"
#include "capture/app/HelpWindow.h"
#include "capture/app/SplashWnd.h"
#include "capture/app/ViewOptionsToolbarPage.h"
#include "capture/app/WBApp.h"
#include "capture/app/tests/AppTestSupport.h"
#include "capture/document/WBDocHost.h"
#include "capture/frame/DlgOptions.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/resources/Resource.h"
#include "platform/print/PrinterTarget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <cstring>

namespace {

using namespace tavrin_res;

// Gives the text field inside the spin box. Text set here arrives as typed, even out of range,
// whereas setValue() would first be bounded by the spin box's own limits.
QLineEdit* IntervalEdit(QWidget& page)
{
    return page.findChild<QSpinBox*>("IDC_AUTOSAVE_INTERVAL")->findChild<QLineEdit*>();
}

// sendEvent delivers at once and does not take ownership, so the event can live on the stack and
// its effects are complete on return.
void PressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Another window of the program: counts the keys and clicks it is given.
class CInputProbe : public QWidget {
public:
    int keys = 0;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

} // namespace

TEST(PreferencesPage, AnIntervalOutsideOneToThirtyIsWarnedAboutAndHeldToTheRange)
{
    const struct {
        const char* typed;
        bool warned;
        // What Values() reports: the nearest limit for a number out of range, such as 30 for 99,
        // and 1 for an empty field.
        int held;
    } cases[] = { { "0", true, 1 }, { "31", true, 30 }, { "99", true, 30 }, { "12", false, 12 }, { "", true, 1 } };
    for (const auto& c : cases) {
        // A new page for each row, so a warning raised by one text cannot linger into the next.
        CViewOptionsToolbarPage page(SPreferenceValues {});
        IntervalEdit(page)->setText(QString::fromLatin1(c.typed));
        // The page is never shown, so isVisible() would be false in every row. isHidden() tells
        // whether the label itself was hidden.
        EXPECT_EQ(!page.findChild<QLabel*>("IDC_INTERVAL_RANGE")->isHidden(), c.warned) << c.typed;
        EXPECT_EQ(page.Values().autoSaveInterval, c.held) << c.typed;
    }
    CViewOptionsToolbarPage page(SPreferenceValues {});
    IntervalEdit(page)->setText(QStringLiteral("45"));
    EXPECT_EQ(page.findChild<QLabel*>("IDC_INTERVAL_RANGE")->text(), QStringLiteral("Must be a number from 1 to 30"));
    // Without recovery copies the interval is out of use and nothing is warned about.
    page.findChild<QCheckBox*>("IDC_AUTOSAVE")->setChecked(false);
    EXPECT_FALSE(page.findChild<QSpinBox*>("IDC_AUTOSAVE_INTERVAL")->isEnabled());
    EXPECT_TRUE(page.findChild<QLabel*>("IDC_INTERVAL_RANGE")->isHidden());
    EXPECT_EQ(page.Values().autoSave, 0);
}

class ShellCommands : public ::testing::Test {
protected:
    // Sends a menu command the way the frame receives it, with the id in the low word. SendMessage
    // returns only when the handler has finished, so a test can check results on the next line.
    void Command(UINT id) { app.GetMainFrame()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    QTabWidget& Tabs(CDlgOptions& sheet) { return sheet.Tabs(); }

    // Declared before the app so that the temporary session is in place when the app starts and
    // remains until it has been destroyed.
    CTemporarySession session;
    PartialApp app { 19 };
};

TEST_F(ShellCommands, OptionsHoldsItsPagesInOrderAndOkPutsThePreferencesToWork)
{
    CDlgOptions sheet(*IWBDocHost::ProgramMeetingSettings());
    app.AddOptionsPages(sheet);
    QStringList captions;
    for (int i = 0; i < sheet.Tabs().count(); ++i)
        captions << sheet.Tabs().tabText(i);
    EXPECT_EQ(
        captions.join(','), QStringLiteral("Preferences,Image Size,Software Updates,Proxy Server,Secure Connections"));

    auto* preferences = sheet.findChild<CViewOptionsToolbarPage*>();
    ASSERT_NE(preferences, nullptr);
    IntervalEdit(*preferences)->setText(QStringLiteral("3"));
    preferences->findChild<QCheckBox*>("IDC_SMOOTH_DRAWING")->setChecked(false);
    // Accepting only closes the sheet with a result. The values reach the settings through
    // ApplyOptions, which is called afterwards.
    sheet.accept();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    app.ApplyOptions();
    // Both start with a value that differs from the expected one, so a read that found nothing
    // would fail the checks.
    int interval = 0, smooth = 1;
    app.Settings().ReadInt(u"Settings", u"AutoSaveInterval", interval);
    app.Settings().ReadInt(u"Settings", u"SmoothDrawing", smooth);
    EXPECT_EQ(interval, 3);
    EXPECT_EQ(smooth, 0);
    // The running recovery timer follows the new interval too, not just the stored setting.
    EXPECT_EQ(app.GetAutoSaveManager()->GetIntervalMinutes(), 3);

    // Cancel stores nothing.
    CDlgOptions again(*IWBDocHost::ProgramMeetingSettings());
    app.AddOptionsPages(again);
    IntervalEdit(*again.findChild<CViewOptionsToolbarPage*>())->setText(QStringLiteral("20"));
    again.reject();
    // Called just as after OK, so it is ApplyOptions that has to tell that this sheet was
    // cancelled and leave the 20 aside.
    app.ApplyOptions();
    app.Settings().ReadInt(u"Settings", u"AutoSaveInterval", interval);
    EXPECT_EQ(interval, 3);
}

TEST_F(ShellCommands, AboutScrollsItsTextUntilAnyKeyAndCtrlWithTheFirstWordShowsTheCredits)
{
    Command(ID_APP_ABOUT);
    CSplashWnd* about = CSplashWnd::Current();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->IsAbout());
    EXPECT_EQ(about->Lines().front(), QStringLiteral("Version 1.0.0.0"));
    // The text moves up as the ticks go by.
    const QImage before = about->TextImage();
    QImage later;
    // The work is done in the condition: it steps until a frame differs from the first, and gives
    // up after 200 steps so that a text that stands still fails rather than hangs.
    for (int i = 0; i < 200 && (later = about->TextStep()) == before; ++i) { }
    EXPECT_NE(later, before);

    // Ctrl, then the first word from its last letter: the credits; any other key closes.
    for (int key :
        { int(Qt::Key_Control), int(Qt::Key_O), int(Qt::Key_R), int(Qt::Key_V), int(Qt::Key_A), int(Qt::Key_K) })
        PressKey(app.GetMainFrame()->GetWidget(), key);
    ASSERT_EQ(CSplashWnd::Current(), about);
    EXPECT_TRUE(about->IsCreditsShown());
    auto* credits = about->findChild<CMatrixCtrl*>();
    ASSERT_NE(credits, nullptr);
    // The title appears only after some sweeps, so they are stepped by hand, again with a limit of
    // 200.
    for (int i = 0; i < 200 && credits->Title().isEmpty(); ++i)
        credits->StepSweep();
    EXPECT_EQ(credits->Title(), QStringLiteral("Kavro"));
    // Once the credits are shown, a further key closes the window, and Current() is null straight
    // away.
    PressKey(app.GetMainFrame()->GetWidget(), Qt::Key_Space);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(ShellCommands, TheStartUpSplashShowsItsLinesOnceWithoutRepeatingThemBelow)
{
    // The program's text has five lines; one of them visible shows where each is drawn.
    SSplashWndConfig config = DefaultSplashConfig();
    // Four of the five lines hold just a space, so any second strip of drawn pixels would be the
    // first line painted again.
    config.splashText = QStringLiteral("Version %1\n \n \n \n ");
    CSplashWnd::EnableSplashWindow(true);
    CSplashWnd::ShowSplashWindow(config, nullptr, true);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    const QImage text = splash->TextImage().convertToFormat(QImage::Format_RGB32);
    // The bare background under the text area. Both images are brought to one pixel format because
    // the rows are compared as raw bytes.
    const QImage field = config.bitmap.copy(config.textRect).convertToFormat(QImage::Format_RGB32);
    // memcmp below reads whole rows from both images, so unequal sizes would run past the end of
    // one.
    ASSERT_EQ(text.size(), field.size());
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < text.height(); ++y) {
        const bool drawn = std::memcmp(text.constScanLine(y), field.constScanLine(y), size_t(text.bytesPerLine())) != 0;
        // Adds one only where a drawn row follows an undrawn one, so each unbroken run counts
        // once. Text on rows 4 to 12 alone gives 1, and a repeat at rows 60 to 68 would make it 2.
        bands += drawn && !inBand;
        inBand = drawn;
    }
    EXPECT_EQ(bands, 1);
    CSplashWnd::HideSplashWindow();
}

TEST_F(ShellCommands, AClosedSplashOrAboutWindowLeavesKeysAndClicksToTheOtherWindowsAtOnce)
{
    // Closed, it is only deleted when an event loop runs again: meanwhile the program's keys and
    // clicks go where they were meant to.
    for (bool startup : { true, false }) {
        SCOPED_TRACE(startup ? "splash" : "About");
        CSplashWnd::EnableSplashWindow(true);
        CSplashWnd::ShowSplashWindow(DefaultSplashConfig(), nullptr, startup);
        ASSERT_NE(CSplashWnd::Current(), nullptr);
        CSplashWnd::HideSplashWindow();
        // Made after the window was closed and before any event loop has run, which is when the
        // old window object may still exist. If it still took input, the counts would stay at 0.
        CInputProbe probe;
        PressKey(&probe, Qt::Key_Escape);
        QMouseEvent click(
            QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&probe, &click);
        EXPECT_EQ(probe.keys, 1);
        EXPECT_EQ(probe.clicks, 1);
    }
}

TEST_F(ShellCommands, F1OpensTheHelpBookAtItsContents)
{
    ::setenv("KAVRO_HELP_DIR", KAVRO_BIN_DIR "/help", 1);
    // The help folder is set before the command, since the book is looked up when it opens.
    Command(ID_HELP_CONTENTS);
    CHelpBook* help = CHelpWindow::Current();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->Browser().documentTitle(), QStringLiteral("Tavrin Help"));
    help->close();
    ::unsetenv("KAVRO_HELP_DIR");
}

TEST_F(ShellCommands, PrintSetupIsNamedForThePrinterNotLikeThePageSetupOfHeadersAndFooters)
{
    QString title;
    // The command below does not return while its dialog is open, so a timer has to answer from
    // within the dialog's own event loop.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // Null until the dialog is up, in which case the timer simply fires again. Once found, its
        // title is kept and it is rejected, which lets the command return.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
            answer.stop();
        }
    });
    answer.start(0);
    Command(ID_FILE_PRINT_SETUP);
    EXPECT_EQ(title.toStdString(), "Print Setup");
}

TEST_F(ShellCommands, PrintSetupChoosesTheOrientationEveryPrintStartsFromAndCancelKeepsIt)
{
    EXPECT_FALSE(app.DefaultPrinter().IsLandscape());
    // Stands in for the set-up dialog: the change to the target is the user's choice, and the
    // return value is OK or Cancel.
    auto previous = CPrinterTarget::SetSetUpResponder([](CPrinterTarget& target) {
        target.SetLandscape(true);
        return true;
    });
    Command(ID_FILE_PRINT_SETUP);
    EXPECT_TRUE(app.DefaultPrinter().IsLandscape());
    // This one changes the target and then cancels, so the app must not let the change through to
    // its default printer.
    CPrinterTarget::SetSetUpResponder([](CPrinterTarget& target) {
        target.SetLandscape(false);
        return false;
    });
    Command(ID_FILE_PRINT_SETUP);
    EXPECT_TRUE(app.DefaultPrinter().IsLandscape());

    bool printedLandscape = false;
    // Notes the orientation that a print starts with and then returns false, so nothing is
    // printed.
    auto previousPrint = CPrinterTarget::SetResponder([&](CPrinterTarget& target, int, int&, int&) {
        printedLandscape = target.IsLandscape();
        return false;
    });
    Command(ID_FILE_PRINT);
    EXPECT_TRUE(printedLandscape);
    // The responders are shared by the program, and this one refers to a local variable, so the
    // earlier ones are put back before the test ends.
    CPrinterTarget::SetResponder(previousPrint);
    CPrinterTarget::SetSetUpResponder(previous);
}
