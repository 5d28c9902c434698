#include "capture/frame/MainMenu.h"

#include "capture/frame/ScreenRecorder.h"
#include "capture/resources/Resource.h"

using namespace tavrin_res;

namespace {

const SMenuEntry kDocumentMenu[] = {
    MenuPopup(u"&File"),
    MenuItem(ID_NEW_MEETING, u"&New\tCtrl+N"),
    MenuItem(ID_FILE_OPEN, u"&Open...\tCtrl+O"),
    MenuItem(1960, u"Impor&t/Merge..."),
    MenuItem(ID_FILE_CLOSE, u"&Close\tCtrl+W"),
    MenuSeparator(),
    MenuItem(ID_FILE_SAVE, u"&Save\tCtrl+S"),
    MenuItem(ID_FILE_SAVE_AS, u"Save &As...\tCtrl+Shift+S"),
    MenuItem(1759, u"Save as &Web Page..."),
    MenuSeparator(),
    MenuItem(ID_FILE_PRINT, u"&Print...\tCtrl+P"),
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
    MenuItem(ID_VIEW_STATUS_BAR, u"&Status Bar"),
    MenuItem(kShowRecorderCommand, u"&Recorder"),
    MenuItem(1653, u"&Playback"),
    MenuItem(1790, u"Play &All Pages"),
    MenuItem(ID_FULL_SCREEN, u"&Full Screen"),
    MenuEnd(),

    MenuPopup(u"&Page"),
    MenuItem(ID_PAGE_NEW, u"&New Page"),
    MenuItem(ID_PAGE_INSERT_BEFORE, u"&Insert Page Before"),
    MenuItem(ID_PAGE_DUPLICATE, u"D&uplicate Page"),
    MenuSeparator(),
    MenuItem(ID_PAGE_DELETE, u"&Delete Page"),
    MenuItem(ID_PAGE_DELETE_ALL, u"Delete &All Pages"),
    MenuSeparator(),
    MenuItem(ID_PAGE_FIRST, u"&First Page"),
    MenuItem(ID_PAGE_PREV, u"&Previous Page\tPgUp"),
    MenuItem(ID_PAGE_NEXT, u"Ne&xt Page\tPgDn"),
    MenuItem(ID_PAGE_LAST, u"&Last Page"),
    MenuItem(ID_PAGE_GOTO, u"Go &To Page..."),
    MenuEnd(),

    MenuPopup(u"&Tools"),
    MenuItem(ID_TOOL_SELECTOR, u"&Selector"),
    MenuItem(ID_TOOL_MARKER, u"&Marker"),
    MenuItem(ID_TOOL_HIGHLIGHTER, u"&Highlighter"),
    MenuItem(ID_TOOL_ERASER, u"&Eraser"),
    MenuItem(ID_TOOL_TEXT, u"&Text"),
    MenuItem(ID_TOOL_SHAPE, u"S&hape"),
    MenuItem(ID_TOOL_ZOOM, u"&Zoom"),
    MenuItem(ID_TOOL_POINTER, u"&Pointer"),
    MenuSeparator(),
    MenuPopup(u"Marker &Colour"),
    MenuItem(ID_PEN_COLOR_FIRST, u"Colour &1"),
    MenuItem(ID_PEN_COLOR_FIRST + 1, u"Colour &2"),
    MenuItem(ID_PEN_COLOR_FIRST + 2, u"Colour &3"),
    MenuItem(ID_PEN_COLOR_LAST, u"Colour &4"),
    MenuSeparator(),
    MenuItem(ID_PEN_COLOR_OTHER, u"&Other Colour..."),
    MenuEnd(),
    MenuPopup(u"Highlighter C&olour"),
    MenuItem(ID_HIGHLIGHTER_COLOR_FIRST, u"Colour &1"),
    MenuItem(ID_HIGHLIGHTER_COLOR_FIRST + 1, u"Colour &2"),
    MenuItem(ID_HIGHLIGHTER_COLOR_FIRST + 2, u"Colour &3"),
    MenuItem(ID_HIGHLIGHTER_COLOR_LAST, u"Colour &4"),
    MenuEnd(),
    MenuSeparator(),
    MenuItem(ID_OPTIONS, u"Opt&ions..."),
    MenuEnd(),

    MenuPopup(u"&Meeting"),
    MenuItem(32800, u"Share &Meeting..."),
    MenuItem(32801, u"&Join Meeting..."),
    MenuSeparator(),
    MenuItem(1709, u"&Participants and Chat"),
    MenuItem(1133, u"&Synchronize All Participants"),
    MenuItem(1650, u"&Lock Annotation for All Participants"),
    MenuItem(1687, u"&Participant Information..."),
    MenuSeparator(),
    MenuItem(33300, u"Meeting &Servers..."),
    MenuItem(1738, u"&Archive Meeting..."),
    MenuEnd(),

    MenuPopup(u"&Window"),
    MenuItem(ID_WINDOW_CASCADE, u"&Cascade"),
    MenuItem(ID_WINDOW_TILE_HORZ, u"Tile &Horizontally"),
    MenuItem(ID_WINDOW_TILE_VERT, u"Tile &Vertically"),
    MenuEnd(),

    MenuPopup(u"&Help"),
    MenuItem(ID_APP_ABOUT, u"&About Tavrin..."),
    MenuEnd(),
};

const UINT kRemovedCommands[] = {
    // Removed always. The gallery (1810) and the document camera (1761) are offered: this build has them.
    1758, 1999, 1809, 1811, 1844, 1824, 1830, 1773, 1608, 1843, 1800, 1945, 1964, 1651, 1760, 1777, 1778,
    // Removed with the meetings.
    1738, 1739, 1646, 32800, 32801, 1713, 1650, 1133, 1687, 1649
};
constexpr size_t kAlwaysRemoved = 17;

} // namespace

std::span<const SMenuEntry> DocumentMenuTable() { return kDocumentMenu; }

std::vector<UINT> RemovedMenuCommands(bool meetingsRemoved)
{
    size_t count = meetingsRemoved ? std::size(kRemovedCommands) : kAlwaysRemoved;
    return std::vector<UINT>(kRemovedCommands, kRemovedCommands + count);
}
