#pragma once
// The control-panel item "Kavro System Preferences": it shows while the device
// service is installed; opening it makes sure the service runs and asks the
// device front end to open its settings.

#include "calibration/XmlStringTable.h"
#include "common/OEMInfo.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// The service manager as the item needs it; tests put a stand-in in.
class IDeviceServiceControl {
public:
    virtual ~IDeviceServiceControl() = default;
    virtual bool IsInstalled() = 0;
    virtual bool IsRunning() = 0;
    virtual bool Start() = 0;
    // The service's program when it lies beside the item, ready to be run by
    // hand though neither installed nor running; empty otherwise.
    virtual std::u16string RunnableProgram() { return {}; }
};

class CKavroDeviceServiceCPLApp {
public:
    static constexpr std::uint32_t kIconId = 4000;
    static constexpr std::uint32_t kOpenSettingsCommand = 0x12120004; // command 0x1212, argument 4

    static CKavroDeviceServiceCPLApp& Instance();

    void InitInstance();
    void ExitInstance();

    bool IsServiceInstalled() { return m_service->IsInstalled(); }
    // The item's name and description, after product-name substitution.
    std::u16string ItemName();
    std::u16string ItemDescription();
    // Opening the item; window is the one the host handed over.
    void Open(std::uint32_t window);

    std::u16string GetString(const std::u16string& id) const;

    // Tests: the service manager, the pause between looks for the front end.
    void SetServiceControl(std::unique_ptr<IDeviceServiceControl> control);
    void SetLookupPause(std::chrono::milliseconds pause) { m_lookupPause = pause; }

private:
    CKavroDeviceServiceCPLApp();
    void ShowMessage(const std::u16string& id);

    std::unique_ptr<IDeviceServiceControl> m_service;
    std::unique_ptr<COEMInfo> m_oem;
    CXmlStringTable m_table;
    std::chrono::milliseconds m_lookupPause { 1000 };
};
