// The page view's commands sent through its command route: undo and redo, Select All, zoom
// steps, page browsing that the document carries out, and the tool switches' side rules.
#include "ViewTestSupport.h"

#include "capture/model/WBMouseStroke.h"
#include "capture/resources/Resource.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/MenuTable.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>

using namespace view_test;
using namespace tavrin_res;

namespace {

// Sends commands to the page view and checks both what they do and the state the view reports for
// them. Update asks for a command's state and returns it in a recorder, while ExecuteCommand runs
// the command, so a test can compare what is offered with what happens. A recorded state is a
// snapshot and has to be asked for again after a change. The fixture supplies the document and the
// view, except in the stroke grouping test, which builds its own because it needs a document with
// other grouping settings.
struct CRecordingCmdUI : CCmdUI {
    using CCmdUI::CCmdUI;
    void Enable(BOOL on) override { enabled = on != FALSE; }
    void SetCheck(int check) override { checked = check; }
    // A handler that never calls Enable leaves the command enabled.
    bool enabled = true;
    // -1 means that SetCheck was never called, as distinct from 0 for a command reported as
    // unchecked.
    int checked = -1;
};

class PageViewCommands : public ::testing::Test, public ViewFixture {
protected:
    CRecordingCmdUI Update(UINT command)
    {
        // The handlers fill this in through the pointer during OnCmdMsg, and it is then returned
        // by value. The command itself is not run.
        CRecordingCmdUI ui(command);
        view->OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }
    // Adds a stroke of two points straight to the page, without mouse input. Nothing here deletes
    // it afterwards.
    CWBMouseStroke* AddStroke(int x1, int y1, int x2, int y2)
    {
        auto* stroke = new CWBMouseStroke(doc.NewObjectId(), 20, 0x000000, x1, y1);
        stroke->AddPoint(x2, y2);
        Page()->AddObject(stroke, true, 0, -1);
        return stroke;
    }
};

TEST_F(PageViewCommands, UndoAndRedoThroughTheirCommandsTakeAwayAndBringBackAStroke)
{
    EXPECT_FALSE(Update(ID_EDIT_UNDO).enabled);
    const int before = Page()->GetObjectCount();
    Drag(100, 100, 300, 200);
    ASSERT_EQ(before + 1, Page()->GetObjectCount());
    EXPECT_TRUE(Update(ID_EDIT_UNDO).enabled);
    // A new stroke leaves nothing to redo; the undo below is what turns Redo on.
    EXPECT_FALSE(Update(ID_EDIT_REDO).enabled);

    EXPECT_TRUE(view->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(before, Page()->GetObjectCount());
    EXPECT_TRUE(Update(ID_EDIT_REDO).enabled);
    EXPECT_TRUE(view->ExecuteCommand(ID_EDIT_REDO));
    EXPECT_EQ(before + 1, Page()->GetObjectCount());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(PageViewCommands, SelectAllTakesObjectsFarOffThePageAndSwitchesToTheSelector)
{
    AddStroke(100, 100, 200, 200);
    // Beyond the fixed search square of +-10000 units.
    AddStroke(15000, 15000, 15200, -12000);
    // Both far strokes keep every x outside the square, so a search limited to it would find 1
    // stroke instead of 3.
    AddStroke(-30000, 40000, -29000, 41000);
    EXPECT_TRUE(Update(ID_EDIT_SELECT_ALL).enabled);
    EXPECT_TRUE(view->ExecuteCommand(ID_EDIT_SELECT_ALL));
    EXPECT_EQ(3u, Page()->GetSelection().size());
    EXPECT_EQ(CWB2View::kSelector, view->GetTool());
    EXPECT_EQ(CWB2View::kModeSelect, view->GetCursorMode());
}

TEST_F(PageViewCommands, SelectAllIsOffOnAnEmptyPageAndWithoutTheRightToAnnotate)
{
    EXPECT_FALSE(Update(ID_EDIT_SELECT_ALL).enabled);
    AddStroke(100, 100, 200, 200);
    // There is now something to select, so the missing right is the only thing that can hold the
    // command back.
    doc.canAnnotate = false;
    EXPECT_FALSE(Update(ID_EDIT_SELECT_ALL).enabled);
    // Run in spite of its disabled state, to check that the command itself respects the right.
    view->ExecuteCommand(ID_EDIT_SELECT_ALL);
    EXPECT_TRUE(Page()->GetSelection().empty());
}

TEST_F(PageViewCommands, TheRightToAnnotateTakenLeavesNothingSelectedToChange)
{
    // Selected while the right lasted; each command then, without it, changes nothing.
    const UINT commands[] = { ID_FLIP_HORIZONTAL, ID_ROTATE_RIGHT, ID_LOCK, ID_EDIT_DELETE_SELECTION };
    for (UINT command : commands) {
        // The round before took the right away, so it is given back first. A new stroke for each
        // command keeps earlier rounds from affecting the result.
        doc.canAnnotate = true;
        CWBMouseStroke* stroke = AddStroke(100, 100, 300, 160);
        const CRect before = stroke->GetRect();
        view->SelectTool(CWB2View::kSelector);
        Page()->ClearSelection(false);
        Page()->AddToSelection(stroke, true);
        view->RebuildSelection();
        ASSERT_TRUE(Update(command).enabled) << command;
        doc.canAnnotate = false;
        // The flag is set from outside the view, so the view is told with an explicit update
        // before its state is asked for.
        view->OnUpdate(nullptr, 101);
        EXPECT_FALSE(Update(command).enabled) << command;
        view->ExecuteCommand(command);
        ASSERT_TRUE(Page()->FindObjectById(stroke->GetObjectId())) << command;
        EXPECT_EQ(before, stroke->GetRect()) << command;
        // Together with the lookup and the rectangle above, this covers all four commands: a
        // delete would fail the lookup, and the flip, the lock and the rotation would each show
        // here.
        EXPECT_FALSE(stroke->IsMirrored() || stroke->IsLocked() || stroke->GetAngle() != 0) << command;
        EXPECT_TRUE(Page()->GetSelection().empty()) << command;
    }
}

TEST_F(PageViewCommands, ZoomCommandsStepSnapAndFit)
{
    struct Step {
        UINT command;
        double zoom;
        bool fitted;
    };
    // A step multiplies or divides by 1.25: 1 gives 1.25, then 1.5625, and one step out from 2.0
    // gives 2.0 / 1.25 = 1.6. Each row starts from the zoom that the row before it left, so the
    // order matters.
    const Step steps[] = {
        { ID_ZOOM_IN, 1.25, false },
        { ID_ZOOM_IN, 1.5625, false },
        { ID_ZOOM_200, 2.0, false },
        { ID_ZOOM_OUT, 1.6, false },
        { ID_ZOOM_IN, 2.0, false }, // 1.6 x 1.25 snapped
        { ID_ZOOM_50, 1.0, true }, // below 1: the fitted page
        { ID_ZOOM_500, 5.0, false },
        { ID_ZOOM_FIT, 1.0, true },
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(view->ExecuteCommand(step.command));
        EXPECT_NEAR(step.zoom, view->GetZoomFactor(), 1e-9) << step.command;
        EXPECT_EQ(step.fitted, view->IsFitted()) << step.command;
    }
    // ID_ZOOM_50 ended on the fitted page too, yet the check mark belongs to Fit alone of these
    // two.
    EXPECT_EQ(0, Update(ID_ZOOM_50).checked);
    EXPECT_EQ(1, Update(ID_ZOOM_FIT).checked);
    // The fitted page is the lowest zoom, so there is no step further out.
    EXPECT_FALSE(Update(ID_ZOOM_OUT).enabled);
}

TEST_F(PageViewCommands, PageCommandsReachTheDocument)
{
    doc.AppendNewPage();
    doc.AppendNewPage();
    // Going to a known page makes the indexes below hold wherever appending left the current page.
    // They count from 0: next gives 1, last gives 2 and first gives 0 again.
    doc.GoToFirstPage();
    ASSERT_EQ(3, doc.GetPageCount());
    EXPECT_FALSE(Update(ID_PAGE_PREV).enabled);
    EXPECT_TRUE(view->ExecuteCommand(ID_PAGE_NEXT));
    EXPECT_EQ(1, doc.GetCurrentPageIndex());
    EXPECT_TRUE(view->ExecuteCommand(ID_PAGE_LAST));
    EXPECT_EQ(2, doc.GetCurrentPageIndex());
    EXPECT_FALSE(Update(ID_PAGE_NEXT).enabled);
    EXPECT_TRUE(Update(ID_PAGE_FIRST).enabled);
    EXPECT_TRUE(view->ExecuteCommand(ID_PAGE_FIRST));
    EXPECT_EQ(0, doc.GetCurrentPageIndex());
}

TEST_F(PageViewCommands, TheEraserCommandMakesATemporaryEraserPermanent)
{
    // The highlighter is chosen first so that a fall back from the temporary eraser to the earlier
    // tool would show at the end.
    view->ExecuteCommand(ID_TOOL_HIGHLIGHTER);
    view->SetTemporaryEraser(true);
    ASSERT_EQ(CWB2View::kEraser, view->GetTool());
    EXPECT_TRUE(view->ExecuteCommand(ID_TOOL_ERASER));
    view->SetTemporaryEraser(false);
    EXPECT_EQ(CWB2View::kEraser, view->GetTool());
}

TEST_F(PageViewCommands, ToolCommandsTellWhichOptionGroupAndPaletteToShow)
{
    std::vector<std::pair<int, int>> told;
    view->SetToolChosenHandler([&told](int tool, int palette) { told.emplace_back(tool, palette); });
    for (UINT command : { ID_TOOL_MARKER, ID_TOOL_HIGHLIGHTER, ID_TOOL_SHAPE, ID_TOOL_ZOOM, ID_TOOL_SELECTOR })
        view->ExecuteCommand(command);
    // Comparing the whole list checks the order as well, and catches a command that tells the
    // handler twice or not at all.
    const std::vector<std::pair<int, int>> expected = { { CWB2View::kMarker, CViewCommandTable::kPenPalette },
        { CWB2View::kHighlighter, CViewCommandTable::kHighlighterPalette },
        { CWB2View::kShape, CViewCommandTable::kShapePalette }, { CWB2View::kZoom, CViewCommandTable::kNoPalette },
        { CWB2View::kSelector, CViewCommandTable::kNoPalette } };
    EXPECT_EQ(expected, told);
    // Asked after the selector command, the last of the five, so the direction has to outlast the
    // zoom tool.
    EXPECT_EQ(1, view->GetZoomDirection()) << "the zoom tool starts zooming in";
    EXPECT_EQ(CWB2View::kModeSelect, view->GetCursorMode());
}

TEST_F(PageViewCommands, ThePointerGoesBackToTheSelectorOnceTheMeetingEnds)
{
    doc.inMeeting = true;
    EXPECT_TRUE(Update(ID_TOOL_POINTER).enabled);
    view->ExecuteCommand(ID_TOOL_POINTER);
    ASSERT_EQ(CWB2View::kPointer, view->GetTool());
    doc.inMeeting = false;
    // The meeting is over but the pointer is still the current tool, so its command is off and
    // checked at the same time. The selector is expected only after pending events have run.
    const CRecordingCmdUI pointer = Update(ID_TOOL_POINTER);
    EXPECT_FALSE(pointer.enabled);
    EXPECT_EQ(1, pointer.checked);
    QCoreApplication::processEvents();
    EXPECT_EQ(CWB2View::kSelector, view->GetTool());
}

TEST_F(PageViewCommands, PointerDirectionCommandsSetAndCheckTheDirection)
{
    // After each command every direction is asked for, so exactly the one just chosen may be
    // checked and the earlier one must have lost its mark.
    for (const auto& entry : CViewCommandTable::PointerCommands()) {
        view->ExecuteCommand(entry.command);
        EXPECT_EQ(entry.direction, view->GetPointerDirection());
        for (const auto& other : CViewCommandTable::PointerCommands())
            EXPECT_EQ(other.command == entry.command ? 1 : 0, Update(other.command).checked);
    }
}

// The item of a menu (or its submenus) that sends the command; null when there is none.
QAction* FindItem(QMenu& menu, UINT command)
{
    for (QAction* action : menu.actions()) {
        // An item that opens a submenu is searched but never returned itself. The item found
        // belongs to its menu and is valid only as long as that menu lives.
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindItem(*sub, command))
                return found;
        } else if (CommandIdOf(action) == command) {
            return action;
        }
    }
    return nullptr;
}

TEST_F(PageViewCommands, TheContextMenuOffersTheObjectCommandsForASelectionAndThePageCommandsElse)
{
    EXPECT_EQ(CWB2View::kContextMenuPage, view->GetContextMenuKind());
    std::unique_ptr<QMenu> page = view->CreateContextMenu();
    ASSERT_NE(nullptr, FindItem(*page, ID_EDIT_SELECT_ALL));
    EXPECT_FALSE(FindItem(*page, ID_EDIT_SELECT_ALL)->isEnabled()) << "an empty page";
    // Group belongs to the objects menu, so it has to be absent here and not just disabled.
    EXPECT_EQ(nullptr, FindItem(*page, ID_OBJ_GROUP));

    Page()->AddToSelection(AddStroke(100, 100, 300, 300), true);
    view->RebuildSelection();
    EXPECT_EQ(CWB2View::kContextMenuObjects, view->GetContextMenuKind());
    std::unique_ptr<QMenu> objects = view->CreateContextMenu();
    ASSERT_NE(nullptr, FindItem(*objects, ID_ROTATE_RIGHT));
    EXPECT_TRUE(FindItem(*objects, ID_ROTATE_RIGHT)->isEnabled());
    EXPECT_FALSE(FindItem(*objects, ID_ALIGN_LEFT)->isEnabled()) << "one object";
    EXPECT_EQ(nullptr, FindItem(*objects, ID_FLASH_PLAY)) << "no movie selected";

    // Chosen from the menu, a command reaches the view like any other.
    EXPECT_TRUE(view->ExecuteCommand(ID_LOCK));
    EXPECT_TRUE(Page()->GetSelection().front()->IsLocked());
    // Each menu is built anew so that its items show the lock just set. The temporary menu lives
    // to the end of the statement, which keeps the item valid for isEnabled.
    EXPECT_FALSE(FindItem(*view->CreateContextMenu(), ID_LOCK)->isEnabled());
    EXPECT_TRUE(FindItem(*view->CreateContextMenu(), ID_UNLOCK)->isEnabled());
}

TEST_F(PageViewCommands, EachItemOfTheContextMenusHasALetterOfItsOwn)
{
    // A letter two items share only moves between them: Flip Horizontal and Add Hyperlink shared
    // H, Duplicate and Edit D, Delete and Reset E, Paste and Previous Page P.
    std::function<void(const QMenu&, const std::string&)> expectOwnLetters
        = [&](const QMenu& menu, const std::string& title) {
              // The map belongs to one menu. A submenu is checked by a call of its own, so it may
              // reuse a letter of its parent.
              std::map<QChar, QStringList> letters;
              for (QAction* action : menu.actions()) {
                  if (action->isSeparator())
                      continue;
                  const QString text = action->text();
                  const qsizetype at = text.indexOf(u'&');
                  // A failed ASSERT leaves only this call of the lambda: the rest of this menu is
                  // skipped, and the caller goes on with the next item.
                  ASSERT_TRUE(at >= 0 && at + 1 < text.size()) << title << ": " << text.toStdString();
                  // Case is ignored, so "&Delete" and "&duplicate" would both count under d.
                  letters[text[at + 1].toLower()] << text;
                  if (action->menu())
                      expectOwnLetters(*action->menu(), title + " > " + text.toStdString());
              }
              for (const auto& [letter, items] : letters)
                  EXPECT_EQ(items.size(), 1) << title << ": " << items.join(u", ").toStdString();
          };
    expectOwnLetters(*view->CreateContextMenu(), "page");
    Page()->AddToSelection(AddStroke(100, 100, 300, 300), true);
    view->RebuildSelection();
    ASSERT_EQ(CWB2View::kContextMenuObjects, view->GetContextMenuKind());
    expectOwnLetters(*view->CreateContextMenu(), "objects");
}

// A document that groups strokes drawn close together, with no time limit.
class GroupingDoc : public MeetingDoc {
public:
    using MeetingDoc::MeetingDoc;
    SStrokeGroupingSettings GetStrokeGroupingSettings() const override
    {
        SStrokeGroupingSettings settings;
        settings.enabled = true;
        // INT_MAX milliseconds is about 24 days, so a slow run cannot separate the strokes by
        // time.
        settings.timeoutMs = INT_MAX;
        // Far more than the 10 between the rows drawn below.
        settings.distance = 1000;
        return settings;
    }
};

TEST(PageViewGroupCommand, GroupingRecentStrokesNeedsTwoThatStillExist)
{
    // The view points to the document and the document to the host. Declared in this order, they
    // are destroyed in reverse, each before what it points to.
    BoardHost host;
    GroupingDoc doc(&host);
    doc.OnNewDocument();
    doc.ResetBoardRect();
    CWB2View view(&doc);
    view.CreateView(nullptr, CRect(0, 0, ViewFixture::kClientWidth, ViewFixture::kClientHeight));
    view.LayOutInClient();
    // Draws a level stroke from x 100 to x 200 at the given height, so stroke(110) ends at (200,
    // 110). The three messages must come in this order, and they take the stroke through the view
    // instead of adding it to the page directly.
    auto stroke = [&view](int y) {
        view.SendMessage(0x0201, 1, MAKELPARAM(100, y));
        view.SendMessage(0x0200, 1, MAKELPARAM(200, y));
        view.SendMessage(0x0202, 0, MAKELPARAM(200, y));
    };
    auto enabled = [&view] {
        CRecordingCmdUI ui(ID_GROUP_RECENT_STROKES);
        view.OnCmdMsg(ID_GROUP_RECENT_STROKES, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.enabled;
    };
    CPage* page = doc.GetCurrentPage();
    stroke(100);
    EXPECT_FALSE(enabled());
    stroke(110);
    // Both strokes must have been recorded as recent, or the enabled state below would say nothing
    // about pairs.
    ASSERT_EQ(2, page->RecentStrokes().GetCount());
    EXPECT_TRUE(enabled());
    // One of them erased: a single stroke left is no group.
    view.ExecuteCommand(ID_EDIT_UNDO);
    EXPECT_FALSE(enabled());
    // The redo brings the erased stroke back and another is drawn at 120, so there are again
    // enough strokes to group.
    view.ExecuteCommand(ID_EDIT_REDO);
    stroke(120);
    EXPECT_TRUE(enabled());
    EXPECT_TRUE(view.ExecuteCommand(ID_GROUP_RECENT_STROKES));
    // Grouping uses up the recent strokes, so the command cannot act on the same ones twice.
    EXPECT_EQ(0, page->RecentStrokes().GetCount());
    EXPECT_FALSE(enabled());
    view.DestroyWindow();
}

} // namespace
