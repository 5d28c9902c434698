#pragma once
// CProjectionApp: the device front end, one per user session. It connects to
// the device service, keeps two port slots on it (slot 0 for the pen as a
// mouse, slot 1 for capture) and runs the hidden main window that receives
// the device events.

#include "calibration/CalibrationLayout.h"
#include "common/InterAppComm.h"
#include "common/KavroServiceConnection.h"
#include "common/OEMInfo.h"
#include "common/WtsApiBinding.h"
#include "frontend/AppPortSlot.h"
#include "frontend/DeviceSettingsHost.h"
#include "frontend/ProjectionCmdLineInfo.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/Process.h"
#include "platform/ui/DoubleClickSettings.h"
#include "platform/ui/WinApp.h"

#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CMainFrame;
class CCalibrationManager;
class CDetectDlg;
class CPortWindowHandles;
class IPointerOutput;
class IPenDesktop;
class CSystemCnxStatusDlg;
class QWidget;
class QDialog;

// Results of a slot connection besides the service's own statuses.
inline constexpr std::uint32_t kSlotNotPossible = 3;
inline constexpr std::uint32_t kSlotRefused = 4;
inline constexpr std::uint32_t kSlotNoSuchPort = 8;

class CProjectionApp : public CWinApp, public IDeviceSettingsHost {
public:
    CProjectionApp();
    ~CProjectionApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Connects the slot unless it is open and tells every other suite
    // program the result (0x1213, 1 connected or 3 failed).
    std::uint32_t ConnectSlot(std::int32_t slot, bool show, bool quiet) override;
    // openSettings: the user chose "Setup" in the detection dialog.
    std::uint32_t DetectAndConnectSlot(
        std::int32_t slot, std::int32_t appId, bool show, bool quiet, bool* openSettings = nullptr);
    void CloseSlot(std::int32_t slot) override;
    // The service reported the port lost.
    void ForgetPort(std::int32_t port);
    // The service went away: the slots are forgotten, and the front end waits
    // for a service to come back.
    void OnServiceLost();
    // The service connection broke: a front end a service started ends with
    // it (that service's successor starts a new one); one started otherwise
    // (by hand, by the run script) waits for a service to come back.
    void OnServiceGone();
    // The device service that started this program (its process id), 0 when none did.
    pid_t StartingService() const { return m_startingService; }
    void SetStartingService(pid_t service) { m_startingService = service; }

    // Connects to a service that runs again and connects the slots as at
    // start-up; false while no service answers.
    bool ReconnectService();
    bool IsSlotAutodetectAllowed(std::int32_t slot);
    // This process's login session is the one in front (logind); true where that cannot be told.
    virtual bool IsSessionActive() const { return m_sessionState.IsSessionActive(); }
    // Connects the slots as start-up does (the mouse slot only where it is this program's).
    void ConnectStartupSlots();
    // Ends the program with the code once the queue is done.
    virtual void Quit(int exitCode);

    const SAppPortSlot& Slot(std::int32_t slot) const override { return m_slots.at(static_cast<size_t>(slot)); }
    // The service connection the slots use (InitInstance makes the pipe client).
    void AttachConnection(std::unique_ptr<CKavroServiceConnection> connection) { m_connection = std::move(connection); }
    virtual bool IsServiceConnected() const { return m_connection && m_connection->IsConnected(); }
    CKavroServiceConnection* Connection() const override { return m_connection.get(); }
    const CProjectionCmdLineInfo& CommandLine() const { return m_commandLine; }
    COEMInfo* OEM() const { return m_oem.get(); }

    static std::int32_t AppIdOfSlot(std::int32_t slot) { return slot == kSlotMouse ? kAppPelsor : kAppTavrin; }
    // Posts to every suite program's published window but this one's.
    static void BroadcastToApps(std::uint32_t wParam, std::int32_t lParam);
    static bool IsUnsupportedDeviceType(std::uint32_t type);

    // IDeviceSettingsHost
    std::array<SAppPortSlot, 8> FillUsbReceiverList() override;
    void CloseUsbSlots() override;
    void BroadcastCommand(bool send, std::uint32_t wParam, std::int32_t lParam, bool includeSelf) override;
    void RequestCalibration() override;
    std::uint32_t OEMFeatures() const override { return m_oem ? m_oem->GetNumber(5042) : 0; }
    bool IsProductInstalled(std::int32_t appId) const override;
    bool IsStandAloneInstall() const override;

    // The double-click time and area are widened while the pen works the desktop, and put back
    // as they were when it stops (a time left at the widened value is an earlier run's leftover).
    static constexpr SDoubleClick kWidenedDoubleClick { 1013, 20, 20 };
    static constexpr SDoubleClick kLeftoverDoubleClick { 500, 4, 4 };
    void SaveDoubleClickSettings();
    void WidenDoubleClick();
    void RestoreDoubleClick();
    bool IsDoubleClickWidened() const { return m_doubleClickWidened; }
    // Where they are read and written; tests replace it.
    struct SDoubleClickAccess {
        std::function<SDoubleClick()> read = &CDoubleClickSettings::Read;
        std::function<std::optional<SDoubleClick>()> stored = &CDoubleClickSettings::Stored;
        std::function<bool(const SDoubleClick&)> write = &CDoubleClickSettings::Write;
        std::function<void()> forget = &CDoubleClickSettings::Forget;
    } doubleClick;

    // One calibration run of slot 0; the result goes to the service.
    bool CalibrateSlot(CCalibrationLayout::LayoutId layout = CCalibrationLayout::Default);
    CCalibrationManager* Calibration() const { return m_calibration.get(); }
    bool IsSlot0Calibrated();
    bool AskedToCalibrate() const { return m_askedToCalibrate; }
    void SetAskedToCalibrate() { m_askedToCalibrate = true; }
    bool IsDetecting() const { return m_detecting; }
    // Ends the detection dialog that is open, if any (a receiver arrived).
    void EndDetectionDialog();
    void StopDetecting() { m_keepDetecting = false; }
    CMainFrame* Frame() const { return m_frame.get(); }
    // Makes the hidden main window (output: where pointer input goes; null
    // opens XTest); null when it cannot be created.
    CMainFrame* CreateFrame(
        std::unique_ptr<IPointerOutput> output = nullptr, std::unique_ptr<IPenDesktop> desktop = nullptr);
    // The screen that synthesized input and calibration cover, in pixels.
    static QSize ScreenSize();

    // Lets the calibration screens receive the port's pen samples; InitInstance does it.
    void InstallPortWindowHandles();

    // Where the front end's dialogs run; tests replace it to answer them.
    // Returns the dialog's result.
    std::function<int(QDialog&)> runDialog;

private:
    // The slots changed, maybe without a port opened or closed (one slot took
    // or left the other's port): the connection's pen route waits for the
    // frame to arm it again.
    void DisarmPenRoute();
    std::uint32_t OpenPortForSlot(std::int32_t port);
    std::uint32_t ClosePortForSlot(std::int32_t port);
    bool IsOEMOwnPort(std::int32_t port) const;
    std::uint32_t DetectOnPorts(std::int32_t slot, bool show);
    std::uint32_t OpenFixedPort(std::int32_t slot);
    std::uint32_t ScanUsbPorts(std::int32_t slot);
    void ReadHardware(std::int32_t slot);
    void OnSlotConnected(std::uint32_t status);
    void WriteSlotPort(std::int32_t slot);
    bool ShouldSkipMouseSlot() const;

    CProjectionCmdLineInfo m_commandLine;
    std::unique_ptr<COEMInfo> m_oem;
    mutable CWtsApiBinding m_sessionState;
    std::array<SAppPortSlot, 2> m_slots {};
    bool m_detecting = false;
    bool m_keepDetecting = false;
    bool m_askedToCalibrate = false;
    CDetectDlg* m_detectDialog = nullptr;
    std::unique_ptr<CCalibrationManager> m_calibration;
    std::unique_ptr<kavro::CProcess> m_outsideCalibration;
    std::unique_ptr<CPortWindowHandles> m_portWindows;
    bool m_mouseSlotConnectedOnce = false;
    std::unique_ptr<CKavroServiceConnection> m_connection;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<kavro::CNamedMutex> m_runningTag;
    std::unique_ptr<kavro::CNamedMutex> m_logEnable;
    bool m_registered = false;
    int m_exitCode = 0;
    pid_t m_startingService = 0;
    bool m_doubleClickWidened = false;
    SDoubleClick m_savedDoubleClick;
    bool m_savedDoubleClickStored = false;
};

CProjectionApp* ProjectionApp();
