/*
 * Runs the hidden main window that turns posted messages and timers into work on two slots, mouse
 * and capture. A pen message only points into the sample ring; OnPenEvent fetches the sample,
 * feeds the mouse engine, the capture forwarder or both, and then tries to arm a direct route from
 * the connection to the forwarder. Device notices are gathered in m_pendingDevice until a settle
 * timer posts kDeviceLost, whose handler connects the slots again. Commands of the suite's other
 * programs enter through OnInterAppCommand. The route must be disarmed before the window and the
 * forwarder go, since another thread may be calling through it.
 */
#include "frontend/MainFrame.h"

#include "calibration/CalibrationManager.h"
#include "common/InterAppComm.h"
#include "common/PenSampleRing.h"
#include "common/ProductNames.h"
#include "common/protocol/PenKinds.h"
#include "frontend/AskToCalibrateDlg.h"
#include "frontend/CalibrationExtents.h"
#include "frontend/DeviceInterfacePath.h"
#include "frontend/DeviceInterfaceWatcher.h"
#include "frontend/ForegroundProcess.h"
#include "frontend/FrontendHelp.h"
#include "frontend/FrontendStrings.h"
#include "frontend/MsgDlg.h"
#include "frontend/OptionsSheet.h"
#include "frontend/ProcessLists.h"
#include "frontend/ProjectionApp.h"
#include "frontend/SuiteAppLauncher.h"
#include "frontend/XTestPointerOutput.h"
#include "platform/sound/Tones.h"
#include "platform/system/DesktopHandler.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/SessionHandles.h"
#include "platform/ui/DesktopWindows.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/RegisteredMessages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

constexpr const char* kCaptureReadyEvent = "Global\\Tavrin-ReadyEvent";
constexpr const char16_t* kAutolaunchSetting = u"PortSettings\\App3_Autolaunch";
// Shows or hides the tool palette (a side button with that action, on its lift).
constexpr std::uint32_t kShowHideToolPaletteCommand = 0x12160000;
// Commands travel in the upper 16 bits of wParam with an argument in the lower 16. The palette
// command above is already shifted: it is command 0x1216 with argument 0.
constexpr std::uint32_t kCmdCalibrate = 0x1210;
constexpr std::uint32_t kCmdLaunchApp = 0x1215;
constexpr std::uint32_t kCmdReceiverButton = 0x1221;
constexpr std::uint32_t kCmdRegisterPenTarget = 0x1302;
constexpr std::uint32_t kCmdRemovePenTarget = 0x1303;
constexpr std::uint32_t kCmdRegisterTagged = 0x1304;
constexpr std::uint32_t kCmdRemoveTagged = 0x1305;
constexpr std::uint32_t kCmdCalibrationExtents = 0x1306;
constexpr std::uint32_t kCmdKeepAlive = 0x1307;
constexpr std::uint32_t kCmdToolChange = 0x1308;
// The port number posted with kDeviceLost once a device change has settled; it is also the lowest
// port that CHWDiagnosticsDlg::PortName names as USB.
constexpr std::int32_t kLostUsbPort = 240;
// The outside pen program that must not hold the receiver while the mouse slot is closed.
constexpr const char* kOutsidePenProgram = "RitePen.exe";
constexpr std::uint32_t kVobrixBoard = 51;
// The maker's web site, opened by the receiver's web button.
constexpr const char16_t* kWebSiteSetting = u"PortSettings\\WebSiteAddress";

// Builds a per-program setting name: id 3 with "Autolaunch" gives "PortSettings\App3_Autolaunch".
// Each char is widened on its own, so the name must be plain ASCII.
std::u16string AppSetting(std::int32_t appId, const char* name)
{
    const std::string text = "PortSettings\\App" + std::to_string(appId) + "_" + name;
    return std::u16string(text.begin(), text.end());
}

} // namespace

// Output and desktop may be null here; StartMouseEngine then supplies the real ones.
CMainFrame::CMainFrame(
    CProjectionApp& app, std::unique_ptr<IPointerOutput> output, std::unique_ptr<IPenDesktop> desktop)
    : m_app(app)
    , m_forwarder(*this, RegisterWindowMessage(kCapturePenMessage))
    , m_pointerOutput(std::move(output))
    , m_desktop(std::move(desktop))
{
    // The sheet is run through a replaceable function; the default is a modal exec(), whose result
    // OpenSettingsSheet compares with QDialog::Accepted.
    runSettingsSheet = [](COptionsSheet& sheet) { return sheet.exec(); };
}

std::int64_t CMainFrame::SteadyMilliseconds()
{
    using namespace std::chrono;
    // The steady clock has an arbitrary start and does not jump when the system time is set, so
    // only the difference between two readings has a meaning.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The connection's event thread may call the forwarder until the route is disarmed.
CMainFrame::~CMainFrame() { DisarmCaptureRoute(); }

BOOL CMainFrame::CreateHidden()
{
    // A popup of no size that is never shown: it only receives messages.
    return CreateEx(
        0, kProjectionFrameClassName, u"Pelsor", WS_POPUP, CRect(-10000, -10000, -10000, -10000), nullptr, 0);
}

int CMainFrame::OnCreate(CREATESTRUCT* cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The three pen events share one handler, and each lambda keeps its own copy of the event
    // number to tell them apart.
    for (UINT event : { kPenDownEvent, kPenMoveEvent, kPenUpEvent })
        MapMessage(event, [this, event](WPARAM w, LPARAM l) { return OnPenEvent(event, w, l); });
    MapMessage(kDeviceLost, [this](WPARAM, LPARAM l) { return OnConnectionLost(l); });
    MapMessage(kServiceNotice, [this](WPARAM w, LPARAM) { return OnServiceNotice(w); });
    MapMessage(kBatteryEvent, [this](WPARAM w, LPARAM l) { return OnBatteryState(w, l); });
    // The handlers from here on that return nothing are followed by a comma and the message's
    // result: 0 for most, 1 for the power broadcast.
    MapMessage(kDeviceButton, [this](WPARAM, LPARAM l) { return OnDeviceButton(l), LRESULT(0); });
    MapMessage(kCalibrateButton, [this](WPARAM w, LPARAM) { return OnCalibrateButton(w), LRESULT(0); });
    MapMessage(kToolButton, [this](WPARAM w, LPARAM) { return OnToolButton(w), LRESULT(0); });
    MapMessage(WM_DISPLAYCHANGE, [this](WPARAM, LPARAM) { return OnDisplayChange(), LRESULT(0); });
    MapMessage(WM_WTSSESSION_CHANGE, [this](WPARAM w, LPARAM) { return OnSessionChange(w), LRESULT(0); });
    MapMessage(WM_POWERBROADCAST, [this](WPARAM w, LPARAM) { return OnPowerBroadcast(w), LRESULT(1); });
    // The number of this message is registered at run time; 0 means there is none, and mapping 0
    // would hook an unrelated message.
    if (UINT interApp = GetInterAppMessage())
        MapMessage(interApp, [this](WPARAM w, LPARAM l) { return OnInterAppCommand(w, l); });
    ReadOptions();
    // Saving comes before widening, so that RestoreDoubleClick in OnDestroy goes back to the
    // user's values and not to the widened ones.
    m_app.SaveDoubleClickSettings();
    m_app.WidenDoubleClick();
    SetTimer(kConnectionCheckTimer, kConnectionCheckMs);
    SetTimer(kKeepAliveTimer, kKeepAliveMs);
    // A screen that changes size changes what the pen covers.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = gui->primaryScreen())
            QObject::connect(screen, &QScreen::geometryChanged, GetWidget(), [this] { PostMessage(WM_DISPLAYCHANGE); });
    // Receivers that are plugged in or pulled out.
    m_deviceWatcher = std::make_unique<CDeviceInterfaceWatcher>([this](bool added, const std::u16string& name) {
        // Plugging and pulling are translated into the two event codes OnDeviceChange knows;
        // nothing is connected here, because the notice has to settle first.
        OnDeviceChange(added ? kDeviceArrival : kDeviceRemoveComplete, name);
    });
    StartMouseEngine();
    return 0;
}

void CMainFrame::ReadOptions()
{
    CKavroServiceConnection* connection = m_app.Connection();
    auto option = [connection](const char* name) {
        // A setting that is missing reads as 0xFFFFFFFF and so counts as on, as does having no
        // connection. Only a stored 0 switches an option off.
        return !connection || connection->GetDwordSettingOr(AppSetting(kAppPelsor, name), 0xFFFFFFFF) != 0;
    };
    m_showLowBattery = option("ShowLowBatMsg");
    m_showConnecting = option("ShowSystemCnxMsg");
    m_autolaunch = option("Autolaunch");
}

void CMainFrame::ReloadActionButtons()
{
    CKavroServiceConnection* connection = m_app.Connection();
    // Without an engine or a connection the earlier actions stay in force. The fallbacks 3 and 5
    // equal kDefaultBig and kDefaultSmall of CGeneralSettingsDlg and must change together with
    // them, or the settings page would show other actions than the pen performs.
    if (m_mouseEngine && connection)
        m_mouseEngine->SetButtonActions(
            static_cast<int>(connection->GetDwordSettingOr(u"PortSettings\\ActionButtonBig", 3)),
            static_cast<int>(connection->GetDwordSettingOr(u"PortSettings\\ActionButtonSmall", 5)));
}

namespace {

// The desktop as the pen sees it: the suite's windows through the window layer.
class CDesktopPenWindows : public IPenDesktop {
public:
    explicit CDesktopPenWindows(HWND own)
        : m_own(own)
        , m_penMessage(RegisterWindowMessage(CString(kMousePenMessage)))
        , m_toolChangeMessage(RegisterWindowMessage(CString(kToolChangeMessage)))
    {
    }
    HWND WindowAt(int x, int y) override { return WindowFromPoint({ x, y }); }
    HWND TopLevelOf(HWND window) override { return GetAncestorRoot(window); }
    HWND Foreground() override { return GetForegroundWindow(); }
    CString ClassNameOf(HWND window) override { return GetWindowClassName(window); }
    // Asks the window itself what lies under the point. The timeout keeps a program that hangs
    // from holding up the pen; no answer in time counts as "not the client area".
    bool IsClientAreaAt(HWND window, int x, int y, int timeoutMs) override
    {
        LRESULT hit = HTNOWHERE;
        return SendMessageTimeout(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), timeoutMs, &hit) && hit == HTCLIENT;
    }
    void PostPenMessage(HWND window, bool toolChange, std::uint32_t wParam, std::uint32_t lParam) override
    {
        ::PostMessage(window, toolChange ? m_toolChangeMessage : m_penMessage, wParam, std::int32_t(lParam));
    }
    void CancelMode() override { ::SendMessage(m_own, WM_CANCELMODE, 0, 0); }
    QSize ScreenSize() override { return CProjectionApp::ScreenSize(); }

private:
    HWND m_own;
    UINT m_penMessage;
    UINT m_toolChangeMessage;
};

} // namespace

void CMainFrame::StartMouseEngine()
{
    if (!m_pointerOutput)
        m_pointerOutput = CXTestPointerOutput::Open();
    // Without a pointer output there is no engine, and m_mouseEngine stays null. Code that uses
    // the engine has to test for that; pen samples then still reach the capture forwarder.
    if (!m_pointerOutput)
        return;
    CPenMouseEngine::SHooks hooks;
    // The engine has no timer of its own: this one expires in OnTimer, which hands it back through
    // OnHoldTimer.
    hooks.startHoldTimer = [this] { SetTimer(kHoldTimer, CPenMouseEngine::kHoldMs); };
    hooks.stopHoldTimer = [this] { KillTimer(kHoldTimer); };
    // Either program may be the one that shows the palette, so the command is posted to both.
    hooks.toggleToolPalette = [] {
        CInterAppComm::Instance().PostToApp(kAppHollin, kShowHideToolPaletteCommand, 0);
        CInterAppComm::Instance().PostToApp(kAppToolPalette, kShowHideToolPaletteCommand, 0);
    };
    hooks.oemEvent = [this](int event, std::uint32_t kind, const SPenSample& sample) {
        return OfferPenEventToOem(event, kind, sample);
    };
    hooks.desktopPress = [this] { RunToolsLaunchCheck(); };
    // Made here and not in the constructor because it needs m_hWnd, which exists only once the
    // window is created.
    if (!m_desktop)
        m_desktop = std::make_unique<CDesktopPenWindows>(m_hWnd);
    // The engine is handed the output, the desktop and m_penTargets by reference or pointer, so
    // these members must outlive it.
    m_mouseEngine
        = std::make_unique<CPenMouseEngine>(*m_pointerOutput, std::move(hooks), m_desktop.get(), &m_penTargets);
    m_mouseEngine->SetPlainMouse(m_app.CommandLine().m_noSmartMouseMessages);
    ReloadActionButtons();
}

// Lets the maker's library see a pen event. The answer is true only if the call succeeds and also
// sets result to 1; with no library it is false.
bool CMainFrame::OfferPenEventToOem(int event, std::uint32_t kind, const SPenSample& sample) const
{
    const COEMInfo* oem = m_app.OEM();
    if (!oem || !oem->HasLibrary())
        return false;
    const SAppPortSlot& mouse = m_app.Slot(kSlotMouse);
    // Value-initialized, so fields that are not filled in below reach the library as zero.
    SOEMEventInfo info {};
    info.size = kOemMouseEventSize;
    info.event = std::uint32_t(event);
    // The library takes whole numbers; lround rounds halves away from zero, so 10.5 becomes 11 and
    // -10.5 becomes -11.
    info.x = static_cast<std::int32_t>(std::lround(sample.x));
    info.y = static_cast<std::int32_t>(std::lround(sample.y));
    info.toolId = kind;
    info.mainWindow = m_hWnd;
    info.deviceType = std::uint16_t(mouse.deviceType);
    info.deviceVersion = mouse.hardwareValue;
    info.appId = kAppPelsor;
    int result = 0;
    return oem->OnEventEx(&info, &result) && result == 1;
}

void CMainFrame::OnMouseSlotSample(UINT event, const SPenSample& sample, std::int32_t port)
{
    // OnPenEvent passes on samples of every port, so those that do not belong to an open and
    // enabled mouse slot are dropped here.
    const SAppPortSlot& mouse = m_app.Slot(kSlotMouse);
    if (!mouse.IsOpen() || !mouse.enabled || port != mouse.openPort)
        return;
    // An uncalibrated board offers its calibration once per connection, to
    // a press of the pen that works the desktop (capture pens do not).
    const bool capturePen = kavro::pen::IsCaptureKind(sample.toolId);
    if (event == kPenDownEvent && !capturePen && (sample.flags & 1) == 0 && !m_app.AskedToCalibrate()
        && !m_app.IsSlot0Calibrated()) {
        // Marked before the popup appears, so a second press while it is up does not open another.
        m_app.SetAskedToCalibrate();
        ShowAskToCalibrate();
    }
    // Tested after the offer, so an uncalibrated board is offered its calibration even when no
    // engine could be started.
    if (!m_mouseEngine)
        return;
    // The conversion works on a copy, because OnPenEvent gives the same sample to the capture
    // forwarder, before or after this call, and that one must see the original coordinates.
    SPenSample absolute = sample;
    ToScreenAbsolute(absolute.screenX, absolute.screenY);
    if (event == kPenDownEvent)
        m_mouseEngine->OnPenDown(absolute);
    else if (event == kPenMoveEvent)
        m_mouseEngine->OnPenMove(absolute);
    else
        m_mouseEngine->OnPenUp(absolute);
}

void CMainFrame::ToScreenAbsolute(double& x, double& y) const
{
    const CCalibrationManager* calibration = m_app.Calibration();
    ToScreenAbsolute(x, y, m_app.OEM() ? m_app.OEM()->ConvertXYPointEntry() : nullptr,
        m_app.Slot(kSlotMouse).deviceType, calibration && calibration->IsEmbeddedCalibrationUnit(),
        CProjectionApp::ScreenSize());
}

// Converts screen coordinates in place. A conversion by the library wins; failing that, only an
// embedded calibration unit is scaled, and all other coordinates stay as they came.
void CMainFrame::ToScreenAbsolute(
    double& x, double& y, OEMConvertXYPointFn convert, std::uint32_t deviceType, bool embeddedUnit, QSize screen)
{
    if (convert) {
        // The library works on copies: only a conversion it reports is taken.
        double convertedX = x, convertedY = y;
        if (convert(&convertedX, &convertedY, static_cast<int>(deviceType), 0)) {
            x = convertedX;
            y = convertedY;
            return;
        }
    }
    // The size test also guards the divisions below against a screen that reports no width or
    // height.
    if (!embeddedUnit || screen.width() <= 0 || screen.height() <= 0)
        return;
    // Pixels are stretched to the range 0 to 65535: on a screen 1920 wide, x = 960 gives 960 *
    // 65535 / 1920 = 32767.5.
    x = x * 65535 / screen.width();
    y = y * 65535 / screen.height();
}

void CMainFrame::OnDestroy()
{
    // Comes first, so the connection's event thread no longer calls the forwarder while the rest
    // is taken down.
    DisarmCaptureRoute();
    m_app.RestoreDoubleClick();
    // Dropped while the window still exists, because its callback captures this and sets timers on
    // the window.
    m_deviceWatcher.reset();
    for (UINT_PTR id :
        { kConnectionCheckTimer, kKeepAliveTimer, kProcessTimer, kDelayedDeviceTimer, kDeviceSettleTimer })
        KillTimer(id);
    CWnd::OnDestroy();
}

// While the timer runs, each tick asks kOutsidePenProgram to close again, so a copy started later
// is asked as well.
void CMainFrame::SetProcessTimer(bool run)
{
    if (run)
        SetTimer(kProcessTimer, kProcessMs);
    else
        KillTimer(kProcessTimer);
}

void CMainFrame::OnTimer(UINT_PTR id)
{
    // The forwarder's timers live on this window too, set through StartTimer, so it is asked
    // first. Its ids must differ from the frame's own, or the cases below would never see theirs.
    if (m_forwarder.OnTimer(static_cast<std::uint32_t>(id)))
        return;
    switch (id) {
    case kHoldTimer:
        // A window timer repeats until it is killed; stopping it first makes this a single shot.
        KillTimer(kHoldTimer);
        if (m_mouseEngine)
            m_mouseEngine->OnHoldTimer();
        return;
    case kConnectionCheckTimer: {
        // A started capture program that ended is reaped here, so none is left as a zombie.
        if (m_captureChild && !m_captureChild->IsRunning())
            m_captureChild.reset();
        std::erase_if(
            m_otherChildren, [](const std::unique_ptr<kavro::CProcess>& child) { return !child->IsRunning(); });
        // Posts waiting for a program that is still starting are tried again on this tick.
        DeliverPendingPosts();
        // A service that ended and runs again (restarted by hand or by the
        // run script) gets the session's pen back without anyone restarting
        // the front end; a front end a service started ends with it instead.
        if (!m_app.IsServiceConnected()) {
            // A positive StartingService means a service started this front end, so it follows
            // that service down instead of reconnecting.
            if (m_app.StartingService() > 0) {
                m_app.OnServiceGone();
                return;
            }
            m_app.ReconnectService();
        }
        WatchSession();
        return;
    }
    case kProcessTimer:
        // Asked, not waited for: the next tick sees whether it went.
        CloseProcessByName(kOutsidePenProgram, 0);
        return;
    case kKeepAliveTimer:
        // The tick reports whether a keep-alive is due; there may be no pen target at that moment,
        // hence the second test.
        if (m_penTargets.OnKeepAliveTick()) {
            if (HWND target = m_penTargets.PenTarget())
                PostCommand(target, kCmdKeepAlive << 16, 0);
        }
        return;
    case kDelayedDeviceTimer:
        KillTimer(kDelayedDeviceTimer);
        m_delayedDeviceRunning = false;
        PostMessage(kDeviceLost, 0, kLostUsbPort);
        return;
    case kDeviceSettleTimer: {
        KillTimer(kDeviceSettleTimer);
        // Cleared before anything else happens, so a notice that arrives during the work below
        // leaves its own mark and is not wiped out afterwards.
        const EPendingDevice pending = std::exchange(m_pendingDevice, EPendingDevice::None);
        if (pending == EPendingDevice::None)
            return;
        // A removal leaves the slots alone here: OnConnectionLost forgets the port and starts the
        // new search.
        if (pending == EPendingDevice::Removal) {
            PostMessage(kDeviceLost, 0, kLostUsbPort);
            return;
        }
        m_app.CloseSlot(kSlotCapture);
        m_app.CloseSlot(kSlotMouse);
        m_app.EndDetectionDialog();
        // A leftover resume mark would make OnConnectionLost skip the reconnection that this
        // arrival is meant to bring about.
        m_resume = false;
        // The other form of receiver gets one further delay before the search. If that delay is
        // already running, a second arrival ends it and the search is posted at once.
        if (pending == EPendingDevice::OtherFormArrival && !m_delayedDeviceRunning) {
            m_delayedDeviceRunning = true;
            SetTimer(kDelayedDeviceTimer, kDelayedDeviceMs);
        } else {
            KillTimer(kDelayedDeviceTimer);
            m_delayedDeviceRunning = false;
            PostMessage(kDeviceLost, 0, kLostUsbPort);
        }
        return;
    }
    default:
        CWnd::OnTimer(id);
    }
}

BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Only the low 16 bits hold the command id, so the upper half of wParam is masked off.
    switch (static_cast<UINT>(wParam & 0xFFFF)) {
    case kCalibrateCommand:
        OnCalibrateCommand();
        return TRUE;
    case kSettingsCommand:
        OpenSettingsSheet(0, 0, kAppPelsor);
        return TRUE;
    case kExitCommand:
        OnAppExit();
        return TRUE;
    case kHelpCommand:
    case kHelpContentsCommand:
        // Over whatever dialog is up, so that help can be read beside it.
        ShowFrontendHelp(QApplication::activeModalWidget());
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

void CMainFrame::OnAppExit()
{
    // Leaving now would pull the app away from under an open sheet or a running detection, so the
    // request is refused with a beep.
    if (m_settingsOpen || m_app.IsDetecting()) {
        MessageBeep();
        return;
    }
    // While the companion program has a window, it is brought to the front and the exit is
    // dropped; the user has to ask again after closing it.
    if (HWND companion = FindAppWindow(kAppQuosta)) {
        CWnd::BringToFront(companion);
        return;
    }
    m_app.CloseSlot(kSlotMouse);
    m_app.Quit(0);
}

LRESULT CMainFrame::OnPenEvent(UINT event, WPARAM wParam, LPARAM lParam)
{
    // lParam packs the port together with the message's ticket in the ring; wParam and lParam
    // together find the sample.
    const auto port = static_cast<std::int32_t>(CPenSampleRing::RecordLParam(static_cast<std::int64_t>(lParam)));
    const SAppPortSlot& capture = m_app.Slot(kSlotCapture);
    const bool capturePort = capture.IsOpen() && port == capture.openPort;
    // A message a whole ring behind finds its slot rewritten and is dropped.
    const std::optional<SPenSample> sample
        = CPenSampleRing::Read(static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam));
    if (sample) {
        // Slot 1's port feeds the capture forwarder; a registered pen-target
        // window holds the automatic launch back. A press goes to the capture
        // forwarder before the mouse; moves and lifts reach the mouse first. A
        // port shared by both slots feeds both.
        if (event != kPenDownEvent)
            OnMouseSlotSample(event, *sample, port);
        if (capturePort)
            m_forwarder.OnPenEvent(event, *sample, !m_penTargets.HasTargets());
        if (event == kPenDownEvent)
            OnMouseSlotSample(event, *sample, port);
    }
    if (capturePort) {
        // Reported even when the sample was dropped, so the forwarder's count of handled messages
        // has no gap. It also precedes arming, so the forwarder knows this message is done before
        // samples can come to it directly.
        m_forwarder.OnPenMessageHandled(CPenSampleRing::Ticket(static_cast<std::int64_t>(lParam)));
        // Tried again on each message of the capture port, which is how the route comes back after
        // DisarmCaptureRoute.
        ArmCaptureRoute(port);
    }
    return 0;
}

void CMainFrame::ArmCaptureRoute(std::int32_t port)
{
    CKavroServiceConnection* connection = m_app.Connection();
    if (!connection)
        return;
    // A port the mouse reads too lends the route only the capture pens, and
    // only while the mouse ignores them: with no pen-aware program to take
    // them (nor a stroke of theirs under way), OnMouseSlotSample does nothing
    // with them.
    const SAppPortSlot& mouse = m_app.Slot(kSlotMouse);
    const bool shared = mouse.IsOpen() && mouse.openPort == port;
    if (shared && (m_penTargets.HasTargets() || (m_mouseEngine && m_mouseEngine->IsPenAwareStroke())))
        return;
    // Set before the route is armed, because the event thread may call the forwarder as soon as it
    // is, and must then already know that the port is shared.
    m_forwarder.SetRoutePortShared(shared);
    connection->SetPenSampleRoute(port, &m_forwarder);
}

void CMainFrame::DisarmCaptureRoute()
{
    // A null receiver takes the route away; the samples then come through OnPenEvent again.
    if (CKavroServiceConnection* connection = m_app.Connection())
        connection->SetPenSampleRoute(0, nullptr);
}

LRESULT CMainFrame::OnConnectionLost(LPARAM lParam)
{
    // With the service itself gone there is no port to search for, so the app handles that case
    // alone.
    if (!m_app.IsServiceConnected()) {
        m_app.OnServiceGone();
        return 0;
    }
    m_app.ForgetPort(static_cast<std::int32_t>(lParam));
    // After a power event one lost connection is only forgotten, not searched for. The mark is
    // used up below, so the next loss reconnects as usual.
    if (!m_resume) {
        m_app.ConnectSlot(kSlotMouse, true, false);
        const SAppPortSlot& mouse = m_app.Slot(kSlotMouse);
        const SAppPortSlot& capture = m_app.Slot(kSlotCapture);
        // The mouse goes first. If it found nothing, the capture slot is tried only when its
        // autodetect flag and its port both differ; with both slots on autodetect, for example,
        // the same search is not repeated.
        if (mouse.IsOpen() || (mouse.autodetect != capture.autodetect && mouse.port != capture.port))
            m_app.ConnectSlot(kSlotCapture, true, false);
    }
    m_resume = false;
    return 0;
}

LRESULT CMainFrame::OnServiceNotice(WPARAM wParam)
{
    if (static_cast<std::uint32_t>(wParam) != kNoticePortOpened)
        return 0;
    // Another port has become available, so slots without one try again; a slot that is open keeps
    // its connection.
    for (std::int32_t slot : { kSlotMouse, kSlotCapture })
        if (!m_app.Slot(slot).IsOpen())
            m_app.ConnectSlot(slot, true, false);
    return 0;
}

LRESULT CMainFrame::OnInterAppCommand(WPARAM wParam, LPARAM lParam)
{
    const auto command = static_cast<std::uint32_t>(wParam) >> 16;
    const auto argument = static_cast<std::uint32_t>(wParam) & 0xFFFF;
    // Window handles travel as 32-bit values, so sign extension in the upper half of lParam is cut
    // off. For the hand-over command lParam is no window, and OnSlotCommand reads it itself.
    const auto window = static_cast<HWND>(static_cast<std::uint32_t>(lParam));
    switch (command) {
    case kCmdCalibrate:
        PostMessage(WM_COMMAND, kCalibrateCommand);
        break;
    case kCmdOpenDeviceSettings:
        // The argument is read as signed: 0xFFFF becomes -1, which OpenSettingsSheet replaces by
        // kAppPelsor.
        OpenSettingsSheet(0, window, static_cast<std::int16_t>(argument));
        break;
    case kCmdDeviceHandOver:
        OnSlotCommand(argument, lParam);
        break;
    case kCmdLaunchApp:
        LaunchSuiteApp(static_cast<std::int32_t>(argument));
        break;
    case kCmdRegisterPenTarget:
        // Capture pens may go to it now: they come here again.
        DisarmCaptureRoute();
        // Only a window that AddTarget accepts is sent the calibration extents. From then on
        // ArmCaptureRoute refuses a port that both slots share.
        if (m_penTargets.AddTarget(window))
            SendCalibrationInfoToPenTarget(window);
        break;
    case kCmdRemovePenTarget:
        m_penTargets.RemoveTarget(window);
        break;
    case kCmdRegisterTagged:
        m_penTargets.AddTagged(window, static_cast<std::int32_t>(argument));
        break;
    case kCmdRemoveTagged:
        m_penTargets.RemoveTagged(window);
        break;
    case kCmdKeepAlive:
        m_penTargets.SetKeepAlive();
        break;
    case kCmdToolChange:
        m_penTargets.SetToolChange(argument != 0);
        break;
    default:
        break; // not one of ours
    }
    // Commands that are not known are answered with 1 as well, so the sender cannot tell the two
    // apart.
    return 1;
}

void CMainFrame::OnSlotCommand(std::uint32_t sub, LPARAM lParam)
{
    // The low half of lParam names the program that asks: kAppTavrin means the capture slot, any
    // other value the mouse slot.
    const std::int32_t slot = (lParam & 0xFFFF) == kAppTavrin ? kSlotCapture : kSlotMouse;
    switch (sub) {
    case 0:
        // The slot is closed only when a new search is allowed, so a refused request leaves a
        // working connection alone.
        if (m_app.IsSlotAutodetectAllowed(slot)) {
            m_app.CloseSlot(slot);
            m_app.ConnectSlot(slot, true, false);
        }
        break;
    case 1:
        // Both slots let go although only one is connected again, so that a port held by the other
        // is free for it.
        m_app.CloseSlot(kSlotCapture);
        m_app.CloseSlot(kSlotMouse);
        m_app.ConnectSlot(slot, ((lParam >> 16) & 0xFFFF) == 0, false);
        break;
    case 2:
        m_app.CloseSlot(slot);
        m_app.ConnectSlot(slot, true, false);
        break;
    case 3:
        m_app.CloseSlot(slot);
        break;
    // The full release, which WatchSession and OnDeviceChange ask for by broadcasting a hand-over
    // with argument 4.
    case 4:
        m_app.CloseSlot(kSlotCapture);
        m_app.CloseSlot(kSlotMouse);
        break;
    case 5:
        ReloadActionButtons();
        break;
    default:
        break;
    }
}

void CMainFrame::PostCommand(HWND window, std::uint32_t wParam, std::int32_t lParam)
{
    if (UINT message = GetInterAppMessage())
        ::PostMessage(window, message, wParam, static_cast<LPARAM>(lParam));
}

void CMainFrame::OnCalibrateCommand()
{
    // Calibrating needs an open mouse slot. One connection attempt is made, and if it fails the
    // command ends without a message.
    if (!m_app.Slot(kSlotMouse).IsOpen()) {
        m_app.ConnectSlot(kSlotMouse, true, false);
        if (!m_app.Slot(kSlotMouse).IsOpen())
            return;
    }
    m_app.CalibrateSlot();
    // Sent after the calibration, because the extents stored for the port may be new.
    if (HWND target = m_penTargets.PenTarget())
        SendCalibrationInfoToPenTarget(target);
}

void CMainFrame::SendCalibrationInfoToPenTarget(HWND window)
{
    CKavroServiceConnection* connection = m_app.Connection();
    std::optional<std::uint32_t> extents;
    // One element more than the length passed below, so the terminator written at index 1000 stays
    // within the array.
    char16_t buffer[1001] = {};
    // The setting is kept per port: port 5 reads "PortSettings\CalibrationPort.5".
    const std::string name = "PortSettings\\CalibrationPort." + std::to_string(m_app.Slot(kSlotMouse).port);
    if (connection && connection->GetStringSetting(std::u16string(name.begin(), name.end()), buffer, 1000)) {
        buffer[1000] = 0;
        const std::u16string_view text(buffer);
        extents = CalibrationExtentsLParam(&text);
    } else {
        // A null pointer says that no calibration is stored, which differs from a stored text. If
        // no extents come back in either case, nothing is posted.
        extents = CalibrationExtentsLParam(nullptr);
    }
    if (extents)
        PostCommand(window, kCmdCalibrationExtents << 16, static_cast<std::int32_t>(*extents));
}

void CMainFrame::OpenSettingsSheet(int page, HWND owner, std::int32_t appId)
{
    // The sheet runs a nested event loop, so menu and inter-app commands still arrive while it is
    // open; without this test they would stack a second sheet.
    if (m_settingsOpen) {
        // The open sheet comes back: minimized, it has no window of the front end to return to.
        if (m_openSheet) {
            m_openSheet->showNormal();
            m_openSheet->raise();
            m_openSheet->activateWindow();
        }
        return;
    }
    m_settingsOpen = true;
    if (appId < 0)
        appId = kAppPelsor;
    COptionsSheet sheet(m_app, FrontendString(frontend_strings::kSettingsTitle), appId, page);
    // Nothing of the front end is visible: the sheet stays above every window.
    sheet.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Points to a local object, so it is valid only while the sheet runs and is cleared right
    // after.
    m_openSheet = &sheet;
    const int result = runSettingsSheet(sheet);
    m_openSheet = nullptr;
    // The owner belongs to another program and may have closed while the sheet was up.
    if (owner && ::IsWindow(owner))
        CWnd::BringToFront(owner);
    m_settingsOpen = false;
    const bool confirmed = result == QDialog::Accepted;
    if (confirmed) {
        ReadOptions();
        ReloadActionButtons();
    }
    // After a change of system, or with a detection under way, the hand-over with argument 0 is
    // broadcast. The mouse slot is connected here first only when the sheet was opened for
    // kAppPelsor.
    if ((confirmed && sheet.SystemChanged()) || m_app.IsDetecting()) {
        if (appId == kAppPelsor)
            m_app.ConnectSlot(kSlotMouse, true, false);
        m_app.BroadcastCommand(false, MakeInterAppWParam(kCmdDeviceHandOver, 0), appId, true);
    }
}

void CMainFrame::LaunchSuiteApp(std::int32_t appId)
{
    // The id comes from another program's message, so anything but these three starts nothing.
    if (appId == kAppToolPalette || appId == kAppTavrin || appId == kAppHollin)
        StartApp(appId);
}

void CMainFrame::RunToolsLaunchCheck()
{
    // The pen works the desktop: the tools program comes up for it, at most once in 10 s.
    if (!m_autolaunch || (m_mouseEngine && m_mouseEngine->IsForegroundPenTarget()) || !m_app.IsSessionActive())
        return;
    const std::int64_t now = clock();
    // The palette program is tried only if the first one could not be started. Within the pause
    // the left side is already false, so neither is tried.
    if ((!m_lastToolsLaunchCheck || now - *m_lastToolsLaunchCheck > kToolsLaunchPauseMs) && !StartApp(kAppHollin))
        StartApp(kAppToolPalette);
    // Set at each check, whether or not a start was tried, so the pause counts from the latest
    // press: of presses at 0, 6 and 12 seconds only the first can start a program.
    m_lastToolsLaunchCheck = now;
}

bool CMainFrame::StartApp(std::int32_t appId)
{
    SSuiteAppStartResult started = StartSuiteApp(appId, m_app.CommandLine().m_linux, {});
    // A program that already runs counts as success, but there is no process to keep, since it was
    // not started here.
    if (started.status == ESuiteAppStart::AlreadyRunning)
        return true;
    if (started.status != ESuiteAppStart::Started)
        return false;
    // Its window comes later; it is not waited for on this thread. Each is reaped once it ends.
    if (appId == kAppTavrin)
        m_captureChild = std::move(started.process);
    else if (started.process)
        m_otherChildren.push_back(std::move(started.process));
    return true;
}

void CMainFrame::PostToAppWhenUp(std::int32_t appId, std::uint32_t wParam, std::int32_t lParam)
{
    if (CInterAppComm::Instance().PostToApp(appId, wParam, lParam))
        return;
    // Without a window to post to, the message waits. DeliverPendingPosts retries it on the
    // connection check timer and gives up after 5 seconds, so a program that never comes up leaves
    // nothing in the queue.
    m_pendingPosts.push_back({ appId, wParam, lParam, clock() + 5000 });
}

void CMainFrame::DeliverPendingPosts()
{
    const std::int64_t now = clock();
    // The post is tried before the deadline is looked at, so even an overdue entry gets one last
    // attempt before it is erased.
    std::erase_if(m_pendingPosts, [now](const SPendingPost& post) {
        return CInterAppComm::Instance().PostToApp(post.appId, post.wParam, post.lParam) || now > post.deadline;
    });
}

void CMainFrame::PlayReceiverBeep()
{
    static constexpr kavro::STone kBeep[] = { { 1000, 100 } };
    kavro::PlayTones(kBeep);
}

void CMainFrame::OnDeviceButton(LPARAM code)
{
    // The codes below hold for this one board only; buttons of other devices are ignored here.
    if (m_app.Slot(kSlotMouse).deviceType != kVobrixBoard)
        return;
    PlayReceiverBeep();
    if (code == 8) {
        PostMessage(WM_COMMAND, kCalibrateCommand);
        return;
    }
    if (code == 32) {
        CKavroServiceConnection* connection = m_app.Connection();
        char16_t address[512] = {};
        // Only a web address is handed to the desktop: a setting must not start a program.
        const QString url = connection && connection->GetStringSetting(kWebSiteSetting, address, 511)
            ? QString::fromUtf16(address)
            : QString();
        if (url.startsWith(QStringLiteral("https://")) || url.startsWith(QStringLiteral("http://"))) {
            // The answer may come after the frame is gone. The callback therefore keeps the window
            // handle and not this, and looks the frame up again before it shows the popup.
            const HWND window = m_hWnd;
            kavro::OpenWithDesktopHandler(url.toStdString(), [window, url](const QString& why) {
                if (auto* frame = dynamic_cast<CMainFrame*>(CWnd::FromHandle(window)))
                    frame->ShowMessagePopup(QStringLiteral("%1 could not be opened: %2").arg(url, why), 10000);
            });
        }
        return;
    }
    if (FindAppWindow(kAppToolPalette) || FindAppWindow(kAppHollin)) {
        // Code 5 gives 0x12210005: the command in the upper half, the button in the lower.
        const std::uint32_t wParam = (kCmdReceiverButton << 16) + (static_cast<std::uint32_t>(code) & 0xFFFF);
        CInterAppComm::Instance().PostToApp(kAppToolPalette, wParam, 0);
        CInterAppComm::Instance().PostToApp(kAppHollin, wParam, 0);
        return;
    }
    // With neither program running the press only starts one; the code itself is not passed on.
    if (!StartApp(kAppToolPalette))
        StartApp(kAppHollin);
}

void CMainFrame::OnCalibrateButton(WPARAM code)
{
    if (m_app.Slot(kSlotMouse).deviceType == kVobrixBoard)
        PlayReceiverBeep();
    // The beep answers any code from that board, but only 252 calibrates.
    if (code == 252)
        OnCalibrateCommand();
}

void CMainFrame::OnToolButton(WPARAM wParam)
{
    // In a session that is switched away the buttons belong to whoever is in front, so they do
    // nothing here.
    if (!m_app.IsSessionActive())
        return;
    const std::uint32_t code = static_cast<std::uint32_t>(wParam) & 0xFF;
    const std::uint32_t command = MakeInterAppWParam(kCmdDeviceButton, code);
    const HWND capture = FindAppWindow(kAppTavrin);
    const HWND pins = FindAppWindow(kAppToolPalette);
    const HWND tools = FindAppWindow(kAppHollin);
    // With a desktop pen program running too, the capture program is in front
    // only when the user works in it; a desktop that does not say which
    // program is active leaves it in front whenever it runs.
    bool captureInFront = capture != 0;
    if (capture && (pins || tools)) {
        // Compares processes, not windows, so a dialog of the capture program also counts as being
        // in front.
        if (auto foreground = ForegroundProcessId())
            captureInFront = *foreground == kavro::CSessionHandles::OwnerOf(capture);
    }
    const bool paletteButton = code == 2 && m_app.Slot(kSlotMouse).version22 == 9;
    auto postToPens = [&](std::int32_t lParam) {
        CInterAppComm::Instance().PostToApp(kAppToolPalette, command, lParam);
        CInterAppComm::Instance().PostToApp(kAppHollin, command, lParam);
    };
    // Button 64 calibrates here, except where the capture program is installed without
    // kAppToolPalette and kAppMervane; then the capture program gets the button and is started if
    // need be.
    if (code == 64 && !captureInFront) {
        if (m_app.IsProductInstalled(kAppToolPalette) || m_app.IsProductInstalled(kAppMervane)
            || !m_app.IsProductInstalled(kAppTavrin)) {
            OnCalibrateCommand();
            return;
        }
        if (!capture && !StartApp(kAppTavrin))
            return;
        // A program that was just started has no window yet, so the command is queued if it cannot
        // be delivered now.
        PostToAppWhenUp(kAppTavrin, command, 0);
        return;
    }
    // With none of the three running, the press starts a program and is otherwise used up. Code 0
    // starts nothing and falls through to the posts below.
    if (!capture && !pins && !tools && code != 0) {
        if (StartApp(kAppToolPalette) || StartApp(kAppHollin)) {
            if (paletteButton) {
                // StartApp does not tell here which of the two came up, so the command is queued
                // for both; the one without a window expires after 5 seconds.
                PostToAppWhenUp(kAppToolPalette, command, 9);
                PostToAppWhenUp(kAppHollin, command, 9);
            }
        } else {
            StartApp(kAppTavrin);
        }
        return;
    }
    // The palette button goes to the desktop pen programs even when the capture program is in
    // front.
    if (captureInFront && !paletteButton)
        CInterAppComm::Instance().PostToApp(kAppTavrin, command, 0);
    else
        postToPens(0);
}

LRESULT CMainFrame::OnBatteryState(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 2 || !m_showLowBattery)
        return 0;
    const auto level = static_cast<std::uint32_t>(lParam);
    unsigned text = 0;
    // The level's range tells which pen is meant: 0x60000 is a stylus, 0xE0000 a marker. Values
    // from 0xD0000 to 0xDFFFF and above 0x10FFFF match neither and show nothing.
    if (level < 0x50000 || (level >= 0xE0000 && level <= 0x10FFFF))
        text = frontend_strings::kLowBatteryMarker;
    else if (level >= 0x50000 && level <= 0xCFFFF)
        text = frontend_strings::kLowBatteryStylus;
    if (text == 0)
        return 0;
    const std::int64_t now = clock();
    if (now - m_lastLowBattery < kLowBatteryRepeatMs)
        return 0;
    // Recorded only when a message is shown, so suppressed reports do not lengthen the pause.
    // Markers and styluses share it: a warning for one holds back the other.
    m_lastLowBattery = now;
    ShowMessagePopup(QString::fromStdU16String(CProductNames::Substitute(FrontendString(text).toStdU16String())), 5000);
    return 0;
}

void CMainFrame::OnSessionChange(WPARAM change)
{
    if (change == kConsoleDisconnect)
        m_app.BroadcastCommand(true, MakeInterAppWParam(kCmdDeviceHandOver, 4), kAppPelsor, true);
}

void CMainFrame::WatchSession()
{
    // The login manager tells nobody when a session is switched away or back, so the front end
    // looks each second. Switched away, it lets go of the receiver as at a console disconnect, so
    // the session in front can have it; back in front, it takes it again as at start-up, or the
    // pen would stay dead until someone asked for a detection.
    const bool active = m_app.IsSessionActive();
    if (active == m_sessionActive)
        return;
    // Stored before acting, so the next check sees no change and does not release or connect a
    // second time.
    m_sessionActive = active;
    if (!active)
        OnSessionChange(kConsoleDisconnect);
    else
        m_app.ConnectStartupSlots();
}

void CMainFrame::OnPowerBroadcast(WPARAM event)
{
    // Each of these events makes the next OnConnectionLost forget its port without searching,
    // unless a device arrival settles first and clears the mark.
    if (event == 6 || event == 7 || event == 18)
        m_resume = true;
}

void CMainFrame::OnDisplayChange()
{
    CKavroServiceConnection* connection = m_app.Connection();
    if (!connection || !m_app.IsServiceConnected())
        return;
    const QSize screen = CProjectionApp::ScreenSize();
    // Sent for the mouse slot's port, since a new screen size changes how pen positions map to the
    // screen.
    connection->SetScreenSize(m_app.Slot(kSlotMouse).port, screen.width(), screen.height());
}

void CMainFrame::OnDeviceChange(UINT event, std::u16string_view interfaceName)
{
    if (event != kDeviceArrival && event != kDeviceRemoveComplete)
        return;
    const EDeviceInterfaceKind kind = ClassifyDeviceInterface(interfaceName);
    if (kind == EDeviceInterfaceKind::Ignored)
        return;
    if (event == kDeviceArrival) {
        // A reference, so the IsOpen test below already sees the slot closed by the lines between.
        const SAppPortSlot& mouse = m_app.Slot(kSlotMouse);
        if (kind == EDeviceInterfaceKind::ReceiverClosingSlots) {
            m_app.CloseSlot(kSlotCapture);
            m_app.CloseSlot(kSlotMouse);
        }
        // A slot with a fixed port does not search, and one that is still open needs no new
        // receiver.
        if (!mouse.autodetect || mouse.IsOpen())
            return;
        m_pendingDevice
            = kind == EDeviceInterfaceKind::OtherForm ? EPendingDevice::OtherFormArrival : EPendingDevice::Arrival;
        // The work waits for the timer; another notice before it fires overwrites m_pendingDevice,
        // so the last one decides what is done.
        SetTimer(kDeviceSettleTimer, kDeviceSettleMs);
        return;
    }
    // Asks for both slots to be released, because the port they may still hold is gone with the
    // receiver.
    m_app.BroadcastCommand(true, MakeInterAppWParam(kCmdDeviceHandOver, 4), kAppPelsor, true);
    // The receiver needs its moment before the search on the lost-port path.
    m_pendingDevice = EPendingDevice::Removal;
    SetTimer(kDeviceSettleTimer, kDeviceSettleMs);
}

void CMainFrame::ShowAskToCalibrate()
{
    // The popup posts the command instead of calibrating directly, so its own handler has returned
    // before the calibration begins.
    auto* popup = new CAskToCalibrateDlg([this] { PostMessage(WM_COMMAND, kCalibrateCommand); });
    m_lastPopup = popup;
    popup->Start();
}

CMsgDlg* CMainFrame::ShowMessagePopup(const QString& text, int visibleMs)
{
    auto* popup = new CMsgDlg(text, visibleMs);
    m_lastPopup = popup;
    popup->Start();
    return popup;
}

std::int64_t CMainFrame::TickCount() { return clock(); }

HWND CMainFrame::FindCaptureWindow() { return FindAppWindow(kAppTavrin); }

bool CMainFrame::IsWindow(HWND window) { return ::IsWindow(window); }

bool CMainFrame::PostPenMessage(HWND window, std::uint32_t message, const SPenMessageParams& params)
{
    // lParam travels as the 32-bit value it is, so its top bit reads as negative.
    return ::PostMessage(window, message, params.wParam, static_cast<LPARAM>(static_cast<std::int32_t>(params.lParam)));
}

bool CMainFrame::IsAutolaunchAllowed()
{
    CKavroServiceConnection* connection = m_app.Connection();
    // Read afresh on each call, unlike the options kept by ReadOptions. Here a missing connection
    // means no, while a missing setting still means yes.
    return connection && connection->GetDwordSettingOr(kAutolaunchSetting, 0xFFFFFFFF) != 0 && m_app.IsSessionActive();
}

bool CMainFrame::StartCaptureProgram()
{
    SSuiteAppStartResult started = StartSuiteApp(kAppTavrin, m_app.CommandLine().m_linux, {});
    if (started.status == ESuiteAppStart::Started)
        m_captureChild = std::move(started.process);
    else if (started.status != ESuiteAppStart::AlreadyRunning)
        std::fprintf(stderr, "Pelsor: the capture program could not be started\n");
    // A capture program that already runs is as good as one just started, but only the latter
    // leaves a process in m_captureChild for the connection check timer to reap.
    return started.status == ESuiteAppStart::Started || started.status == ESuiteAppStart::AlreadyRunning;
}

// It is enough that the named event exists; whether it is signalled is not looked at.
bool CMainFrame::IsCaptureReady() { return kavro::CNamedEvent::Open(kCaptureReadyEvent) != nullptr; }

// The expiry returns through OnTimer, which offers each id to the forwarder before its own cases.
void CMainFrame::StartTimer(std::uint32_t id, std::uint32_t elapseMs) { SetTimer(id, elapseMs); }

void CMainFrame::StopTimer(std::uint32_t id) { KillTimer(id); }
