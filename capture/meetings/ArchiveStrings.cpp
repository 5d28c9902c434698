/*
 * Holds the English wording of the archive dialogs and messages, and builds the web address of a
 * server's archive. LoadArchiveString returns a template by id, and FillArchiveText puts values
 * into its numbered markers. The two are separate steps, so a text without markers can be shown as
 * loaded. Nothing here keeps state.
 */
#include "capture/meetings/ArchiveStrings.h"

#include <QString>

namespace kavro::meetings {

// Markers are "%1" for text and "%1!d!" for numbers, and both are filled with ready-made strings.
// The numbers are tied to the order in which callers pass their arguments, so a reworded text may
// move its markers about but must not renumber them. An unknown id gives an empty text, which
// reaches the person as a blank message.
std::u16string LoadArchiveString(int id)
{
    switch (id) {
    case IDS_ARCHIVE_PASSWORD_SHORT:
        return u"The password must be at least %1!d! characters.  Please enter a password.";
    case IDS_ARCHIVE_CODE_SHORT:
        return u"The security code must be at least %1!d! characters.  Please enter a security code.";
    case IDS_ARCHIVE_KEPT_FOREVER:
        return u"The meeting is archived on the server indefinitely (until deleted).";
    // The marker takes a date alone, without a time, because the last day counts as a whole.
    case IDS_ARCHIVE_KEPT_UNTIL:
        return u"The meeting is stored on the server until and including %1.";
    // Shown when the chosen last day lies before today; today itself is accepted.
    case IDS_ARCHIVE_AT_LEAST_A_DAY:
        return u"The meeting must be stored at least for one day.";
    // Takes the server's maximum in days first and then the last date that allows. With a maximum
    // of 30 days, the second value is the date 30 days from now.
    case IDS_ARCHIVE_TOO_LONG:
        return u"The server cannot store meetings for more than %1!d! day(s).\n\nMeetings archived today can be "
               u"stored up until %2.";
    case IDS_ARCHIVE_ANY_TIME:
        return u"The meeting can be retrieved any time (until deleted).";
    case IDS_ARCHIVE_NO_PARAMETERS:
        return u"Not all the information required to process your request has been received from the "
               u"server.\n\nPlease wait a few seconds and try again.";
    case IDS_ARCHIVE_CONDITIONS:
        return u"Conditions of Use";
    case IDS_ARCHIVE_START_AFTER_END:
        return u"The Start date and time cannot be later than the End date and time.";
    // The marker takes the last day of storage, not the end of access that was refused.
    case IDS_ARCHIVE_PERIOD_OUTSIDE:
        return u"The start and end date of the meeting availability period must be within the time the meeting is "
               u"stored on the server (%1). Please correct the dates.";
    case IDS_ARCHIVE_NO_RESPONSE:
        return u"No response from the server received in %1!d! seconds.";
    case IDS_ARCHIVE_WILL_ARCHIVE:
        return u"The meeting will be automatically archived on the server when it is ended.";
    case IDS_ARCHIVE_NO_SPACE:
        return u"The server does not have enough space to archive the meeting.";
    case IDS_ARCHIVE_NOT_ACCEPTED:
        return u"The server did not accept the request to archive the meeting due to an error.";
    // Two ids share one wording, so each can be changed apart from the other.
    case IDS_ARCHIVE_WAITING:
    case IDS_ARCHIVE_WAITING_SERVER:
        return u"Waiting for the response from the server...";
    case IDS_ARCHIVE_WAITING_AT_END:
        return u"Waiting while the server archives the meeting...";
    // The marker is filled from the arguments, but the URL announced at the end has none: whoever
    // shows this text has to add the address itself.
    case IDS_ARCHIVE_ARCHIVED_AS:
        return u"The meeting has been archived on the server as:\n%1\n\nYou can access the meeting either from this "
               u"application or from a web browser using the following URL:";
    case IDS_ARCHIVE_NOT_ARCHIVED:
        return u"The server did not archive the meeting due to an error.";
    case IDS_ARCHIVE_REVOKED:
        return u"The request to archive the current meeting has been cancelled.\nThe meeting will not be archived "
               u"on the server.";
    case IDS_ARCHIVE_SAVE_FIRST:
        return u"The meeting must be saved before it can be archived.\nWould you like to save the meeting and "
               u"continue?";
    case IDS_ARCHIVE_FILE_OPEN_FAILED:
        return u"Cannot open the current meeting file (%1).";
    case IDS_ARCHIVE_FILE_EMPTY:
        return u"The meeting file (%1) is empty.";
    case IDS_ARCHIVE_FILE_READ_FAILED:
        return u"Error reading the current meeting file (%1).";
    case IDS_ARCHIVE_SENDING_FILE:
        return u"Sending the meeting file to the server...";
    case IDS_ARCHIVE_FILE_SEND_FAILED:
        return u"Error sending the current meeting file (%1) to the server, error message: %2.";
    case IDS_ARCHIVE_RESULT_UNKNOWN:
        return u"No response has been received from the server. It cannot be verified if the meeting file has "
               u"been archived successfully.";
    // Like the text above for a named meeting, this ends in a colon and carries no marker for the
    // URL.
    case IDS_ARCHIVE_ARCHIVED:
        return u"The meeting has been successfully archived on the server.\n\nYou can access the meeting either from "
               u"this application or from a web browser using the following URL:";
    case IDS_ARCHIVE_UPLOAD_CANCELLED:
        return u"Archiving the meeting has been cancelled.";
    // A complete question to be answered with yes or no. CArchiveExchange asks it before a
    // password or code leaves over a connection without TLS.
    case IDS_ARCHIVE_SECRET_IN_CLEAR:
        return u"The connection to this server is not secure: the archived meeting's password or security code "
               u"would travel in clear text, readable on the way.\n\nSend it anyway?";
    case IDS_ARCHIVE_FILE_TOO_LARGE:
        return u"The meeting file (%1) is larger than the server's archive accepts.";
    case IDS_ARCHIVE_NOT_CONNECTED:
        return u"The connection to the server is not properly established.";
    // CArchiveExchange shows this when the server's version is below kFirstArchiveServerVersion.
    case IDS_ARCHIVE_OLD_SERVER:
        return u"The version of the server you are connected to does not support archiving meetings.";
    // The message for a step that ran out of time, whether the server never accepted the
    // connection or left a request unanswered.
    case IDS_ARCHIVE_NO_PROPER_ANSWER:
        return u"The selected server does not respond properly.";
    case IDS_ARCHIVE_LOCAL_EDITION:
        return u"The selected server is the local edition of the meeting server. It does not support archives.";
    // The reason is the session's own error text, put in as it stands.
    case IDS_ARCHIVE_SEND_FAILED:
        return u"Error sending command to the server (reason: %1).";
    // Status shown for look-ups, deletes and changes alike, so the wording must not name one
    // command.
    case IDS_ARCHIVE_GETTING_INFO:
        return u"Getting information about the meeting...";
    case IDS_ARCHIVE_NOT_FOUND:
        return u"This meeting was not found on the server.\n\nWould you like to search the server?";
    // This wait has a limit of its own, 90 seconds by default against 20 for other replies.
    case IDS_ARCHIVE_PREPARING:
        return u"Waiting for the server to prepare meeting for retrieving...";
    case IDS_ARCHIVE_RETRIEVE_PROBLEM:
        return u"The server has experienced a problem retrieving the meeting.\nPlease try again later. If this "
               u"problem persists, please contact the administrator of the server.";
    // The marker takes a whole sentence from AvailabilityText, which is why it stands alone on the
    // second line.
    case IDS_ARCHIVE_NOT_AVAILABLE_NOW:
        return u"The meeting is not available at this time since it has been published with a time release "
               u"option.\n%1";
    // The three period texts share one numbering: 1 and 2 are the date and time of the start, 3
    // and 4 those of the end. The text for an end alone therefore begins at 3, and its caller
    // passes two empty values before it.
    case IDS_ARCHIVE_FROM_UNTIL_DELETED:
        return u"The meeting can be retrieved from %1, %2 until deleted from the server.";
    case IDS_ARCHIVE_UNTIL:
        return u"The meeting can be retrieved any time until %3, %4.";
    case IDS_ARCHIVE_FROM_UNTIL:
        return u"The meeting can be retrieved from %1, %2 until %3, %4.";
    case IDS_ARCHIVE_EXACT_NAME:
        return u"Please specify the exact meeting name.";
    case IDS_ARCHIVE_DOWNLOAD_FAILED:
        return u"Error retrieving the meeting. Please try again later.";
    case IDS_ARCHIVE_TEMPORARY_FAILED:
        return u"Error writing temporary copy of the retrieved meeting on the disk. Please check that your "
               u"computer has enough available disk space.";
    // Number found first, number displayed second; the two differ when the server found more
    // meetings than one request can ask about.
    case IDS_ARCHIVE_FOUND_COUNT:
        return u"%1!d! meeting(s) found, %2!d! displayed";
    case IDS_ARCHIVE_NO_SEARCH:
        return u"At least one search option must be defined.";
    case IDS_ARCHIVE_NAME_EMPTY:
        return u"The meeting name can not be empty when searching by the meeting name.";
    case IDS_ARCHIVE_OWNER_EMPTY:
        return u"The owner name can not be empty when searching by the owner name.";
    case IDS_ARCHIVE_FROM_AFTER_TO:
        return u"The 'from' date and time cannot be later than the 'to' date and time.";
    case IDS_ARCHIVE_NOTHING_FOUND:
        return u"No meeting found for these search options.";
    case IDS_ARCHIVE_PASSWORD_FOR:
        return u"A password is required to access the meeting:\n%1";
    // Also shown when the security code of a delete or a change is refused, although the wording
    // speaks of a password.
    case IDS_ARCHIVE_WRONG_SECRET:
        return u"Incorrect password.  Please try again.";
    case IDS_ARCHIVE_DELETED:
        return u"The meeting has been successfully deleted.";
    case IDS_ARCHIVE_DELETE_PROBLEM:
        return u"The server has experienced a problem deleting the meeting.\nIf this problem persists, please "
               u"contact the administrator of the server.";
    case IDS_ARCHIVE_DELETE_QUESTION:
        return u"Are you sure that you want to delete meeting: %1?";
    case IDS_ARCHIVE_NO_DATA_YET:
        return u"No data for this meeting received from the server yet. Please wait a moment.";
    case IDS_ARCHIVE_CHANGED:
        return u"The meeting attributes have been successfully changed.";
    case IDS_ARCHIVE_CHANGE_PROBLEM:
        return u"The server has experienced a problem changing attributes of the meeting.\nIf this problem "
               u"persists, please contact the administrator of the server.";
    case IDS_ARCHIVE_CODE_FOR:
        return u"A security code is required to access the meeting:\n%1";
    case IDS_ARCHIVE_PLACEHOLDER_ROW:
        return u"Querying the server...";
    // Seven entries in one string with a comma between them, so an entry cannot contain a comma
    // itself.
    case IDS_ARCHIVE_RECENT_PERIODS:
        return u"Today,This week,This month,Last 7 days,Last 30 days,Last 60 days,Last 90 days";
    case IDS_ARCHIVE_CAPTION:
        return u"Archive Meeting";
    case IDS_ARCHIVE_EDIT_CAPTION:
        return u"Edit Archived Meeting";
    case IDS_ARCHIVE_PASSWORDS_DIFFER:
        return u"The two passwords are not identical. Please enter the same password twice.";
    case IDS_ARCHIVE_CODES_DIFFER:
        return u"The two security codes are not identical. Please enter the same security code twice.";
    case IDS_ARCHIVE_ENTER_NAME:
        return u"Please enter a meeting name.";
    // Unknown ids end here instead of failing.
    default:
        return {};
    }
}

} // namespace kavro::meetings

namespace kavro::meetings {

// Replaces each marker wherever it occurs, the first argument for number 1 and so on. The values
// "12" and "5" turn "%1!d! meeting(s) found, %2!d! displayed" into "12 meeting(s) found, 5
// displayed". An argument without a marker is ignored, and a marker without an argument stays in
// the text.
std::u16string FillArchiveText(std::u16string text, std::initializer_list<std::u16string> arguments)
{
    int n = 1;
    for (const std::u16string& argument : arguments) {
        // One character holds the number, so at most nine arguments can be given.
        const std::u16string digit(1, static_cast<char16_t>(u'0' + n++));
        // The longer form has to go first: replacing "%1" in "%1!d!" would leave "!d!" behind in
        // the text.
        for (const std::u16string& marker : { u"%" + digit + u"!d!", u"%" + digit }) {
            // The search resumes behind the inserted value, so a value that contains its own
            // marker does not make the loop run for ever.
            for (size_t at = text.find(marker); at != std::u16string::npos;
                 at = text.find(marker, at + argument.size()))
                text.replace(at, marker.size(), argument);
        }
    }
    return text;
}

// The address must come without a port: a colon in it is taken as the sign of IPv6, and the whole
// would be bracketed. One that already starts with a bracket is left alone. The search for a colon
// comes first and fails on an empty address, so front is not called on one.
std::u16string BuildArchiveWebUrl(const std::u16string& serverAddress, unsigned port)
{
    // An IPv6 address is bracketed before its port, as in any web address.
    const bool v6 = serverAddress.find(u':') != std::u16string::npos && serverAddress.front() != u'[';
    std::u16string host = v6 ? u"[" + serverAddress + u"]" : serverAddress;
    // Port 80 is the default for http and 0 stands for no port given, so both are left out; 8080
    // is added as ":8080".
    if (port != 80 && port != 0)
        host += u":" + QString::number(port).toStdU16String();
    return u"http://" + host + u"/Kavro";
}

} // namespace kavro::meetings
