#pragma once
// The device-service pipe protocol shared by the service and its clients:
// pipe names, message codes, sizes, status codes, notices and event masks.
// All records are little-endian and are written field by field (see
// docs/device-service-protocol.md).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kavro::protocol {

inline constexpr const char* kMainPipeName = "\\\\.\\pipe\\KavroDeviceService-MainPipe";
inline constexpr const char* kClientPipeNameFormat = "\\\\.\\pipe\\KavroDeviceService-Client%dpipe%d";

// "\\.\pipe\KavroDeviceService-Client<id>pipe<index>": pipe 0 carries requests
// and replies, pipe 1 the event records.
std::string MakeClientPipeName(std::uint32_t clientId, int pipeIndex);

inline constexpr std::uint32_t kProtocolVersion = 256;
inline constexpr size_t kMaxRequestSize = 4096;
inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kRegistrationReplySize = 12;
inline constexpr size_t kEventRecordSize = 72;
inline constexpr size_t kPenDataSize = 32;
inline constexpr size_t kHardwareInfoSize = 68;
inline constexpr size_t kSettingNameUnits = 100; // wchar[100] on the wire
inline constexpr size_t kMaxSettingNameLength = 99;
inline constexpr size_t kMaxSettingTextLength = 999;
inline constexpr size_t kMaxSettingBinarySize = 1000;
inline constexpr size_t kCalibrationBlockSize = 2048;
inline constexpr size_t kMaxCalibrationStringLength = 999;

// `SPipeMessageHeader`: u16 total size including the header, u16 code.
struct SPipeMessageHeader {
    std::uint16_t size = 0;
    std::uint16_t code = 0;
};

enum MessageCode : std::uint16_t {
    kRegister = 101, // built by a client, never sent with content
    kOpenPort = 102,
    kClosePort = 103,
    kGetHardwareInfo = 104,
    kIsFlashUpgradePossible = 105,
    kGetCountsPerMeter = 106,
    kDiagnoseHardware = 107,
    kBeginFlashUpgrade = 108,
    kCheckFlashUpgradeStatus = 109,
    kSetPodLocation = 110,
    kGetCalibration = 111,
    kSetCalibration = 112,
    kSetMouseMode = 113,
    kEnumCalibTable = 114,
    kSetResolution = 115,
    kSetCalibrationMode = 116,
    kSetCalibrationParams = 117,
    kGetNumCalibrationPoints = 118,
    kGetCalibrationPointGUIPosition = 119,
    kComputeCalibration = 120,
    kGetHardwareFeatures = 121,
    kSetStringSetting = 122,
    kSetDwordSetting = 123,
    kSetBinarySetting = 124,
    kGetStringSetting = 125,
    kGetDwordSetting = 126,
    kGetBinarySetting = 127,
    kIsPortCalibrated = 128,
    kSetPortCalibrationString = 129,
    kGetCalibratedRect = 130,
    kGetBoardDimension = 131,
    kSetScreenSize = 132,
    kDeleteSettingKey = 133,
    kDeleteSettingValue = 134,
    kSetLEDColorMode = 216,
    kSetLEDFlag = 217, // no client sends it; answered like 216

    kReplyStatus = 201,
    kReplyHardwareInfo = 202,
    kReplyCountsPerMeter = 203,
    kReplyDiagnosis = 204,
    kReplyFlashStatus = 205,
    kReplyCalibTable = 206,
    kReplyGUIPosition = 207,
    kReplyFeatures = 208,
    kReplyRegistration = 213,
    kReplyCalibration = 214,
    kReplyBoardDimension = 215,
    kReplyLEDColorMode = 216,
};

// Status codes on the wire. Other values are the device library's own.
enum Status : std::uint32_t {
    kStatusSuccess = 0,
    kStatusPortNotOpen = 7,
    kStatusNoSuchPort = 8,
    // A request that is too short for its code, or has no code this service
    // knows, is answered with this status instead of being left unanswered.
    kStatusBadRequest = 87,
};

// Codes the client side gives its callers; they never travel on a pipe.
inline constexpr std::uint32_t kStatusNotSupported = 3;
inline constexpr std::uint32_t kStatusPipeFailure = 0x0A5C0001;
inline constexpr std::uint32_t kStatusOpenWithOtherMask = 0x0A5C0002;

// Device messages and notices carried by event records.
enum DeviceMessage : std::uint32_t {
    kPenDown = 0x8001,
    kPenMove = 0x8002,
    kPenUp = 0x8003,
    kBattery = 0x8004,
    kDeviceMessage8005 = 0x8005,
    kDeviceMessage8006 = 0x8006,
    kDeviceLost = 0x8007,
    kButton8008 = 0x8008,
    kButton8009 = 0x8009,
    kButton800A = 0x800A,
    kNoticeClientEnding = 0x800B,
    kNoticeService = 0x800C,
    kDeviceMessage8015 = 0x8015,
    kDeviceMessage8016 = 0x8016,
};

inline constexpr std::uint32_t kNoticePortOpened = 0xA5C00001; // with 0x800C
inline constexpr std::uint32_t kNoticePortClosed = 0xA5C00002; // with 0x800C
inline constexpr std::uint32_t kNoticePipeEnding = 0xA5C00001; // with 0x800B

enum EventMaskBit : std::uint32_t {
    kMaskPenTools0To3 = 0x00010000,
    kMaskPenTools4And14To16 = 0x00020000,
    kMaskPenTools5To12 = 0x00040000,
    kMaskPenTool13 = 0x00080000,
    kMaskButtons = 0x00100000,
    kMaskBattery = 0x00200000,
    kMaskDeviceLost = 0x00400000,
    kMask8015 = 0x00800000,
    kMask8016 = 0x01000000,
};

inline constexpr std::uint32_t kMaskFrontEnd = 0x00FFFFFF;
inline constexpr std::uint32_t kMaskCapture = 0x00F0FFFF;

inline constexpr bool IsPenMessage(std::uint32_t message) { return message >= kPenDown && message <= kPenUp; }
inline constexpr bool IsButtonMessage(std::uint32_t message)
{
    return message >= kButton8008 && message <= kButton800A;
}

// The mask bit that a device message (and, for pen samples, its tool id)
// needs in a client's mask; 0 when the event goes to no client.
std::uint32_t EventMaskBitFor(std::uint32_t message, std::uint32_t toolId);

// Whether an event goes to a client with this mask: buttons go to every client
// of the port whatever its mask.
bool MaskWantsEvent(std::uint32_t mask, std::uint32_t message, std::uint32_t toolId);

// What a reply's first field means, which decides how a bad request is answered.
enum class ReplyKind {
    Status, // u32 status at +4
    Flag, // u32 0/1 (bool, found, count, port known) at +4: 0 is the failure
    Calibration // 111: status, n, bytes
};

struct SRequestLayout {
    std::uint16_t code;
    const char* operation;
    std::uint16_t requestSize; // fixed size, or the smallest for 122 and 129
    std::uint16_t replyCode;
    std::uint16_t replySize; // fixed size, or the not-found / failed size of variable replies
    std::uint16_t clientReadSize;
    ReplyKind kind;
};

// nullptr for a code that is not a request.
const SRequestLayout* FindRequestLayout(std::uint16_t code);
// Every request in code order.
const SRequestLayout* RequestLayoutsBegin();
const SRequestLayout* RequestLayoutsEnd();

} // namespace kavro::protocol
