#pragma once
// The device-service connection as its callers see it: `IKavroServiceConnection`
// with a default body for every operation (the pipe client overrides them;
// the service's in-process connector overrides what it supports), and the pen
// sample that travels by pointer in wParam of the pen messages 0x8001..0x8003.
//
// Status results: 0 success, 3 not supported by this connection, 7 port not
// open, 8 no such port, 0x0A5C0001 pipe transport failure, 0x0A5C0002 port
// already opened with another event mask; other values are the device
// library's own.

#include "common/WindowHandle.h"
#include "platform/base/WinTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// One pen sample inside the process.
struct SPenSample {
    std::uint32_t toolId = 0;
    double x = 0.0; // receiver units
    double y = 0.0;
    std::int32_t deviceFlags = -1; // -1: not reported; bit 0: mirror the sample
    std::uint32_t flags = 0; // bit 0: screenX/screenY were converted by the service
    double screenX = 0.0;
    double screenY = 0.0;
};

// `SDeviceHardwareInfo`: the 68-byte hardware record of request 104, kept as bytes.
struct SDeviceHardwareInfo {
    std::array<std::uint8_t, 68> bytes {};
};

inline constexpr double kDefaultCountsPerMeter = 2036.49;

class IKavroServiceConnection {
public:
    static constexpr std::uint32_t kNotSupported = 3;

    virtual ~IKavroServiceConnection() = default;

    virtual HWND SetPortWindow(std::int32_t port, HWND window) { return 0; }
    virtual std::uint32_t OpenPort(std::int32_t port, HWND window, std::uint32_t eventMask) { return kNotSupported; }
    virtual std::uint32_t ClosePort(std::int32_t port) { return kNotSupported; }
    virtual std::uint32_t GetHardwareInfo(std::int32_t port, std::int32_t index, SDeviceHardwareInfo* info)
    {
        return kNotSupported;
    }
    virtual std::uint32_t IsFlashUpgradePossible(std::int32_t port, std::int32_t argument) { return kNotSupported; }
    virtual void GetCountsPerMeter(std::int32_t port, double* x, double* y)
    {
        if (x)
            *x = kDefaultCountsPerMeter;
        if (y)
            *y = kDefaultCountsPerMeter;
    }
    virtual std::uint32_t DiagnoseHardware(std::int32_t port, std::int32_t argument, std::uint32_t out[3])
    {
        return kNotSupported;
    }
    virtual std::uint32_t BeginFlashUpgrade(std::int32_t port, std::int32_t argument) { return kNotSupported; }
    virtual std::uint32_t CheckFlashUpgradeStatus(
        std::int32_t port, std::int32_t argument, double* a, double* b, std::int32_t* c, std::int32_t* d)
    {
        return kNotSupported;
    }
    virtual std::uint32_t SetPodLocation(std::int32_t port, std::int32_t location) { return kNotSupported; }
    virtual std::uint32_t SetCalibration(std::int32_t port, std::uint32_t length, const std::uint8_t* data)
    {
        return kNotSupported;
    }
    // length: capacity in, the calibration's length out.
    virtual std::uint32_t GetCalibration(std::int32_t port, std::uint32_t* length, std::uint8_t* data)
    {
        return kNotSupported;
    }
    virtual std::uint32_t SetMouseMode(std::int32_t port, std::int32_t mode) { return kNotSupported; }
    virtual std::uint32_t EnumCalibTable(
        std::int32_t port, std::int32_t index, std::int32_t* a, std::int32_t* b, std::int32_t* c)
    {
        return kNotSupported;
    }
    virtual std::uint32_t SetResolution(std::int32_t port, std::int32_t value) { return kNotSupported; }
    virtual std::uint32_t SetCalibrationMode(std::int32_t port, std::int32_t mode) { return kNotSupported; }
    virtual std::uint32_t SetCalibrationParams(std::int32_t port, std::int32_t a, std::int32_t b)
    {
        return kNotSupported;
    }
    virtual std::uint32_t GetNumCalibrationPoints(std::int32_t port) { return 0; }
    virtual std::uint32_t GetCalibrationPointGUIPosition(std::int32_t port, std::int32_t index, std::uint8_t out[32])
    {
        return kNotSupported;
    }
    virtual std::uint32_t ComputeCalibration(std::int32_t port, std::int32_t argument) { return kNotSupported; }
    virtual std::uint32_t GetHardwareFeatures(std::int32_t port, std::int32_t index, std::uint32_t* features)
    {
        return kNotSupported;
    }
    virtual std::uint32_t GetBoardDimension(std::int32_t port, double* width, double* height) { return kNotSupported; }
    virtual std::uint32_t SetLEDColorMode(std::int32_t port, bool a, bool b, bool c, bool d, std::int32_t value)
    {
        return kNotSupported;
    }
    virtual std::uint32_t SetLEDMode(std::int32_t port, bool flag) { return kNotSupported; }
    virtual bool SetStringSetting(std::u16string_view name, std::u16string_view text) { return false; }
    virtual bool SetDwordSetting(std::u16string_view name, std::uint32_t value) { return false; }
    virtual bool SetBinarySetting(std::u16string_view name, const std::uint8_t* data, std::int32_t length)
    {
        return false;
    }
    virtual bool QueryStringSetting(std::u16string_view name, char16_t* buffer, std::int32_t capacity) { return false; }
    virtual bool GetDwordSetting(std::u16string_view name, std::uint32_t* value) { return false; }
    virtual std::uint32_t GetDwordSettingOr(std::u16string_view name, std::uint32_t defaultValue)
    {
        std::uint32_t value = 0;
        return GetDwordSetting(name, &value) ? value : defaultValue;
    }
    virtual bool GetBinarySetting(std::u16string_view name, std::uint8_t* buffer, std::int32_t length) { return false; }
    virtual bool DeleteSettingKey(std::u16string_view name) { return false; }
    virtual bool DeleteSettingValue(std::u16string_view name) { return false; }
    virtual bool IsPortCalibrated(std::int32_t port) { return false; }
    virtual bool SetPortCalibrationString(std::int32_t port, std::u16string_view text) { return false; }
    virtual bool GetScreenRect(RECT* out)
    {
        if (out)
            *out = RECT {};
        return false;
    }
    virtual void SetScreenSize(std::int32_t port, std::int32_t width, std::int32_t height) { }
    virtual HWND SetNotifyWindow(HWND window) { return 0; }
};
