#pragma once
// What the front end's window and dialog tests share: the program's offscreen application
// (QtTestEnvironment.cpp), a service connection that answers from tables and records what it
// was asked, and an event pump.

#include "common/KavroServiceConnection.h"
#include "common/testing/MemorySettingsConnection.h"
#include "frontend/ProjectionApp.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace frontend_test {

inline std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::u16string AppSetting(int appId, const char* name)
{
    return U16("PortSettings\\App" + std::to_string(appId) + "_" + name);
}

// The test program's application (QtTestEnvironment.cpp), with the session's folders.
inline QApplication& Application() { return *qApp; }

inline void Pump()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// The shared settings in memory, with the ports, receivers and calibrations a test scripts.
class CScriptedService : public kavro::tests::CMemorySettingsConnection {
public:
    std::map<std::int32_t, std::uint32_t> openStatus; // ports not listed answer 8
    std::map<std::int32_t, std::uint32_t> deviceTypes;
    // Receivers that report a system version (its first byte), so a fixed USB port finds them by it.
    std::map<std::int32_t, std::uint8_t> systemVersions;
    std::map<std::int32_t, std::array<std::uint32_t, 3>> diagnoses;
    std::vector<std::int32_t> opens, closes;
    std::set<std::int32_t> open;
    std::set<std::int32_t> calibrated;
    std::map<std::int32_t, std::u16string> calibrationStrings;
    std::map<std::int32_t, HWND> portWindows;
    int writes = 0;

    std::uint32_t OpenPort(std::int32_t port, HWND window, std::uint32_t) override
    {
        opens.push_back(port);
        auto it = openStatus.find(port);
        const std::uint32_t status = it == openStatus.end() ? 8 : it->second;
        if (status == 0) {
            open.insert(port);
            portWindows[port] = window;
        }
        return status;
    }
    std::uint32_t ClosePort(std::int32_t port) override
    {
        closes.push_back(port);
        open.erase(port);
        return 0;
    }
    bool IsPortOpen(std::int32_t port) override { return open.count(port) != 0; }
    HWND SetPortWindow(std::int32_t port, HWND window) override
    {
        const HWND previous = portWindows[port];
        portWindows[port] = window;
        return previous;
    }
    std::uint32_t GetHardwareInfo(std::int32_t port, std::int32_t, SDeviceHardwareInfo* info) override
    {
        if (!open.count(port))
            return 7;
        info->bytes.fill(0);
        const std::uint32_t type = deviceTypes.count(port) ? deviceTypes[port] : 1;
        info->bytes[12] = static_cast<std::uint8_t>(type);
        if (auto version = systemVersions.find(port); version != systemVersions.end()) {
            info->bytes[8] = 1;
            info->bytes[20] = version->second;
        }
        const char* version = "6.2";
        std::copy(version, version + 3, info->bytes.begin() + 48);
        info->bytes[42] = 0x12;
        info->bytes[43] = 0x34;
        return 0;
    }
    std::uint32_t DiagnoseHardware(std::int32_t port, std::int32_t index, std::uint32_t out[3]) override
    {
        auto it = diagnoses.find(port * 10 + index);
        if (it == diagnoses.end())
            return 7;
        std::copy(it->second.begin(), it->second.end(), out);
        return 0;
    }
    bool SetDwordSetting(std::u16string_view name, std::uint32_t value) override
    {
        ++writes;
        return CMemorySettingsConnection::SetDwordSetting(name, value);
    }
    bool SetBinarySetting(std::u16string_view name, const std::uint8_t* data, std::int32_t length) override
    {
        ++writes;
        return CMemorySettingsConnection::SetBinarySetting(name, data, length);
    }
    bool IsPortCalibrated(std::int32_t port) override { return calibrated.count(port) != 0; }
    bool SetPortCalibrationString(std::int32_t port, std::u16string_view text) override
    {
        calibrationStrings[port] = std::u16string(text);
        calibrated.insert(port);
        return true;
    }

    void ConfigureSlot(int appId, bool autodetect, std::int32_t port)
    {
        dwords[AppSetting(appId, "Autodetect")] = autodetect ? 1 : 0;
        dwords[AppSetting(appId, "PortNumber")] = static_cast<std::uint32_t>(port);
    }
};

// A front end without a service pipe: its connection is the scripted one.
class CTestProjectionApp : public CProjectionApp {
public:
    CTestProjectionApp()
    {
        auto owned = std::make_unique<CScriptedService>();
        service = owned.get();
        AttachConnection(std::move(owned));
    }
    bool IsServiceConnected() const override { return serviceConnected; }
    bool IsSessionActive() const override { return sessionActive; }
    std::vector<SSerialPort> SerialPorts() const override { return serialPorts; }
    bool IsProductInstalled(std::int32_t appId) const override { return installed.count(appId) != 0; }
    bool IsStandAloneInstall() const override { return false; }
    void CloseUsbSlots() override
    {
        ++usbSlotsClosed;
        CProjectionApp::CloseUsbSlots();
    }
    void BroadcastCommand(bool send, std::uint32_t wParam, std::int32_t lParam, bool includeSelf) override
    {
        broadcasts.push_back({ wParam, lParam });
        CProjectionApp::BroadcastCommand(send, wParam, lParam, includeSelf);
    }
    void RequestCalibration() override { ++calibrationRequests; }
    void Quit(int exitCode) override { quits.push_back(exitCode); }

    CScriptedService* service = nullptr;
    bool sessionActive = true; // what the login manager says of this session
    bool serviceConnected = true; // false: the service's pipes broke
    std::vector<SSerialPort> serialPorts;
    std::set<std::int32_t> installed;
    int usbSlotsClosed = 0;
    int calibrationRequests = 0;
    std::vector<int> quits; // the exit codes the program was ended with
    std::vector<std::pair<std::uint32_t, std::int32_t>> broadcasts;
};

} // namespace frontend_test
