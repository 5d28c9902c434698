#include "frontend/ProjectionApp.h"

#include "common/DeviceServicePresence.h"
#include "common/InterAppComm.h"
#include "common/SystemLog.h"
#include "frontend/MainFrame.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/WndClassRegistry.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kServiceStopEvent = "Global\\KavroDeviceService-StopEvent";
constexpr std::u16string_view kUninstallRoot = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::uint32_t kOEMFeatureOwnPort = 0x40;
constexpr std::uint32_t kOEMFeatureNoDetection = 0x20000;
constexpr std::int32_t kOEMOwnPort = 256;
constexpr std::uint32_t kUnsupportedVersionMessage = 2006;

std::u16string SlotSetting(std::int32_t appId, const char* name)
{
    const std::string text = "PortSettings\\App" + std::to_string(appId) + "_" + name;
    return std::u16string(text.begin(), text.end());
}

bool IsUsbPort(std::int32_t port) { return port >= kFirstUsbPort && port <= kLastUsbPort; }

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
    for (size_t i = 48; i < info.bytes.size() && info.bytes[i] >= '0' && info.bytes[i] <= '9'; ++i) {
        major = major * 10 + (info.bytes[i] - '0');
        digits = true;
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
}

CProjectionApp::~CProjectionApp()
{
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
        return FALSE;
    }
    m_oem->SetProductNameDefaults(
        { u"Kavro", u"Kavro Software", u"Pindrel", u"Kavro Hardware", u"Kavro Selvan", u"Ostrel" });

    // The pump and this process's endpoint exist before anything posts to our windows.
    CMessagePump::Instance();

    // One front end a session: a second copy ends silently.
    if (CInterAppComm::Instance().Register(kAppPelsor))
        return FALSE;
    m_registered = true;
    m_runningTag = kavro::CNamedMutex::Create(
        "Global\\KavroProcessRunningTag_Pelsor_session" + std::to_string(static_cast<long>(::getsid(0))), true);

    ParseCommandLine(m_commandLine);
    if (m_commandLine.m_bRunEmbedded || m_commandLine.m_bRunAutomated)
        return TRUE;
    SetRegistryKey(u"Varnok");

    AttachConnection(std::make_unique<CKavroServiceConnection>());
    if (!m_connection->Connect(nullptr, m_commandLine.m_linux))
        return FALSE; // the service starts the front end again later
    if (!m_connection->IsServiceVersionSupported()) {
        std::fprintf(
            stderr, "Pelsor: incompatible version of the device service (%u)\n", m_connection->ServiceVersion());
        (void)kUnsupportedVersionMessage;
        return FALSE;
    }

    if (m_connection->GetDwordSettingOr(u"KavroSystemLog", 0) != 0) {
        m_logEnable = kavro::CNamedMutex::Create("KavroSystemLogEnable", false);
        if (CSystemLog::Init(10240))
            SystemLogWrite("DeviceService", "Started", "", false);
    }

    CWndClassRegistry::Instance().Register(kProjectionFrameClassName);
    m_frame = std::make_unique<CMainFrame>(*this);
    if (!m_frame->CreateHidden())
        return FALSE;
    m_pMainWnd = m_frame.get();
    CInterAppComm::Instance().SetWindow(m_frame->m_hWnd);
    m_connection->SetNotifyWindow(m_frame->m_hWnd);

    for (std::int32_t slot : { kSlotMouse, kSlotCapture }) {
        if (slot == kSlotMouse && ShouldSkipMouseSlot())
            continue;
        IsSlotAutodetectAllowed(slot);
        ConnectSlot(slot, false, true);
    }
    return TRUE;
}

int CProjectionApp::ExitInstance()
{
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
    const bool penProgramInstalled = IsUninstallKeyPresent(u"Pindrel_is1") || IsUninstallKeyPresent(u"Mervane_is1");
    const bool runningAsService = kavro::CNamedEvent::Open(kServiceStopEvent) == nullptr;
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    auto standAlone = machine.GetDword(std::u16string(kUninstallRoot) + u"KavroDeviceService_is1", u"StandAlone");
    const bool standAloneInstall = standAlone && static_cast<std::int32_t>(*standAlone) > 0;
    return !penProgramInstalled && runningAsService && !standAloneInstall;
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

std::uint32_t CProjectionApp::ConnectSlot(std::int32_t slot, bool show, bool quiet)
{
    std::uint32_t result = 0;
    std::int32_t appId = 0;
    if (slot == kSlotMouse) {
        appId = kAppPelsor;
        if (!m_slots[0].IsOpen()) {
            result = DetectAndConnectSlot(slot, appId, show, quiet);
            OnSlotConnected(result);
        }
    } else if (slot == kSlotCapture) {
        appId = kAppTavrin;
        if (!m_slots[1].IsOpen())
            result = DetectAndConnectSlot(slot, appId, show, quiet);
    }
    BroadcastToApps(MakeInterAppWParam(kCmdDeviceHandOver, result == 0 ? 1 : 3), appId);
    return result;
}

std::uint32_t CProjectionApp::DetectAndConnectSlot(std::int32_t slot, std::int32_t appId, bool show, bool quiet)
{
    if (!IsServiceConnected() || (slot != kSlotMouse && slot != kSlotCapture)
        || (m_oem && m_oem->HasFeature(kOEMFeatureNoDetection)))
        return kSlotNotPossible;
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    const SAppPortSlot& other = m_slots[static_cast<size_t>(1 - slot)];

    // One receiver serves both slots when it is the same system.
    if (other.IsOpen() && (s.autodetect || s.port == other.port) && s.systemVersion == other.systemVersion) {
        const bool autodetect = s.autodetect;
        s = other;
        s.autodetect = autodetect;
        WriteSlotPort(slot);
        return 0;
    }
    if (m_detecting)
        return 0;
    m_detecting = true;
    IsSlotAutodetectAllowed(slot);

    // The detection dialog and its Retry/Setup choice are not offered: the
    // search runs once, quietly, whatever show asks.
    std::uint32_t result = 0;
    if (s.autodetect) {
        result = DetectOnPorts(slot);
        if (result == 0) {
            m_connection->SetDwordSetting(SlotSetting(appId, "PortNumber"), static_cast<std::uint32_t>(s.port));
            BroadcastToApps(MakeInterAppWParam(kCmdDeviceHandOver, 0), appId);
        }
    } else {
        result = OpenFixedPort(slot);
        if (result == 0) {
            s.openPort = s.port;
            m_connection->SetDwordSetting(SlotSetting(appId, "PortNumber"), static_cast<std::uint32_t>(s.port));
        }
    }
    if (result == 0) {
        ReadHardware(slot);
        if (IsUnsupportedDeviceType(s.deviceType)) {
            CloseSlot(slot);
            result = kSlotRefused;
        }
    }
    m_detecting = false;
    return result;
}

void CProjectionApp::ReadHardware(std::int32_t slot)
{
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    s.hardwareWord = 1;
    s.enabled = true;
    s.hasSystemVersion = false;
    SDeviceHardwareInfo info;
    if (m_connection->GetHardwareInfo(s.openPort, 0, &info) != 0)
        return;
    s.hardwareWord = ReadU32(info, 0);
    s.deviceType = ReadU32(info, 12);
    s.hardwareValue = ReadU32(info, 16);
    if (s.deviceType == 51) {
        s.enabled = true;
        s.firmwareAbove5 = true;
        return;
    }
    s.version22 = static_cast<std::int8_t>(info.bytes[22]);
    s.version23 = static_cast<std::int8_t>(info.bytes[23]);
    s.enabled = true;
    s.firmwareAbove5 = IsFirmwareMajorAbove5(info);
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

std::uint32_t CProjectionApp::DetectOnPorts(std::int32_t slot)
{
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    // USB first (twice: a receiver just plugged in may miss the first open),
    // then the configured serial port. Linux lists no serial ports of the
    // receivers in the registry, so no others are searched.
    std::vector<std::int32_t> ports { kFirstUsbPort, kFirstUsbPort };
    if (s.port != 0 && !IsUsbPort(s.port))
        ports.push_back(s.port);
    std::uint32_t result = kSlotNotPossible;
    for (std::int32_t port : ports) {
        result = OpenPortForSlot(port);
        if (result == 0) {
            s.port = port;
            s.openPort = port;
            break;
        }
        if (result == kSlotRefused)
            break;
    }
    return result;
}

std::uint32_t CProjectionApp::OpenFixedPort(std::int32_t slot)
{
    const SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    if (!IsUsbPort(s.port))
        return OpenPortForSlot(s.port);
    return ScanUsbPorts(slot);
}

std::uint32_t CProjectionApp::ScanUsbPorts(std::int32_t slot)
{
    SAppPortSlot& s = m_slots[static_cast<size_t>(slot)];
    std::vector<std::pair<std::int32_t, bool>> candidates; // port, opened by this scan
    bool refused = false;
    std::int32_t taken = 0;
    for (std::int32_t port = kFirstUsbPort; port <= kLastUsbPort && !taken; ++port) {
        if (m_connection->IsPortOpen(port)) {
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
    return refused ? kSlotRefused : kSlotNoSuchPort;
}

bool CProjectionApp::IsOEMOwnPort(std::int32_t port) const
{
    return port == kOEMOwnPort && m_oem && m_oem->HasFeature(kOEMFeatureOwnPort);
}

std::uint32_t CProjectionApp::OpenPortForSlot(std::int32_t port)
{
    if (IsOEMOwnPort(port)) {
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
    if (s.openPort != 0 && other.openPort != s.openPort)
        ClosePortForSlot(s.openPort);
    s.openPort = 0;
    if (slot == kSlotMouse)
        OnSlotConnected(7);
}

void CProjectionApp::ForgetPort(std::int32_t port)
{
    if (m_connection)
        m_connection->ClosePort(port);
    for (auto& s : m_slots)
        if (s.openPort == port)
            s.openPort = 0;
    if (m_connection)
        m_connection->SetDwordSetting(u"PortSettings\\SystemConnected", 0);
}

void CProjectionApp::OnSlotConnected(std::uint32_t status)
{
    if (!m_connection)
        return;
    if (status == 0) {
        m_connection->SetDwordSetting(u"PortSettings\\StartAndDetectionFlg", 2);
        m_mouseSlotConnectedOnce = true;
    }
    m_connection->SetDwordSetting(u"PortSettings\\SystemConnected", status == 0 ? 1 : 0);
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
        return !(type >= 18 && type <= 33);
    }
}
