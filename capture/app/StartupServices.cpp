#include "capture/app/StartupServices.h"

#include "platform/system/NamedMutex.h"

#include <string>

namespace {

constexpr int kInstanceSlots = 10;

class CDefaultStartupServices : public IStartupServices {
public:
  // Nothing to start: the drawing layer needs no global start-up.
  bool StartGdiplus() override { return true; }
  void ShutdownGdiplus() override {}
  // The language library comes with the language helper; the built-in texts
  // are the program's own.
  void LoadLanguage() override {}
  // No OEM library is configured until the OEM binding exists.
  bool CreateOemInfo(CString&) override { return true; }
  CString OemString(unsigned) override { return CString(); }
  bool HasOemFeature(unsigned) override { return false; }

  // Until the inter-application block exists, the publication is a named
  // mutex per user that only one copy can create.
  bool Publish() override {
    bool existed = false;
    publication_ = kavro::CNamedMutex::Create("KavroInterAppCommMemMap_103_3", true, &existed);
    if (publication_ && existed) publication_.reset();
    return publication_ != nullptr;
  }
  void WithdrawPublication() override { publication_.reset(); }

  bool InitSockets() override { return true; }
  bool InitOle() override { return true; }

  // The slot part of the recovery manager: slot n is held by owning the
  // mutex "Kavro_AutoSaveManager_InstanceMutex<n>".
  int AcquireInstanceSlot() override {
    for (int slot = 0; slot < kInstanceSlots; ++slot) {
      bool existed = false;
      auto mutex = kavro::CNamedMutex::Create("Kavro_AutoSaveManager_InstanceMutex" + std::to_string(slot), true,
                                              &existed);
      if (mutex && !existed && mutex->IsOwned()) {
        slotMutex_ = std::move(mutex);
        return slot;
      }
    }
    return -1;
  }
  void ReleaseInstanceSlot() override { slotMutex_.reset(); }

  // The companion programs are found through the inter-application block,
  // which does not exist yet: none is seen running.
  bool IsOldPaletteRunning() override { return false; }
  bool CloseOldPalette() override { return false; }
  bool IsVelkApiRunning() override { return false; }
  bool CloseVelkApi() override { return false; }
  // The presence test and start of the device service come with the device link.
  bool EnsureDeviceService() override { return true; }
  void RecoverAutoSavedDocuments() override {}
  void ChooseInitialCaptureMode() override {}
  void RequestDevice() override {}

private:
  std::unique_ptr<kavro::CNamedMutex> publication_;
  std::unique_ptr<kavro::CNamedMutex> slotMutex_;
};

} // namespace

std::unique_ptr<IStartupServices> CreateDefaultStartupServices() { return std::make_unique<CDefaultStartupServices>(); }
