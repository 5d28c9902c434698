/*
 * Holds the program's fixed texts in two constant tables, one for messages and names and one for
 * command prompts, and gives each its own way in. TavrinStringTable hands the whole message table
 * to the caller, who does the searching, while CommandPrompt searches the prompt table itself and
 * returns one text or null. The two tables never feed each other: CommandPrompt(57345) gives null
 * although that number is the message "Ready". Nothing here fills in placeholders, so texts come
 * out with their "%1" still in them. The tables are not written to after initialisation, so no
 * order of calls is needed.
 */
#include "capture/resources/TavrinStrings.h"

#include "capture/resources/Resource.h"

namespace tavrin_res {

namespace {

    // Rows stand in no numeric order (128, 31, 33, ...), so a search must go through them one by
    // one or build its own index. "%1" marks an insert and "%1!d!" an integer insert; renumbering
    // one in a text changes which argument lands there. Neighbouring literals are joined with
    // nothing between them, so the blank at the end of a piece is part of the sentence: "most "
    // and "cases " give "most cases ", and without the blank the words would run together. In menu
    // labels "&" marks the access key, the "e" in "S&etup".
    const SStringResource kStrings[] = {
        { IDR_MAINFRAME, u"Tavrin" },
        { IDS_FAMILY_NAME, u"Kavro" },
        { IDS_SIBLING_EDITION, u"Tavrin Classroom" },
        { IDS_HARDWARE_NAME, u"Kavro Whiteboard" },
        { IDS_PRESENTER_NAME, u"Kavro Presenter" },
        { IDS_GALLERY_NAME, u"Ostrel" },
        { IDS_PROGRAM_NAME, u"Tavrin" },
        { IDS_MAKER_NAME, u"Varnok" },
        { IDS_OLE_INIT_FAILED, u"OLE initialization failed.  Check version of OLE libraries." },
        { IDS_SOCKETS_INIT_FAILED, u"TCP/IP initialization failed." },
        { IDS_OEM_LIBRARY_MISSING, u"Cannot load the required library file, '%1'\nApplication cannot start." },
        { IDS_CLOSE_VELKAPI_ASK,
            u"Whiteboard Software has been detected on this computer. It may conflict with this software. In most "
            u"cases "
            u"it is strongly recommended to close the whiteboard software.\n\nWould you like to try to close "
            u"whiteboard "
            u"software now?" },
        { IDS_CLOSE_VELKAPI_FAILED,
            u"The whiteboard software could not be closed automatically. Please do this manually.\n\nClose the "
            u"whiteboard software application by selecting File->Exit.\nThen select Exit after clicking the icon "
            u"located "
            u"in the system-tray on the taskbar." },
        { IDS_CLOSE_OLD_PALETTE_ASK,
            u"An earlier version of the %1 tool palette is running. It may conflict with %2.\n\nWould you like to "
            u"close "
            u"it now?" },
        { IDS_CLOSE_OLD_PALETTE_FAILED,
            u"The earlier version of the %1 tool palette could not be closed automatically. Please close it "
            u"manually." },
        { IDS_DEVICE_SERVICE_NOT_STARTED,
            u"Cannot start Kavro Device Service. The Service can be started via Control Panel - Administraive Tools - "
            u"Services.\nYou will not be able to capture pen strokes from the whiteboard until this service is "
            u"started." },
        { IDS_TOO_MANY_INSTANCES,
            u"Too many instances of the application are running. Maximum of %1!d! instances are allowed to run "
            u"simultaneously." },
        { IDS_RETRIEVE_ARCHIVED_MEETING, u"Retrieve Archived Meeting" },
        { IDS_RECOVER_DOCUMENT_ASK, u"Would you like to recover an auto-saved meeting %1?" },
        { IDS_RECOVERY_IN_OLD_FOLDER,
            u"The application cannot auto-save meetings in this session.\nPlease save recovered meetings and restart "
            u"the application." },
        { IDS_RECOVERY_NO_FOLDER,
            u"Cannot find a directory to auto-save temporary copies of the meetings for recovery. This feature is "
            u"disabled." },
        { IDS_RECOVERY_COPY_DAMAGED,
            u"The auto-saved copy of the meeting %1 is damaged and cannot be recovered. It has been removed." },
        { IDS_RECOVER_PREVIOUS_ASK,
            u"The latest auto-saved copy of the meeting %1 is damaged and cannot be recovered.\nWould you like to "
            u"recover the auto-saved copy before it?" },
        // The stand-in meeting server listens on this machine.
        { IDS_DEFAULT_MEETING_HOST, u"localhost" },
        { IDS_SAVE_CHANGES, u"Save changes to %1?" },
        { IDS_DOCUMENT_FILTER, u"Tavrin Documents (*.qsa *.wbd *.qsax *.iwb);;All Files (*)" },
        { IDS_SAVE_FAILED_REASON, u"%1\n\n%2: %3\nThe document stays open and its changes are kept." },
        { IDS_NEW_DOCUMENT_FAILED, u"A new document could not be created." },
        { IDS_STATUS_READY, u"Ready" },
        { IDS_TRANSPARENT, u"Transparent" },
        { IDS_PAGE_INDICATOR, u"Page: %1 of %2" },
        { IDS_MASTER_PAGE_INDICATOR, u"Master Page" },
        { IDS_TOOLS_BAR_TITLE, u"Tools" },
        { IDS_PLAYBACK_BAR_TITLE, u"Playback Control" },
        { IDS_OBJECT_EDIT_BAR_TITLE, u"Object Edit Tools" },
        { IDS_TEXT_EDIT_BAR_TITLE, u"Text Edit Tools" },
        { IDS_SERVICE_VERSION_MISMATCH,
            u"The version of this application is not compatible with the version of the device service. The "
            u"application "
            u"may work incorrectly. Reinstalling the application may help." },
        { IDS_ASK_CALIBRATE_WHITEBOARD,
            u"The capture system should be calibrated after initially setting\n up the system or moving the system "
            u"to a new location.\n\nWould you like to calibrate the capture area?" },
        { IDS_ASK_CALIBRATE_FLIPCHART,
            u"The flipchart system should be calibrated after initially setting\n up the system or moving the system "
            u"to a new location.\n\nWould you like to run the flipchart setup?" },
        { IDS_BOARD_INK_NOT_CAPTURED,
            u"Ink written on the board while a window of the program was open could not be added to the page "
            u"it was written on: that page is no longer open. The board shows ink the document does not have." },
        { IDS_CALIBRATE_CAPTURE_AREA, u"&Calibrate Capture Area..." },
        { IDS_FLIPCHART_SETUP, u"Flipchart S&etup..." },
        { IDS_LOW_RESOURCES,
            u"Warning: Your computer does not have enough resources to display the background image with the currently "
            u"selected zoom factor." },
        // The layers panel.
        { 11350, u"Master Page" },
        { 11351, u"Page %1!d!" },
        { 13001, u"Default" },
        { 13002, u"Private" },
        { 13003, u"Layers: %1" },
        { 13004, u"Add Layer" },
        { 13005, u"Rename Layer" },
        // Edit > Undo brings a deleted layer back: the message no longer says it cannot.
        { 13006, u"Do you want to delete layer '%1'?\nAll the objects that belong to this layer will be deleted." },
        { 13007, u"Layer name should not be empty." },
        { 13008, u"Duplicate layer name." },
        { 13009, u"Layer %1!d!" },
    };

    // Kept apart from the messages: a command's id may be a message's id too.
    const SStringResource kCommandPrompts[] = {
        // The tools.
        { 32780, u"Selector\nSelector" },
        { 32781, u"Marker\nMarker" },
        { 32783, u"Highlighter\nHighlighter" },
        { 32782, u"Eraser\nEraser" },
        { 32784, u"Text Drawing\nText" },
        { 32786, u"Shape\nShape" },
        { 1614, u"Zoom\nZoom" },
        { 1595, u"Zoom In\nZoom In" },
        { 1596, u"Zoom Out\nZoom Out" },
        { 1724, u"Pointer\nPointer" },
        { 1725, u"Hide Pointer\nHide Pointer" },
        { 1726, u"Right Pointer\nRight Pointer" },
        { 1727, u"Left Pointer\nLeft Pointer" },
        { 1728, u"Up Pointer\nUp Pointer" },
        { 1729, u"Down Pointer\nDown Pointer" },
        // The tools' defaults, one of each group.
        { 1618, u"Select the color for the marker" },
        { 1558, u"Set marker linewidth to normal" },
        { 1621, u"Select the color for the highlighter" },
        { 1583, u"Set highlighter linewidth to normal" },
        { 1629, u"Select the eraser size" },
        // Pages, text, the cover sheet and the About window.
        { 1752, u"Go to first page\nFirst Page" },
        { 1754, u"Go to last page\nLast Page" },
        { 1535, u"Set text font\nFont" },
        { 1811, u"Use Cover Sheet\nUse Cover Sheet" },
        { 57664, u"Display version information\nAbout" },
        // The bars the View menu shows and hides.
        { 1529, u"Show/Hide the Annotation toolbar" },
        { 1653, u"Show/Hide the Play Control toolbar" },
        { 1943, u"Show/Hide Recorder" },
        // The replay bar's buttons.
        { 1682, u"Rewind to the beginning\nRewind to the beginning" },
        { 1683, u"Automatically play or stop playing\nPlay/Stop playing" },
        { 1684, u"Go to the end\nGo to the end" },
        // Pages, the document and the meeting.
        { 32776, u"Clear the current page\nClear Page" },
        { 57602, u"Close the meeting\nClose" },
        { 57612, u"Send the meeting by e-mail\nSend Mail" },
        { 1713, u"Send invitation to the current meeting via e-mail\nSend Invitation" },
        { 1133, u"Synchronize all participants to view what you are viewing" },
        { 1650, u"Set View Only or May Annotate for all participants" },
        // The layers panel's buttons.
        { 1838, u"New Layer...\nNew Layer" },
        { 1839, u"Rename Layer...\nRename Layer" },
        { 1840, u"Delete Layer\nDelete Layer" },
        { 1841, u"Move Layer Up\nMove Layer Up" },
        { 1842, u"Move Layer Down\nMove Layer Down" },
    };

} // namespace

// Returns a view of the table with its length, and copies nothing. The array has static storage,
// so the span and the text pointers in it stay valid as long as the program runs, and callers must
// not free them. An id without a row is for the caller to deal with: 129, for example, appears
// nowhere in the span. Rows added to the array are picked up here without further change, since
// the span takes its size from the array.
std::span<const SStringResource> TavrinStringTable() { return kStrings; }

// Looks in the command prompts alone, so an id that exists just as a message yields null. The text
// comes back whole, with the line break still in it, and the caller does the splitting. Not every
// prompt has a second part: 1752 gives "Go to first page\nFirst Page", but 1618 gives "Select the
// color for the marker" with no break, so code that looks for the tool tip must cope with finding
// none. The pointer refers to a literal and stays valid for the program's life.
const char16_t* CommandPrompt(unsigned id)
{
    // A plain scan from the top, so the rows may stand in any order; the highlighter, 32783,
    // already comes before the eraser, 32782. The first match wins, which means a second row with
    // the same id would never be reached and each id should appear once.
    for (const SStringResource& prompt : kCommandPrompts)
        if (prompt.id == id)
            return prompt.text;
    // Reached when no row matches, as for ID_FILE_SAVE, 57603, which has no prompt. Callers have
    // to test for null before reading the text.
    return nullptr;
}

} // namespace tavrin_res
