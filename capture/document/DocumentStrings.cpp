#include "capture/document/DocumentStrings.h"

#include "platform/ui/StringTable.h"

CString LoadDocumentString(unsigned id)
{
    CString text;
    if (CStringTable::Instance().Load(id, text))
        return text;
    switch (id) {
    case kIdsFileNotFound:
        return u"File not found.";
    case kIdsFileTypeNotSupported:
        return u"This file type is not supported.";
    case kIdsFileFromNewerVersion:
        return u"This file was created by a newer version of the software. To open this file, install the latest "
               u"version of %2.";
    case kIdsEndCurrentMeeting:
        return u"This will end the current meeting.";
    case kIdsSiblingExtension:
        return u"QSA";
    case kIdsUntitled:
        return u"Untitled%1!d!";
    case kIdsDeletePage:
        return u"Are you sure you want to delete this page?\nAll data will be lost.";
    case kIdsDeleteAllPages:
        return u"Are you sure that you want to delete all pages?\nAll data will be lost.";
    case kIdsDeleteSelectedPages:
        return u"Are you sure you want to delete the selected pages?\nAll data will be lost.";
    case kIdsFailedToOpen:
        return u"Failed to open document.";
    case kIdsCannotOpenFile:
        return u"\"%1\" cannot be opened.\n\n%2";
    case kIdsBoardSizeChanged:
        return u"The calibrated board size is different than your current setting and will be used for newly "
               u"created pages.\n\nWould you also like to use the new size for your current active page?";
    case kIdsPictureCannotBePlaced:
        return u"\"%1\" cannot be placed on the page: it is not a picture the program reads (PNG, JPEG, BMP, GIF, "
               u"TIFF or an enhanced metafile), or it is damaged.";
    case kIdsPictureUnreadable:
        return u"Some pictures in %1 could not be read and are shown empty; the file may be damaged. Saving "
               u"keeps their bytes as they are. The rest of the document has been opened.";
    case kIdsReadInPart:
        return u"\"%1\" is damaged and could be read only in part: %2 of its %3 pages were kept and are shown. "
               u"The file is left as it is; save the pages under a new name to keep them.";
    case kIdsMasterPageUnread:
        return u"Its master page could not be read.";
    case kIdsPartlyReadTitle:
        return u"%1 (partly read)";
    case kIdsFileCutShort:
        return u"The file is damaged: it ends after %1 bytes, in the middle of its content. It may have been cut "
               u"short while it was copied or saved.";
    case kIdsFileRecordDamaged:
        return u"The file is damaged: what it holds at byte %1 (of %2 bytes) is not what this program writes there.";
    case kIdsFileAsksTooMuch:
        return u"The file is damaged: what it holds at byte %1 asks for more memory than the computer has.";
    case kIdsFileReadError:
        return u"The file could not be read: %1.";
    case kIdsFailedToSave:
        return u"Failed to save document.";
    case kIdsLoadingImage:
        return u"Loading image: %1!d!%% done";
    case kIdsInsufficientMemory:
        return u"Insufficient memory to perform operation.";
    case kIdsMeetingEnded:
        return u"The meeting has ended.";
    case kIdsConnectionLost:
        return u"Lost connection to the server.";
    case kIdsEndedForInactivity:
        return u"The meeting ended due to inactivity.";
    case kIdsUnknownParticipant:
        return u"[unknown]";
    case kIdsToAll:
        return u"[ALL]";
    case kIdsToGroup:
        return u"[group]";
    case kIdsParticipantJoined:
        return u"Participant %1 has joined the meeting";
    case kIdsNoticeSender:
        return u"*****";
    case kIdsParticipantLeft:
        return u"Participant %1 has left the meeting";
    case kIdsNameAndPlace:
        return u"%1 (%2)";
    case kIdsConnectedTo:
        return u"Connected to meeting: %1";
    case kIdsSharing:
        return u"Sharing meeting: %1 (%2)";
    case kIdsCaptionShared:
        return u"%1 - Shared as %4  %2 - %3";
    case kIdsCaptionConnected:
        return u"%1 - Connected to %4  %2 - %3";
    case kIdsDuration:
        return u" Duration: %1";
    case kIdsMeetingTooBusy:
        return u"The meeting sent more changes than this program can hold. The connection to the meeting was "
               u"closed; join it again to receive the meeting anew.";
    default:
        return CString();
    }
}
