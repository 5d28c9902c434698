#pragma once
// The texts the document shows, by their string-table ids. A program's own string table wins;
// these are the texts when it has none.

#include "platform/base/String.h"

#include <span>

enum : unsigned {
    kIdsFileNotFound = 32982,
    kIdsFileTypeNotSupported = 32981,
    kIdsFileFromNewerVersion = 32984,
    kIdsEndCurrentMeeting = 32983,
    kIdsSiblingExtension = 32937,
    kIdsUntitled = 33046,
    kIdsDeletePage = 32864,
    kIdsDeleteAllPages = 32865,
    kIdsDeleteSelectedPages = 2065,
    kIdsFailedToOpen = 61697,
    kIdsFailedToSave = 61698,
    kIdsInsufficientMemory = 61706,
    kIdsMeetingEnded = 32960,
    kIdsConnectionLost = 32833,
    kIdsEndedForInactivity = 33001,
    kIdsUnknownParticipant = 11260,
    kIdsToAll = 11261,
    kIdsToGroup = 11262,
    kIdsParticipantJoined = 11263,
    kIdsNoticeSender = 11264,
    kIdsParticipantLeft = 11265,
    kIdsNameAndPlace = 11266,
    kIdsConnectedTo = 59159,
    kIdsSharing = 59160,
    kIdsCaptionShared = 59168,
    kIdsCaptionConnected = 59169,
    kIdsDuration = 32967,
    kIdsMeetingTooBusy = 59190,
    kIdsCannotOpenFile = 59192,
    kIdsPictureCannotBePlaced = 59193,
    kIdsReadInPart = 59194,
    kIdsMasterPageUnread = 59195,
    kIdsPartlyReadTitle = 59196,
    kIdsFileCutShort = 59240,
    kIdsFileRecordDamaged = 59241,
    kIdsFileAsksTooMuch = 59242,
    kIdsFileReadError = 59243,
    kIdsBoardSizeChanged = 32881,
    kIdsPictureUnreadable = 3408,
    kIdsLoadingImage = 32965,
    // Importing pages and templates.
    kIdsTemplateSizeQuestion = 2066,
    kIdsTemplateSizeCaption = 2067,
    kIdsCannotOpenImport = 11257,
    kIdsImportFailed = 11259,
    kIdsReplaceBackground = 32862,
    kIdsUnknownVersion = 32985,
    kIdsSiblingFileFilter = 33037,
    kIdsCaptureFileFilter = 33053,
};

struct SDocumentString {
    unsigned id;
    const char16_t* text;
};

// The document's own texts, which join the program's string table.
std::span<const SDocumentString> DocumentStringTable();

// The program's text for the id, or the document's own when the table has none.
CString LoadDocumentString(unsigned id);
