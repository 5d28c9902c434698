#include "capture/resources/TavrinStrings.h"

#include "capture/resources/Resource.h"

namespace tavrin_res {

namespace {

const SStringResource kStrings[] = {
    {IDR_MAINFRAME, u"Tavrin"},
    {IDS_FAMILY_NAME, u"Kavro"},
    {IDS_SIBLING_EDITION, u"Tavrin Classroom"},
    {IDS_HARDWARE_NAME, u"Kavro Whiteboard"},
    {IDS_PRESENTER_NAME, u"Kavro Presenter"},
    {IDS_GALLERY_NAME, u"Ostrel"},
    {IDS_PROGRAM_NAME, u"Tavrin"},
    {IDS_MAKER_NAME, u"Varnok"},
    {IDS_OLE_INIT_FAILED, u"OLE initialization failed.  Check version of OLE libraries."},
    {IDS_SOCKETS_INIT_FAILED, u"TCP/IP initialization failed."},
    {IDS_OEM_LIBRARY_MISSING, u"Cannot load the required library file, '%1'\nApplication cannot start."},
    {IDS_CLOSE_VELKAPI_ASK,
     u"Whiteboard Software has been detected on this computer. It may conflict with this software. In most cases "
     u"it is strongly recommended to close the whiteboard software.\n\nWould you like to try to close whiteboard "
     u"software now?"},
    {IDS_CLOSE_VELKAPI_FAILED,
     u"The whiteboard software could not be closed automatically. Please do this manually.\n\nClose the "
     u"whiteboard software application by selecting File->Exit.\nThen select Exit after clicking the icon located "
     u"in the system-tray on the taskbar."},
    {IDS_CLOSE_OLD_PALETTE_ASK,
     u"An earlier version of the %1 tool palette is running. It may conflict with %2.\n\nWould you like to close "
     u"it now?"},
    {IDS_CLOSE_OLD_PALETTE_FAILED,
     u"The earlier version of the %1 tool palette could not be closed automatically. Please close it manually."},
    {IDS_DEVICE_SERVICE_NOT_STARTED,
     u"Cannot start Kavro Device Service. The Service can be started via Control Panel - Administraive Tools - "
     u"Services.\nYou will not be able to capture pen strokes from the whiteboard until this service is started."},
    {IDS_TOO_MANY_INSTANCES,
     u"Too many instances of the application are running. Maximum of %1!d! instances are allowed to run "
     u"simultaneously."},
    {IDS_RETRIEVE_ARCHIVED_MEETING, u"Retrieve Archived Meeting"},
    // The stand-in meeting server listens on this machine.
    {IDS_DEFAULT_MEETING_HOST, u"localhost"},
    {IDS_DEFAULT_SERVER_DESCRIPTION, u"%1 Meeting Server"},
};

} // namespace

std::span<const SStringResource> TavrinStringTable() { return kStrings; }

} // namespace tavrin_res
