#pragma once
// What the settings pages and dialogs of the front end need of the program:
// the service connection, the two port slots and the commands to the other
// suite programs. The application object provides it; tests script it.

#include "frontend/AppPortSlot.h"
#include "frontend/SerialPorts.h"

#include <array>
#include <cstdint>
#include <vector>

class CKavroServiceConnection;

class IDeviceSettingsHost {
public:
    virtual ~IDeviceSettingsHost() = default;
    virtual CKavroServiceConnection* Connection() const = 0; // null without a service
    virtual const SAppPortSlot& Slot(std::int32_t slot) const = 0;
    virtual void CloseSlot(std::int32_t slot) = 0;
    virtual std::uint32_t ConnectSlot(std::int32_t slot, bool show, bool quiet) = 0;
    // One record per USB port 240..247: port set for a receiver a slot holds
    // or that can be opened, open port only for one a slot holds.
    virtual std::array<SAppPortSlot, 8> FillUsbReceiverList() = 0;
    // Sends 0x12130003 for each slot whose open port is a USB port.
    virtual void CloseUsbSlots() = 0;
    // To every suite program with a window; send waits for each answer.
    virtual void BroadcastCommand(bool send, std::uint32_t wParam, std::int32_t lParam, bool includeSelf) = 0;
    // Posts the calibrate command to the program's main window.
    virtual void RequestCalibration() = 0;
    virtual std::uint32_t OEMFeatures() const = 0;
    virtual std::vector<SSerialPort> SerialPorts() const { return EnumSerialPorts(); }
    // A suite program's uninstall key exists (1 the desktop pen program, 3 the capture program).
    virtual bool IsProductInstalled(std::int32_t appId) const = 0;
    // The device service was installed on its own.
    virtual bool IsStandAloneInstall() const = 0;
};
