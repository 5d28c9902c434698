#pragma once
// Texts of the meeting layer by string-table id. The program's resource
// table will hold them; until then the meeting layer carries its own.

#include <string>

namespace kavro::meetings {

enum MeetingStringId : int {
    IDS_SOCKET_CREATE_FAILED = 32834,
    IDS_NETWORK_CONNECTION_FAILED = 32838,
    IDS_SERVER_UNREACHABLE = 32839,
    IDS_PROXY_HTTP_ERROR = 32842,
    IDS_PROXY_UNREACHABLE = 32843,
    IDS_PROXY_NO_COMMUNICATION = 32844,
    IDS_CONNECT_CANCELED = 32848,
    IDS_NO_SUCH_MEETING = 32996,
    IDS_WRONG_PASSWORD = 32997,
    IDS_MEETING_NAME_IN_USE = 32998,
    IDS_MEETING_FULL = 32999,
    IDS_OLD_VERSION = 33000,
    IDS_TOO_MANY_MEETINGS = 33002,
    IDS_CLIENT_NOT_SUPPORTED = 33208,
    IDS_OLD_SERVER_WARNING = 11308,
    IDS_ERROR_CAPTION = 33004,
    IDS_DESCRIPTION_REQUIRED = 33005,
    IDS_DESCRIPTION_EXISTS = 33006,
    IDS_COLUMN_SERVER = 33009,
    IDS_THIS_PC = 33010,
    IDS_BUILT_IN_SERVER = 33011,
    IDS_LOCAL_SERVER_ADDRESS = 33012,
    IDS_COLUMN_ADDRESS = 33013,
    IDS_SELECT_MEETING_SERVER = 33014,
    IDS_COLUMN_PORT = 59187,
    IDS_ENTER_YOUR_NAME = 38,
    IDS_ENTER_MEETING_NAME = 32992,
    IDS_PASSWORDS_DIFFER = 32916,
    IDS_PASSWORD_TOO_SHORT = 32994,
    IDS_DENY_MISMATCHED_NOTE = 33054,
    IDS_CANNOT_START_SERVER = 33019,
    IDS_SERVER_MESSAGE_FOLLOWS = 33020,
    IDS_INVALID_IP_ADDRESS = 33219,
    IDS_INVALID_SUBNET_MASK = 33220,
    IDS_INVALID_PORT = 33221, // the port of an entry must be a real port
    // The connection-status dialog.
    IDS_STATUS_CONNECTING = 33209,
    IDS_STATUS_ESTABLISHED = 33210,
    IDS_STATUS_IN_MEETING = 33211,
    IDS_STATUS_SENDING_PAGE = 33212, // "%1!d!" and "%2!d!": page and count
    IDS_STATUS_RECEIVING_PAGE = 33213,
    IDS_STATUS_CLOSE = 33214,
    IDS_STATUS_ASK_DISCONNECT = 33215,
    IDS_STATUS_FINDING_PROXY = 33216,
    IDS_STATUS_SECURE = 33240,
    IDS_STATUS_NOT_SECURE = 33241,
    IDS_PASSWORD_IN_CLEAR = 33242,
    // The proxy settings page.
    IDS_PROXY_PORT_RANGE = 3221,
    // The participant information dialog.
    IDS_PARTICIPANT_YES = 11271,
    IDS_PARTICIPANT_NO = 11272,
    IDS_ROLE_ORGANIZER = 11273,
    IDS_ROLE_PARTICIPANT = 11274,
    IDS_HOST_NAME_UNKNOWN = 11275,
    IDS_HOST_NAME_SEARCHING = 11276,
    IDS_NOT_IN_MEETING = 11277,
    // The participant list and its frame.
    IDS_SET_VIEW_ONLY = 11220,
    IDS_SET_VIEW_ONLY_ONE = 11221, // "%1": the name
    IDS_SET_INTERACTIVE_ONE = 11222,
    IDS_DISMISS = 11223,
    IDS_DISMISS_ONE = 11224,
    IDS_SET_VIEW_ONLY_SEVERAL = 11225, // "%1!d!": the count
    IDS_SET_INTERACTIVE_SEVERAL = 11226,
    IDS_DISMISS_SEVERAL = 11227,
    IDS_PARTICIPANTS_CAPTION = 11228, // "%1": the program, "%2": the document
    IDS_ALLOW_ANNOTATIONS = 1650,
    IDS_PARTICIPANT_INFORMATION = 1687,
    IDS_SYNCHRONIZE_ALL = 1133,
};

// The text of an id; empty for an id the meeting layer does not know.
std::u16string LoadMeetingString(int id);

extern const char16_t kLostConnectionText[]; // "Lost connection to the server."
extern const char16_t kSendErrorText[]; // "Error sending data to server!"

} // namespace kavro::meetings
