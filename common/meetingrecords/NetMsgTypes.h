/*
 * Names the values of a message's first byte, the one that follows the frame's length field.
 * SNetObjectIds uses them both as indexes into its 256-entry layout table and as case labels, so
 * the numbers are part of the wire format: changing one makes peers misread each other. A new type
 * that names objects also needs an entry in that table, since a type without one is taken to name
 * none.
 */
#pragma once
// Type bytes of the meeting messages.

#include <cstdint>

namespace kavro::meetings::msg {

// Session level
constexpr uint8_t kParticipantNotice = 1;
constexpr uint8_t kUserInfo = 2;
constexpr uint8_t kBoardSize = 10;
constexpr uint8_t kParticipantBoardAck = 11;
constexpr uint8_t kMeetingData = 12;
constexpr uint8_t kMeetingEnded = 13;
constexpr uint8_t kInitialDownload = 43; // decimal count of the messages that follow
constexpr uint8_t kMeetingConnected = 44; // also: the initial download ended
constexpr uint8_t kHostMeeting = 96;
constexpr uint8_t kJoinMeeting = 97;
constexpr uint8_t kHostJoinReply = 99;
constexpr uint8_t kListMeetings = 100;
constexpr uint8_t kMeetingList = 101;
constexpr uint8_t kClientVersion = 102;
constexpr uint8_t kClientVersionReply = 103;
constexpr uint8_t kEndMeeting = 104;
constexpr uint8_t kEndedForInactivity = 105;
// Nothing follows the type byte; BuildTypeOnly makes such a message.
constexpr uint8_t kKeepAlive = 112;
constexpr uint8_t kServerIgnored = 113;
constexpr uint8_t kServerPing = 114;
constexpr uint8_t kPingReply = 115;
constexpr uint8_t kParticipantReady = 128;
constexpr uint8_t kPageList = 129;
constexpr uint8_t kPageRequest = 130;
constexpr uint8_t kPageNotPending = 131;
constexpr uint8_t kPageReceiving = 132;
constexpr uint8_t kPageComplete = 133;
constexpr uint8_t kStartTls = 176;
constexpr uint8_t kServerIgnored2 = 177;
constexpr uint8_t kTlsProbe = 178;
constexpr uint8_t kTlsProbeReply = 179;
// The owner's secret, to the meeting server a capture program started for its own meeting.
constexpr uint8_t kLocalOwner = 190;

// Document level
constexpr uint8_t kParticipantLeft = 3;
constexpr uint8_t kAnnotationRight = 7;
constexpr uint8_t kDropParticipants = 8;
constexpr uint8_t kAnnotationLock = 9;
// The object id is at 1 and the layer it goes on at 9.
constexpr uint8_t kShapeNew = 16;
constexpr uint8_t kShapeChanged = 17;
constexpr uint8_t kUploadBegin = 33;
constexpr uint8_t kUploadEnd = 34;
constexpr uint8_t kPresenterPage = 38;
constexpr uint8_t kSyncPage = 39;
constexpr uint8_t kPageAdded = 40;
constexpr uint8_t kPageDeleted = 41;
constexpr uint8_t kPageCleared = 42;
constexpr uint8_t kText = 46;
// For 47, 48, 49 and 52 the object id is at 1 and the layer at 26, the last field of a 30-byte
// record; a shorter start names no layer.
constexpr uint8_t kStrokeStart = 47;
constexpr uint8_t kStrokeStart48 = 48;
constexpr uint8_t kStrokeStart49 = 49;
constexpr uint8_t kStrokePoint = 50;
constexpr uint8_t kStrokeEnd = 51;
constexpr uint8_t kBoardStrokeStart = 52;
constexpr uint8_t kBoardStrokePoint = 53;
constexpr uint8_t kBoardStrokeEnd = 54;
// The u32 count is at 5 and the ids start at 9, so three deleted objects take 21 bytes.
constexpr uint8_t kObjectsDeleted = 56;
constexpr uint8_t kText2 = 57;
// Long strokes are spread over several of these, with lastChunk set on the closing one.
constexpr uint8_t kStrokePoints = 58;
constexpr uint8_t kObjectProps = 59;
// 60 and 61 have their object id read as little-endian, unlike the ids of the other types.
constexpr uint8_t kObjectEdit60 = 60;
constexpr uint8_t kObjectEdit61 = 61;
constexpr uint8_t kObjectEdit62 = 62;
// Names two objects, at 5 and at 11.
constexpr uint8_t kObjectEdit63 = 63;
constexpr uint8_t kFileChunk64 = 64;
constexpr uint8_t kFileChunk65 = 65;
constexpr uint8_t kObjectEdit66 = 66;
constexpr uint8_t kPictureProps = 67;
constexpr uint8_t kReplayPageStart = 72;
constexpr uint8_t kReplayWholePage = 73;
constexpr uint8_t kReplayStep = 80;
constexpr uint8_t kIgnored81 = 81;
constexpr uint8_t kReplayPosition = 82;
constexpr uint8_t kUndoBatchMark = 83;
constexpr uint8_t kChat = 88;
constexpr uint8_t kDocumentTime = 89;
constexpr uint8_t kClockReference = 90;
constexpr uint8_t kMarkerSettings = 91;
constexpr uint8_t kPageValue = 134;
constexpr uint8_t kLayerAdded = 136;
constexpr uint8_t kLayerDeleted = 137;
constexpr uint8_t kLayerState = 138;
// Names two layers, at 9 and 13, where 136 to 138 name one at 9.
constexpr uint8_t kLayerMoved = 139;
constexpr uint8_t kPageSize = 144;
constexpr uint8_t kPageMoved = 145;
constexpr uint8_t kViewHint = 146;
// The u32 user id at 1 is what SpeakerOf returns; for other types it returns nothing.
constexpr uint8_t kParticipantView = 147;
constexpr uint8_t kObjectTime = 148;
constexpr uint8_t kObjectLink = 149;
constexpr uint8_t kPageValuePair = 152;
// The group is at 9, a u16 member count at 13 and the members from 15 on, so two members take 23
// bytes.
constexpr uint8_t kObjectList = 153;

// Archive service (their records come with the archive)
constexpr uint8_t kArchiveFirst = 160;
constexpr uint8_t kArchiveLast = 171;

} // namespace kavro::meetings::msg
