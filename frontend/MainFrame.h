#pragma once
// CMainFrame: the front end's hidden main window. It is the window the
// service connection posts every device event of both slots to, the notify
// window of the service's notices and the published window of application 4
// that other suite programs send their commands to. It turns device events
// into reconnections and popups. Every device event is handled as it comes;
// what must wait runs from a timer, never from a sleep.

#include "common/OEMInfo.h"
#include "frontend/CaptureAutoLauncher.h"
#include "frontend/PenMouseEngine.h"
#include "frontend/PenTargetList.h"
#include "frontend/SpecialPopupDialog.h"
#include "platform/system/Process.h"
#include "platform/ui/Wnd.h"

#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class CProjectionApp;
class COptionsSheet;
class CMsgDlg;
class CDeviceInterfaceWatcher;

inline constexpr const char16_t* kProjectionFrameClassName = u"KavroProjectionFrameClass";

class CMainFrame : public CWnd, private ICaptureLaunchHost {
public:
    static constexpr UINT_PTR kHoldTimer = 11023;
    static constexpr UINT_PTR kConnectionCheckTimer = 11024;
    static constexpr UINT_PTR kProcessTimer = 11026;
    static constexpr UINT_PTR kKeepAliveTimer = 11027;
    static constexpr UINT_PTR kDelayedDeviceTimer = 11028;
    // The 2 s a receiver needs after it arrives or goes, waited on a timer.
    static constexpr UINT_PTR kDeviceSettleTimer = 11029;
    static constexpr UINT kConnectionCheckMs = 1000;
    static constexpr UINT kProcessMs = 15000;
    static constexpr UINT kKeepAliveMs = 60000;
    static constexpr UINT kDelayedDeviceMs = 3000;
    static constexpr UINT kDeviceSettleMs = 2000;
    static constexpr std::int64_t kLowBatteryRepeatMs = 300000;
    static constexpr std::int64_t kToolsLaunchPauseMs = 10000;
    // The size a reseller's library is told the pen event record has.
    static constexpr std::uint32_t kOemMouseEventSize = 28;

    static constexpr std::uint32_t kBatteryEvent = 0x8004;
    static constexpr std::uint32_t kDeviceLost = 0x8007;
    static constexpr std::uint32_t kDeviceButton = 0x8008;
    static constexpr std::uint32_t kCalibrateButton = 0x8009;
    static constexpr std::uint32_t kToolButton = 0x800A;
    static constexpr std::uint32_t kServiceNotice = 0x800C;
    static constexpr std::uint32_t kNoticePortOpened = 0xA5C00001;

    static constexpr UINT kCalibrateCommand = 34775;
    static constexpr UINT kSettingsCommand = 34886;
    static constexpr UINT kExitCommand = 57665;
    static constexpr UINT kHelpCommand = 57670;
    static constexpr UINT kHelpContentsCommand = 35007;
    static constexpr UINT WM_DISPLAYCHANGE = 0x007E;
    static constexpr UINT WM_POWERBROADCAST = 0x0218;
    static constexpr UINT WM_WTSSESSION_CHANGE = 0x02B1;
    static constexpr UINT kDeviceArrival = 0x8000;
    static constexpr UINT kDeviceRemoveComplete = 0x8004;

    // output: where synthesized pointer input goes; null opens XTest on the display.
    // desktop: the windows the pen may reach; null asks the window layer.
    explicit CMainFrame(CProjectionApp& app, std::unique_ptr<IPointerOutput> output = nullptr,
        std::unique_ptr<IPenDesktop> desktop = nullptr);
    ~CMainFrame() override;

    BOOL CreateHidden();
    CaptureAutoLauncher& Forwarder() { return m_forwarder; }
    CPenTargetList& PenTargets() { return m_penTargets; }

    // "KavroInterAppCommMsg": the commands other suite programs send (always 1).
    LRESULT OnInterAppCommand(WPARAM wParam, LPARAM lParam);
    // Calibrates slot 0, connecting it first when closed.
    void OnCalibrateCommand();
    // Runs the device settings modally unless they are open already.
    void OpenSettingsSheet(int page, HWND owner, std::int32_t appId);
    bool IsSettingsSheetOpen() const { return m_settingsOpen; }
    // The settings sheet runs here; tests answer it (the sheet's result).
    std::function<int(COptionsSheet&)> runSettingsSheet;

    // A HID device interface arrived (kDeviceArrival) or went (kDeviceRemoveComplete).
    void OnDeviceChange(UINT event, std::u16string_view interfaceName);
    void OnSessionChange(WPARAM change);
    static constexpr WPARAM kConsoleDisconnect = 2;
    // Each second: the session switched away or back (see OnSessionChange).
    void WatchSession();
    void OnPowerBroadcast(WPARAM event);
    void OnDisplayChange();
    LRESULT OnBatteryState(WPARAM wParam, LPARAM lParam);
    // Starts (run) or stops the 15 s check for the outside pen program.
    void SetProcessTimer(bool run);
    bool IsResumeSet() const { return m_resume; }

    // The pen's screen position as mouse input takes it (0..65535 across the
    // primary screen): a reseller's library may convert it itself; a receiver
    // that calibrates itself places the pen in pixels; otherwise it is taken
    // as it is.
    static void ToScreenAbsolute(
        double& x, double& y, OEMConvertXYPointFn convert, std::uint32_t deviceType, bool embeddedUnit, QSize screen);

    // Popups.
    void ShowAskToCalibrate();
    CMsgDlg* ShowMessagePopup(const QString& text, int visibleMs);
    CSpecialPopupDialog* LastPopup() const { return m_lastPopup; }
    // The time in ms (tests move it).
    std::function<std::int64_t()> clock = &SteadyMilliseconds;
    static std::int64_t SteadyMilliseconds();

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnPenEvent(UINT event, WPARAM wParam, LPARAM lParam);
    // Lets the connection's event thread hand slot 1's samples to the
    // forwarder itself, while the port feeds nothing else; the connection
    // disarms it whenever ports change, the slots when they change.
    void ArmCaptureRoute(std::int32_t port);
    void DisarmCaptureRoute();
    LRESULT OnConnectionLost(LPARAM port);
    LRESULT OnServiceNotice(WPARAM wParam);
    void OnSlotCommand(std::uint32_t sub, LPARAM lParam);
    void OnDeviceButton(LPARAM code);
    // The receiver's buttons answer with a short tone (1000 Hz, 100 ms).
    static void PlayReceiverBeep();
    void OnCalibrateButton(WPARAM code);
    void OnToolButton(WPARAM code);
    void OnAppExit();
    void SendCalibrationInfoToPenTarget(HWND window);
    void LaunchSuiteApp(std::int32_t appId);
    void ReadOptions();
    void ReloadActionButtons();
    // Starts a suite program unless it runs; true when it runs or was started.
    bool StartApp(std::int32_t appId);
    // After a press that went to the desktop: the tools program, unless it was tried just now.
    void RunToolsLaunchCheck();
    // Posts a command to a suite program now, or once its window appears
    // (looked for every second, for at most 5 s after a start).
    void PostToAppWhenUp(std::int32_t appId, std::uint32_t wParam, std::int32_t lParam);
    void DeliverPendingPosts();
    void PostCommand(HWND window, std::uint32_t wParam, std::int32_t lParam);
    // The pen of the mouse slot as the desktop's mouse, when an X display takes synthesized input.
    void StartMouseEngine();
    void OnMouseSlotSample(UINT event, const SPenSample& sample, std::int32_t port);
    // A reseller's library takes the pen event first; true when it consumed it.
    bool OfferPenEventToOem(int event, std::uint32_t kind, const SPenSample& sample) const;
    void ToScreenAbsolute(double& x, double& y) const;

    // ICaptureLaunchHost
    std::int64_t TickCount() override;
    HWND FindCaptureWindow() override;
    bool IsWindow(HWND window) override;
    bool PostPenMessage(HWND window, std::uint32_t message, const SPenMessageParams& params) override;
    bool IsAutolaunchAllowed() override;
    bool StartCaptureProgram() override;
    bool IsCaptureReady() override;
    void StartTimer(std::uint32_t id, std::uint32_t elapseMs) override;
    void StopTimer(std::uint32_t id) override;

    CProjectionApp& m_app;
    CaptureAutoLauncher m_forwarder;
    CPenTargetList m_penTargets;
    std::unique_ptr<kavro::CProcess> m_captureChild;
    std::vector<std::unique_ptr<kavro::CProcess>> m_otherChildren; // the other suite programs started
    std::unique_ptr<IPointerOutput> m_pointerOutput;
    std::unique_ptr<IPenDesktop> m_desktop;
    std::unique_ptr<CPenMouseEngine> m_mouseEngine;
    bool m_showLowBattery = true;
    bool m_showConnecting = true;
    bool m_autolaunch = true;
    // When the tools program was last looked for; none yet counts as long ago.
    std::optional<std::int64_t> m_lastToolsLaunchCheck;
    bool m_settingsOpen = false;
    bool m_resume = false;
    bool m_sessionActive = true; // as last seen by WatchSession
    bool m_delayedDeviceRunning = false;
    std::int64_t m_lastLowBattery = -kLowBatteryRepeatMs - 1;
    // What the settle timer finishes: an arrival or a removal.
    enum class EPendingDevice { None, Arrival, OtherFormArrival, Removal } m_pendingDevice = EPendingDevice::None;
    QPointer<CSpecialPopupDialog> m_lastPopup;
    QPointer<COptionsSheet> m_openSheet;
    std::unique_ptr<CDeviceInterfaceWatcher> m_deviceWatcher;
    struct SPendingPost {
        std::int32_t appId;
        std::uint32_t wParam;
        std::int32_t lParam;
        std::int64_t deadline;
    };
    std::vector<SPendingPost> m_pendingPosts;
};
