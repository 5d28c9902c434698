/*
 * Holds the main window's menu bar as constant data and answers three lookups on it: the menu
 * entries, the command ids to take out of them, and the status bar text of a command. The entries
 * are handed out unfiltered, so a caller that builds a menu has to apply the list of removed ids
 * itself. A command id is the only link between the tables, and a changed id has to be changed in
 * each table that uses it. The functions only read constant tables, so they keep no state and can
 * be called in any order.
 */
#include "capture/frame/MainMenu.h"

#include "capture/frame/ScreenRecorder.h"
#include "capture/resources/Resource.h"

using namespace tavrin_res;

namespace {

// A flat list that describes a tree: MenuPopup opens a menu, the entries after it belong to it,
// and MenuEnd closes the innermost one still open. Zoom, for example, opens inside View, and its
// own MenuEnd leads back to View's entries. A missing or extra MenuEnd would therefore shift the
// level of everything after it. In a text, & marks the access key and the part after the tab is
// the shortcut shown beside the label. Plain numbers have to match the ids used by the handlers:
// 1668 is kCmdSleeveSettings in CMainFrameToolBars.
const SMenuEntry kDocumentMenu[] = {
    MenuPopup(u"&File"),
    MenuItem(ID_NEW_MEETING, u"&New\tCtrl+N"),
    MenuItem(ID_FILE_OPEN, u"&Open...\tCtrl+O"),
    MenuItem(1960, u"Impor&t/Merge..."),
    MenuItem(ID_FILE_CLOSE, u"&Close\tCtrl+W"),
    MenuItem(1739, u"R&etrieve Meeting..."),
    MenuSeparator(),
    MenuItem(ID_FILE_SAVE, u"&Save\tCtrl+S"),
    MenuItem(ID_FILE_SAVE_AS, u"Save &As...\tCtrl+Shift+S"),
    MenuItem(1759, u"Save as &Web Page..."),
    MenuItem(57612, u"Sen&d..."),
    MenuItem(32799, u"Send To &Kindle..."),
    MenuSeparator(),
    MenuItem(ID_FILE_PRINT, u"&Print...\tCtrl+P"),
    MenuItem(ID_FILE_PRINT_PAGE, u"Print Pa&ge"),
    MenuItem(ID_FILE_PRINT_SETUP, u"P&rint Setup..."),
    MenuItem(ID_FILE_PAGE_SETUP, u"Page Set&up..."),
    MenuSeparator(),
    MenuItem(ID_FILE_MRU_FILE1, u"Recent File"),
    MenuItem(ID_FILE_MRU_FILE1 + 1, u""),
    MenuItem(ID_FILE_MRU_FILE1 + 2, u""),
    MenuItem(ID_FILE_MRU_FILE4, u""),
    MenuSeparator(),
    MenuItem(ID_APP_EXIT, u"E&xit\tCtrl+Q"),
    MenuEnd(),

    MenuPopup(u"&Edit"),
    MenuItem(ID_EDIT_UNDO, u"&Undo\tCtrl+Z"),
    MenuItem(ID_EDIT_REDO, u"&Redo\tCtrl+Y"),
    MenuSeparator(),
    MenuItem(ID_EDIT_CUT, u"Cu&t\tCtrl+X"),
    MenuItem(ID_EDIT_COPY, u"&Copy\tCtrl+C"),
    MenuItem(ID_EDIT_PASTE, u"&Paste\tCtrl+V"),
    MenuItem(1979, u"Dup&licate\tCtrl+D"),
    MenuItem(ID_EDIT_DELETE, u"D&elete\tDel"),
    MenuSeparator(),
    MenuItem(ID_EDIT_SELECT_ALL, u"Select &All\tCtrl+A"),
    MenuEnd(),

    MenuPopup(u"&View"),
    MenuItem(ID_VIEW_NORMAL, u"&Normal\tCtrl+1"),
    MenuItem(ID_VIEW_THUMBNAILS, u"T&humbnails\tCtrl+2"),
    MenuItem(ID_VIEW_PAGE, u"P&age\tCtrl+3"),
    MenuItem(1810, u"G&allery\tCtrl+4"),
    MenuItem(1646, u"&Participants\tCtrl+5"),
    MenuItem(1761, u"Document &Camera"),
    MenuItem(1830, u"&Layers\tCtrl+7"),
    MenuSeparator(),
    MenuPopup(u"&Zoom"),
    MenuItem(ID_ZOOM_500, u"&500%"),
    MenuItem(ID_ZOOM_300, u"&300%"),
    MenuItem(ID_ZOOM_200, u"&200%"),
    MenuItem(ID_ZOOM_100, u"&100%"),
    MenuSeparator(),
    MenuItem(ID_ZOOM_FIT, u"&Fit Page\tCtrl+0"),
    MenuItem(ID_ZOOM_IN, u"Zoom &In\tCtrl+Num +"),
    MenuItem(ID_ZOOM_OUT, u"Zoom &Out\tCtrl+Num -"),
    MenuEnd(),
    MenuSeparator(),
    MenuPopup(u"Tool&bars"),
    MenuItem(1529, u"&Tools"),
    MenuSeparator(),
    MenuItem(1718, u"At T&op"),
    MenuItem(1719, u"At &Bottom"),
    MenuSeparator(),
    MenuItem(1755, u"&Main Toolbar at Bottom"),
    MenuEnd(),
    MenuItem(ID_VIEW_STATUS_BAR, u"&Status Bar"),
    MenuItem(kShowRecorderCommand, u"&Recorder"),
    MenuItem(1653, u"&Playback"),
    MenuItem(1790, u"Play &All Pages"),
    MenuPopup(u"Playback Spee&d"),
    MenuItem(1750, u"&0.5x"),
    MenuItem(1745, u"&1x"),
    MenuItem(1746, u"&2x"),
    MenuItem(1747, u"&4x"),
    MenuItem(1748, u"&8x"),
    MenuSeparator(),
    MenuItem(1744, u"&Loop"),
    MenuEnd(),
    MenuItem(ID_FULL_SCREEN, u"&Full Screen"),
    MenuItem(1811, u"Use Co&ver Sheet"),
    MenuEnd(),

    MenuPopup(u"&Page"),
    MenuItem(ID_PAGE_NEW, u"&New Page"),
    MenuItem(ID_PAGE_INSERT_BEFORE, u"Insert Page &Before Current"),
    MenuItem(ID_PAGE_DUPLICATE, u"D&uplicate Page"),
    MenuSeparator(),
    MenuItem(ID_PAGE_DELETE, u"&Delete Page"),
    MenuItem(ID_PAGE_DELETE_ALL, u"Delete &All Pages"),
    MenuItem(32776, u"Clea&r"),
    MenuSeparator(),
    MenuItem(ID_PAGE_FIRST, u"&First Page"),
    MenuItem(ID_PAGE_PREV, u"&Previous Page\tPgUp"),
    MenuItem(ID_PAGE_NEXT, u"Ne&xt Page\tPgDn"),
    MenuItem(ID_PAGE_LAST, u"&Last Page"),
    MenuItem(ID_PAGE_GOTO, u"Go &To Page..."),
    MenuSeparator(),
    MenuItem(ID_PAGE_MASTER, u"&Master Page\tCtrl+6"),
    MenuSeparator(),
    // Where the board's capture goes while capturing from the whiteboard.
    MenuItem(1721, u"Attach &Whiteboard to Current Page"),
    MenuEnd(),

    MenuPopup(u"&Objects"),
    MenuItem(ID_ADD_IMAGE, u"Add I&mage..."),
    MenuItem(ID_ADD_FLASH, u"Add &Flash File..."),
    MenuItem(ID_ADD_HYPERLINK, u"Add &Hyperlink..."),
    MenuSeparator(),
    MenuItem(ID_OBJ_GROUP, u"&Group"),
    MenuItem(ID_OBJ_UNGROUP, u"&Ungroup"),
    MenuSeparator(),
    MenuPopup(u"&Align"),
    MenuItem(ID_ALIGN_LEFT, u"Align &Left\tCtrl+L"),
    MenuItem(ID_ALIGN_CENTER, u"Align &Center\tCtrl+E"),
    MenuItem(ID_ALIGN_RIGHT, u"Align &Right\tCtrl+R"),
    MenuSeparator(),
    MenuItem(ID_ALIGN_TOP, u"Align &Top\tCtrl+T"),
    MenuItem(ID_ALIGN_MIDDLE, u"Align &Middle\tCtrl+M"),
    MenuItem(ID_ALIGN_BOTTOM, u"Align &Bottom\tCtrl+B"),
    MenuEnd(),
    MenuItem(ID_DISTRIBUTE_HORIZONTALLY, u"Distribute &Horizontally"),
    MenuItem(ID_DISTRIBUTE_VERTICALLY, u"Distribute &Vertically"),
    MenuSeparator(),
    MenuItem(ID_ROTATE_RIGHT, u"Rotate &Right"),
    MenuItem(ID_ROTATE_LEFT, u"Rotate &Left"),
    MenuItem(ID_FLIP_VERTICAL, u"Flip &Vertical"),
    MenuItem(ID_FLIP_HORIZONTAL, u"Flip &Horizontal"),
    MenuSeparator(),
    MenuPopup(u"&Order"),
    MenuItem(1801, u"Bring to Fron&t"),
    MenuItem(1802, u"Bring &Forward"),
    MenuItem(1803, u"Send to Bac&k"),
    MenuItem(1804, u"Send &Backward"),
    MenuEnd(),
    MenuPopup(u"Loc&k"),
    MenuItem(ID_LOCK, u"Lock"),
    MenuItem(ID_UNLOCK, u"UnLock"),
    MenuEnd(),
    MenuSeparator(),
    MenuItem(ID_EDIT_PICTURE, u"E&dit Picture..."),
    MenuItem(ID_RESET_IMAGE, u"R&eset Image Properties"),
    MenuEnd(),

    // The text keys win while a text box is edited: Ctrl+B, Ctrl+I and Ctrl+U format the text
    // there (elsewhere Ctrl+B aligns objects at the bottom), so these items take no accelerator.
    MenuPopup(u"Fo&rmat"),
    MenuItem(1535, u"&Font..."),
    MenuSeparator(),
    MenuItem(1454, u"&Bold (Ctrl+B in the text)"),
    MenuItem(1663, u"&Italic (Ctrl+I in the text)"),
    MenuItem(1664, u"&Underline (Ctrl+U in the text)"),
    MenuSeparator(),
    MenuItem(1461, u"&Larger Font"),
    MenuItem(1462, u"&Smaller Font"),
    MenuSeparator(),
    MenuItem(1665, u"Text &Color..."),
    MenuItem(1470, u"Fill Colo&r..."),
    MenuItem(1455, u"B&order Color..."),
    MenuSeparator(),
    MenuItem(1467, u"Align L&eft"),
    MenuItem(1457, u"Align Cen&ter"),
    MenuItem(1468, u"Align Ri&ght"),
    MenuSeparator(),
    MenuItem(1460, u"Bullet &Points"),
    MenuItem(1459, u"Increase In&dent"),
    MenuItem(1458, u"Decrease I&ndent"),
    MenuEnd(),

    MenuPopup(u"&Tools"),
    MenuItem(ID_TOOL_SELECTOR, u"Se&lector"),
    MenuItem(ID_TOOL_MARKER, u"&Marker"),
    MenuItem(ID_TOOL_HIGHLIGHTER, u"&Highlighter"),
    MenuItem(ID_TOOL_ERASER, u"E&raser"),
    MenuItem(ID_TOOL_TEXT, u"&Text"),
    MenuItem(ID_TOOL_SHAPE, u"Sh&ape"),
    MenuItem(ID_TOOL_ZOOM, u"&Zoom"),
    MenuItem(ID_TOOL_POINTER, u"&Pointer"),
    MenuPopup(u"Poi&nter Direction"),
    MenuItem(ID_POINTER_RIGHT, u"&Right Pointer"),
    MenuItem(ID_POINTER_LEFT, u"&Left Pointer"),
    MenuItem(ID_POINTER_UP, u"&Up Pointer"),
    MenuItem(ID_POINTER_DOWN, u"&Down Pointer"),
    MenuSeparator(),
    MenuItem(ID_POINTER_HIDE, u"&Hide Pointer"),
    MenuEnd(),
    MenuSeparator(),
    MenuPopup(u"Marker C&olor"),
    MenuItem(ID_PEN_COLOR_FIRST, u"Color &1"),
    MenuItem(ID_PEN_COLOR_FIRST + 1, u"Color &2"),
    MenuItem(ID_PEN_COLOR_FIRST + 2, u"Color &3"),
    MenuItem(ID_PEN_COLOR_LAST, u"Color &4"),
    MenuSeparator(),
    MenuItem(ID_PEN_COLOR_OTHER, u"&Other Color..."),
    MenuEnd(),
    MenuPopup(u"Hi&ghlighter Color"),
    MenuItem(ID_HIGHLIGHTER_COLOR_FIRST, u"Color &1"),
    MenuItem(ID_HIGHLIGHTER_COLOR_FIRST + 1, u"Color &2"),
    MenuItem(ID_HIGHLIGHTER_COLOR_FIRST + 2, u"Color &3"),
    MenuItem(ID_HIGHLIGHTER_COLOR_LAST, u"Color &4"),
    MenuEnd(),
    // Open while the board's device session is.
    MenuItem(1668, u"Slee&ve Settings..."),
    MenuSeparator(),
    MenuItem(1793, u"On-Screen &Keyboard"),
    MenuSeparator(),
    // The board: how it is used, its calibration, its shortcut strip and the device system.
    MenuItem(ID_CAPTURE_WHITEBOARD, u"Capture from &Whiteboard"),
    MenuItem(ID_CAPTURE_FLIPCHART, u"Capture from &Flipchart"),
    MenuItem(ID_CALIBRATE_CAPTURE_AREA, u"&Calibrate Capture Area..."),
    MenuItem(ID_ENABLE_SHORTCUT_STRIP, u"&Enable Shortcut Strip"),
    MenuItem(ID_CALIBRATE_SHORTCUT_STRIP, u"Calibrate Shortc&ut Strip..."),
    MenuItem(ID_DETECT_SYSTEM, u"&Detect System"),
    MenuItem(ID_SYSTEM_PREFERENCES, u"&System Preferences..."),
    MenuSeparator(),
    MenuItem(ID_OPTIONS, u"Opt&ions..."),
    MenuEnd(),

    MenuPopup(u"&Meeting"),
    MenuItem(32800, u"Share &Meeting..."),
    MenuItem(32801, u"&Join Meeting..."),
    MenuItem(1713, u"Send &Invitation..."),
    MenuSeparator(),
    MenuItem(1709, u"&Participants and Chat"),
    MenuItem(1133, u"&Synchronize Participants"),
    MenuItem(1650, u"&Lock Annotation for All Participants"),
    MenuItem(1687, u"Participant I&nformation..."),
    MenuSeparator(),
    MenuItem(33300, u"Meeting Se&rvers..."),
    MenuItem(1738, u"&Archive Meeting..."),
    MenuEnd(),

    MenuPopup(u"&Window"),
    MenuItem(ID_WINDOW_CASCADE, u"&Cascade"),
    MenuItem(ID_WINDOW_TILE_HORZ, u"Tile &Horizontally"),
    MenuItem(ID_WINDOW_TILE_VERT, u"Tile &Vertically"),
    MenuEnd(),

    MenuPopup(u"&Help"),
    MenuItem(ID_HELP_CONTENTS, u"&Help Topics\tF1"),
    MenuSeparator(),
    MenuItem(1600, u"&Online Support"),
    MenuItem(1604, u"Common &Questions"),
    MenuItem(1601, u"&Software Updates"),
    MenuSeparator(),
    MenuItem(ID_APP_ABOUT, u"&About Tavrin..."),
    MenuEnd(),
};

// Two groups share one array, and their order matters: the ids that go in every case stand in
// front, so that group alone is a prefix and both groups together are the whole array. An id
// appended at the end goes only when the meetings do. The second group reaches beyond the Meeting
// menu: 1739 is an item of File and 1646 one of View.
const UINT kRemovedCommands[] = {
    // Removed always. The gallery (1810), the document camera (1761), the layers (1830), the master page
    // (1824), the cover sheet (1811), picture editing (1999, 1809), Add Image (1800), links (1843)
    // and Add Flash File (1964) are offered: this build has them.
    1758, 1844, 1773, 1608, 1945, 1651, 1760, 1777, 1778,
    // Removed with the meetings.
    1738, 1739, 1646, 32800, 32801, 1713, 1650, 1133, 1687, 1649
};
// Length of the first group, counted by hand, so it has to change whenever an id is added to or
// taken from that group. With a tenth id there and the count still 9, that id would stay in the
// menu while meetings are offered. With the count at 10 and no new id, 1738, Archive Meeting,
// would be removed as well.
constexpr size_t kAlwaysRemoved = 9;

// Shown in the status bar while the pointer rests on the command's menu item or button; the
// part after the line break is the button's tip.
struct SCommandPrompt {
    // Has to be unique in the table, because the search stops at the first match and a second
    // entry with the same id would never be found.
    UINT id;
    // Must not be null, since the length is measured from the terminating zero. The line break and
    // the tip may be left out.
    const char16_t* text;
};
// Covers only a few commands, and the order of the entries is free. The meeting commands 1713,
// 1133 and 1650 keep their prompts even when RemovedMenuCommands lists them, as the two tables are
// not checked against each other.
const SCommandPrompt kCommandPrompts[] = {
    { 32776, u"Clear the current page\nClear Page" },
    { ID_FILE_CLOSE, u"Close the meeting\nClose" },
    { 57612, u"Send the meeting by e-mail\nSend Mail" },
    { 1713, u"Send invitation to the current meeting via e-mail\nSend Invitation" },
    { 1133, u"Synchronize all participants to view what you are viewing" },
    { 1650, u"Set View Only or May Annotate for all participants" },
};

} // namespace

// The span refers to the static array and copies nothing, so it stays valid while the program
// runs. Its length follows the array, and entries can be added without changing a count.
std::span<const SMenuEntry> DocumentMenuTable() { return kDocumentMenu; }

// Gives 9 ids while meetings are offered and all 19 without them. The vector is a fresh copy, so
// the caller may sort or extend it without touching the table.
std::vector<UINT> RemovedMenuCommands(bool meetingsRemoved)
{
    // Only the full length is taken from the array itself, so ids appended to the meetings group
    // are picked up without further changes.
    size_t count = meetingsRemoved ? std::size(kRemovedCommands) : kAlwaysRemoved;
    return std::vector<UINT>(kRemovedCommands, kRemovedCommands + count);
}

// Returns only the status bar part of a prompt, without the button's tip. The view points into a
// string literal, so it may be kept, but it need not end in a zero: reading its data() as a C
// string would run on into the line break and the tip. Use its size.
std::u16string_view CommandPrompt(UINT id)
{
    for (const SCommandPrompt& prompt : kCommandPrompts)
        if (prompt.id == id) {
            const std::u16string_view text(prompt.text);
            // For 32776 the break is at position 22, which leaves "Clear the current page". The
            // texts of 1133 and 1650 have no break: find then gives npos, and substr cuts at the
            // end of the text, so the whole prompt is returned.
            return text.substr(0, text.find(u'\n'));
        }
    // A command without a prompt is an ordinary case and gives an empty view, whose data() is
    // null, so callers should test empty() before using the text.
    return {};
}
