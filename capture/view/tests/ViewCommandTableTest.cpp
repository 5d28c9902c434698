// The page view's command rules, asked directly: tools, zoom, and the selection commands for
// every kind of selection.
#include "capture/view/ViewCommandTable.h"
#include "capture/resources/Resource.h"

#include <gtest/gtest.h>

using namespace tavrin_res;

namespace {

// A command without a rule fails the running test here and then counts as disabled, so an
// EXPECT_FALSE on an unknown command cannot pass unnoticed.
bool IsEnabled(UINT command, const SViewCommandState& state)
{
    const auto rule = CViewCommandTable::Evaluate(command, state);
    EXPECT_TRUE(rule.has_value()) << command;
    return rule && rule->enabled;
}

// Gives 1 for checked, 0 for unchecked and -1 when the command has no rule or its rule carries no
// check state. Expecting 0 therefore also proves that the rule sets a check state.
int CheckOf(UINT command, const SViewCommandState& state)
{
    const auto rule = CViewCommandTable::Evaluate(command, state);
    return rule && rule->check ? *rule->check : -1;
}

// A step multiplies by 1.25 going in and by 0.8 going out, and the result then snaps to a round
// factor within 10 % of it. 2.4 going out gives 1.92, which becomes 2; 0.9 going out gives 0.72,
// which has no round factor near enough and stays as it is.
TEST(ViewCommandTable, ZoomStepsSnapToTheRoundFactorsWithinTenPercent)
{
    struct Case {
        double from;
        bool in;
        double expected;
    };
    const Case cases[] = {
        { 1.0, true, 1.25 }, // neither 1 nor 2 lies within 10 %
        { 1.6, true, 2.0 },
        { 2.5, true, 3.0 }, // 3.125 is within 10 % of 3
        { 3.0, true, 3.75 },
        { 2.4, false, 2.0 }, // 1.92
        { 1.25, false, 1.0 },
        { 0.9, false, 0.72 },
    };
    for (const Case& c : cases) {
        const double got = c.in ? CViewCommandTable::ZoomInStep(c.from) : CViewCommandTable::ZoomOutStep(c.from);
        EXPECT_NEAR(c.expected, got, 1e-9) << c.from << (c.in ? " in" : " out");
    }
    // 0.45 lies on the very edge of the band around 0.5, since 10 % of 0.5 is 0.05, and still
    // snaps.
    EXPECT_DOUBLE_EQ(0.5, CViewCommandTable::SnapZoomFactor(0.45, 0.1)) << "the first match wins";
}

// Takes each entry of the tool table through 8 current tools, with and without the right to
// annotate, in and out of a meeting: 32 states per command.
TEST(ViewCommandTable, EveryToolCommandIsCheckedOnlyForItsToolAndDrawingToolsNeedTheRightToAnnotate)
{
    for (const auto& entry : CViewCommandTable::ToolCommands()) {
        for (int tool = 0; tool <= 7; ++tool) {
            for (int annotate = 0; annotate <= 1; ++annotate) {
                for (int meeting = 0; meeting <= 1; ++meeting) {
                    SViewCommandState state;
                    state.tool = tool;
                    state.canAnnotate = annotate != 0;
                    state.inMeeting = meeting != 0;
                    const bool drawing = entry.tool != 5 && entry.tool != 3; // not Selector, not Zoom
                    bool expected = !drawing || state.canAnnotate;
                    // Tool 6 needs a meeting as well as the right to annotate, so this replaces
                    // the general result above.
                    if (entry.tool == 6)
                        expected = state.canAnnotate && state.inMeeting;
                    EXPECT_EQ(expected, IsEnabled(entry.command, state))
                        << entry.command << " tool " << tool << " annotate " << annotate << " meeting " << meeting;
                    // The check mark follows the current tool even where the command is disabled:
                    // with tool 6 current outside a meeting, its command is off but still checked.
                    EXPECT_EQ(tool == entry.tool ? 1 : 0, CheckOf(entry.command, state)) << entry.command;
                }
            }
        }
    }
}

// Direction 1 checks the zoom-in button and direction 2 the zoom-out button, and a held Shift
// swaps the two. Direction 0 checks neither, even with Shift, and tool 0 shows no check although
// its direction is 1.
TEST(ViewCommandTable, ShiftTurnsTheZoomToolButtonsAround)
{
    struct Case {
        int tool;
        int direction;
        bool shift;
        int inChecked;
        int outChecked;
    };
    const Case cases[] = {
        { 3, 1, false, 1, 0 }, { 3, 1, true, 0, 1 }, { 3, 2, false, 0, 1 }, { 3, 2, true, 1, 0 }, { 3, 0, true, 0, 0 },
        { 0, 1, false, 0, 0 }, // not the zoom tool
    };
    for (const Case& c : cases) {
        SViewCommandState state;
        state.tool = c.tool;
        state.zoomDirection = c.direction;
        state.shiftHeld = c.shift;
        EXPECT_EQ(c.inChecked, CheckOf(ID_ZOOM_TOOL_IN, state)) << c.direction << c.shift;
        EXPECT_EQ(c.outChecked, CheckOf(ID_ZOOM_TOOL_OUT, state)) << c.direction << c.shift;
    }
}

// Zoom 1 is the lower limit and 20 the upper: at each of them the step beyond is disabled while
// the step back stays enabled. At zoom 1 with the fit flag set, the fit and the 100 % commands are
// both checked, so the two marks do not exclude each other.
TEST(ViewCommandTable, ZoomRulesAtTheLimitsAndTheFactorsBelowOneNeverShowChecked)
{
    SViewCommandState fitted; // zoom 1, fit flag set
    EXPECT_FALSE(IsEnabled(ID_ZOOM_OUT, fitted));
    EXPECT_TRUE(IsEnabled(ID_ZOOM_IN, fitted));
    EXPECT_EQ(1, CheckOf(ID_ZOOM_FIT, fitted));
    EXPECT_EQ(1, CheckOf(ID_ZOOM_100, fitted));
    EXPECT_EQ(0, CheckOf(ID_ZOOM_50, fitted));
    EXPECT_EQ(0, CheckOf(ID_ZOOM_25, fitted));

    SViewCommandState deepest;
    deepest.zoom = 20.0;
    deepest.fit = false;
    EXPECT_FALSE(IsEnabled(ID_ZOOM_IN, deepest));
    EXPECT_TRUE(IsEnabled(ID_ZOOM_OUT, deepest));
    EXPECT_EQ(0, CheckOf(ID_ZOOM_FIT, deepest));

    SViewCommandState three;
    // 3.004 still checks the 300 % command, so the zoom is matched with a tolerance and not by
    // equality.
    three.zoom = 3.004;
    EXPECT_EQ(1, CheckOf(ID_ZOOM_300, three));
    EXPECT_EQ(0, CheckOf(ID_ZOOM_200, three));
}

// Each row is one selection with the nine marks it should give, X for enabled. Grouping and
// aligning need several unlocked objects that are not one group, distributing needs three of them,
// and flipping needs an unlocked object other than a text. Deleting needs something unlocked,
// while the lock submenu is enabled in each row that has a selection.
TEST(ViewCommandTable, SelectionCommandsFollowTheKindAndLocksOfTheSelection)
{
    struct Row {
        const char* name;
        int kind;
        int count;
        bool anyUnlocked, anyLocked, severalUnlocked, unlockedNonText, inGroup, pageCanGroup;
        // group, align, distribute, rotate, flip, lock, unlock, delete, lock submenu
        const char* expected;
    };
    // In the last row one object is unlocked and one locked: that is too few to group or align,
    // but the first can be rotated, flipped, locked and deleted and the second unlocked. The group
    // of three has the same count as three shapes, yet being one group keeps align and distribute
    // off.
    const Row rows[] = {
        { "nothing", 0, 0, false, false, false, false, false, false, "---------" },
        { "one shape", 1, 1, true, false, false, true, false, false, "---XXX-XX" },
        { "one locked shape", 1, 1, false, true, false, false, false, false, "------X-X" },
        { "one text", 1, 1, true, false, false, false, false, false, "---X-X-XX" },
        { "two shapes", 2, 2, true, false, true, true, false, true, "XX-XXX-XX" },
        { "three shapes", 2, 3, true, false, true, true, false, true, "XXXXXX-XX" },
        { "one group of three", 3, 3, true, false, true, true, true, false, "---XXX-XX" },
        { "two, one locked", 2, 2, true, true, false, true, false, true, "---XXXXXX" },
    };
    // The order must match the nine positions of the expected strings, because the marks are
    // compared by position.
    const UINT commands[] = { ID_OBJ_GROUP, ID_ALIGN_LEFT, ID_DISTRIBUTE_HORIZONTALLY, ID_ROTATE_RIGHT,
        ID_FLIP_HORIZONTAL, ID_LOCK, ID_UNLOCK, ID_EDIT_DELETE_SELECTION, ID_LOCK_MENU };
    for (const Row& row : rows) {
        SViewCommandState state;
        state.hasPage = true;
        state.canAnnotate = true;
        state.selectionKind = row.kind;
        state.selectedCount = row.count;
        state.anyUnlocked = row.anyUnlocked;
        state.anyLocked = row.anyLocked;
        state.severalUnlocked = row.severalUnlocked;
        state.anyUnlockedNonText = row.unlockedNonText;
        state.anySelectedInGroup = row.inGroup;
        state.pageCanGroup = row.pageCanGroup;
        std::string got;
        for (UINT command : commands)
            got += IsEnabled(command, state) ? 'X' : '-';
        EXPECT_EQ(row.expected, got) << row.name;

        // Without a current page every one of them is off.
        state.hasPage = false;
        // The lock submenu is left out, so this loop makes no claim about it without a page.
        for (UINT command : commands)
            if (command != ID_LOCK_MENU) {
                EXPECT_FALSE(IsEnabled(command, state)) << row.name << " " << command;
            }
    }
}

// Undo, redo and select all are answered by the page until a text editor is open, and by the
// editor from then on. One state is changed step by step, so each expectation builds on the fields
// set before it.
TEST(ViewCommandTable, EditorUndoPageUndoAndSelectAll)
{
    SViewCommandState state;
    state.hasPage = true;
    state.canAnnotate = true;
    state.pageCanUndo = true;
    state.pageCanRedo = true;
    EXPECT_TRUE(IsEnabled(ID_EDIT_UNDO, state));
    EXPECT_TRUE(IsEnabled(ID_EDIT_REDO, state));
    EXPECT_FALSE(IsEnabled(ID_EDIT_SELECT_ALL, state)) << "nothing to select";
    state.selectableCount = 1;
    EXPECT_TRUE(IsEnabled(ID_EDIT_SELECT_ALL, state));

    // An open editor answers for itself, redo included, whatever the page could do.
    state.editorOpen = true;
    // The page could still undo, redo and select, but an editor with nothing to undo and no text
    // turns all three off.
    EXPECT_FALSE(IsEnabled(ID_EDIT_UNDO, state));
    EXPECT_FALSE(IsEnabled(ID_EDIT_REDO, state));
    EXPECT_FALSE(IsEnabled(ID_EDIT_SELECT_ALL, state));
    state.editorCanUndo = true;
    state.editorHasText = true;
    EXPECT_TRUE(IsEnabled(ID_EDIT_UNDO, state));
    EXPECT_TRUE(IsEnabled(ID_EDIT_SELECT_ALL, state));
    EXPECT_FALSE(IsEnabled(ID_EDIT_REDO, state));
    state.editorCanRedo = true;
    // With the page's redo off and the editor's on, the enabled result can only come from the
    // editor.
    state.pageCanRedo = false;
    EXPECT_TRUE(IsEnabled(ID_EDIT_REDO, state));
}

// Without a selected movie the play command is disabled and reports unchecked, not a missing check
// state. Once one is selected and playing, play is checked while loop stays unchecked, so the two
// marks come from separate fields.
TEST(ViewCommandTable, MovieCommandsNeedOneMovieAndShowItsState)
{
    SViewCommandState state;
    EXPECT_FALSE(IsEnabled(ID_FLASH_PLAY, state));
    EXPECT_EQ(0, CheckOf(ID_FLASH_PLAY, state));
    state.movieSelected = true;
    state.moviePlaying = true;
    EXPECT_TRUE(IsEnabled(ID_FLASH_REWIND, state));
    EXPECT_EQ(1, CheckOf(ID_FLASH_PLAY, state));
    EXPECT_EQ(0, CheckOf(ID_FLASH_LOOP, state));
    EXPECT_FALSE(IsEnabled(ID_TEXT_RIGHT_TO_LEFT, state));
}

// The master page refuses movies but still takes pictures; a blocked layer then refuses pictures
// too. Resetting a picture is asked on a fresh state, so that the blocked layer above has no part
// in the answer.
TEST(ViewCommandTable, AddingPicturesNeedsAnOpenLayerAndMoviesStayOffTheMasterPage)
{
    SViewCommandState state;
    state.hasPage = true;
    state.canAnnotate = true;
    EXPECT_TRUE(IsEnabled(ID_ADD_IMAGE, state));
    state.masterPageShown = true;
    EXPECT_TRUE(IsEnabled(ID_ADD_IMAGE, state));
    EXPECT_FALSE(IsEnabled(ID_ADD_FLASH, state));
    state.layerBlocked = true;
    EXPECT_FALSE(IsEnabled(ID_ADD_IMAGE, state));

    SViewCommandState picture;
    EXPECT_FALSE(IsEnabled(ID_RESET_IMAGE, picture));
    picture.hasPage = true;
    picture.resettablePicture = true;
    EXPECT_TRUE(IsEnabled(ID_RESET_IMAGE, picture));
}

// The bar keeps a gap of 10 pixels: above an object with top 300 it lies at 300 - 10 - 40 = 250,
// and below one with bottom 100 at 110. With bottom 570 it would end at 620, past the view's 600,
// so it goes to (600 - 40) / 2 = 280. Its x is the object's left, held between 0 and 800 - 200 =
// 600.
TEST(ViewCommandTable, TheEditBarGoesAboveTheObjectElseBelowElseInTheMiddle)
{
    const SIZE bar { 200, 40 };
    const SIZE view { 800, 600 };
    struct Case {
        RECT object;
        POINT expected;
    };
    const Case cases[] = {
        { { 100, 300, 300, 400 }, { 100, 250 } }, // room above
        { { 100, 5, 300, 100 }, { 100, 110 } }, // 5 pixels below the top: below it
        { { 100, 5, 300, 570 }, { 100, 280 } }, // no room below either: the view's middle
        { { -50, 300, 100, 400 }, { 0, 250 } },
        { { 700, 300, 790, 400 }, { 600, 250 } },
    };
    for (const Case& c : cases) {
        const POINT at = CViewCommandTable::PlaceBarNextTo(c.object, bar, view);
        EXPECT_EQ(c.expected.x, at.x) << c.object.left << "," << c.object.top;
        EXPECT_EQ(c.expected.y, at.y) << c.object.left << "," << c.object.top;
    }
}

} // namespace
