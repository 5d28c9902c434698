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
};

// The text of an id; empty for an id the meeting layer does not know.
std::u16string LoadMeetingString(int id);

extern const char16_t kLostConnectionText[]; // "Lost connection to the server."
extern const char16_t kSendErrorText[]; // "Error sending data to server!"

} // namespace kavro::meetings
