/*
 * Describes each request's wire layout and decides which events a client's mask lets through.
 * Layouts sit in one constant table, which a lookup by code searches and a begin/end pair exposes
 * for iteration. The event decision runs from MaskWantsEvent through EventMaskBitFor, which sorts
 * pen samples by the pen kind table and other messages by their number. Nothing here changes
 * state, so the calls need no order.
 */
#include "common/protocol/DeviceServiceProtocol.h"
#include "common/protocol/PenKinds.h"

#include <cstdio>

namespace kavro::protocol {

namespace {

    using K = ReplyKind;

    // Columns follow SRequestLayout, and sizes include the 4-byte header: the hardware info reply
    // is 4 + 4 status + 68 data = 76. GetStringSetting gives 12 bytes as its failed size, while
    // the client reads up to 2012, room for 999 units and a terminator (2000 bytes). Keep rows in
    // code order, because the header promises that order to whoever iterates.
    constexpr SRequestLayout kRequests[] = {
        { kOpenPort, "OpenPort", 12, kReplyStatus, 8, 8, K::Status },
        { kClosePort, "ClosePort", 8, kReplyStatus, 8, 8, K::Status },
        { kGetHardwareInfo, "GetHardwareInfo", 12, kReplyHardwareInfo, 76, 76, K::Status },
        { kIsFlashUpgradePossible, "IsFlashUpgradePossible", 12, kReplyStatus, 8, 8, K::Flag },
        { kGetCountsPerMeter, "GetCountsPerMeter", 8, kReplyCountsPerMeter, 24, 24, K::Flag },
        { kDiagnoseHardware, "DiagnoseHardware", 12, kReplyDiagnosis, 20, 20, K::Status },
        { kBeginFlashUpgrade, "BeginFlashUpgrade", 12, kReplyStatus, 8, 8, K::Status },
        { kCheckFlashUpgradeStatus, "CheckFlashUpgradeStatus", 12, kReplyFlashStatus, 32, 32, K::Status },
        { kSetPodLocation, "SetPodLocation", 12, kReplyStatus, 8, 8, K::Status },
        { kGetCalibration, "GetCalibration", 8, kReplyCalibration, 2060, 2060, K::Calibration },
        { kSetCalibration, "SetCalibration", 2060, kReplyStatus, 8, 8, K::Status },
        { kSetMouseMode, "SetMouseMode", 12, kReplyStatus, 8, 8, K::Status },
        { kEnumCalibTable, "EnumCalibTable", 12, kReplyCalibTable, 20, 20, K::Status },
        { kSetResolution, "SetResolution", 12, kReplyStatus, 8, 8, K::Status },
        { kSetCalibrationMode, "SetCalibrationMode", 12, kReplyStatus, 8, 8, K::Status },
        { kSetCalibrationParams, "SetCalibrationParams", 16, kReplyStatus, 8, 8, K::Status },
        { kGetNumCalibrationPoints, "GetNumCalibrationPoints", 8, kReplyStatus, 8, 8, K::Flag },
        { kGetCalibrationPointGUIPosition, "GetCalibrationPointGUIPosition", 12, kReplyGUIPosition, 40, 40, K::Status },
        { kComputeCalibration, "ComputeCalibration", 12, kReplyStatus, 8, 8, K::Status },
        { kGetHardwareFeatures, "GetHardwareFeatures", 12, kReplyFeatures, 12, 12, K::Status },
        { kSetStringSetting, "SetStringSetting", 214, kReplyStatus, 8, 8, K::Flag },
        { kSetDwordSetting, "SetDwordSetting", 208, kReplyStatus, 8, 8, K::Flag },
        { kSetBinarySetting, "SetBinarySetting", 1208, kReplyStatus, 8, 8, K::Flag },
        { kGetStringSetting, "GetStringSetting", 204, kReplyStatus, 12, 2012, K::Flag },
        { kGetDwordSetting, "GetDwordSetting", 204, kReplyStatus, 12, 12, K::Flag },
        { kGetBinarySetting, "GetBinarySetting", 204, kReplyStatus, 12, 1012, K::Flag },
        { kIsPortCalibrated, "IsPortCalibrated", 8, kReplyStatus, 8, 8, K::Flag },
        { kSetPortCalibrationString, "SetPortCalibrationString", 18, kReplyStatus, 8, 8, K::Flag },
        { kGetCalibratedRect, "GetCalibratedRect", 8, kReplyStatus, 24, 24, K::Flag },
        { kGetBoardDimension, "GetBoardDimension", 8, kReplyBoardDimension, 24, 24, K::Status },
        { kSetScreenSize, "SetScreenSize", 16, kReplyStatus, 8, 8, K::Flag },
        { kDeleteSettingKey, "DeleteSettingKey", 204, kReplyStatus, 8, 8, K::Flag },
        { kDeleteSettingValue, "DeleteSettingValue", 204, kReplyStatus, 8, 8, K::Flag },
        { kSetLEDColorMode, "SetLEDColorMode", 28, kReplyLEDColorMode, 8, 8, K::Flag },
        { kSetLEDFlag, "SetLEDFlag", 12, kReplyLEDColorMode, 8, 8, K::Flag },
    };

} // namespace

std::string MakeClientPipeName(std::uint32_t clientId, int pipeIndex)
{
    // The longest result is 34 fixed characters, 10 id digits, "pipe" and 11 characters of index,
    // 59 plus the terminator, so 96 never truncates.
    char name[96];
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\KavroDeviceService-Client%upipe%d", clientId, pipeIndex);
    return name;
}

std::uint32_t EventMaskBitFor(std::uint32_t message, std::uint32_t toolId)
{
    if (IsPenMessage(message)) {
        const pen::SPenKind& kind = pen::Describe(toolId);
        // Sleeve tools span two mask bits, split by the eraser flag: tool 2 needs 0x00010000, tool
        // 4 needs 0x00020000.
        switch (kind.device) {
        case pen::EDevice::kSleeve:
            return kind.eraser ? kMaskPenTools4And14To16 : kMaskPenTools0To3;
        case pen::EDevice::kStylus:
            return kMaskPenTools5To12;
        case pen::EDevice::kOther:
            return kMaskPenTool13;
        case pen::EDevice::kUnknown:
            break;
        }
        // Tool ids from 17 up land here, so their samples match no mask.
        return 0;
    }
    // The tool id plays no part from here on. Messages without a case, such as 0x8005 and the
    // notices 0x800B and 0x800C, yield 0.
    switch (message) {
    case kBattery:
    case kDeviceMessage8006:
        return kMaskBattery;
    case kDeviceLost:
        return kMaskDeviceLost;
    case kButton8008:
    case kButton8009:
    case kButton800A:
        return kMaskButtons;
    case kDeviceMessage8015:
        return kMask8015;
    case kDeviceMessage8016:
        return kMask8016;
    default:
        return 0;
    }
}

bool MaskWantsEvent(std::uint32_t mask, std::uint32_t message, std::uint32_t toolId)
{
    // Must come before the mask test: a client with mask 0 still gets 0x8008 to 0x800A.
    if (IsButtonMessage(message))
        return true;
    std::uint32_t bit = EventMaskBitFor(message, toolId);
    // For example, kMaskCapture (0x00F0FFFF) has bits 16 to 19 clear, so it refuses pen samples of
    // whatever tool but accepts battery messages (0x00200000).
    return bit != 0 && (mask & bit) != 0;
}

const SRequestLayout* FindRequestLayout(std::uint16_t code)
{
    // Code 101 has no row and gives nullptr, as do reply codes such as 201. Code 216 is both a
    // request and a reply, and finds the request's row. The returned pointer refers to the static
    // table, so it stays valid and must not be freed.
    for (const auto& layout : kRequests)
        if (layout.code == code)
            return &layout;
    return nullptr;
}

const SRequestLayout* RequestLayoutsBegin() { return std::begin(kRequests); }
const SRequestLayout* RequestLayoutsEnd() { return std::end(kRequests); }

} // namespace kavro::protocol
