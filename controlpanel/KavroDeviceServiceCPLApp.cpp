/*
 * Finds out whether the device service is there, starts it if needed and posts an open-settings
 * command to the front end's window. InitInstance loads the string table and OEM names that the
 * item's name, description and messages draw on, so it has to run before they are asked for. Open
 * goes through the service control in order: installed, running, start; a failure shows one
 * message and ends the call. The default control talks to systemd, and SetServiceControl replaces
 * it.
 */
#include "controlpanel/KavroDeviceServiceCPLApp.h"

#include "calibration/CalibrationUIApp.h"
#include "common/DeviceServicePresence.h"
#include "common/InterAppComm.h"
#include "common/SystemdService.h"
#include "platform/base/CodePage.h"
#include "platform/system/MessageEndpoint.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/MessageBox.h"

#include <thread>
#include <unistd.h>

namespace {

constexpr char16_t kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KavroDeviceService_is1";

// The installed system service, or a copy that runs as a program (as
// "Zentor -debug" or the run script starts it): either serves the sheet.
class CSystemdControl : public IDeviceServiceControl {
public:
    bool IsInstalled() override
    {
        return kavro::CSystemdService::IsInstalled(kavro::CSystemdService::SystemRoot()) || IsDeviceServiceUp();
    }
    bool IsRunning() override { return IsDeviceServiceUp() || kavro::CSystemdService::IsActive(); }
    bool Start() override { return kavro::CSystemdService::Control("start").ok; }
    std::u16string RunnableProgram() override
    {
        const auto program = DeviceServiceProgram();
        // An absent file fails this check like one without execute permission; both give an empty
        // path, which Open takes as no program at hand.
        if (::access(program.c_str(), X_OK) != 0)
            return {};
        return kavro::Utf8ToUtf16(program.string());
    }
};

} // namespace

CKavroDeviceServiceCPLApp& CKavroDeviceServiceCPLApp::Instance()
{
    static CKavroDeviceServiceCPLApp app;
    return app;
}

CKavroDeviceServiceCPLApp::CKavroDeviceServiceCPLApp()
    : m_service(std::make_unique<CSystemdControl>())
{
}

void CKavroDeviceServiceCPLApp::SetServiceControl(std::unique_ptr<IDeviceServiceControl> control)
{
    m_service = std::move(control);
}

void CKavroDeviceServiceCPLApp::InitInstance()
{
    kavro::CRegistryStore machine(kavro::RegistryRoot::LocalMachine);
    // A language the installer recorded wins; otherwise the table chooses.
    std::u16string language;
    // Zero and values above 0x7FFFFFFF are ignored and leave language empty. A recorded 1033
    // becomes the text "1033", its ASCII digits widened one to one.
    if (auto value = machine.GetDword(kUninstallKey, u"UILanguage"); value && *value > 0 && *value <= 0x7FFFFFFF) {
        const std::string digits = std::to_string(*value);
        language.assign(digits.begin(), digits.end());
    }
    m_table.LoadFromBytes(CCalibrationUIApp::BuiltInStringTable(), language, SystemUiLanguages());

    std::u16string library = u"libOEMInfo.so";
    if (auto location = machine.GetString(kUninstallKey, u"InstallLocation"); location && !location->empty()) {
        // Without a recorded location the bare file name is kept; /opt/kavro and /opt/kavro/ both
        // give /opt/kavro/libOEMInfo.so.
        if (location->back() != u'/')
            location->push_back(u'/');
        library = *location + library;
    }
    m_oem = std::make_unique<COEMInfo>(SystemUiLanguages().userDefault, kAppPelsor, library);
    m_oem->SetProductNameDefaults({ u"Kavro", u"", u"", u"", u"", u"" });
    // Comes last because ItemName needs both the table and m_oem; earlier, the title would lack
    // the substituted product names.
    CMessageBox::SetTitle(CString(ItemName()));
}

void CKavroDeviceServiceCPLApp::ExitInstance() { m_oem.reset(); }

std::u16string CKavroDeviceServiceCPLApp::GetString(const std::u16string& id) const
{
    return m_table.Lookup(id).value_or(std::u16string());
}

std::u16string CKavroDeviceServiceCPLApp::ItemName()
{
    std::u16string text = GetString(u"Servicename");
    if (m_oem)
        m_oem->SubstituteProductNames(text);
    // 31 units and a terminator fill the 32-unit szName of NEWCPLINFO; the description is cut to
    // 63 for its 64-unit field.
    return text.substr(0, 31);
}

std::u16string CKavroDeviceServiceCPLApp::ItemDescription()
{
    std::u16string text = GetString(u"Servicedesc");
    if (m_oem)
        m_oem->SubstituteProductNames(text);
    return text.substr(0, 63);
}

void CKavroDeviceServiceCPLApp::ShowMessage(const std::u16string& id)
{
    CMessageBox::Show(nullptr, CString(GetString(id)), MB_OK);
}

void CKavroDeviceServiceCPLApp::Open(std::uint32_t window)
{
    if (!m_service->IsInstalled()) {
        // The suite's own service beside the item is there, only not started:
        // reinstalling would not help, starting it does.
        if (const std::u16string program = m_service->RunnableProgram(); !program.empty()) {
            std::u16string text = GetString(u"ServErrNotRunning");
            // The search goes on behind the inserted path, so a %1 inside the path is not replaced
            // again and the loop ends.
            for (size_t at = text.find(u"%1"); at != std::u16string::npos; at = text.find(u"%1", at + program.size()))
                text.replace(at, 2, program);
            CMessageBox::Show(nullptr, CString(text), MB_OK | MB_ICONINFORMATION);
            return;
        }
        ShowMessage(u"ServErrNotInstalled");
        return;
    }
    bool started = false;
    if (!m_service->IsRunning()) {
        if (!m_service->Start()) {
            ShowMessage(u"ServErrNotStarted");
            return;
        }
        started = true;
    }
    // A service just started needs a while to start the front end in turn.
    const int looks = started ? 11 : 2;
    // The first look comes at once, so 11 looks have 10 pauses between them, about 10 seconds at
    // the default of 1000 ms, and 2 looks have one.
    for (int look = 0; look < looks; ++look) {
        if (look > 0)
            std::this_thread::sleep_for(m_lookupPause);
        if (HWND frontEnd = FindAppWindow(kAppPelsor)) {
            kavro::PostWindowMessage(
                frontEnd, GetInterAppMessage(), kOpenSettingsCommand, static_cast<std::int32_t>(window));
            return;
        }
    }
    ShowMessage(u"ServErrUINotstarted");
}
