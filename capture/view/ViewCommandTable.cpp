/*
 * Decides from constant tables and a snapshot of plain values whether a view command is enabled
 * and checked, and works out zoom snapping and the place of a floating bar. Evaluate looks a
 * command up among the tools, then the fixed zooms, then the pointer directions, and only then in
 * its switch, so an entry in a table settles the answer before the switch is reached. Nothing here
 * keeps state between calls. The spans and pointers handed out refer to constant arrays that live
 * as long as the program, so callers need not copy or free them.
 */
#include "capture/view/ViewCommandTable.h"

#include "capture/resources/Resource.h"
#include "capture/view/ViewTools.h"

#include <cmath>

using namespace tavrin_res;

namespace {

// Tool numbers and cursor modes as the view keeps them.
using enum ViewTools::Tool;
using enum ViewTools::CursorMode;

using Table = CViewCommandTable;

// A tool added here gets its update rule from Evaluate without a case in the switch, but its
// command must still be added to kRuled.
constexpr Table::SToolCommand kTools[] = {
    { ID_TOOL_SELECTOR, kSelector, kModeSelect, Table::kNoPalette, false },
    { ID_TOOL_MARKER, kMarker, kModeMarker, Table::kPenPalette, true },
    { ID_TOOL_HIGHLIGHTER, kHighlighter, kModeHighlighter, Table::kHighlighterPalette, true },
    { ID_TOOL_ERASER, kEraser, kModeErase, Table::kNoPalette, true },
    { ID_TOOL_TEXT, kText, kModeText, Table::kNoPalette, true },
    { ID_TOOL_SHAPE, kShape, kModeShape, Table::kShapePalette, true },
    { ID_TOOL_ZOOM, kZoom, Table::kCursorModeUnchanged, Table::kNoPalette, false },
    { ID_TOOL_POINTER, kPointer, kModeSelect, Table::kNoPalette, true },
};

// 50 % and 25 % ask less than 1, which shows the fitted page.
constexpr Table::SZoomCommand kZooms[] = {
    { ID_ZOOM_100, 1.0 },
    { ID_ZOOM_ACTUAL, 1.0 },
    { ID_ZOOM_500, 5.0 },
    { ID_ZOOM_300, 3.0 },
    { ID_ZOOM_200, 2.0 },
    { ID_ZOOM_50, 0.5 },
    { ID_ZOOM_25, 0.25 },
};

constexpr Table::SPointerCommand kPointers[] = {
    { ID_POINTER_HIDE, -1 },
    { ID_POINTER_RIGHT, 1 },
    { ID_POINTER_LEFT, 2 },
    { ID_POINTER_UP, 3 },
    { ID_POINTER_DOWN, 4 },
};

// Kept by hand: nothing ties this list to the three tables or to the switch in Evaluate, so a
// command added to or removed from those must be changed here too.
constexpr UINT kRuled[] = { ID_TOOL_SELECTOR, ID_TOOL_MARKER, ID_TOOL_HIGHLIGHTER, ID_TOOL_ERASER, ID_TOOL_TEXT,
    ID_TOOL_SHAPE, ID_TOOL_ZOOM, ID_TOOL_POINTER, ID_ZOOM_TOOL_IN, ID_ZOOM_TOOL_OUT, ID_POINTER_HIDE, ID_POINTER_RIGHT,
    ID_POINTER_LEFT, ID_POINTER_UP, ID_POINTER_DOWN, ID_ZOOM_100, ID_ZOOM_ACTUAL, ID_ZOOM_500, ID_ZOOM_300, ID_ZOOM_200,
    ID_ZOOM_50, ID_ZOOM_25, ID_ZOOM_FIT, ID_ZOOM_IN, ID_ZOOM_OUT, ID_PAGE_FIRST, ID_PAGE_PREV, ID_PAGE_NEXT,
    ID_PAGE_LAST, ID_BACKGROUND_SETTINGS, ID_BACKGROUND_SETTINGS_BAR, ID_ADD_IMAGE, ID_ADD_FLASH, ID_EDIT_UNDO,
    ID_EDIT_REDO, ID_EDIT_SELECT_ALL, ID_TEXT_SELECT_ALL, ID_EDIT_PICTURE, ID_RESET_IMAGE, ID_OBJ_GROUP, ID_OBJ_UNGROUP,
    ID_ALIGN_LEFT_BUTTON, ID_ALIGN_LEFT, ID_ALIGN_CENTER, ID_ALIGN_RIGHT, ID_ALIGN_TOP, ID_ALIGN_MIDDLE,
    ID_ALIGN_BOTTOM, ID_DISTRIBUTE_HORIZONTALLY, ID_DISTRIBUTE_VERTICALLY, ID_ROTATE_RIGHT, ID_ROTATE_LEFT,
    ID_FLIP_VERTICAL, ID_FLIP_HORIZONTAL, ID_LOCK_MENU, ID_LOCK, ID_UNLOCK, ID_EDIT_DELETE_SELECTION,
    ID_GROUP_RECENT_STROKES, ID_FLASH_PLAY, ID_FLASH_REWIND, ID_FLASH_STEP_FORWARD, ID_FLASH_STEP_BACK, ID_FLASH_LOOP,
    ID_TEXT_RIGHT_TO_LEFT };

// An empty check means the rule says nothing about a check mark, which differs from the 0 that
// EnabledChecked gives for an unchecked command.
SViewCommandRule Enabled(bool enabled) { return SViewCommandRule { enabled, std::nullopt }; }
SViewCommandRule EnabledChecked(bool enabled, bool checked) { return SViewCommandRule { enabled, checked ? 1 : 0 }; }

} // namespace

std::span<const CViewCommandTable::SToolCommand> CViewCommandTable::ToolCommands() { return kTools; }

const CViewCommandTable::SToolCommand* CViewCommandTable::FindTool(UINT command)
{
    for (const SToolCommand& entry : kTools)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

std::span<const CViewCommandTable::SZoomCommand> CViewCommandTable::ZoomCommands() { return kZooms; }

std::span<const CViewCommandTable::SPointerCommand> CViewCommandTable::PointerCommands() { return kPointers; }

std::span<const UINT> CViewCommandTable::RuledCommands() { return kRuled; }

// With a tolerance of 0.1, zooming in from 1 gives 1.25, 1.5625 and then 1.953, which lies within
// 1.8 to 2.2 and becomes exactly 2. The tolerance must stay below the step's own change: at 0.25,
// zooming in from 1 would snap 1.25 back to 1 and never get further.
double CViewCommandTable::SnapZoomFactor(double zoom, double tolerance)
{
    static constexpr double kSteps[] = { 0.5, 1.0, 2.0, 3.0, 5.0 };
    for (double step : kSteps)
        if ((1.0 - tolerance) * step <= zoom && zoom <= (1.0 + tolerance) * step)
            return step;
    return zoom;
}

int CViewCommandTable::EffectiveZoomDirection(int direction, bool shiftHeld)
{
    if (!shiftHeld)
        return direction;
    // Values other than 1 and 2 have no opposite and pass through unchanged.
    return direction == 1 ? 2 : direction == 2 ? 1 : direction;
}

std::optional<SViewCommandRule> CViewCommandTable::Evaluate(UINT command, const SViewCommandState& s)
{
    if (const SToolCommand* tool = FindTool(command)) {
        bool enabled = !tool->needsAnnotation || s.canAnnotate;
        // The own pointer only shows to a meeting.
        if (tool->tool == kPointer)
            enabled = enabled && s.inMeeting;
        // The check compares tools, not cursor modes, because the selector and the pointer share
        // kModeSelect and would otherwise both appear checked.
        return EnabledChecked(enabled, s.tool == tool->tool);
    }
    for (const SZoomCommand& zoom : kZooms)
        if (zoom.command == command)
            return EnabledChecked(true, std::abs(s.zoom - zoom.factor) < 0.01);
    for (const SPointerCommand& pointer : kPointers)
        if (pointer.command == command)
            return EnabledChecked(true, s.pointerDirection == pointer.direction);

    // One unlocked object is enough, so a selection that mixes locked and unlocked objects keeps
    // rotate and delete enabled.
    const bool selected = s.hasPage && s.selectionKind != 0 && s.anyUnlocked;
    switch (command) {
    case ID_ZOOM_TOOL_IN:
        // The check follows the effective direction, so holding Shift moves the mark from one zoom
        // tool command to the other while the stored direction stays as it was.
        return EnabledChecked(true, s.tool == kZoom && EffectiveZoomDirection(s.zoomDirection, s.shiftHeld) == 1);
    case ID_ZOOM_TOOL_OUT:
        return EnabledChecked(true, s.tool == kZoom && EffectiveZoomDirection(s.zoomDirection, s.shiftHeld) == 2);
    case ID_ZOOM_FIT:
        return EnabledChecked(true, s.fit);
    case ID_ZOOM_IN:
        return Enabled(s.zoom < 20.0);
    case ID_ZOOM_OUT:
        return Enabled(s.zoom > 1.0);
    case ID_PAGE_FIRST:
    case ID_PAGE_PREV:
        return Enabled(s.canGoBack);
    case ID_PAGE_NEXT:
    case ID_PAGE_LAST:
        return Enabled(s.canGoOn);
    case ID_BACKGROUND_SETTINGS:
    case ID_BACKGROUND_SETTINGS_BAR:
        return Enabled(s.hasPage && s.canAnnotate);
    case ID_ADD_IMAGE:
        return Enabled(s.hasPage && s.canAnnotate && !s.layerBlocked);
    case ID_ADD_FLASH:
        return Enabled(s.hasPage && s.canAnnotate && !s.layerBlocked && !s.masterPageShown);
    case ID_EDIT_UNDO:
        // An open editor takes undo over completely: if it has nothing to undo, the command is
        // disabled even when the page could undo something.
        return Enabled(s.editorOpen ? s.editorCanUndo : s.hasPage && s.pageCanUndo);
    case ID_EDIT_REDO:
        return Enabled(s.editorOpen ? s.editorCanRedo : s.hasPage && s.pageCanRedo);
    case ID_EDIT_SELECT_ALL:
        return Enabled(s.editorOpen ? s.editorHasText : s.hasPage && s.canAnnotate && s.selectableCount > 0);
    case ID_TEXT_SELECT_ALL:
        return Enabled(s.editorOpen);
    case ID_EDIT_PICTURE:
        return Enabled(s.hasPage && s.singleEditablePicture);
    case ID_RESET_IMAGE:
        return Enabled(s.hasPage && s.resettablePicture);
    case ID_OBJ_GROUP:
        // Stricter than the rule for delete: a single locked object in the selection prevents
        // grouping.
        return Enabled(s.hasPage && !s.anyLocked && !s.allFlash && s.pageCanGroup);
    case ID_OBJ_UNGROUP:
        return Enabled(s.hasPage && s.pageCanUngroup);
    case ID_ALIGN_LEFT_BUTTON:
    case ID_ALIGN_LEFT:
    case ID_ALIGN_CENTER:
    case ID_ALIGN_RIGHT:
    case ID_ALIGN_TOP:
    case ID_ALIGN_MIDDLE:
    case ID_ALIGN_BOTTOM:
        // Kind 2 is required, so one group shown as a single box (kind 3) cannot be aligned.
        return Enabled(s.hasPage && s.selectionKind == 2 && s.severalUnlocked);
    case ID_DISTRIBUTE_HORIZONTALLY:
    case ID_DISTRIBUTE_VERTICALLY:
        // At least three objects are needed, since two have no object between them to space out.
        return Enabled(s.hasPage && s.severalUnlocked && s.selectedCount > 2 && !s.anySelectedInGroup);
    case ID_ROTATE_RIGHT:
    case ID_ROTATE_LEFT:
    case ID_EDIT_DELETE_SELECTION:
        return Enabled(selected);
    case ID_FLIP_VERTICAL:
    case ID_FLIP_HORIZONTAL:
        return Enabled(s.hasPage && s.anyUnlockedNonText);
    case ID_LOCK_MENU:
        return Enabled(s.selectionKind != 0);
    case ID_LOCK:
        return Enabled(s.hasPage && s.anyUnlocked);
    case ID_UNLOCK:
        return Enabled(s.hasPage && s.anyLocked);
    case ID_GROUP_RECENT_STROKES:
        return Enabled(s.hasPage && s.liveRecentStrokes >= 2);
    case ID_FLASH_PLAY:
        // The playing flag counts only with a movie selected, so a leftover value cannot leave a
        // mark on a disabled command.
        return EnabledChecked(s.movieSelected, s.movieSelected && s.moviePlaying);
    case ID_FLASH_REWIND:
    case ID_FLASH_STEP_FORWARD:
    case ID_FLASH_STEP_BACK:
        return Enabled(s.movieSelected);
    case ID_FLASH_LOOP:
        return EnabledChecked(s.movieSelected, s.movieSelected && s.movieLooping);
    case ID_TEXT_RIGHT_TO_LEFT:
        // A known command that is permanently disabled, unlike an unknown one, which gets an empty
        // answer.
        return Enabled(false);
    default:
        // Callers must test for this empty result before reading the rule; it means no rule
        // exists, not that the command is disabled.
        return std::nullopt;
    }
}

POINT CViewCommandTable::PlaceBarNextTo(const RECT& object, SIZE bar, SIZE view)
{
    // Leaves a gap of 10 pixels: an object top of 100 and a bar height of 40 put the bar at 50.
    // With a top of 30 the result is -20, so the bar goes below the object instead.
    POINT at { object.left, object.top - bar.cy - 10 };
    if (at.y < 0) {
        at.y = object.bottom + 10;
        // In a view 600 high, an object bottom of 580 would put a 40 high bar at 590, past the
        // edge, so it is centred at 280 and may cover the object.
        if (at.y + bar.cy > view.cy)
            at.y = (view.cy - bar.cy) / 2;
    }
    if (at.x < 0)
        at.x = 0;
    // The right edge is tested last and therefore wins: a bar wider than the view ends flush right
    // with a negative left.
    if (at.x + bar.cx > view.cx)
        at.x = view.cx - bar.cx;
    return at;
}
