/*
 * Turns the meeting layer's numeric string ids into their English UTF-16 texts through one switch,
 * and defines two connection texts that have no id. The lookup keeps no state: each call builds a
 * new string, so the caller may edit the result freely. Texts with inserts come back unfilled,
 * with marks such as %1 still in place, and whoever shows them has to fill them first.
 */
#include "capture/meetings/MeetingStrings.h"

namespace kavro::meetings {

// Namespace-scope const arrays are private to their source file by default. The extern
// declarations in the included header are what let other files link to these two.
const char16_t kLostConnectionText[] = u"Lost connection to the server.";
const char16_t kSendErrorText[] = u"Error sending data to server!";

// Takes a plain int, so a number outside the enum is a legal argument and ends in the default
// branch.
std::u16string LoadMeetingString(int id)
{
    // Because the switch runs on an int, compilers do not warn about an enumerator without a case.
    // A new id needs its case added here, or it silently yields an empty text.
    switch (id) {
    case IDS_SOCKET_CREATE_FAILED:
        return u"Failed to create a socket.";
    case IDS_NETWORK_CONNECTION_FAILED:
        return u"Cannot establish network connection. Please contact your system administrator.";
    // The transport picks this text at once for an unreachable network or host or a timeout, but
    // for a refused connection only after the sixth attempt. With a proxy in use it takes
    // IDS_PROXY_UNREACHABLE instead.
    case IDS_SERVER_UNREACHABLE:
        return u"Cannot connect to the specified server. Server name or IP address may be invalid.";
    // ProxyRefusalText replaces only the first occurrence of each mark, so each may stand here
    // just once. The status already starts with its code: for port 443 and a reply of "HTTP/1.0
    // 403 Forbidden", %2 becomes 443 and %3 becomes "403 Forbidden".
    case IDS_PROXY_HTTP_ERROR:
        return u"The proxy server did not open the connection to the meeting server %1 on port %2.\n\nProxy server "
               u"returned the following HTTP error:\n%3.";
    case IDS_PROXY_UNREACHABLE:
        return u"Cannot connect to the specified proxy server.  Server name or IP address may be invalid.";
    case IDS_PROXY_NO_COMMUNICATION:
        return u"Cannot communicate with proxy server.";
    case IDS_CONNECT_CANCELED:
        return u"Connection attempt canceled.";
    case IDS_NO_SUCH_MEETING:
        return u"This meeting does not exist!\nEither it has not started or the meeting name is not entered correctly.";
    case IDS_WRONG_PASSWORD:
        return u"The password you specified for this meeting is incorrect.";
    case IDS_MEETING_NAME_IN_USE:
        return u"The meeting name you specified is already in use.\nPlease use another meeting name.";
    case IDS_MEETING_FULL:
        return u"The meeting is full.\nNo more participants can join this meeting.";
    case IDS_OLD_VERSION:
        return u"You are using an old version of this product.  Please get the latest version.";
    case IDS_TOO_MANY_MEETINGS:
        return u"Cannot share a meeting.\nMaximum number of active meetings has been reached. Please try later.";
    case IDS_CLIENT_NOT_SUPPORTED:
        return u"The server you have selected does not support this client.\nPlease choose another server.";
    case IDS_OLD_SERVER_WARNING:
        return u"Warning: This server does not support some of the new features supported by your client. You may "
               u"wish to connect to a different server or ask server's system administrator to upgrade the Rellium.";
    case IDS_ERROR_CAPTION:
        return u"Error";
    case IDS_DESCRIPTION_REQUIRED:
        return u"A description is required.";
    case IDS_DESCRIPTION_EXISTS:
        return u"A server with this description already exists.";
    case IDS_COLUMN_SERVER:
        return u"Server";
    case IDS_THIS_PC:
        return u"This PC";
    case IDS_BUILT_IN_SERVER:
        return u"Kavro Server";
    // This is an address, not wording: the IPv4 loopback, which must stay the same in every
    // language.
    case IDS_LOCAL_SERVER_ADDRESS:
        return u"127.0.0.1";
    case IDS_COLUMN_ADDRESS:
        return u"DNS Name/IP Address";
    case IDS_SELECT_MEETING_SERVER:
        return u"Select Meeting Server";
    case IDS_COLUMN_PORT:
        return u"Port";
    case IDS_ENTER_YOUR_NAME:
        return u"Please enter a name to identify yourself to other participants.";
    case IDS_ENTER_MEETING_NAME:
        return u"Please enter a meeting name.";
    case IDS_PASSWORDS_DIFFER:
        return u"The two passwords are not identical. Please enter the same password twice.";
    case IDS_PASSWORD_TOO_SHORT:
        return u"Password must be at least 6 characters.";
    // The compiler joins adjacent literals with nothing between them, so the space at the end of
    // each piece is needed to keep the words apart.
    case IDS_DENY_MISMATCHED_NOTE:
        return u"Please note:  Some features of this software (image objects, layers, background settings, master "
               u"page, cover sheet, etc.) may not appear consistent on participant computers that are running a "
               u"different version of the software from the host version. Checking this option will prevent remote "
               u"participants with these incompatible versions from connecting to the shared meeting.";
    case IDS_CANNOT_START_SERVER:
        return u"Cannot start server!";
    // The line breaks around the text let it stand between a message and the server's own words.
    case IDS_SERVER_MESSAGE_FOLLOWS:
        return u"\n\nMessage from the server:\n";
    case IDS_INVALID_IP_ADDRESS:
        return u"Invalid IP Address";
    case IDS_INVALID_SUBNET_MASK:
        return u"Invalid Subnet mask";
    case IDS_INVALID_PORT:
        return u"The port must be a number from 1 to 65535.";
    case IDS_STATUS_CONNECTING:
        return u"Connecting to Server...";
    case IDS_STATUS_ESTABLISHED:
        return u"Connection to server established";
    case IDS_STATUS_IN_MEETING:
        return u"Connected to Meeting";
    // "%1!d!" is the Windows message-format insert for a decimal number: page 2 of 5 gives
    // "Sending Page 2 of 5". Replacing just "%1" would leave "!d!" in the text.
    case IDS_STATUS_SENDING_PAGE:
        return u"Sending Page %1!d! of %2!d!";
    case IDS_STATUS_RECEIVING_PAGE:
        return u"Receiving Page %1!d! of %2!d!";
    case IDS_STATUS_CLOSE:
        return u"Close";
    case IDS_STATUS_ASK_DISCONNECT:
        return u"Do you want to disconnect from the server?";
    case IDS_STATUS_FINDING_PROXY:
        return u"Looking for the proxy server...";
    case IDS_STATUS_SECURE:
        return u"Secure: the meeting is encrypted";
    case IDS_STATUS_NOT_SECURE:
        return u"Not secure: the meeting travels in clear text";
    case IDS_PASSWORD_IN_CLEAR:
        return u"The connection to this server is not secure: the meeting password would travel in clear "
               u"text, readable on the way.\n\nSend the password anyway?";
    // The same range is worded separately under IDS_INVALID_PORT, so the two texts have to agree.
    case IDS_PROXY_PORT_RANGE:
        return u"Port number must be from 1 to 65535";
    case IDS_PARTICIPANT_YES:
        return u"Yes";
    case IDS_PARTICIPANT_NO:
        return u"No";
    case IDS_ROLE_ORGANIZER:
        return u"Meeting Organizer";
    case IDS_ROLE_PARTICIPANT:
        return u"Meeting Participant";
    case IDS_HOST_NAME_UNKNOWN:
        return u"Unknown";
    case IDS_HOST_NAME_SEARCHING:
        return u"Searching...";
    case IDS_NOT_IN_MEETING:
        return u"N/A (not in a meeting)";
    // The ampersand makes the letter after it the access key. The participant commands use V, N,
    // D, A and P, and the variants of one command share its letter, so a reworded text should not
    // take a letter of another command.
    case IDS_SET_VIEW_ONLY:
        return u"Set &View Only";
    case IDS_SET_VIEW_ONLY_ONE:
        return u"Set &View Only for Participant  %1";
    case IDS_SET_INTERACTIVE_ONE:
        return u"Set I&nteractive for Participant  %1";
    case IDS_DISMISS:
        return u"&Dismiss Participant";
    case IDS_DISMISS_ONE:
        return u"&Dismiss Participant  %1";
    case IDS_SET_VIEW_ONLY_SEVERAL:
        return u"Set &View Only for Selected %1!d! Participants";
    case IDS_SET_INTERACTIVE_SEVERAL:
        return u"Set I&nteractive for Selected %1!d! Participants";
    case IDS_DISMISS_SEVERAL:
        return u"&Dismiss Selected %1!d! Participants";
    case IDS_PARTICIPANTS_CAPTION:
        return u"%1 - %2 - Participants";
    case IDS_ALLOW_ANNOTATIONS:
        return u"&Allow Annotations";
    case IDS_PARTICIPANT_INFORMATION:
        return u"&Participant Information...";
    case IDS_SYNCHRONIZE_ALL:
        return u"Synchronize all participants to view what you are viewing";
    // An unknown id gives an empty string, not an error, so a caller that shows the result
    // unchecked shows a blank message.
    default:
        return {};
    }
}

} // namespace kavro::meetings
