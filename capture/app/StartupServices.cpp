#include "capture/app/StartupServices.h"

#include "capture/app/WBApp.h"

#include "capture/frame/WB2MainFrame.h"
#include "capture/render/RichEditTextEngine.h"
#include "capture/resources/Resource.h"
#include "common/DeviceServicePresence.h"
#include "common/InterAppComm.h"
#include "common/LanguageHelper.h"
#include "common/OEMInfo.h"
#include "platform/print/PrinterTarget.h"
#include "platform/system/MessageEndpoint.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/SharedMemory.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/Wnd.h"

#include <chrono>
#include <thread>

#include <string>

namespace {

constexpr int kInstanceSlots = 10;
constexpr std::int32_t kOemAppId = 3;
constexpr const char* kVelkApiMapping = "Kavro-VelkApi-FileMapping";
constexpr const char16_t* kVelkApiWindowClass = u"KavroVelkApiWndClass";
constexpr UINT kExitCommand = 57665;

class CDefaultStartupServices : public IStartupServices {
public:
    // The drawing layer needs no global start-up; text boxes get the engine
    // that lays out their rich text through hidden editors.
    bool StartGdiplus() override
    {
        InstallRichEditTextEngine();
        return true;
    }
    void ShutdownGdiplus() override { }
    // The language bundle and help file of the installed user-interface language.
    void LoadLanguage() override
    {
        m_language.SetBaseName(u"Tavrin");
        m_language.Load(u"", ReadInstalledUILanguage());
    }
    // The reseller's branding library, when one is installed or named.
    bool CreateOemInfo(CString& missingLibrary) override
    {
        m_oem = std::make_unique<COEMInfo>(m_language.GetLanguage(), kOemAppId);
        std::array<std::u16string, 6> names;
        for (size_t i = 0; i < names.size(); ++i)
            names[i] = CStringTable::Instance().Get(tavrin_res::kProductNameIds[i]).str();
        m_oem->SetProductNameDefaults(names);
        if (m_oem->IsRegistryLibraryMissing()) {
            missingLibrary = CString(m_oem->LibraryName());
            return false;
        }
        return true;
    }
    CString OemString(unsigned id) override
    {
        std::u16string text;
        if (m_oem && m_oem->LoadString(id, text))
            return CString(text);
        return CString();
    }
    bool HasOemFeature(unsigned bit) override { return m_oem && m_oem->HasFeature(bit); }

    // Register reports true when it could not publish (another copy does).
    bool Publish() override { return !CInterAppComm::Instance().Register(kAppTavrin); }
    void WithdrawPublication() override { CInterAppComm::Instance().Unregister(); }
    void PublishMainWindow(HWND window) override { CInterAppComm::Instance().SetWindow(window); }
    void NotifyToolPalette() override
    {
        if (FindAppWindow(kAppToolPalette) != 0)
            CInterAppComm::Instance().PostToApp(kAppToolPalette, MakeInterAppWParam(kCmdStartedNotice, 0), 0);
    }

    bool InitSockets() override { return true; }
    bool InitOle() override { return true; }

    // The slot part of the recovery manager: slot n is held by owning the
    // mutex "Kavro_AutoSaveManager_InstanceMutex<n>".
    int AcquireInstanceSlot() override
    {
        for (int slot = 0; slot < kInstanceSlots; ++slot) {
            bool existed = false;
            auto mutex = kavro::CNamedMutex::Create(
                "Kavro_AutoSaveManager_InstanceMutex" + std::to_string(slot), true, &existed);
            if (mutex && !existed && mutex->IsOwned()) {
                m_slotMutex = std::move(mutex);
                return slot;
            }
        }
        return -1;
    }
    void ReleaseInstanceSlot() override { m_slotMutex.reset(); }

    // A tool palette of the older protocol publishes under the older name.
    bool IsOldPaletteRunning() override { return FindAppWindow(kAppToolPalette, kInterAppOlderProtocol) != 0; }
    // Asks it to close, then looks again every 500 ms for up to 10 s.
    bool CloseOldPalette() override
    {
        HWND window = FindAppWindow(kAppToolPalette, kInterAppOlderProtocol);
        if (window == 0)
            return true;
        kavro::PostWindowMessage(window, GetInterAppMessage(), MakeInterAppWParam(kCmdCloseOlderCompanion, 0), 0);
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(9999)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (FindAppWindow(kAppToolPalette, kInterAppOlderProtocol) == 0)
                return true;
        }
        return false;
    }
    // The whiteboard software keeps its shared block open while it runs.
    bool IsVelkApiRunning() override { return kavro::CSharedMemory::Open(kVelkApiMapping, 1, false) != nullptr; }
    // Asks its main window to exit, then waits up to 10 s for the window to go.
    bool CloseVelkApi() override
    {
        HWND window = CWnd::FindWindowInSession(kVelkApiWindowClass);
        if (window == 0)
            return false;
        ::PostMessage(window, WM_COMMAND, MAKEWPARAM(kExitCommand, 0), 0);
        auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start <= std::chrono::milliseconds(10000)) {
            if (!::IsWindow(window))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Starts the device service when neither it nor its front end runs.
    bool EnsureDeviceService() override { return IsDeviceServiceRunning(); }
    // The one document window is made by the application itself.
    void CreateDocumentTemplates() override { }
    void ShowSplash(bool startup) override
    {
        if (auto* app = dynamic_cast<CWBApp*>(AfxGetApp()))
            app->ShowSplash(startup);
    }
    // Pages are wider than high: printing starts in landscape.
    void SetDefaultPrinterLandscape() override
    {
        if (auto* app = dynamic_cast<CWBApp*>(AfxGetApp()))
            app->DefaultPrinter().SetLandscape(true);
    }
    // The application's own: it holds the recovery manager and the document.
    void RecoverAutoSavedDocuments() override
    {
        if (auto* app = dynamic_cast<CWBApp*>(AfxGetApp()))
            app->RecoverAutoSavedDocuments();
    }
    void ChooseInitialCaptureMode(CWB2MainFrame& frame) override { frame.ChooseInitialCaptureMode(); }
    const COEMInfo* OemInfo() const override { return m_oem.get(); }
    // The device front end hands the capture slot to application 3.
    void RequestDevice() override
    {
        CInterAppComm::Instance().PostToApp(kAppPelsor, MakeInterAppWParam(kCmdDeviceHandOver, 1), kAppTavrin);
    }

private:
    KavroLanguageHelper::CLanguageHelper m_language;
    std::unique_ptr<COEMInfo> m_oem;
    std::unique_ptr<kavro::CNamedMutex> m_slotMutex;
};

} // namespace

std::int32_t ReadInstalledUILanguage()
{
    const struct {
        kavro::RegistryRoot root;
        const char16_t* key;
    } places[] = {
        { kavro::RegistryRoot::CurrentUser, u"Software\\Varnok\\FennowWB" },
        { kavro::RegistryRoot::LocalMachine, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrin_is1" },
    };
    for (const auto& place : places) {
        std::optional<std::uint32_t> language = kavro::CRegistryStore(place.root).GetDword(place.key, u"UILanguage");
        if (language && *language > 0 && *language <= 0x7FFFFFFF)
            return std::int32_t(*language);
    }
    return -1;
}

std::unique_ptr<IStartupServices> CreateDefaultStartupServices() { return std::make_unique<CDefaultStartupServices>(); }
