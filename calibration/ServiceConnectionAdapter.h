#pragma once
// The calibration library's view of a device-service connection
// (IKavroServiceConnection): the pipe client of the front end or the
// service's in-process connector. Port windows travel as window handles; a
// process with windows installs IPortWindowHandles so that a calibration
// screen gets a handle the connection can post the port's messages to.

#include "calibration/CalibrationConnection.h"

#include "common/DeviceServiceConnection.h"

#include <map>
#include <memory>
#include <mutex>

class IPortWindowHandles {
public:
    virtual ~IPortWindowHandles() = default;
    // A window handle whose messages reach window (posted); 0 when none.
    virtual HWND Attach(ICalibrationPortWindow* window) = 0;
    // When handle was made by Attach: gives it up and answers its window;
    // otherwise nullptr.
    virtual ICalibrationPortWindow* Release(HWND handle) = 0;
};

// nullptr removes the hook: screens then get no pen messages.
void SetPortWindowHandles(IPortWindowHandles* handles);
IPortWindowHandles* GetPortWindowHandles();

class CServiceConnectionAdapter : public ICalibrationConnection {
public:
    explicit CServiceConnectionAdapter(IKavroServiceConnection* connection)
        : m_connection(connection)
    {
    }

    IKavroServiceConnection* Connection() const { return m_connection; }

    ICalibrationPortWindow* SetPortWindow(WB_PORTe port, ICalibrationPortWindow* window) override;
    std::uint32_t GetHardwareInfo(WB_PORTe port, int index, SDeviceHardwareInfoBytes& info) override;
    void GetCountsPerMeter(WB_PORTe port, double& a, double& b) override;
    std::uint32_t SetPodLocation(WB_PORTe port, std::uint32_t location) override;
    std::uint32_t SetMouseMode(WB_PORTe port, std::uint32_t mode) override;
    std::uint32_t SetResolution(WB_PORTe port, std::uint32_t key) override;
    std::uint32_t SetCalibrationMode(WB_PORTe port, std::uint32_t mode) override;
    std::uint32_t SetCalibrationParams(WB_PORTe port, std::uint32_t a, std::uint32_t b) override;
    std::uint32_t ComputeCalibration(WB_PORTe port, std::uint32_t value) override;
    std::uint32_t GetCalibration(WB_PORTe port, std::uint32_t& length, std::uint8_t* bytes) override;
    std::uint32_t EnumCalibTable(
        WB_PORTe port, std::uint32_t index, std::uint32_t& key, std::uint32_t* second, std::uint32_t& count) override;
    int GetNumCalibrationPoints(WB_PORTe port) override;
    std::uint32_t GetCalibrationPointGUIPosition(
        WB_PORTe port, int index, std::array<std::uint8_t, 32>& block) override;
    std::uint32_t GetHardwareFeatures(WB_PORTe port, int index, std::uint32_t& bits) override;
    std::uint32_t GetBoardDimension(WB_PORTe port, double& width, double& height) override;
    bool SetDwordSetting(const std::u16string& name, std::uint32_t value) override;
    std::uint32_t GetDwordSettingOr(const std::u16string& name, std::uint32_t defaultValue) override;
    bool SetBinarySetting(const std::u16string& name, const std::uint8_t* bytes, std::size_t length) override;
    void SetScreenSize(WB_PORTe port, std::uint32_t width, std::uint32_t height) override;

private:
    // A window of the connection's caller (the one a screen replaced): the
    // screen forwards device loss to it and gives the port back to it.
    class CHandleWindow : public ICalibrationPortWindow {
    public:
        explicit CHandleWindow(HWND handle)
            : handle(handle)
        {
        }
        void PostPortMessage(
            unsigned message, std::uintptr_t wParam, std::intptr_t lParam, const SCalibrationPenData* pen) override;
        const HWND handle;
    };

    IKavroServiceConnection* m_connection;
    std::mutex m_lock;
    std::map<HWND, std::unique_ptr<CHandleWindow>> m_handleWindows;
};
