#pragma once
// CPortSettingsDlg: the System page of the device settings. It chooses how
// one application's slot finds its receiver (automatic detection, a fixed
// COM or USB port, or the extended capture of several USB receivers), shows
// what is connected, closes and re-detects the connections, holds the
// notification options and opens the Bluetooth, diagnostics and system
// information dialogs. Settings are written only on OK and "Detect device".

#include "common/DeviceServiceConnection.h"
#include "frontend/DeviceSettingsHost.h"
#include "frontend/OptionsPageInterface.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class PortSettingsDlg;
}

class CPortSettingsDlg : public QWidget, public IOptionsPageInterface {
    Q_OBJECT
public:
    enum Mode { kModeAutodetect = 0, kModeConnectTo = 1, kModeExtended = 2 };
    static constexpr std::uint32_t kOEMExtendedCaption = 0x1, kOEMOwnPort = 0x40, kOEMNoBluetooth = 0x1000,
                                   kOEMNoDiagnostics = 0x4000;

    CPortSettingsDlg(IDeviceSettingsHost& host, std::int32_t appId, QWidget* parent = nullptr);
    ~CPortSettingsDlg() override;

    bool ApplyOptions(bool validateOnly) override;
    bool IsPageCreated() const override { return true; }
    bool IsModified() const override { return m_changed; }

    // The page's control of a numeric id (tests drive it by id).
    QWidget* Control(int id) const;
    int SelectedPort() const; // item data of the selected entry, 0 when none
    int CurrentMode() const;

    // Opening the other dialogs; tests replace them to see the calls.
    std::function<void(std::int32_t port)> openDiagnostics;
    std::function<void()> openSystemInformation;
    std::function<void(const SDeviceHardwareInfo&)> openBluetooth;

    void RebuildPortList();
    void UpdateStatusLine();
    void UpdateEnablement();
    void OnDetectDevice();
    void OnCloseConnections();

private:
    void OnModeChanged();
    std::int32_t ChosenPort() const;
    // The connection choice as the slots read it: automatic detection, the port, and for a USB
    // receiver its system.
    void StorePortChoice(CKavroServiceConnection& connection, int mode, std::int32_t port) const;
    bool IsHeldOpen(std::int32_t port) const;
    std::uint32_t ReadOption(const char16_t* name, std::uint32_t fallback) const;
    std::u16string AppSetting(const char* name) const;

    std::unique_ptr<Ui::PortSettingsDlg> m_ui;
    IDeviceSettingsHost& m_host;
    std::int32_t m_appId;
    // The port stored now (Detect device stores another) and the one the page opened with, which
    // OK's change is measured against.
    std::int32_t m_configuredPort = 240;
    std::int32_t m_initialPort = 240;
    bool m_initialAutodetect = true;
    std::array<bool, 4> m_initialChecks {};
    bool m_changed = false;
    std::uint32_t m_oem = 0;
    std::array<SAppPortSlot, 8> m_usb {};
    SDeviceHardwareInfo m_hardware;
    QTimer m_timer;
};
