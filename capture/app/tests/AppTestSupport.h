#pragma once
// Temporary folders for the registry, the named objects and the message
// endpoints, so the tests never touch the user's own settings; quiet start-up
// services and an application started as far as a given step; documents
// written by the document class itself.

#include "capture/app/StartupServices.h"
#include "capture/app/WBApp.h"
#include "capture/document/WBDoc.h"
#include "capture/document/tests/DocTestSupport.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

using doc_test::WaitForDocumentPages;

class CTemporarySession {
public:
    CTemporarySession()
    {
        // Short: the endpoints' socket paths must fit a Unix socket address.
        char pattern[] = "/tmp/tvt.XXXXXX";
        m_root = ::mkdtemp(pattern);
        ::setenv("KAVRO_REGISTRY_DIR", (m_root / "reg").c_str(), 1);
        ::setenv("KAVRO_OBJECT_DIR", (m_root / "obj").c_str(), 1);
        ::setenv("KAVRO_PIPE_DIR", (m_root / "pipe").c_str(), 1);
        ::setenv("KAVRO_RECOVERY_DIR", (m_root / "recovery").c_str(), 1);
    }
    ~CTemporarySession()
    {
        ::unsetenv("KAVRO_RECOVERY_DIR");
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path UserHive() const { return m_root / "reg" / "user.hive"; }

private:
    std::filesystem::path m_root;
};

// The parts of the start-up around the application: present and quiet.
class QuietServices : public IStartupServices {
public:
    bool StartGdiplus() override { return true; }
    void ShutdownGdiplus() override { }
    void LoadLanguage() override { }
    bool CreateOemInfo(CString&) override { return true; }
    CString OemString(unsigned) override { return CString(); }
    bool HasOemFeature(unsigned) override { return false; }
    bool Publish() override { return true; }
    void WithdrawPublication() override { }
    void PublishMainWindow(HWND) override { }
    void NotifyToolPalette() override { }
    bool InitSockets() override { return true; }
    bool InitOle() override { return true; }
    int AcquireInstanceSlot() override { return 0; }
    void ReleaseInstanceSlot() override { }
    bool IsOldPaletteRunning() override { return false; }
    bool CloseOldPalette() override { return false; }
    bool IsVelkApiRunning() override { return false; }
    bool CloseVelkApi() override { return false; }
    bool EnsureDeviceService() override { return true; }
    void CreateDocumentTemplates() override { }
    void ShowSplash(bool) override { }
    void SetDefaultPrinterLandscape() override { }
    void RecoverAutoSavedDocuments() override { }
    void ChooseInitialCaptureMode(CWB2MainFrame&) override { }
    void RequestDevice() override { }
};

// An application started as far as the given step (the settings are read in
// step 12, the meeting-server defaults written in step 17, the command line's document opened
// and the window shown in step 18), with the command line's arguments.
class PartialApp : public CWBApp {
public:
    explicit PartialApp(int lastStep, std::vector<CString> arguments = {})
        : CWBApp(std::make_unique<QuietServices>())
        , m_lastStep(lastStep)
    {
        SetArguments(std::move(arguments));
        InitInstance();
    }
    ~PartialApp() override { ExitInstance(); }

protected:
    bool OnStartupStep(int step) override { return step <= m_lastStep; }

private:
    int m_lastStep;
};

// A document file of the given number of blank pages, written as the program writes it.
inline bool WriteTestDocument(const std::filesystem::path& path, int pages)
{
    CWBDoc document;
    document.OnNewDocument();
    for (int i = 0; i < pages; ++i)
        document.AppendNewPage();
    return document.OnSaveDocument(CString::FromUtf8(path.string()));
}
