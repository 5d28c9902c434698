/*
 * Fixes the numbers by which the capture program refers to its texts, icons and commands. An IDS_
 * value picks a row of the message table, while an ID_ value names a command whose prompt, if it
 * has one, sits in a separate table. That prompt table spells its ids out as bare numbers, so a
 * command renumbered here loses its prompt unless the row is changed too. The values fit in 16
 * bits unsigned, but many lie above 32767: 57665 held in a signed 16-bit integer would read as
 * -7871.
 */
#pragma once
// Resource ids of the capture program: string table entries, frame and icon
// ids, and the command ids the start-up and the frame use.

namespace tavrin_res {

// Frame, templates and icons.
constexpr unsigned IDR_MAINFRAME = 128;
// Of the four ids in this group, just IDR_MAINFRAME has a row in the message table; looking up
// 129, 130 or 131 there finds no text.
constexpr unsigned IDR_MEETINGTYPE = 129;
constexpr unsigned IDR_CAPTURETYPE = 130;
constexpr unsigned IDI_DOCUMENT = 131;

// Product-name table: the values of "%1".."%6" in substituted texts.
constexpr unsigned IDS_FAMILY_NAME = 31;
constexpr unsigned IDS_SIBLING_EDITION = 33;
constexpr unsigned IDS_HARDWARE_NAME = 34;
constexpr unsigned IDS_PRESENTER_NAME = 35;
constexpr unsigned IDS_GALLERY_NAME = 36;
// The highest id of the name group, yet second in kProductNameIds, because that array follows the
// placeholder numbers and not the ids. Index 1 therefore gives 37, "Tavrin", for "%2"; sorting the
// array by id would put the sibling edition, 33, there instead.
constexpr unsigned IDS_PROGRAM_NAME = 37;
// The names of "%1".."%6", in that order.
constexpr unsigned kProductNameIds[6] = { IDS_FAMILY_NAME, IDS_PROGRAM_NAME, IDS_SIBLING_EDITION, IDS_HARDWARE_NAME,
    IDS_PRESENTER_NAME, IDS_GALLERY_NAME };
// Not an element of kProductNameIds, so none of "%1".."%6" stands for it; code that wants the
// maker's name has to ask for this id directly.
constexpr unsigned IDS_MAKER_NAME = 32845;

// Start-up messages.
constexpr unsigned IDS_OLE_INIT_FAILED = 100;
constexpr unsigned IDS_SOCKETS_INIT_FAILED = 104;
constexpr unsigned IDS_OEM_LIBRARY_MISSING = 105;
constexpr unsigned IDS_CLOSE_VELKAPI_ASK = 141;
constexpr unsigned IDS_CLOSE_VELKAPI_FAILED = 142;
constexpr unsigned IDS_CLOSE_OLD_PALETTE_ASK = 143;
constexpr unsigned IDS_CLOSE_OLD_PALETTE_FAILED = 144;
constexpr unsigned IDS_DEVICE_SERVICE_NOT_STARTED = 1734;
// The text takes its limit as "%1!d!", an integer insert, so it needs a number as its argument and
// not a string as the product-name texts do.
constexpr unsigned IDS_TOO_MANY_INSTANCES = 3401;
constexpr unsigned IDS_RETRIEVE_ARCHIVED_MEETING = 3664;

// Recovery copies.
constexpr unsigned IDS_RECOVER_DOCUMENT_ASK = 3403;
constexpr unsigned IDS_RECOVERY_IN_OLD_FOLDER = 3404;
constexpr unsigned IDS_RECOVERY_NO_FOLDER = 3405;
constexpr unsigned IDS_RECOVERY_COPY_DAMAGED = 3406;
constexpr unsigned IDS_RECOVER_PREVIOUS_ASK = 3407;

// Meeting-server defaults.
constexpr unsigned IDS_DEFAULT_MEETING_HOST = 33007;

// Document files.
constexpr unsigned IDS_SAVE_CHANGES = 61750;
constexpr unsigned IDS_DOCUMENT_FILTER = 61751;
// The text has three inserts, "%1", "%2" and "%3", and all three have to be supplied.
constexpr unsigned IDS_SAVE_FAILED_REASON = 61752;
constexpr unsigned IDS_NEW_DOCUMENT_FAILED = 61753;

// Main window.
constexpr unsigned IDS_STATUS_READY = 57345;
constexpr unsigned IDS_PAGE_INDICATOR = 61754;
constexpr unsigned IDS_MASTER_PAGE_INDICATOR = 61755;
constexpr unsigned IDS_TOOLS_BAR_TITLE = 33221;
constexpr unsigned IDS_PLAYBACK_BAR_TITLE = 33222;
constexpr unsigned IDS_OBJECT_EDIT_BAR_TITLE = 33229;
constexpr unsigned IDS_TEXT_EDIT_BAR_TITLE = 33232;
constexpr unsigned IDS_SERVICE_VERSION_MISMATCH = 3904;
constexpr unsigned IDS_LOW_RESOURCES = 11309;

// Capture set-up: the board's mode, its calibration and the shortcut strip.
constexpr unsigned IDS_ASK_CALIBRATE_WHITEBOARD = 32882;
constexpr unsigned IDS_ASK_CALIBRATE_FLIPCHART = 32883;
// This is the label's text, id 4005; the command of the same name without the S is
// ID_CALIBRATE_CAPTURE_AREA, 32829. Both are plain unsigned constants, so the compiler does not
// notice when one is passed for the other.
constexpr unsigned IDS_CALIBRATE_CAPTURE_AREA = 4005;
constexpr unsigned IDS_FLIPCHART_SETUP = 4006;
constexpr unsigned ID_CAPTURE_WHITEBOARD = 1730;
constexpr unsigned ID_CAPTURE_FLIPCHART = 1731;
constexpr unsigned ID_CALIBRATE_CAPTURE_AREA = 32829;
constexpr unsigned ID_DETECT_SYSTEM = 1928;
constexpr unsigned ID_SYSTEM_PREFERENCES = 1927;
constexpr unsigned ID_ENABLE_SHORTCUT_STRIP = 1652;
constexpr unsigned ID_CALIBRATE_SHORTCUT_STRIP = 1599;
// Ink written on the board while a dialog was up, whose page was gone when it could be drawn.
constexpr unsigned IDS_BOARD_INK_NOT_CAPTURED = 61773;

// Commands of the application and the frames.
constexpr unsigned ID_APP_EXIT = 57665;
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_FILE_NEW = 57600;
constexpr unsigned ID_NEW_MEETING = 1549;
constexpr unsigned ID_FILE_OPEN = 57601;
constexpr unsigned ID_FILE_CLOSE = 57602;
constexpr unsigned ID_FILE_SAVE = 57603;
constexpr unsigned ID_FILE_SAVE_AS = 57604;
constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
constexpr unsigned ID_FILE_PRINT = 57607;
// Lies inside the block of tool ids, between ID_TOOL_TEXT (32784) and ID_TOOL_SHAPE (32786). A
// range test from 32780 to 32786 would therefore take this print command for a tool.
constexpr unsigned ID_FILE_PRINT_PAGE = 32785;
constexpr unsigned ID_FILE_PAGE_SETUP = 1693;
constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
// Last id of a run of four, 57616 to 57619, with both ends included. The entry's index is the id
// minus ID_FILE_MRU_FILE1, so this one has index 3.
constexpr unsigned ID_FILE_MRU_FILE4 = 57619;
constexpr unsigned ID_JOIN_LEAVE_MEETING = 32801;
constexpr unsigned ID_SHARE_MEETING = 32800;
constexpr unsigned ID_RETRIEVE_MEETING = 1739;
constexpr unsigned ID_VIEW_STATUS_BAR = 1757;
constexpr unsigned ID_VIEW_NORMAL = 1741;
constexpr unsigned ID_VIEW_THUMBNAILS = 1606;
constexpr unsigned ID_VIEW_PAGE = 1647;
constexpr unsigned ID_FULL_SCREEN = 1591;
constexpr unsigned ID_WINDOW_CASCADE = 57650;
constexpr unsigned ID_WINDOW_TILE_HORZ = 57651;
constexpr unsigned ID_WINDOW_TILE_VERT = 57652;
constexpr unsigned ID_HELP_CONTENTS = 57670;
constexpr unsigned ID_OPTIONS = 32798;

// Commands of the page view.
constexpr unsigned ID_EDIT_UNDO = 57643;
constexpr unsigned ID_EDIT_REDO = 57644;
constexpr unsigned ID_EDIT_CUT = 1666;
constexpr unsigned ID_EDIT_COPY = 57634;
constexpr unsigned ID_EDIT_PASTE = 1797;
constexpr unsigned ID_EDIT_SELECT_ALL = 1531;
constexpr unsigned ID_EDIT_DELETE = 1806;
constexpr unsigned ID_TOOL_SELECTOR = 32780;
constexpr unsigned ID_TOOL_MARKER = 32781;
constexpr unsigned ID_TOOL_ERASER = 32782;
constexpr unsigned ID_TOOL_HIGHLIGHTER = 32783;
constexpr unsigned ID_TOOL_TEXT = 32784;
constexpr unsigned ID_TOOL_SHAPE = 32786;
constexpr unsigned ID_TOOL_ZOOM = 1614;
constexpr unsigned ID_TOOL_POINTER = 1724;
constexpr unsigned ID_ZOOM_100 = 1597;
// The fixed zooms from here on run downwards, 500, 300, 200, 50 and 25 per cent for 1774 to 1778,
// and 1779 is the fit command. 100 per cent sits apart at 1597, so neither the range nor the order
// of ids gives the zoom factor; each id needs its own case.
constexpr unsigned ID_ZOOM_500 = 1774;
constexpr unsigned ID_ZOOM_300 = 1775;
constexpr unsigned ID_ZOOM_200 = 1776;
constexpr unsigned ID_ZOOM_FIT = 1779;
constexpr unsigned ID_ZOOM_IN = 1698;
constexpr unsigned ID_ZOOM_OUT = 1699;
constexpr unsigned ID_PAGE_FIRST = 1752;
constexpr unsigned ID_PAGE_PREV = 32808;
constexpr unsigned ID_PAGE_NEXT = 32809;
constexpr unsigned ID_PAGE_LAST = 1754;
constexpr unsigned ID_PAGE_GOTO = 1594;
constexpr unsigned ID_PAGE_NEW = 1788;
constexpr unsigned ID_PAGE_INSERT_BEFORE = 1720;
constexpr unsigned ID_PAGE_DUPLICATE = 32970;
constexpr unsigned ID_PAGE_DELETE = 32777;
constexpr unsigned ID_PAGE_DELETE_ALL = 1695;

// More commands of the page view (its command table).
constexpr unsigned ID_ZOOM_TOOL_IN = 1595;
constexpr unsigned ID_ZOOM_TOOL_OUT = 1596;
constexpr unsigned ID_ZOOM_ACTUAL = 1608;
constexpr unsigned ID_ZOOM_50 = 1777;
constexpr unsigned ID_ZOOM_25 = 1778;
// The pointer commands fill 1725 to 1729, right after the tool's own id 1724. The next number,
// 1730, is already ID_CAPTURE_WHITEBOARD, so the block cannot grow upwards.
constexpr unsigned ID_POINTER_HIDE = 1725;
constexpr unsigned ID_POINTER_RIGHT = 1726;
constexpr unsigned ID_POINTER_LEFT = 1727;
constexpr unsigned ID_POINTER_UP = 1728;
constexpr unsigned ID_POINTER_DOWN = 1729;
constexpr unsigned ID_PAGE_MASTER = 1824;
constexpr unsigned ID_BACKGROUND_SETTINGS = 1651;
constexpr unsigned ID_BACKGROUND_SETTINGS_BAR = 1758;
constexpr unsigned ID_ADD_IMAGE = 1800;
constexpr unsigned ID_ADD_FLASH = 1964;
constexpr unsigned ID_ADD_HYPERLINK = 1843;
constexpr unsigned ID_EDIT_DELETE_SELECTION = 2000;
constexpr unsigned ID_EDIT_PICTURE = 1999;
constexpr unsigned ID_RESET_IMAGE = 1809;
constexpr unsigned ID_OBJ_GROUP = 1845;
constexpr unsigned ID_OBJ_UNGROUP = 1846;
// A second id for aligning left, distinct from ID_ALIGN_LEFT (1966). A handler registered for one
// does not receive the other.
constexpr unsigned ID_ALIGN_LEFT_BUTTON = 1961;
constexpr unsigned ID_ALIGN_LEFT = 1966;
constexpr unsigned ID_ALIGN_CENTER = 1967;
constexpr unsigned ID_ALIGN_RIGHT = 1968;
// 1969 is left out between the horizontal and the vertical alignments, so a range from 1966 to
// 1972 covers one id that has no name here.
constexpr unsigned ID_ALIGN_TOP = 1970;
constexpr unsigned ID_ALIGN_MIDDLE = 1971;
constexpr unsigned ID_ALIGN_BOTTOM = 1972;
constexpr unsigned ID_DISTRIBUTE_HORIZONTALLY = 1985;
constexpr unsigned ID_DISTRIBUTE_VERTICALLY = 1987;
constexpr unsigned ID_FLIP_VERTICAL = 1989;
constexpr unsigned ID_FLIP_HORIZONTAL = 1990;
constexpr unsigned ID_ROTATE_RIGHT = 1991;
constexpr unsigned ID_ROTATE_LEFT = 1992;
constexpr unsigned ID_LOCK_MENU = 1994;
constexpr unsigned ID_LOCK = 1995;
constexpr unsigned ID_UNLOCK = 1996;
constexpr unsigned ID_GROUP_RECENT_STROKES = 2003;
// Follows ID_ALIGN_BOTTOM (1972) without a gap, so a range check on the alignments must stop at
// 1972.
constexpr unsigned ID_FLASH_PLAY = 1973;
constexpr unsigned ID_FLASH_REWIND = 1974;
constexpr unsigned ID_FLASH_STEP_FORWARD = 1976;
constexpr unsigned ID_FLASH_STEP_BACK = 1977;
constexpr unsigned ID_FLASH_LOOP = 1978;
constexpr unsigned ID_TEXT_SELECT_ALL = 2062;
constexpr unsigned ID_TEXT_RIGHT_TO_LEFT = 2063;

// The palette's colours for the marker and the highlighter.
constexpr unsigned ID_PEN_COLOR_FIRST = 1615;
constexpr unsigned ID_PEN_COLOR_LAST = 1618;
// Lies far outside the range above it, so a test from first to last does not catch it and it needs
// a case of its own.
constexpr unsigned ID_PEN_COLOR_OTHER = 34005;
constexpr unsigned ID_HIGHLIGHTER_COLOR_FIRST = 1621;
constexpr unsigned ID_HIGHLIGHTER_COLOR_LAST = 1624;
constexpr unsigned IDS_TRANSPARENT = 62047;

} // namespace tavrin_res
