#pragma once
// Resource ids of the capture program: string table entries, frame and icon
// ids, and the command ids the start-up and the frame use.

namespace tavrin_res {

// Frame, templates and icons.
constexpr unsigned IDR_MAINFRAME = 128;
constexpr unsigned IDR_MEETINGTYPE = 129;
constexpr unsigned IDR_CAPTURETYPE = 130;
constexpr unsigned IDI_DOCUMENT = 131;

// Product-name table: the values of "%1".."%6" in substituted texts.
constexpr unsigned IDS_FAMILY_NAME = 31;
constexpr unsigned IDS_SIBLING_EDITION = 33;
constexpr unsigned IDS_HARDWARE_NAME = 34;
constexpr unsigned IDS_PRESENTER_NAME = 35;
constexpr unsigned IDS_GALLERY_NAME = 36;
constexpr unsigned IDS_PROGRAM_NAME = 37;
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
constexpr unsigned IDS_TOO_MANY_INSTANCES = 3401;
constexpr unsigned IDS_RETRIEVE_ARCHIVED_MEETING = 3664;

// Meeting-server defaults.
constexpr unsigned IDS_DEFAULT_MEETING_HOST = 33007;
constexpr unsigned IDS_DEFAULT_SERVER_DESCRIPTION = 33011;

// Commands.
constexpr unsigned ID_APP_EXIT = 57665;
constexpr unsigned ID_APP_ABOUT = 57664;
constexpr unsigned ID_FILE_NEW = 57600;
constexpr unsigned ID_FILE_OPEN = 57601;
constexpr unsigned ID_FILE_CLOSE = 57602;
constexpr unsigned ID_JOIN_LEAVE_MEETING = 32801;

} // namespace tavrin_res
