/*
 * Keeps the built-in English wording of the document's messages, captions and file filter labels,
 * and looks texts up by id. LoadDocumentString puts the whole table into the shared CStringTable
 * on its first call and from then on asks only that shared table. It fills no placeholders itself,
 * so a caller that needs a finished sentence must do that afterwards.
 */
#include "capture/document/DocumentStrings.h"

#include "platform/ui/StringTable.h"

namespace {

// Placeholders follow the Windows FormatMessage style: %1 is the first argument, !d! after it
// prints a whole number, and %% is a plain percent sign, so 40 turns the kIdsLoadingImage text
// into "Loading image: 40% done". The numbers are tied to the callers' argument order, not to the
// order in the sentence: kIdsCaptionShared shows %4 before %2, and kIdsFileFromNewerVersion uses
// %2 without any %1. Renumbering a text to look tidy would put the wrong value in it.
const SDocumentString kTexts[] = {
    { kIdsFileNotFound, u"File not found." },
    { kIdsFileTypeNotSupported, u"This file type is not supported." },
    { kIdsFileFromNewerVersion,
        u"This file was created by a newer version of the software. To open this file, install the latest "
        u"version of %2." },
    { kIdsEndCurrentMeeting, u"This will end the current meeting." },
    { kIdsSiblingExtension, u"QSA" },
    { kIdsUntitled, u"Untitled%1!d!" },
    { kIdsDeletePage, u"Are you sure you want to delete this page?\nAll data will be lost." },
    { kIdsDeleteAllPages, u"Are you sure that you want to delete all pages?\nAll data will be lost." },
    { kIdsDeleteSelectedPages, u"Are you sure you want to delete the selected pages?\nAll data will be lost." },
    { kIdsFailedToOpen, u"Failed to open document." },
    { kIdsCannotOpenFile, u"\"%1\" cannot be opened.\n\n%2" },
    { kIdsBoardSizeChanged,
        u"The calibrated board size is different than your current setting and will be used for newly "
        u"created pages.\n\nWould you also like to use the new size for your current active page?" },
    { kIdsPictureCannotBePlaced,
        u"\"%1\" cannot be placed on the page: it is not a picture the program reads (PNG, JPEG, BMP, GIF, "
        u"TIFF or an enhanced metafile), or it is damaged." },
    { kIdsPictureUnreadable,
        u"Some pictures in %1 could not be read and are shown empty; the file may be damaged. Saving "
        u"keeps their bytes as they are. The rest of the document has been opened." },
    { kIdsReadInPart,
        u"\"%1\" is damaged and could be read only in part: %2 of its %3 pages were kept and are shown. "
        u"The file is left as it is; save the pages under a new name to keep them." },
    { kIdsMasterPageUnread, u"Its master page could not be read." },
    { kIdsPartlyReadTitle, u"%1 (partly read)" },
    { kIdsFileCutShort,
        u"The file is damaged: it ends after %1 bytes, in the middle of its content. It may have been cut "
        u"short while it was copied or saved." },
    { kIdsFileRecordDamaged,
        u"The file is damaged: what it holds at byte %1 (of %2 bytes) is not what this program writes there." },
    { kIdsFileAsksTooMuch,
        u"The file is damaged: what it holds at byte %1 asks for more memory than the computer has." },
    { kIdsFileReadError, u"The file could not be read: %1." },
    { kIdsFailedToSave, u"Failed to save document." },
    { kIdsLoadingImage, u"Loading image: %1!d!%% done" },
    { kIdsInsufficientMemory, u"Insufficient memory to perform operation." },
    { kIdsMeetingEnded, u"The meeting has ended." },
    { kIdsConnectionLost, u"Lost connection to the server." },
    { kIdsEndedForInactivity, u"The meeting ended due to inactivity." },
    { kIdsUnknownParticipant, u"[unknown]" },
    { kIdsToAll, u"[ALL]" },
    { kIdsToGroup, u"[group]" },
    { kIdsParticipantJoined, u"Participant %1 has joined the meeting" },
    { kIdsNoticeSender, u"*****" },
    { kIdsParticipantLeft, u"Participant %1 has left the meeting" },
    { kIdsNameAndPlace, u"%1 (%2)" },
    { kIdsConnectedTo, u"Connected to meeting: %1" },
    { kIdsSharing, u"Sharing meeting: %1 (%2)" },
    { kIdsCaptionShared, u"%1 - Shared as %4  %2 - %3" },
    { kIdsCaptionConnected, u"%1 - Connected to %4  %2 - %3" },
    { kIdsDuration, u" Duration: %1" },
    { kIdsMeetingTooBusy,
        u"The meeting sent more changes than this program can hold. The connection to the meeting was "
        u"closed; join it again to receive the meeting anew." },
    { kIdsTemplateSizeQuestion,
        u"The page size of this template is different than your current page.\nWould you like to change the "
        u"size of this page to match this template?" },
    { kIdsTemplateSizeCaption, u"Template Size Mismatch" },
    { kIdsCannotOpenImport, u"Cannot open file or unknown file format" },
    { kIdsImportFailed, u"Error importing the meeting (may be wrong format of the file or not enough resources)" },
    { kIdsReplaceBackground, u"Would you like to replace the Current Background with the Template Background?" },
    { kIdsUnknownVersion,
        u"This file was created by a newer or unknown version of the software. Installing the latest version "
        u"of %2 may help." },
    { kIdsSiblingFileFilter, u"Quosta File (*.QSA)" },
    { kIdsCaptureFileFilter, u"Capture File (*.WBD)" },
};

} // namespace

// The span points into a constant array with static storage, so it stays valid for the whole run.
// Its length comes from the array, so a new row is included without a count to update.
std::span<const SDocumentString> DocumentStringTable() { return kTexts; }

// The initialiser of a function-local static runs once, even when several threads make the first
// call together: the others wait for it, so none reaches the lookup before the texts are added.
// Should AddAll throw, the next call tries again.
CString LoadDocumentString(unsigned id)
{
    // The document's texts join the program's table when first asked for; an id the program's
    // own table holds keeps the program's text.
    static const bool added = CStringTable::Instance().AddAll(DocumentStringTable());
    (void)added;
    // Asking the shared table instead of searching kTexts is what lets a program's own wording
    // win.
    return CStringTable::Instance().Get(id);
}
