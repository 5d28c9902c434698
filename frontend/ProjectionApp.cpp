/*
 * Runs the front end from start to exit and decides which receiver port the mouse and capture
 * slots hold. InitInstance prepares the OEM binding, message pump, service connection and hidden
 * frame in that order, then connects the slots. ConnectSlot leads through DetectAndConnectSlot to
 * DetectOnPorts or OpenFixedPort, and CloseSlot undoes it. The records in m_slots are the shared
 * state, and both may name the same open port. The mouse slot also governs the calibration manager
 * and the widened double click.
 */
#include "frontend/ProjectionApp.h"

#include "calibration/CalibrationManager.h"
#include "common/DeviceServicePresence.h"
#include "common/InterAppComm.h"
#include "common/ProductNames.h"
#include "common/SystemLog.h"
#include "frontend/DetectDlg.h"
#include "frontend/DetectOEMDlg.h"
#include "frontend/FrontendStrings.h"
#include "frontend/MainFrame.h"
#include "frontend/PortWindowHandles.h"
#include "frontend/ProcessLists.h"
#include "frontend/SystemCnxStatusDlg.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/ThreadPriority.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/WndClassRegistry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kServiceStopEvent = "Global\\KavroDeviceService-StopEvent";
constexpr std::u16string_view kUninstallRoot = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::uint32_t kOEMFeatureOwnPort = 0x40;
constexpr std::uint32_t kOEMFeatureNoDetection = 0x20000;
constexpr std::int32_t kOEMOwnPort = 256;
constexpr std::int32_t kStitchedPort = 255;
constexpr UINT kCalibrateCommand = 34775;
constexpr std::uint32_t kCmdCalibrationNotice = 0x1211;
constexpr const char16_t* kDetectFailOption = u"PortSettings\\DetectFailNotification";
constexpr const char* kOutsideCalibrationProgram = "kavro-calibrate";

// For application id 3 and the name PortNumber this gives PortSettings\App3_PortNumber. Characters
// are widened one by one, so the name has to be plain ASCII.
std::u16string SlotSetting(std::int32_t appId, const char* name)
{
    const std::string text = "PortSettings\\App" + std::to_string(appId) + "_" + name;
    return std::u16string(text.begin(), text.end());
}

bool IsUsbPort(std::int32_t port) { return port >= kFirstUsbPort && port <= kLastUsbPort; }

// The hardware record holds its numbers low byte first: bytes 1, 2, 0, 0 read as 1 + 2 * 256 =
// 513. The offset plus 3 must lie inside the record.
std::uint32_t ReadU32(const SDeviceHardwareInfo& info, size_t offset)
{
    const auto& b = info.bytes;
    return std::uint32_t(b[offset]) | std::uint32_t(b[offset + 1]) << 8 | std::uint32_t(b[offset + 2]) << 16
        | std::uint32_t(b[offset + 3]) << 24;
}

// The firmware text at byte 48, cut at its first '.', read as a number.
bool IsFirmwareMajorAbove5(const SDeviceHardwareInfo& info)
{
    int major = 0;
    bool digits = false;
    // "6.10" gives 6 and true, "5.9" gives 5 and false, and a text without a leading digit gives
    // false.
    for (size_t i = 48; i < info.bytes.size() && info.bytes[i] >= '0' && info.bytes[i] <= '9'; ++i) {
        major = major * 10 + (info.bytes[i] - '0');
        digits = true;
        // Stops a long run of digits before the number can overflow; above 1000 the answer is
        // settled anyway.
        if (major > 1000)
            break;
    }
    return digits && major > 5;
}

bool IsUninstallKeyPresent(const char16_t* name)
{
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    return machine.KeyExists(std::u16string(kUninstallRoot) + name);
}

} // namespace

CProjectionApp* ProjectionApp() { return dynamic_cast<CProjectionApp*>(AfxGetApp()); }

CProjectionApp::CProjectionApp()
    : CWinApp(u"Pelsor")
{
    runDialog = [](QDialog& dialog) { return dialog.exec(); };
}

CProjectionApp::~CProjectionApp()
{
    // Users go before what they use: the product names let go of m_oem before the members are
    // destroyed, the calibration goes before the port windows, and those are uninstalled before
    // their object is freed.
    if (m_oem)
        CProductNames::Install(nullptr);
    m_calibration.reset();
    if (m_portWindows) {
        SetPortWindowHandles(nullptr);
        m_portWindows.reset();
    }
    if (m_frame && m_frame->m_hWnd)
        m_frame->DestroyWindow();
    m_frame.reset();
    // The connection's event thread posts to the window; it goes after the window.
    m_connection.reset();
}

BOOL CProjectionApp::InitInstance()
{
    m_oem = std::make_unique<COEMInfo>(0, kAppPelsor);
    if (m_oem->IsRegistryLibraryMissing()) {
        std::string name(m_oem->LibraryName().begin(), m_oem->LibraryName().end());
        std::fprintf(stderr, "Pelsor: cannot load the required library file '%s'\n", name.c_str());
        AfxMessageBox(
            CString(FormatFrontendString(frontend_strings::kOemLibraryMissing, { QString::fromStdString(name) })
                        .toStdU16String()),
            MB_OK | MB_ICONERROR);
        return FALSE;
    }
    m_oem->SetProductNameDefaults(CProductNames::SuiteNames());
    // The device texts name the products through this binding.
    CProductNames::Install(m_oem.get());

    // The pump and this process's endpoint exist before anything posts to our windows.
    CMessagePump::Instance();

    // One front end a session: a second copy ends silently.
    if (CInterAppComm::Instance().Register(kAppPelsor))
        return FALSE;
    // Set only once this copy holds the endpoint, so that ExitInstance in a second copy does not
    // unregister the first one.
    m_registered = true;
    m_runningTag = kavro::CNamedMutex::Create(
        "Global\\KavroProcessRunningTag_Pelsor_session" + std::to_string(static_cast<long>(::getsid(0))), true);

    // Kept from the programs this one starts: they were not started by the service.
    if (const char* service = std::getenv(kFrontEndServicePidVariable)) {
        // A text that is not a number reads as 0, which OnServiceGone treats like a start without
        // the service.
        m_startingService = static_cast<pid_t>(std::strtol(service, nullptr, 10));
        ::unsetenv(kFrontEndServicePidVariable);
    }

    ParseCommandLine(m_commandLine);
    // These runs get neither connection nor frame, one reason why methods below test m_connection
    // and m_frame before using them.
    if (m_commandLine.m_bRunEmbedded || m_commandLine.m_bRunAutomated)
        return TRUE;
    SetRegistryKey(u"Varnok");

    AttachConnection(std::make_unique<CKavroServiceConnection>());
    if (!m_connection->Connect(nullptr, m_commandLine.m_linux))
        return FALSE; // the service starts the front end again later
    if (!m_connection->IsServiceVersionSupported()) {
        std::fprintf(
            stderr, "Pelsor: incompatible version of the device service (%u)\n", m_connection->ServiceVersion());
        AfxMessageBox(CString(FrontendString(frontend_strings::kUnsupportedServiceVersion).toStdU16String()),
            MB_OK | MB_ICONERROR);
        return FALSE;
    }

    if (m_connection->GetDwordSettingOr(u"KavroSystemLog", 0) != 0) {
        m_logEnable = kavro::CNamedMutex::Create("KavroSystemLogEnable", false);
        if (CSystemLog::Init(10240))
            SystemLogWrite("DeviceService", "Started", "", false);
    }

    // The frame comes before the slots because opening a port passes its window handle. The port
    // windows are installed before the slots too, since connecting the mouse slot creates the
    // calibration manager.
    if (!CreateFrame())
        return FALSE;
    m_pMainWnd = m_frame.get();
    CInterAppComm::Instance().SetWindow(m_frame->m_hWnd);
    m_connection->SetNotifyWindow(m_frame->m_hWnd);
    InstallPortWindowHandles();

    ConnectStartupSlots();
    return TRUE;
}

void CProjectionApp::ConnectStartupSlots()
{
    // The mouse slot goes first, so the capture slot can take over its open receiver instead of
    // detecting again. Neither call shows a dialog: show is false and quiet suppresses the refusal
    // message.
    for (std::int32_t slot : { kSlotMouse, kSlotCapture }) {
        if (slot == kSlotMouse && ShouldSkipMouseSlot())
            continue;
        // Called for its side effect: it fills the slot's record from the stored settings, which
        // DetectAndConnectSlot compares with the other slot before it reads them again.
        IsSlotAutodetectAllowed(slot);
        ConnectSlot(slot, false, true);
    }
}

void CProjectionApp::OnServiceLost()
{
    // Nothing can be closed on a service that is gone.
    for (auto& slot : m_slots)
        slot.openPort = 0;
    m_calibration.reset();
}

void CProjectionApp::OnServiceGone()
{
    // A front end started by the service ends with it; any other stays running with its slots
    // cleared, so that ReconnectService can open them again.
    if (m_startingService > 0) {
        Quit(1);
        return;
    }
    OnServiceLost();
}

bool CProjectionApp::ReconnectService()
{
    // Asked only while a service runs: a connection attempt waits for an answer.
    if (!m_connection || !IsDeviceServiceUp())
        return false;
    if (!m_connection->Connect(nullptr, m_commandLine.m_linux) || !m_connection->IsServiceVersionSupported())
        return false;
    if (m_frame)
        m_connection->SetNotifyWindow(m_frame->m_hWnd);
    ConnectStartupSlots();
    return true;
}

int CProjectionApp::ExitInstance()
{
    // With a shared receiver the capture slot only lets go here; closing the mouse slot then
    // closes the port, restores the double click and drops the calibration.
    for (std::int32_t slot : { kSlotCapture, kSlotMouse })
        CloseSlot(slot);
    if (m_registered)
        CInterAppComm::Instance().Unregister();
    m_registered = false;
    CSystemLog::Close();
    m_logEnable.reset();
    return m_exitCode;
}

void CProjectionApp::Quit(int exitCode)
{
    m_exitCode = exitCode;
    PostQuitMessage(exitCode);
}

bool CProjectionApp::ShouldSkipMouseSlot() const
{
    // Without the desktop pen programs, a front end under the service manager
    // (no stop event of a console service) of a full installation leaves the
    // pen as a mouse to them.
    const bool penProgramInstalled = IsProductInstalled(kAppToolPalette) || IsProductInstalled(kAppMervane);
    const bool runningAsService = kavro::CNamedEvent::Open(kServiceStopEvent) == nullptr;
    return !penProgramInstalled && runningAsService && !IsStandAloneInstall();
}

bool CProjectionApp::IsSlotAutodetectAllowed(std::int32_t slot)
{
    if (slot != kSlotMouse && slot != kSlotCapture)
        return false;
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    return ReadPortSettings(m_connection.get(), AppIdOfSlot(slot), &s.autodetect, &s.port, s.systemVersion.data());
}

void CProjectionApp::BroadcastToApps(std::uint32_t wParam, std::int32_t lParam)
{
    for (std::int32_t appId = kAppQuosta; appId < kAppNone; ++appId)
        if (appId != kAppPelsor)
            CInterAppComm::Instance().PostToApp(appId, wParam, lParam);
}

void CProjectionApp::DisarmPenRoute()
{
    // A slot may have taken or left a port the other holds without opening or
    // closing it: the frame arms the route again for what the slots are now.
    if (m_connection)
        m_connection->SetPenSampleRoute(0, nullptr);
}

std::uint32_t CProjectionApp::ConnectSlot(std::int32_t slot, bool show, bool quiet)
{
    std::uint32_t result = 0;
    std::int32_t appId = 0;
    bool openSettings = false;
    if (slot == kSlotMouse) {
        appId = kAppPelsor;
        m_askedToCalibrate = false;
        // A slot that is already open is left alone: result stays 0, so the calibration manager is
        // not made again and the broadcast below still reports success.
        if (!m_slots[0].IsOpen()) {
            result = DetectAndConnectSlot(slot, appId, show, quiet, &openSettings);
            OnSlotConnected(result);
        }
    } else if (slot == kSlotCapture) {
        appId = kAppTavrin;
        if (!m_slots[1].IsOpen())
            result = DetectAndConnectSlot(slot, appId, show, quiet, &openSettings);
    }
    // The other programs learn the outcome either way: 1 for connected, 3 for not, with the
    // application whose slot it was as the second value.
    BroadcastToApps(MakeInterAppWParam(kCmdDeviceHandOver, result == 0 ? 1 : 3), appId);
    if (show && result != 0 && openSettings && m_frame)
        m_frame->OpenSettingsSheet(0, 0, appId);
    return result;
}

std::uint32_t CProjectionApp::DetectAndConnectSlot(
    std::int32_t slot, std::int32_t appId, bool show, bool quiet, bool* openSettings)
{
    if (openSettings)
        *openSettings = false;
    // This test must come before the indexing below, because 1 - slot gives the other slot only
    // for the mouse and capture numbers.
    if (!IsServiceConnected() || (slot != kSlotMouse && slot != kSlotCapture)
        || (m_oem && m_oem->HasFeature(kOEMFeatureNoDetection)))
        return kSlotNotPossible;
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    const SAppPortSlot& other = m_slots[static_cast<size_t>(1 - slot)];

    // One receiver serves both slots when it is the same system.
    if (other.IsOpen() && (s.autodetect || s.port == other.port) && s.systemVersion == other.systemVersion) {
        // The open slot's record is taken over whole, but autodetect is this slot's own setting
        // and is put back. Both slots now name the same openPort, and CloseSlot relies on that to
        // keep the port open until the second one closes.
        const bool autodetect = s.autodetect;
        s = other;
        s.autodetect = autodetect;
        DisarmPenRoute();
        WriteSlotPort(slot);
        return 0;
    }
    if (m_detecting)
        return 0;
    // Dialogs and processEvents let other commands run while this call is still on the stack; the
    // flag keeps such a command from starting a second detection. Each path after this line has to
    // reach the reset near the end.
    m_detecting = true;
    IsSlotAutodetectAllowed(slot);

    // The detection dialog offers Retry and Setup while the user wants it.
    std::unique_ptr<CDetectDlg> dialog; // made when first offered
    if (show)
        show = m_connection->GetDwordSettingOr(kDetectFailOption, 1) != 0;
    std::uint32_t result = 0;
    for (;;) {
        if (s.autodetect) {
            result = DetectOnPorts(slot, show);
            if (result == 0) {
                m_connection->SetDwordSetting(SlotSetting(appId, "PortNumber"), static_cast<std::uint32_t>(s.port));
                BroadcastToApps(MakeInterAppWParam(kCmdDeviceHandOver, 0), appId);
            } else if (result == kSlotRefused) {
                // A refusal is final here: turning show off ends the loop without offering Retry.
                show = false;
            }
        } else {
            result = OpenFixedPort(slot);
            if (result == 0) {
                // ScanUsbPorts may have moved s.port to the USB port where it found the receiver,
                // so openPort is taken from it only after the call.
                s.openPort = s.port;
                m_connection->SetDwordSetting(SlotSetting(appId, "PortNumber"), static_cast<std::uint32_t>(s.port));
            }
        }
        if (result == 0 || !show)
            break;
        // One dialog serves all retries. Accepted means another try; anything else ends the loop
        // with the last result. m_detectDialog lends it to EndDetectionDialog and is cleared below
        // before the dialog is destroyed.
        if (!dialog) {
            dialog = std::make_unique<CDetectDlg>(m_connection.get(), OEMFeatures());
            m_detectDialog = dialog.get();
        }
        if (runDialog(*dialog) != QDialog::Accepted)
            break;
    }
    if (openSettings && dialog)
        *openSettings = dialog->IsSetupRequested();
    m_detectDialog = nullptr;
    // The device type can be read only once the port is open, so an unsupported device is found
    // here and its port closed again. For the mouse slot CloseSlot also undoes the connected
    // state.
    if (result == 0) {
        ReadHardware(slot);
        if (IsUnsupportedDeviceType(s.deviceType)) {
            CloseSlot(slot);
            if (!quiet) {
                CDetectOEMDlg refused;
                runDialog(refused);
            }
            result = kSlotRefused;
        }
    }
    m_detecting = false;
    DisarmPenRoute();
    return result;
}

void CProjectionApp::ReadHardware(std::int32_t slot)
{
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    // These values stand when the service gives no hardware record, so a port that opened still
    // counts as enabled.
    s.hardwareWord = 1;
    s.enabled = true;
    s.hasSystemVersion = false;
    SDeviceHardwareInfo info;
    if (m_connection->GetHardwareInfo(s.openPort, 0, &info) != 0)
        return;
    s.hardwareWord = ReadU32(info, 0);
    s.deviceType = ReadU32(info, 12);
    s.hardwareValue = ReadU32(info, 16);
    // Type 51 takes no version from the record: its firmware counts as above 5, and the stored
    // system version is left alone.
    if (s.deviceType == 51) {
        s.enabled = true;
        s.firmwareAbove5 = true;
        return;
    }
    s.version22 = static_cast<std::int8_t>(info.bytes[22]);
    s.version23 = static_cast<std::int8_t>(info.bytes[23]);
    s.enabled = true;
    s.firmwareAbove5 = IsFirmwareMajorAbove5(info);
    // A nonzero number at byte 8 is taken as the sign that a system version follows at byte 20. It
    // is stored so that a later scan of the USB ports can find the same receiver on another port.
    if (ReadU32(info, 8) != 0) {
        s.hasSystemVersion = true;
        std::copy_n(info.bytes.begin() + 20, s.systemVersion.size(), s.systemVersion.begin());
        m_connection->SetBinarySetting(SlotSetting(AppIdOfSlot(slot), "PortSystemVersion"), s.systemVersion.data(),
            static_cast<std::int32_t>(s.systemVersion.size()));
    }
}

void CProjectionApp::WriteSlotPort(std::int32_t slot)
{
    const SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    const std::int32_t appId = AppIdOfSlot(slot);
    m_connection->SetDwordSetting(SlotSetting(appId, "PortNumber"), static_cast<std::uint32_t>(s.port));
    if (s.hasSystemVersion)
        m_connection->SetBinarySetting(SlotSetting(appId, "PortSystemVersion"), s.systemVersion.data(),
            static_cast<std::int32_t>(s.systemVersion.size()));
}

std::uint32_t CProjectionApp::DetectOnPorts(std::int32_t slot, bool show)
{
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    // USB first (twice: a receiver just plugged in may miss the first open),
    // then the configured serial port, then the machine's other serial ports
    // in ascending order among those after the USB ports.
    std::vector<std::int32_t> ports { kFirstUsbPort, kFirstUsbPort };
    // The USB attempts already cover a USB port, and 0 means no port is set, so only a serial port
    // gets its own place in the list.
    const bool configured = s.port != 0 && !IsUsbPort(s.port);
    if (configured)
        ports.push_back(s.port);
    for (const SSerialPort& serial : SerialPorts()) {
        if (serial.number == s.port)
            continue;
        auto at = std::find_if(ports.begin() + (configured ? 2 : 1), ports.end(),
            [&](std::int32_t listed) { return listed > serial.number; });
        ports.insert(at, serial.number);
    }

    std::unique_ptr<CSystemCnxStatusDlg> progress;
    const bool showProgress
        = show && m_connection->GetDwordSettingOr(SlotSetting(kAppPelsor, "ShowSystemCnxMsg"), 0xFFFFFFFF) != 0;
    if (showProgress && QGuiApplication::instance()) {
        progress = std::make_unique<CSystemCnxStatusDlg>(0, [this] { m_keepDetecting = false; });
        progress->Start();
    }
    // Cleared by the popup's Cancel or by EndDetectionDialog. It is tested only after a failed
    // port, so cancelling lets the attempt in progress finish, and a port that opened is kept.
    m_keepDetecting = true;
    std::uint32_t result = kSlotNotPossible;
    for (std::int32_t port : ports) {
        if (progress)
            progress->SetText(IsUsbPort(port)
                    ? FrontendString(frontend_strings::kLookingOnUsb)
                    : FormatFrontendString(frontend_strings::kLookingOnCom, { QString::number(port) }));
        result = OpenPortForSlot(port);
        if (result == 0) {
            s.port = port;
            s.openPort = port;
            break;
        }
        // A refusal ends the search; other failures go on to the next port.
        if (result == kSlotRefused)
            break;
        // Commands and the popup's Cancel are handled between ports.
        if (progress)
            QCoreApplication::processEvents();
        if (!m_keepDetecting)
            break;
    }
    m_keepDetecting = false;
    return result;
}

std::uint32_t CProjectionApp::OpenFixedPort(std::int32_t slot)
{
    const SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    if (!IsUsbPort(s.port))
        return OpenPortForSlot(s.port);
    return ScanUsbPorts(slot);
}

// Looks for the receiver with the slot's system version and falls back to the first usable USB
// port. If three closed ports open and only the third matches, the third is kept and the first two
// are closed; if none matches, the first is kept and the other two are closed.
std::uint32_t CProjectionApp::ScanUsbPorts(std::int32_t slot)
{
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    std::vector<std::pair<std::int32_t, bool>> candidates; // port, opened by this scan
    bool refused = false;
    std::int32_t taken = 0;
    for (std::int32_t port = kFirstUsbPort; port <= kLastUsbPort && !taken; ++port) {
        if (m_connection->IsPortOpen(port)) {
            // A port that is already open is noted as a fallback but not asked for its version,
            // and the false keeps the clean-up below from closing it under its holder.
            candidates.emplace_back(port, false);
            continue;
        }
        const std::uint32_t status = OpenPortForSlot(port);
        if (status == kSlotRefused)
            refused = true;
        if (status != 0)
            continue;
        candidates.emplace_back(port, true);
        SDeviceHardwareInfo info;
        if (m_connection->GetHardwareInfo(port, 0, &info) == 0 && ReadU32(info, 8) != 0
            && std::equal(s.systemVersion.begin(), s.systemVersion.end(), info.bytes.begin() + 20))
            taken = port;
    }
    if (!taken && !candidates.empty())
        taken = candidates.front().first;
    for (auto [port, opened] : candidates)
        if (opened && port != taken)
            ClosePortForSlot(port);
    if (taken) {
        s.port = taken;
        return 0;
    }
    // Reached only when no USB port was usable; a refusal on one of them outranks a missing port.
    return refused ? kSlotRefused : kSlotNoSuchPort;
}

bool CProjectionApp::IsOEMOwnPort(std::int32_t port) const
{
    return port == kOEMOwnPort && m_oem && m_oem->HasFeature(kOEMFeatureOwnPort);
}

std::uint32_t CProjectionApp::OpenPortForSlot(std::int32_t port)
{
    if (IsOEMOwnPort(port)) {
        // The library's entry point serves both directions: 501 opens the port and gets the
        // frame's window, 502 in ClosePortForSlot closes it. Without an entry point the answer is
        // that there is no such port.
        auto entry = m_oem->KavroPortEntry();
        return entry ? static_cast<std::uint32_t>(entry(501, static_cast<int>(m_frame ? m_frame->m_hWnd : 0)))
                     : kSlotNoSuchPort;
    }
    if (!m_connection)
        return kSlotNoSuchPort;
    return m_connection->OpenPort(port, m_frame ? m_frame->m_hWnd : 0, kSlotEventMask);
}

std::uint32_t CProjectionApp::ClosePortForSlot(std::int32_t port)
{
    if (IsOEMOwnPort(port)) {
        auto entry = m_oem->KavroPortEntry();
        return entry ? static_cast<std::uint32_t>(entry(502, 0)) : kSlotNoSuchPort;
    }
    return m_connection ? m_connection->ClosePort(port) : kSlotNoSuchPort;
}

void CProjectionApp::CloseSlot(std::int32_t slot)
{
    if (!m_connection || (slot != kSlotMouse && slot != kSlotCapture))
        return;
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    const SAppPortSlot& other = m_slots[static_cast<size_t>(1 - slot)];
    // The slot that lets go last closes a shared port. If both hold port 3, the first call leaves
    // it open and sets its own openPort to 0; the second finds the other slot at 0 and closes port
    // 3.
    if (s.openPort != 0 && other.openPort != s.openPort)
        ClosePortForSlot(s.openPort);
    s.openPort = 0;
    DisarmPenRoute();
    if (slot == kSlotMouse) {
        // Any status but 0 takes the not-connected path there. openPort is cleared first because
        // the process timer is set from the slot's state.
        OnSlotConnected(7);
        m_calibration.reset();
    }
}

void CProjectionApp::ForgetPort(std::int32_t port)
{
    // Unlike CloseSlot, this closes the port whichever slot holds it and then clears both records,
    // so neither keeps the number of a closed port.
    if (m_connection)
        m_connection->ClosePort(port);
    for (auto& s : m_slots)
        if (s.openPort == port)
            s.openPort = 0;
    if (m_connection)
        m_connection->SetDwordSetting(u"PortSettings\\SystemConnected", 0);
}

void CProjectionApp::SaveDoubleClickSettings()
{
    const SDoubleClick current = doubleClick.read();
    if (current.timeMs == kWidenedDoubleClick.timeMs) {
        // Left widened by an earlier front end that did not end in order.
        m_savedDoubleClick = kLeftoverDoubleClick;
        m_savedDoubleClickStored = false;
        RestoreDoubleClick();
        return;
    }
    m_savedDoubleClick = current;
    // Remembered apart from the value: when nothing was stored before, RestoreDoubleClick removes
    // the entry again instead of leaving one behind.
    m_savedDoubleClickStored = doubleClick.stored().has_value();
}

void CProjectionApp::WidenDoubleClick()
{
    // A stylus's double tap is slower and less precise than a mouse's double click.
    doubleClick.write(kWidenedDoubleClick);
    m_doubleClickWidened = true;
}

void CProjectionApp::RestoreDoubleClick()
{
    // Failed connections and closing the mouse slot both come through here, so without an earlier
    // widening the call must change nothing.
    if (!m_doubleClickWidened)
        return;
    doubleClick.write(m_savedDoubleClick);
    if (!m_savedDoubleClickStored)
        doubleClick.forget(); // the suite's programs follow the desktop's own setting again
    m_doubleClickWidened = false;
}

void CProjectionApp::OnSlotConnected(std::uint32_t status)
{
    if (status != 0)
        RestoreDoubleClick();
    else
        WidenDoubleClick();
    if (!m_connection)
        return;
    if (status == 0) {
        m_connection->SetDwordSetting(u"PortSettings\\StartAndDetectionFlg", 2);
        // The slot's openPort has to be set before this call: the calibration manager and the
        // screen size both go to that port.
        const std::int32_t port = m_slots[0].openPort;
        m_calibration = std::make_unique<CCalibrationManager>(
            static_cast<IKavroServiceConnection*>(m_connection.get()), port, m_commandLine.m_noEmbeddedCalibration);
        const QSize screen = ScreenSize();
        m_connection->SetScreenSize(port, screen.width(), screen.height());
        m_mouseSlotConnectedOnce = true;
    }
    // The outside pen program is closed now and then while the mouse slot is closed.
    if (m_frame)
        m_frame->SetProcessTimer(!m_slots[0].IsOpen());
    m_connection->SetDwordSetting(u"PortSettings\\SystemConnected", status == 0 ? 1 : 0);
}

CMainFrame* CProjectionApp::CreateFrame(std::unique_ptr<IPointerOutput> output, std::unique_ptr<IPenDesktop> desktop)
{
    CWndClassRegistry::Instance().Register(kProjectionFrameClassName);
    m_frame = std::make_unique<CMainFrame>(*this, std::move(output), std::move(desktop));
    if (!m_frame->CreateHidden()) {
        m_frame.reset();
        return nullptr;
    }
    // The frame's thread turns every pen sample into pointer input and hands the capture program
    // its samples: a moment's work each, then it sleeps again. Asked once the frame is made, so
    // that making it is not taken for a thread that never sleeps.
    kavro::RaiseBurstThreadPriority();
    return m_frame.get();
}

void CProjectionApp::InstallPortWindowHandles()
{
    if (!m_portWindows) {
        m_portWindows = std::make_unique<CPortWindowHandles>();
        SetPortWindowHandles(m_portWindows.get());
    }
}

QSize CProjectionApp::ScreenSize()
{
    // Without a GUI application or a primary screen the service still gets a size, the fixed 1024
    // by 768.
    QScreen* screen = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

bool CProjectionApp::IsSlot0Calibrated() { return m_connection && m_connection->IsPortCalibrated(m_slots[0].port); }

void CProjectionApp::EndDetectionDialog()
{
    // Rejecting the dialog ends the retry loop in DetectAndConnectSlot, and the flag ends the port
    // loop in DetectOnPorts, so a detection can be stopped in either phase.
    if (m_detectDialog)
        m_detectDialog->reject();
    m_keepDetecting = false;
}

void CProjectionApp::RequestCalibration()
{
    // Posted rather than called, so the caller returns first and the command is handled from the
    // message loop.
    if (m_frame)
        m_frame->PostMessage(WM_COMMAND, kCalibrateCommand, 0);
}

bool CProjectionApp::CalibrateSlot(CCalibrationLayout::LayoutId layout)
{
    // Under the compatibility switch the outside program calibrates.
    if (m_commandLine.m_linux) {
        if (m_outsideCalibration && !m_outsideCalibration->IsRunning())
            m_outsideCalibration.reset(); // reaped, so it is not found as running
        pid_t running = 0;
        if (!FindProcessByName(kOutsideCalibrationProgram, running)) {
            const std::string program
                = QCoreApplication::applicationDirPath().toStdString() + "/" + kOutsideCalibrationProgram;
            m_outsideCalibration = kavro::CProcess::Start(program, {});
        }
        // True here means the outside program was asked for or already runs, not that a
        // calibration has finished.
        return true;
    }
    if (!m_calibration)
        return false;
    if (m_calibration->IsCalibrationInProgress())
        return true;
    BroadcastToApps(MakeInterAppWParam(kCmdCalibrationNotice, 0), 0);
    const std::int32_t port = m_slots[0].openPort != 0 ? m_slots[0].openPort : m_slots[0].port;
    // Ports other than 255 skip the stitched step. From here each step runs only if the one before
    // succeeded, and the closing notice goes out in either case, 1 for success and 2 for failure,
    // so programs that got the opening 0 also hear of the end.
    bool success = port != kStitchedPort || m_calibration->CalibrateStitchedSystem(true);
    if (success)
        success = m_calibration->Calibrate(layout, false);
    if (success) {
        char16_t text[1000] = {};
        success
            = m_calibration->WriteCalibrationToString(text, 1000) && m_connection->SetPortCalibrationString(port, text);
    }
    BroadcastToApps(MakeInterAppWParam(kCmdCalibrationNotice, 0), success ? 1 : 2);
    return success;
}

// Describes the USB ports by position, index 0 being kFirstUsbPort. A port held by a slot is
// described from that slot's record without being opened again; the others are opened, asked for
// their version and closed after the scan. A port that does not open keeps its empty record.
std::array<SAppPortSlot, 8> CProjectionApp::FillUsbReceiverList()
{
    std::array<SAppPortSlot, 8> list {};
    std::vector<std::int32_t> openedHere;
    for (std::int32_t port = kFirstUsbPort; port <= kLastUsbPort; ++port) {
        SAppPortSlot& record = list[static_cast<size_t>(port - kFirstUsbPort)];
        record.autodetect = false;
        bool held = false;
        for (const SAppPortSlot& slot : m_slots) {
            if (slot.openPort == port) {
                record = slot;
                record.port = port;
                record.openPort = port;
                held = true;
                break;
            }
        }
        if (held || !m_connection)
            continue;
        if (OpenPortForSlot(port) != 0)
            continue;
        record.port = port;
        openedHere.push_back(port);
        SDeviceHardwareInfo info;
        if (m_connection->GetHardwareInfo(port, 0, &info) == 0 && ReadU32(info, 8) != 0) {
            record.hasSystemVersion = true;
            std::copy_n(info.bytes.begin() + 20, record.systemVersion.size(), record.systemVersion.begin());
            record.version22 = static_cast<std::int8_t>(info.bytes[22]);
            record.version23 = static_cast<std::int8_t>(info.bytes[23]);
        }
    }
    for (std::int32_t port : openedHere)
        ClosePortForSlot(port);
    return list;
}

void CProjectionApp::CloseUsbSlots()
{
    // Sent rather than posted: SendMessage returns once the window has handled the message, so the
    // programs reached have had their turn when this method ends. The last argument includes this
    // program's own frame.
    for (std::int32_t slot : { kSlotMouse, kSlotCapture })
        if (IsUsbPort(m_slots[static_cast<size_t>(slot)].openPort))
            BroadcastCommand(true, MakeInterAppWParam(kCmdDeviceHandOver, 3), AppIdOfSlot(slot), true);
}

void CProjectionApp::BroadcastCommand(bool send, std::uint32_t wParam, std::int32_t lParam, bool includeSelf)
{
    const UINT message = GetInterAppMessage();
    if (message == 0)
        return;
    for (std::int32_t appId = kAppQuosta; appId < kAppNone; ++appId) {
        if (appId == kAppPelsor && !includeSelf)
            continue;
        HWND window = appId == kAppPelsor && m_frame ? m_frame->m_hWnd : FindAppWindow(appId);
        if (!window)
            continue;
        const auto value = static_cast<LPARAM>(lParam);
        if (send)
            ::SendMessage(window, message, wParam, value);
        else
            ::PostMessage(window, message, wParam, value);
    }
}

bool CProjectionApp::IsProductInstalled(std::int32_t appId) const
{
    switch (appId) {
    case kAppToolPalette:
        return IsUninstallKeyPresent(u"Pindrel_is1");
    case kAppTavrin:
        return IsUninstallKeyPresent(u"Tavrin_is1");
    case kAppMervane:
        return IsUninstallKeyPresent(u"Mervane_is1");
    default:
        return false;
    }
}

bool CProjectionApp::IsStandAloneInstall() const
{
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    auto standAlone = machine.GetDword(std::u16string(kUninstallRoot) + u"KavroDeviceService_is1", u"StandAlone");
    // A missing value means no. The number is read as signed, so 0xFFFFFFFF becomes -1 and does
    // not count as stand-alone either.
    return standAlone && static_cast<std::int32_t>(*standAlone) > 0;
}

bool CProjectionApp::IsUnsupportedDeviceType(std::uint32_t type)
{
    switch (type) {
    case 0:
    case 1:
    case 3:
    case 5:
    case 6:
    case 16:
    case 51:
    case 10: // accepted with the English user interface this build has
        return false;
    default:
        // Types 18 to 33 are accepted as a range and a number not named here is refused: 17 and 34
        // are unsupported, 18 is not.
        return !(type >= 18 && type <= 33);
    }
}
