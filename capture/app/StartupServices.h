#pragma once
// The pieces of start-up and shutdown that belong to other parts of the
// program (GDI+, the language library, OEM branding, the inter-application
// publication, sockets and OLE, the recovery manager's instance slot, the
// companion-program checks, the device service, recovery and the device
// request). The application calls them in its fixed order; tests give fakes.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <cstdint>
#include <memory>

class COEMInfo;
class CWB2MainFrame;

class IStartupServices {
public:
    virtual ~IStartupServices() = default;

    virtual bool StartGdiplus() = 0;
    virtual void ShutdownGdiplus() = 0;
    virtual void LoadLanguage() = 0;
    // False when the registry names an OEM library that cannot be loaded; the
    // library's name is returned for the message.
    virtual bool CreateOemInfo(CString& missingLibrary) = 0;
    // An OEM string, or empty when the OEM library gives none.
    virtual CString OemString(unsigned id) = 0;
    virtual bool HasOemFeature(unsigned bit) = 0;
    // The inter-application publication as application 3: false when another
    // copy publishes already or the publication cannot be made.
    virtual bool Publish() = 0;
    virtual void WithdrawPublication() = 0;
    // Writes the main window into the publication, so other programs reach it.
    virtual void PublishMainWindow(HWND window) = 0;
    // Tells a running tool palette that this program started (0x120F).
    virtual void NotifyToolPalette() = 0;
    virtual bool InitSockets() = 0;
    virtual bool InitOle() = 0;
    // Takes an instance slot 0..9; -1 when all are taken.
    virtual int AcquireInstanceSlot() = 0;
    // Deletes this copy's recovery files and gives the slot back.
    virtual void ReleaseInstanceSlot() = 0;
    virtual bool IsOldPaletteRunning() = 0;
    virtual bool CloseOldPalette() = 0;
    virtual bool IsVelkApiRunning() = 0;
    virtual bool CloseVelkApi() = 0;
    // Starts the device service when needed; false when it cannot run.
    virtual bool EnsureDeviceService() = 0;
    // The document templates of the meeting and capture files.
    virtual void CreateDocumentTemplates() = 0;
    // The splash window over the main window (at start-up, or as About).
    virtual void ShowSplash(bool startup) = 0;
    virtual void SetDefaultPrinterLandscape() = 0;
    virtual void RecoverAutoSavedDocuments() = 0;
    // The first start's question whiteboard or flipchart, asked by the main window.
    virtual void ChooseInitialCaptureMode(CWB2MainFrame& frame) = 0;
    // The reseller's branding library made by CreateOemInfo; null before or without it.
    virtual const COEMInfo* OemInfo() const { return nullptr; }
    // Asks the device front end for the device (inter-application 0x1213, 1).
    virtual void RequestDevice() = 0;
};

// The program's own: the language bundle, the OEM library, the
// inter-application publication, the instance slots, the companion checks, the
// device service's presence, the device request and the capture-mode question
// are real; GDI+, sockets and OLE need no start here; the splash, the printer
// and recovery are the application's own.
std::unique_ptr<IStartupServices> CreateDefaultStartupServices();

// The installed user-interface language: "UILanguage" of the user's own key,
// else of the installation's key; -1 when neither holds one above 0.
std::int32_t ReadInstalledUILanguage();
