#pragma once
// CProjectionApp: the device front end, one per user session. It connects to
// the device service, keeps two port slots on it (slot 0 for the pen as a
// mouse, slot 1 for capture) and runs the hidden main window that receives
// the device events.

#include "common/InterAppComm.h"
#include "common/KavroServiceConnection.h"
#include "common/OEMInfo.h"
#include "frontend/AppPortSlot.h"
#include "frontend/ProjectionCmdLineInfo.h"
#include "platform/system/NamedMutex.h"
#include "platform/ui/WinApp.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CMainFrame;

// Results of a slot connection besides the service's own statuses.
inline constexpr std::uint32_t kSlotNotPossible = 3;
inline constexpr std::uint32_t kSlotRefused = 4;
inline constexpr std::uint32_t kSlotNoSuchPort = 8;

class CProjectionApp : public CWinApp {
public:
    CProjectionApp();
    ~CProjectionApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Connects the slot unless it is open and tells every other suite
    // program the result (0x1213, 1 connected or 3 failed).
    std::uint32_t ConnectSlot(std::int32_t slot, bool show, bool quiet);
    std::uint32_t DetectAndConnectSlot(std::int32_t slot, std::int32_t appId, bool show, bool quiet);
    void CloseSlot(std::int32_t slot);
    // The service reported the port lost.
    void ForgetPort(std::int32_t port);
    bool IsSlotAutodetectAllowed(std::int32_t slot);
    bool IsSessionActive() const { return true; }
    // Ends the program with the code once the queue is done.
    void Quit(int exitCode);

    const SAppPortSlot& Slot(std::int32_t slot) const { return m_slots.at(static_cast<size_t>(slot)); }
    // The service connection the slots use (InitInstance makes the pipe client).
    void AttachConnection(std::unique_ptr<CKavroServiceConnection> connection) { m_connection = std::move(connection); }
    virtual bool IsServiceConnected() const { return m_connection && m_connection->IsConnected(); }
    CKavroServiceConnection* Connection() const { return m_connection.get(); }
    const CProjectionCmdLineInfo& CommandLine() const { return m_commandLine; }
    COEMInfo* OEM() const { return m_oem.get(); }

    static std::int32_t AppIdOfSlot(std::int32_t slot) { return slot == kSlotMouse ? kAppPelsor : kAppTavrin; }
    // Posts to every suite program's published window but this one's.
    static void BroadcastToApps(std::uint32_t wParam, std::int32_t lParam);
    static bool IsUnsupportedDeviceType(std::uint32_t type);

private:
    std::uint32_t OpenPortForSlot(std::int32_t port);
    std::uint32_t ClosePortForSlot(std::int32_t port);
    bool IsOEMOwnPort(std::int32_t port) const;
    std::uint32_t DetectOnPorts(std::int32_t slot);
    std::uint32_t OpenFixedPort(std::int32_t slot);
    std::uint32_t ScanUsbPorts(std::int32_t slot);
    void ReadHardware(std::int32_t slot);
    void OnSlotConnected(std::uint32_t status);
    void WriteSlotPort(std::int32_t slot);
    bool ShouldSkipMouseSlot() const;

    CProjectionCmdLineInfo m_commandLine;
    std::unique_ptr<COEMInfo> m_oem;
    std::array<SAppPortSlot, 2> m_slots {};
    bool m_detecting = false;
    bool m_mouseSlotConnectedOnce = false;
    std::unique_ptr<CKavroServiceConnection> m_connection;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<kavro::CNamedMutex> m_runningTag;
    std::unique_ptr<kavro::CNamedMutex> m_logEnable;
    bool m_registered = false;
    int m_exitCode = 0;
};

CProjectionApp* ProjectionApp();
