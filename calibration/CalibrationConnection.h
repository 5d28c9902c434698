#pragma once
// What the calibration library needs of a device-service connection: the pipe
// client of the front end and the service's in-process connector both provide
// it (the full connection interface derives from this one). Status results:
// 0 success, anything else a failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using WB_PORTe = int; // 1..239 COM, 240..247 USB, 255 the stitched system

constexpr WB_PORTe kStitchedSystemPort = 255;

// Messages the connection posts to a port's window.
enum : unsigned {
    kMsgPenDown = 0x8001,
    kMsgPenMove = 0x8002,
    kMsgPenUp = 0x8003,
    kMsgDeviceLost = 0x8007,
    kMsgDeviceButton = 0x8009,
    kMsgDeviceButtonEx = 0x800A,
};

// The pen data carried with pen messages: tool id, device x and device y in
// receiver units, and the auxiliary word that follows them (-1 when none).
struct SCalibrationPenData {
    std::uint32_t toolId = 0;
    double penX = 0.0;
    double penY = 0.0;
    std::int32_t auxiliary = -1;
};

// A window that receives a port's messages. Messages are posted: the
// receiver copies what it needs and handles it on its own thread later.
class ICalibrationPortWindow {
public:
    virtual ~ICalibrationPortWindow() = default;
    // pen is non-null for pen down, move and up.
    virtual void PostPortMessage(
        unsigned message, std::uintptr_t wParam, std::intptr_t lParam, const SCalibrationPenData* pen)
        = 0;
};

using SDeviceHardwareInfoBytes = std::array<std::uint8_t, 68>;

class ICalibrationConnection {
public:
    virtual ~ICalibrationConnection() = default;

    // Makes window the port's message receiver; answers the previous one.
    // Once it returns, nothing is posted to the previous window any more: the
    // screens restore their predecessor in their destructor.
    virtual ICalibrationPortWindow* SetPortWindow(WB_PORTe port, ICalibrationPortWindow* window) = 0;
    virtual std::uint32_t GetHardwareInfo(WB_PORTe port, int index, SDeviceHardwareInfoBytes& info) = 0;
    virtual void GetCountsPerMeter(WB_PORTe port, double& a, double& b) = 0;
    virtual std::uint32_t SetPodLocation(WB_PORTe port, std::uint32_t location) = 0;
    virtual std::uint32_t SetMouseMode(WB_PORTe port, std::uint32_t mode) = 0;
    virtual std::uint32_t SetResolution(WB_PORTe port, std::uint32_t key) = 0;
    virtual std::uint32_t SetCalibrationMode(WB_PORTe port, std::uint32_t mode) = 0;
    virtual std::uint32_t SetCalibrationParams(WB_PORTe port, std::uint32_t a, std::uint32_t b) = 0;
    virtual std::uint32_t ComputeCalibration(WB_PORTe port, std::uint32_t value) = 0;
    // length: capacity in, bytes filled out.
    virtual std::uint32_t GetCalibration(WB_PORTe port, std::uint32_t& length, std::uint8_t* bytes) = 0;
    virtual std::uint32_t EnumCalibTable(
        WB_PORTe port, std::uint32_t index, std::uint32_t& key, std::uint32_t* second, std::uint32_t& count)
        = 0;
    virtual int GetNumCalibrationPoints(WB_PORTe port) = 0;
    // Fills the 32-byte block whose doubles at +8 and +16 are the target's
    // relative x and y.
    virtual std::uint32_t GetCalibrationPointGUIPosition(WB_PORTe port, int index, std::array<std::uint8_t, 32>& block)
        = 0;
    virtual std::uint32_t GetHardwareFeatures(WB_PORTe port, int index, std::uint32_t& bits) = 0;
    virtual std::uint32_t GetBoardDimension(WB_PORTe port, double& width, double& height) = 0;
    virtual bool SetDwordSetting(const std::u16string& name, std::uint32_t value) = 0;
    virtual std::uint32_t GetDwordSettingOr(const std::u16string& name, std::uint32_t defaultValue) = 0;
    virtual bool SetBinarySetting(const std::u16string& name, const std::uint8_t* bytes, std::size_t length) = 0;
    virtual void SetScreenSize(WB_PORTe port, std::uint32_t width, std::uint32_t height) = 0;
};
