#include "capture/resources/TavrinStrings.h"

#include "capture/resources/Resource.h"

namespace tavrin_res {

namespace {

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
        { IDS_DEFAULT_SERVER_DESCRIPTION, u"%1 Meeting Server" },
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

} // namespace

std::span<const SStringResource> TavrinStringTable() { return kStrings; }

} // namespace tavrin_res
