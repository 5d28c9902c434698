// The toolbars of the main window as a person uses them: tool buttons that choose the tool and
// show its option group, colour and width buttons that drive the next stroke and are stored for
// the next start, palette commands past the palette refused, and the Sleeve Settings dialog.
#include "capture/app/WBApp.h"
#include "capture/app/tests/AppTestSupport.h"
#include "capture/document/ToolSettings.h"
#include "capture/document/WBDoc.h"
#include "capture/frame/MainFrameToolBars.h"
#include "capture/frame/MarkersPropertiesDlg.h"
#include "capture/frame/ReceiverIndicator.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/model/Page.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBStroke.h"
#include "capture/view/WB2View.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/ColorDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

#include <optional>

namespace {

// Runs a fresh application for each test. SetUp starts it, replaces the message box with a
// responder that records each text and answers boxAnswer, and the helpers below reach the frame,
// the bars, the view and the document through it. No test has to wait for a person to close a box.
class ToolBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.emplace(19);
        ASSERT_TRUE(app->GetDocument());
        previousBox = CMessageBox::SetResponder([this](const CString& text, UINT) {
            boxes.push_back(text);
            return boxAnswer;
        });
    }
    // The responder captures this fixture, so it has to be replaced before the fixture is gone.
    void TearDown() override { CMessageBox::SetResponder(previousBox); }

    CWB2MainFrame* Frame() { return app->GetMainFrame(); }
    CMainFrameToolBars& Bars() { return Frame()->ToolBars(); }
    // Gives null when the active page view is of another type, since the cast is checked at run
    // time.
    CWB2View* View() { return dynamic_cast<CWB2View*>(Frame()->GetActivePageView()); }
    CWBDoc& Doc() { return *app->GetDocument(); }
    // Asks the frame to refresh its command states at once. Tests call it before they read a
    // button's enabled or checked state, or the page edit, because no real idle loop runs here.
    void Idle() { Frame()->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0); }
    // A click on a toolbar button: the command arrives through the message queue.
    void Click(CWBToolBar& bar, UINT id)
    {
        QAction* button = bar.FindButton(id);
        ASSERT_NE(button, nullptr) << id;
        // The refresh comes first so that the enabled state is current. A disabled QAction ignores
        // trigger(), so without the check below a refused click would only show up later as a
        // puzzling failure. After the queued command has run, a second refresh updates the check
        // marks.
        Idle();
        ASSERT_TRUE(button->isEnabled()) << id;
        button->trigger();
        QCoreApplication::processEvents();
        Idle();
    }
    bool Checked(CWBToolBar& bar, UINT id)
    {
        QAction* button = bar.FindButton(id);
        // A button that is not found counts as unchecked, so an EXPECT_FALSE on this does not
        // prove that the button exists.
        return button && button->isChecked();
    }
    int SettingInt(const char16_t* name)
    {
        // A marker value that no test stores. Getting it back means the setting was never written,
        // which the palette test relies on.
        int value = -12345;
        app->ReadIntSetting(u"Settings", name, value);
        return value;
    }
    // A marker stroke across the middle of the page view, as a person draws it.
    const CWBStroke* DrawStroke()
    {
        QWidget* view = View()->GetWidget();
        // The size is set and the pending layout events are handled before the end points are
        // worked out, because they are fractions of the view's size. A view 800 wide gives a
        // stroke from x 200 to x 600 in ten moves of 40.
        Frame()->GetWidget()->resize(1000, 700);
        QCoreApplication::processEvents();
        const QPoint from(view->width() / 4, view->height() / 2), to(view->width() * 3 / 4, view->height() / 2);
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(
                type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
            // sendEvent delivers at once, so the view has handled each step of the stroke before
            // the next is built.
            QCoreApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step)
            send(QEvent::MouseMove, from + (to - from) * step / 10, Qt::LeftButton);
        // The released button is named as the event's cause but no longer as held, which is how Qt
        // reports a release.
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        CPage* page = Doc().GetCurrentPage();
        if (!page || page->GetObjectCount() == 0)
            return nullptr;
        // The new stroke is expected to be the last object of the page. Null comes back if that
        // object is not a CWBStroke, and callers assert on it.
        return dynamic_cast<const CWBStroke*>(page->GetObjects().GetAt(page->GetObjectCount() - 1));
    }

    CTemporarySession session;
    // Optional so that a test can destroy the application and start another. It is declared after
    // the session, so it is also destroyed before it.
    std::optional<PartialApp> app;
    CMessageBox::Responder previousBox;
    std::vector<CString> boxes;
    int boxAnswer = IDOK;
};

TEST_F(ToolBars, TheMainWindowShowsTheMainAndToolsToolbars)
{
    auto* window = qobject_cast<QMainWindow*>(Frame()->GetWidget());
    QToolBar* main = window->findChild<QToolBar*>(QStringLiteral("mainToolBar"));
    QToolBar* tools = window->findChild<QToolBar*>(QStringLiteral("toolsToolBar"));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(tools, nullptr);
    EXPECT_FALSE(main->isHidden());
    EXPECT_FALSE(tools->isHidden());
    EXPECT_TRUE(Bars().MasterPage().GetToolBar()->isHidden());
    // The page edit says where the document stands; Return in it goes to the page typed.
    Idle();
    EXPECT_EQ(Bars().Main().PageEdit()->text(), QStringLiteral("1 of 1"));
    Doc().AppendNewPage();
    Doc().AppendNewPage();
    Bars().Main().PageEdit()->setText(QStringLiteral("3"));
    // setText() does not emit returnPressed, so the signal is raised by hand. The refresh further
    // down then turns the typed "3" into "3 of 3".
    emit Bars().Main().PageEdit()->returnPressed();
    QCoreApplication::processEvents();
    EXPECT_EQ(Doc().GetCurrentPageNumber(), 3);
    Idle();
    EXPECT_EQ(Bars().Main().PageEdit()->text(), QStringLiteral("3 of 3"));
    // No device session: the indicator says so.
    EXPECT_FALSE(Bars().Main().Indicator()->GetReceiverState());
}

TEST_F(ToolBars, TheMasterPageShowsItsOwnBarInPlaceOfTheMainToolbarAndThePageAlone)
{
    QToolBar* main = Bars().Main().GetToolBar();
    QToolBar* master = Bars().MasterPage().GetToolBar();
    CWB2ChildFrame* child = Frame()->GetActiveChildFrame();
    ASSERT_NE(child, nullptr);
    // Pins the starting mode, so that the last check shows a real return from kPage and not a mode
    // that never changed.
    ASSERT_EQ(child->GetViewMode(), CWB2ChildFrame::kNormal);
    Doc().ToggleMasterPage();
    Idle();
    EXPECT_TRUE(main->isHidden());
    EXPECT_FALSE(master->isHidden());
    EXPECT_EQ(child->GetViewMode(), CWB2ChildFrame::kPage);
    // Back on the pages: the main toolbar and the view mode chosen before.
    Doc().ToggleMasterPage();
    Idle();
    EXPECT_FALSE(main->isHidden());
    EXPECT_TRUE(master->isHidden());
    EXPECT_EQ(child->GetViewMode(), CWB2ChildFrame::kNormal);
}

TEST_F(ToolBars, ToolButtonsChooseTheToolAndShowItsOptionGroup)
{
    CToolsToolBar& tools = Bars().Tools();
    // From the second row on, the hidden button is the one shown by the row before, so each step
    // proves that the old group went away as the new one came. The marker comes last because the
    // check after the loop needs zoom to have been checked and then released.
    struct Case {
        UINT command;
        int tool;
        UINT shown; // a button of the tool's group
        UINT hidden; // a button of another group
    } cases[] = {
        { CWB2View::kCmdHighlighter, CWB2View::kHighlighter, 1621, 1615 },
        { CWB2View::kCmdEraser, CWB2View::kEraser, 1629, 1621 },
        { CWB2View::kCmdShape, CWB2View::kShape, 2041, 1629 },
        { CWB2View::kCmdZoom, CWB2View::kZoom, 1595, 2041 },
        { CWB2View::kCmdMarker, CWB2View::kMarker, 1557, 1595 },
    };
    for (const Case& c : cases) {
        Click(tools, c.command);
        EXPECT_EQ(View()->GetTool(), c.tool) << c.command;
        EXPECT_TRUE(Checked(tools, c.command)) << c.command;
        EXPECT_EQ(tools.GetCurrentGroup(), c.tool) << c.command;
        EXPECT_TRUE(tools.HasVisibleButton(c.shown)) << c.command;
        EXPECT_FALSE(tools.HasVisibleButton(c.hidden)) << c.command;
    }
    EXPECT_FALSE(Checked(tools, CWB2View::kCmdZoom));
}

TEST_F(ToolBars, ColourAndWidthButtonsDriveTheNextStrokeAndAreStored)
{
    CToolsToolBar& tools = Bars().Tools();
    Click(tools, CWB2View::kCmdMarker);
    Click(tools, 1615); // the first pen colour: red
    Click(tools, 1560); // thickest
    EXPECT_TRUE(Checked(tools, 1615));
    EXPECT_FALSE(Checked(tools, 1618));
    EXPECT_TRUE(Checked(tools, 1560));
    EXPECT_FALSE(Checked(tools, 1558));

    const CWBStroke* stroke = DrawStroke();
    ASSERT_NE(stroke, nullptr);
    // Colours are COLORREF values with red in the lowest byte, so 0x0000FF is red and 0xFF0000 is
    // blue.
    EXPECT_EQ(stroke->GetColour(), 0x0000FFu);
    EXPECT_EQ(stroke->GetWidth(), 20u);
    EXPECT_EQ(SettingInt(u"Pen line color"), 0x0000FF);
    EXPECT_EQ(SettingInt(u"Pen line color index"), 0);
    EXPECT_EQ(SettingInt(u"Pen line width"), 20);

    // The highlighter's colour shows on its tool button and reaches the view too.
    Click(tools, CWB2View::kCmdHighlighter);
    Click(tools, 1623);
    // Highlighter ids count from 1621, so 1623 is palette entry 2. The colour is compared with the
    // palette, not a literal, so the test holds if the default colours change.
    EXPECT_EQ(View()->ToolSettings().highlighterColour, Frame()->Palette().Colour(CColorPalette::kHighlighter, 2));
    Click(tools, 1585);
    EXPECT_EQ(View()->ToolSettings().highlighterWidth, 120u);
}

TEST_F(ToolBars, ToolSettingsComeBackAtTheNextStart)
{
    // The commands go straight to the frame, so no tool has to be chosen first to bring its
    // buttons into view.
    Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(1617, 0), 0);
    Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(1559, 0), 0);
    Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(1630, 0), 0);
    Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(2047, 0), 0); // hollow ellipse
    Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(2034, 0), 0); // second width button: 6
    // Destroying the application and building another stands in for a restart. The session member
    // outlives both, and the values checked below differ from what a first start would show only
    // if they were stored and read back.
    app.reset();
    app.emplace(19);
    Idle();
    ASSERT_NE(View(), nullptr);
    const SDrawingToolSettings& drawing = View()->ToolSettings();
    EXPECT_EQ(drawing.penColour, 0xFF0000u);
    EXPECT_EQ(drawing.penWidth, 10u);
    EXPECT_EQ(drawing.eraserWidth, 140u);
    EXPECT_EQ(drawing.eraserSizeIndex, 3);
    EXPECT_EQ(drawing.shapeStyle.kind, 2u);
    EXPECT_EQ(drawing.shapeStyle.subKind, 4u);
    EXPECT_EQ(drawing.shapeStyle.lineWidth, 6u);
}

TEST_F(ToolBars, PaletteCommandsPastThePaletteAreDisabledAndChangeNothing)
{
    const uint32_t before = View()->ToolSettings().penColour;
    // Each id is tried in two ways. The update pass must report it disabled, and the command sent
    // directly, which a disabled button would never send, must leave the settings as they were.
    for (UINT id : { 1619u, 1620u, 1625u, 1626u, 1631u, 1632u, 2032u }) {
        CCmdUI ui(id);
        ui.DoUpdate(Frame(), true);
        EXPECT_FALSE(ui.m_bEnabled) << id;
        Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
    EXPECT_EQ(View()->ToolSettings().penColour, before);
    EXPECT_EQ(View()->ToolSettings().eraserWidth, 100u);
    // Nothing was stored, so the helper's marker value comes back.
    EXPECT_EQ(SettingInt(u"Pen line color index"), -12345);
}

TEST_F(ToolBars, ADoubleClickedColourButtonEditsThatPaletteEntry)
{
    // Answers the colour dialog with a fixed choice instead of opening it. The previous responder
    // returns right after the edit, so later tests are not affected.
    auto previous = CWBColorDialog::SetResponder([](COLORREF, bool) {
        return std::optional<CWBColorDialog::SChoice>({ RGB(1, 2, 3), false });
    });
    // Shape colour ids count from 2020, so 2022 edits entry 2. The new colour must reach the
    // palette, the current shape style and the stored text, which holds red, green and blue in
    // decimal, each followed by a space.
    Bars().OnEditShapeColor(2022);
    CWBColorDialog::SetResponder(previous);
    EXPECT_EQ(Frame()->Palette().Colour(CColorPalette::kShape, 2), RGB(1, 2, 3));
    EXPECT_EQ(View()->ToolSettings().shapeStyle.lineColour, RGB(1, 2, 3));
    CString stored;
    app->ReadStringSetting(u"Settings", u"Shape line color.2", stored);
    EXPECT_EQ(stored, CString(u"1 2 3 "));
}

TEST_F(ToolBars, TheFontSizeComboSetsTheTextFontOfNewTextAndIsStored)
{
    CToolsToolBar& tools = Bars().Tools();
    tools.ApplyFontSizeText(QStringLiteral("24")); // not the text tool: nothing happens
    const LONG before = View()->TextFormat().font.lfHeight;
    Click(tools, CWB2View::kCmdText);
    ASSERT_EQ(tools.GetCurrentGroup(), CToolsToolBar::kTextGroup);
    // A unit, an empty text, a word and zero are all refused and leave the font alone, while the
    // blanks around " 24 " further down are accepted.
    for (const char* refused : { "24 pt", "", "big", "0" })
        tools.ApplyFontSizeText(QString::fromLatin1(refused));
    EXPECT_EQ(View()->TextFormat().font.lfHeight, before);
    tools.ApplyFontSizeText(QStringLiteral(" 24 "));
    const LONG height = View()->TextFormat().font.lfHeight;
    // A font height given as a character size is negative in a LOGFONT, so larger text means a
    // smaller number.
    EXPECT_LT(height, before);
    EXPECT_EQ(Bars().Settings().GetTextFont().lfHeight, height);
    int stored = 0;
    app->ReadIntSetting(u"Font", u"Height", stored);
    EXPECT_EQ(stored, height);
    // A text colour the view's own command chooses is kept as well.
    View()->TextFormat().textColour = 0x0000FF;
    Idle();
    stored = 0;
    app->ReadIntSetting(u"Font", u"Color", stored);
    EXPECT_EQ(stored, 0x0000FF);
}

TEST(ToolsToolBarTables, ButtonGroupIndicesCountFromEachSeparator)
{
    // The index follows the order of the buttons, not the ids: 2034 stands before 2033, so
    // subtracting a first id would give wrong answers. Ids that belong to no group, or lie past
    // its end, give -1.
    const std::pair<UINT, int> cases[] = { { 1615, 0 }, { 1618, 3 }, { 1557, 0 }, { 1560, 3 }, { 1624, 3 }, { 1630, 3 },
        { 1597, 2 }, { 2027, 7 }, { 2031, 0 }, { 2034, 1 }, { 2033, 2 }, { 2035, 3 }, { 2032, -1 }, { 2048, 7 },
        { 1725, 4 }, { 1619, -1 }, { 32781, -1 } };
    for (auto [id, index] : cases)
        EXPECT_EQ(CToolsToolBar::GetButtonGroupIndex(id), index) << id;
}

TEST(MainToolBarTable, RemovedCommandsTakeTheirStraySeparatorsWithThem)
{
    const std::vector<UINT> all = CMainToolBar::ButtonCommands({});
    EXPECT_EQ(all.front(), 1741u);
    EXPECT_EQ(all.back(), 1761u);
    // Zero stands for a separator in the command list.
    EXPECT_EQ(std::count(all.begin(), all.end(), 0u), 8);
    // Without the view buttons the bar starts at Full Screen; without the last group no
    // separator ends it, and the two cover-sheet buttons leave no doubled separator.
    const std::vector<UINT> some = CMainToolBar::ButtonCommands({ 1741, 1606, 1647, 1761, 1811, 1844 });
    EXPECT_EQ(some.front(), 1591u);
    EXPECT_NE(some.back(), 0u);
    for (size_t i = 1; i < some.size(); ++i)
        EXPECT_FALSE(some[i] == 0 && some[i - 1] == 0) << i;
}

// --- the Sleeve Settings dialog

class SleeveDialog : public ToolBars {
protected:
    CToolSettings& Settings() { return Bars().Settings(); }
    std::unique_ptr<CMarkersPropertiesDlg> Open()
    {
        // The dialog works on the toolbars' own settings object, so tests can compare what it
        // shows with what is in force.
        return std::make_unique<CMarkersPropertiesDlg>(Settings(), &Doc(), nullptr, Frame()->GetWidget());
    }
    CWBBoardStroke* AddRedStroke(CPage* page)
    {
        // Width 6 and pure red are fixed here so that tests can tell an untouched stroke from one
        // the dialog has changed.
        auto* stroke = new CWBBoardStroke(Doc().NewObjectId(), 6, 0x0000FF, 10, 10, CWBStroke::kPenRed);
        page->AddObject(stroke, false, 0, -1);
        return stroke;
    }
};

TEST_F(SleeveDialog, OkStoresTheWidthForNewStrokesOnly)
{
    CWBBoardStroke* old = AddRedStroke(Doc().GetCurrentPage());
    auto dialog = Open();
    EXPECT_EQ(dialog->WidthClass(1), 1);
    EXPECT_TRUE(dialog->WidthButton(1, 1)->isChecked());
    // Class 3 stands for width 20 in the settings checked below. No apply box is ticked, so no
    // question is asked and the existing stroke keeps its 6.
    dialog->WidthButton(1, 3)->trigger();
    EXPECT_EQ(dialog->WidthClass(1), 3);
    EXPECT_FALSE(dialog->WidthButton(1, 1)->isChecked());
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Settings().GetMarkerWidth(1), 20);
    EXPECT_EQ(SettingInt(u"MarkerLineWidth1"), 20);
    EXPECT_EQ(old->GetWidth(), 6u);
}

TEST_F(SleeveDialog, ApplyingToAllPagesAsksFirstAndACancelKeepsTheDialogOpen)
{
    CWBBoardStroke* first = AddRedStroke(Doc().GetCurrentPage());
    Doc().AppendNewPage();
    CWBBoardStroke* second = AddRedStroke(Doc().GetPageByNumber(2));
    auto dialog = Open();
    auto* applyWidth = dialog->findChild<QCheckBox*>(QStringLiteral("IDC_APPLY_WIDTH"));
    auto* allPages = dialog->findChild<QRadioButton*>(QStringLiteral("IDC_WIDTH_ALL_PAGES"));
    auto* colourAllPages = dialog->findChild<QRadioButton*>(QStringLiteral("IDC_COLOR_ALL_PAGES"));
    // The page choices stay disabled until their own apply box is ticked; ticking the width box
    // must not enable the colour choice.
    EXPECT_FALSE(allPages->isEnabled());
    EXPECT_FALSE(colourAllPages->isEnabled());
    applyWidth->setChecked(true);
    EXPECT_TRUE(allPages->isEnabled());
    EXPECT_FALSE(colourAllPages->isEnabled());
    allPages->setChecked(true);
    dialog->OnWidthCommand(CMarkersPropertiesDlg::WidthCommand(1, 3));

    boxAnswer = IDCANCEL;
    // The dialog is shown so that isVisible() can tell a refused accept, which leaves it open,
    // from a completed one.
    dialog->show();
    dialog->accept();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Settings().GetMarkerWidth(1), 20); // already in force for new strokes
    EXPECT_EQ(first->GetWidth(), 6u);

    // The second attempt on the same dialog is confirmed, and now the strokes of both pages change
    // and the document counts as modified.
    boxAnswer = IDOK;
    dialog->accept();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(first->GetWidth(), 20u);
    EXPECT_EQ(second->GetWidth(), 20u);
    EXPECT_TRUE(Doc().IsModified());
}

TEST_F(SleeveDialog, RestoreDefaultsThenCancelChangesNothing)
{
    // Both values are set away from the defaults, so that restoring shows in the dialog. Rejecting
    // must leave the settings at this colour and at width 3, which is preset 0.
    Settings().SetMarkerColor(2, 0x123456);
    Settings().SetMarkerWidthPreset(2, 0);
    auto dialog = Open();
    dialog->OnRestoreDefaults();
    EXPECT_EQ(dialog->Colour(2), 0xFF0000u);
    EXPECT_EQ(dialog->WidthClass(2), 1);
    dialog->reject();
    EXPECT_EQ(Settings().GetMarkerColor(2), 0x123456u);
    EXPECT_EQ(Settings().GetMarkerWidth(2), 3);
}

TEST_F(SleeveDialog, ColourButtonsTakeTheChosenColourAndWidthCommandsOutsideTheBarsAreIgnored)
{
    auto dialog = Open();
    auto previous = CWBColorDialog::SetResponder([](COLORREF initial, bool) {
        // The colour dialog has to open on the sleeve's present colour.
        EXPECT_EQ(initial, 0x009600u);
        return std::optional<CWBColorDialog::SChoice>({ RGB(9, 8, 7), false });
    });
    dialog->ColourButton(3)->click();
    CWBColorDialog::SetResponder(previous);
    EXPECT_EQ(dialog->Colour(3), RGB(9, 8, 7));
    // Sleeves and width classes both run from 0 to 3, so each of the first two ids is one step too
    // far in one of them.
    for (UINT id : { CMarkersPropertiesDlg::WidthCommand(0, 4), CMarkersPropertiesDlg::WidthCommand(4, 0), 12801u })
        dialog->OnWidthCommand(id);
    for (int sleeve = 0; sleeve < 4; ++sleeve)
        EXPECT_EQ(dialog->WidthClass(sleeve), 1) << sleeve;
}

TEST(SleeveDialogPosition, AStoredPositionIsKeptOnTheScreen)
{
    const QRect screen(0, 0, 1280, 1024);
    const QSize size(500, 300);
    const QPoint origin(100, 50);
    struct Case {
        const char* stored;
        std::optional<QPoint> expected;
    } cases[] = {
        { "10,20", QPoint(110, 70) },
        { "", std::nullopt },
        { "10", std::nullopt },
        { "10,20,30", std::nullopt },
        { "-500,-500", QPoint(0, 0) },
        { "1000,900", QPoint(780, 724) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            CMarkersPropertiesDlg::PlaceStoredPosition(QString::fromLatin1(c.stored), origin, size, screen), c.expected)
            << c.stored;
}

} // namespace
