#pragma once
// CWBApp: the capture program's application object. It starts the program in
// a fixed order (InitInstance), undoes the start-up at exit (ExitInstance, also
// after a start-up that ended half-way), keeps the values other parts read
// through it, and gives every part the settings store.

#include "capture/app/CmdLineInfo.h"
#include "capture/app/GalleryProfileSettings.h"
#include "capture/app/ProfileStore.h"
#include "capture/app/StartupServices.h"
#include "capture/app/ViewOptionsToolbarPage.h"
#include "capture/document/NewPageWatch.h"
#include "capture/frame/MainFrameApp.h"
#include "platform/ui/WinApp.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class CAutoSaveManager;
class CTeamSpotLink;
class CVersionCheck;
class COnlineLinkRequest;
class CWB2ChildFrame;
class CWB2MainFrame;
class CWBDoc;
class CPrinterTarget;
class IStartupServices;
class QTimer;
class QWidget;
namespace kavro {
class CNamedMutex;
}

class CWBApp : public CWinApp, public IMainFrameApp, private INewPageWatch {
public:
    // Null services: the program's own (see StartupServices.h).
    explicit CWBApp(std::unique_ptr<IStartupServices> services = nullptr);
    ~CWBApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Settings of every part of the program (section, value name).
    int ReadIntSetting(const char16_t* section, const char16_t* name, int& value) const override;
    bool WriteIntSetting(const char16_t* section, const char16_t* name, int value) override;
    void ReadStringSetting(const char16_t* section, const char16_t* name, CString& value) const override;
    bool WriteStringSetting(const char16_t* section, const char16_t* name, const char16_t* text) override;
    CProfileStore& Settings() { return m_settings; }

    // --- the gallery's lists (WBAppGallery.cpp), kept for the whole run under the gallery's
    // profile name
    CGalleryLists* GetGalleryLists() override { return &m_galleryLists; }
    bool IsLinuxSwitch() const override { return m_bLinux; }
    // The Preferences, Image Size (with a document) and Software Updates pages of Options,
    // and the preferences put to work after OK.
    void AddOptionsPages(CDlgOptions& sheet) override;
    void ApplyOptions() override;
    bool SaveAsTemplate(CWBDoc& document, int pageNumber, const CString& folder) override;
    const COEMInfo* GetOEMInfo() const override;
    // A document camera was ever shown on this machine ("DocCamDetected" of the device service).
    bool IsDocCamDetected() const;
    bool SendFromBoard(CWBDoc& document) override;
    void LoadGallerySettings() { m_galleryLists.LoadGallerySettings(); }
    void SaveGalleryDirectories() { m_galleryLists.SaveGalleryDirectories(); }
    // Kinds 1, 2, 3, 5 and 7 have folders; other kinds count 0 and give null.
    int GetImageDirCount(int kind) const;
    const CString* GetImageDirName(int kind, int index) const;
    const CString* GetImageDirPath(int kind, int index) const;
    // Kinds 1, 3 and 5 only.
    std::optional<bool> IsImageDirShared(int kind, int index) const;
    const CString* GetFavoriteName(int index) const;
    const CString* GetFavoritePath(int index) const;
    const CString* GetFavoriteFolder(int index) const;
    bool IsNewSearchTerm(const CString& text) const { return m_galleryLists.IsNewSearchTerm(text); }
    // Clears the search history, stored form included.
    void ResetGalleryName() { m_galleryLists.ClearSearchHistory(); }
    // The gallery window's photo search type, stored under the gallery's profile name.
    void SaveFlickrSearchType();
    // The gallery's web resources and encyclopaedia: their addresses of the online links,
    // opened in the desktop's browser.
    void OpenWebResourcesLink() override;
    void GetStrokeGroupingLimits(int& timeoutMs, int& distance) const override
    {
        timeoutMs = m_nSmartGroupTimeout;
        distance = m_nSmartGroupDistance;
    }
    void OpenEncyclopediaLink();
    void OpenEncyclopedia() override;

    CString GetRegistryKeyName();
    // Opens a document (".qsa", ".wbd", ".qsax", ".iwb") into the document
    // window: false with a beep for other names, false with the document's own
    // message for a file it cannot read.
    bool OpenDocumentFile(const CString& path);
    bool OpenDocumentFileNoRecent(const CString& path);
    void AddToRecentFileList(const CString& path);
    void RemoveFromRecentFileList(const CString& path) override;
    const std::vector<CString>& RecentFiles() const override { return m_recentFiles; }
    bool OpenDocumentFromFrame(const CString& path) override { return OpenDocumentFile(path); }
    // The picture file dialog: it opens in the folder and with the filter of the last choice,
    // kept as "Settings"\"BgrImageDlgDir" and "BgrImageDlgIndex" across runs.
    bool ChooseImageOrDocumentFile(CString& path) override;
    bool ShowHelpPage(const CString& page) override;
    // A dialog's Help: the book's page about it (topic 0x20000 + its template id).
    void WinHelp(DWORD_PTR data, UINT command = 1) override;
    bool SaveModified(CWBDoc& document) override;
    bool SaveDocument(CWBDoc& document) override { return DoSave(document, false); }
    std::vector<UINT> GetRemovedMenuCommands() const override;

    // The open document and its window; null before the first New or Open.
    CWBDoc* GetDocument() const { return m_document.get(); }
    CWB2ChildFrame* GetDocumentWindow() const { return m_documentWindow.get(); }
    CWB2MainFrame* GetMainFrame() const { return m_mainFrame.get(); }

    // New (start over, or the first document); Save and Save As of the open
    // document: false when nothing was written.
    bool OnFileNew();
    void OnFileOpen();
    // Retrieve Meeting: the archive's meetings; a retrieved one opens as a new document.
    void OnRetrieveMeeting();
    // True when a document resulted.
    bool OpenRetrievedMeeting(const QString& path, const QString& title);
    // A meeting file as the server archived it, not a document file.
    static bool IsArchivedMeetingFile(const QString& path);
    bool DoSave(CWBDoc& document, bool askForName);
    // Save As through its dialog: the document file, PDF, pictures, web page or presentation of
    // the chosen pages; false when nothing was written.
    bool SaveAs(CWBDoc& document);
    // Prints every page of the document, one A4 sheet each with the page set-up's
    // header and footer, into a PDF file; false when nothing complete was written.
    // Prints the pages first..last (1-based) with the page set-up's header and footer.
    bool PrintPages(CWBDoc& document, CPrinterTarget& target, int firstPage, int lastPage);

    // The splash at start-up and About (Help > About): one window over the main window.
    void ShowSplash(bool startup);
    // Print (the system print dialog) and print without the dialog (the printer of Print Setup);
    // while the document prints its current page only, only that page.
    void OnFilePrint(bool withDialog);
    void OnFilePrintSetup();
    // The owner of the print dialogs: the main window, or none before it exists.
    QWidget* HookPrintDialog() const;
    // The printer, paper and orientation chosen in Print Setup; every print starts from them.
    CPrinterTarget& DefaultPrinter();

    // Members other parts read through the application object.
    bool m_bPlatformNT = false;
    bool m_bPlatformWin32s = false;
    bool m_bPlatformWin9x = false;
    bool m_bSocketsReady = false;
    DWORD m_dwStartTick = 0;
    int m_nReaderVersion = -1;
    int m_nReaderMode = -1;
    CString m_strDocCam;
    bool m_bNoRecent = false;
    bool m_bClassesRegistered = false;
    int m_nOpenTextEditors = 0;
    int m_nMaxMetafile = 10240;
    int m_nBlockSize = 1;
    int m_nBgrPixels = 700;
    bool m_bAntiAlias = true;
    bool m_bUseNewEraser = true;
    int m_nSmartGroupTimeout = 2000;
    int m_nSmartGroupDistance = 150;
    int m_nSelectionDistance = 70;
    bool m_bRemoveMeetings = false;
    // Set only when "SmoothDrawing" is stored; the renderer keeps its default otherwise.
    std::optional<bool> m_smoothDrawing;
    CString m_strRawDataFile;
    bool m_bNetworkDump = false;
    CString m_strDumpFile;
    CString m_strMenuDescriptionFile;
    CString m_strGroupFile;
    bool m_bLinux = false;
    bool m_bOldFileFlashFlag = true;
    // The file a recovered document was opened from before the crash, which Save offers.
    CString m_fileBeforeRecovery;
    bool m_bSplashEnabled = true;
    int m_nInstanceSlot = -1;
    CString m_strHelpFile;

    bool IsInstanceSlotInvalid() const { return m_nInstanceSlot < 0 || m_nInstanceSlot > 9; }
    CAutoSaveManager* GetAutoSaveManager() const { return m_autoSave.get(); }
    CTeamSpotLink* GetTeamSpotLink() const { return m_teamSpot.get(); }
    void AppendTitleSuffix(CString& title) const override;
    // The collaboration product ends: a snapshot of the document, which then starts empty
    // without a question.
    void OnTeamSpotEnd();
    // Offers the recovery copies a crashed run left behind (start-up, last steps).
    void RecoverAutoSavedDocuments();
    // The recovery timer's check: writes a copy of the open document when it is due.
    void OnRecoveryTick();
    const CCmdLineInfo& CommandLine() const { return m_cmdInfo; }

    // --- the shell's web links and the update check (WBAppShell.cpp)
    // Null before start-up reached the settings.
    CVersionCheck* GetVersionCheck() const { return m_versionCheck.get(); }
    // A check that found a newer version offers to open the download page.
    void OfferNewerVersion();
    // The wait for the links file of what needs the online links (made on first use).
    COnlineLinkRequest& LinkRequest();
    // The main window's widget, null before it is made.
    QWidget* MainWidget() const;

protected:
    // Called as each start-up step (1..19) begins; false ends the start-up
    // there, as a failing step would. Lets tests stop the start-up anywhere.
    virtual bool OnStartupStep(int step);

private:
    // The collaboration link keeps a snapshot of the document before each new page.
    void BeforeNewPage(CWBDoc& document) override;
    // The running copy's main window, found by its window class among the
    // session's programs and brought to the front; 0 when none runs.
    static HWND FindRunningInstance();
    bool HandOffToRunningInstance();
    void ReadStartupSettings();
    void ApplyMeetingServerDefaults();
    void LoadRecentFileList();
    void SaveRecentFileList();
    CString LoadText(unsigned id) const;
    void MapApplicationCommands();
    // The document window of a new document; false when it cannot be made.
    bool CreateDocumentWindow();
    void DestroyDocumentWindow();
    // A recovery copy that reads as a whole document.
    static bool IsWholeRecoveryCopy(const std::filesystem::path& path);
    // The open document was replaced or saved: its recovery copies go, its timing starts anew.
    void ForgetRecoveryCopies();
    CString OemOrText(unsigned oemId, unsigned textId);
    void MapShellCommands();
    // The online links and the update check, once the OEM library and the settings are there.
    void StartShellLinks();
    // Help > Online Support, Common Questions and Software Updates as the OEM library removes them.
    void AddRemovedShellCommands(std::vector<UINT>& commands) const;

    std::unique_ptr<IStartupServices> m_services;
    std::unique_ptr<CAutoSaveManager> m_autoSave;
    std::unique_ptr<CTeamSpotLink> m_teamSpot;
    std::unique_ptr<CVersionCheck> m_versionCheck;
    std::unique_ptr<COnlineLinkRequest> m_linkRequest;
    std::unique_ptr<QTimer> m_recoveryTimer;
    std::unique_ptr<CPrinterTarget> m_defaultPrinter;
    // The Preferences page's values as OK left them, stored by ApplyOptions.
    std::optional<SPreferenceValues> m_acceptedPreferences;
    // When the open document was last copied (steady ms) and its change count then.
    std::uint32_t m_recoverySaveTick = 0;
    std::uint32_t m_recoveredChangeTick = 0;
    // The same of the copy being written; they count once it is on disk.
    std::uint32_t m_pendingSaveTick = 0;
    std::uint32_t m_pendingChangeTick = 0;
    CProfileStore m_settings;
    CGalleryProfileSettings m_galleryProfile { m_settings };
    CGalleryLists m_galleryLists { m_galleryProfile };
    CCmdLineInfo m_cmdInfo;
    std::unique_ptr<kavro::CNamedMutex> m_startMutex;
    std::unique_ptr<CWB2MainFrame> m_mainFrame;
    std::unique_ptr<CWBDoc> m_document;
    std::unique_ptr<CWB2ChildFrame> m_documentWindow;
    std::vector<CString> m_recentFiles;
    bool m_recentListLoaded = false;
    bool m_recentListChanged = false;
    bool m_gdiplusStarted = false;
    bool m_published = false;
    bool m_slotTaken = false;
    bool m_exited = false;
};
