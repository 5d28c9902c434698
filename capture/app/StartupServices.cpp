#include "capture/app/StartupServices.h"

#include "common/InterAppComm.h"
#include "platform/system/MessageEndpoint.h"
#include "platform/system/NamedMutex.h"

#include <chrono>
#include <thread>

#include <string>

namespace {

constexpr int kInstanceSlots = 10;

class CDefaultStartupServices : public IStartupServices {
public:
    // Nothing to start: the drawing layer needs no global start-up.
    bool StartGdiplus() override { return true; }
    void ShutdownGdiplus() override { }
    // The language library comes with the language helper; the built-in texts
    // are the program's own.
    void LoadLanguage() override { }
    // No OEM library is configured until the OEM binding exists.
    bool CreateOemInfo(CString&) override { return true; }
    CString OemString(unsigned) override { return CString(); }
    bool HasOemFeature(unsigned) override { return false; }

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
    // The whiteboard software publishes a named mapping that the shared-memory
    // layer does not open yet: it is not seen running.
    bool IsVelkApiRunning() override { return false; }
    bool CloseVelkApi() override { return false; }
    // The presence test and start of the device service come with the device link.
    bool EnsureDeviceService() override { return true; }
    // The document, splash, printing and recovery parts come later; their
    // steps keep their place and do nothing yet.
    void CreateDocumentTemplates() override { }
    void ShowSplash(bool) override { }
    void SetDefaultPrinterLandscape() override { }
    void RecoverAutoSavedDocuments() override { }
    void ChooseInitialCaptureMode() override { }
    // The device front end hands the capture slot to application 3.
    void RequestDevice() override
    {
        CInterAppComm::Instance().PostToApp(kAppPelsor, MakeInterAppWParam(kCmdDeviceHandOver, 1), kAppTavrin);
    }

private:
    std::unique_ptr<kavro::CNamedMutex> m_slotMutex;
};

} // namespace

std::unique_ptr<IStartupServices> CreateDefaultStartupServices() { return std::make_unique<CDefaultStartupServices>(); }
