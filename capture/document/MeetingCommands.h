#pragma once
// SMeetingCommands: the ids of the meeting's commands. The document routes most of them; the
// meeting's rooms ask the main window to run the others (IHostCommands::RunCommand), so they name
// them without seeing the whole document.

#include "platform/base/WinTypes.h"

struct SMeetingCommands {
    enum ECommand : UINT {
        kCmdShareMeeting = 32800,
        kCmdJoinMeeting = 32801,
        kCmdArchiveMeeting = 1738,
        kCmdArchiveLostMeeting = 1959, // after a lost connection, of a meeting the server was to archive
        kCmdSendInvitation = 1713,
        kCmdMeetingChat = 1709,
        kCmdSyncParticipants = 1133,
        kCmdLockAnnotations = 1650,
        kCmdMeetingServers = 33300,
    };
};
