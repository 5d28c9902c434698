/*
 * Runs the program from start to exit: InitInstance takes its resources in numbered steps,
 * ExitInstance gives them back, and the methods between them open, save, print and recover
 * documents. One CWBDoc and its window exist at a time, and OnFileNew and OpenDocumentFile refill
 * that document instead of adding another. Before it is replaced it passes SaveModified, and
 * afterwards ForgetRecoveryCopies drops its recovery copy. OnRecoveryTick writes new copies from a
 * timer, and RecoverAutoSavedDocuments offers those an earlier run left behind. Stored choices go
 * through m_settings, which has to be configured before the first read.
 */
#include "capture/app/WBApp.h"

#include "capture/app/AppImportDialogs.h"
#include "capture/app/AutoSaveManager.h"
#include "capture/app/CheckAppVersionSchedDlg.h"
#include "capture/app/HelpWindow.h"
#include "capture/app/ImageSizeOptions.h"
#include "capture/app/MailCommands.h"
#include "capture/app/OnlineLinkRequest.h"
#include "capture/app/PageSetupDlg.h"
#include "capture/app/SaveAsCommand.h"
#include "capture/app/SplashWnd.h"
#include "capture/app/StartupServices.h"
#include "capture/app/TeamSpotLink.h"
#include "capture/app/VersionCheck.h"
#include "capture/document/DocumentMeeting.h"
#include "capture/document/DocumentStrings.h"
#include "capture/document/WBDoc.h"
#include "capture/document/WBDocHost.h"
#include "capture/frame/DlgOptions.h"
#include "capture/frame/MainMenu.h"
#include "capture/frame/MeetingSettingsStore.h"
#include "capture/frame/WB2ChildFrame.h"
#include "capture/frame/WB2MainFrame.h"
#include "capture/meetings/MeetingStrings.h"
#include "capture/meetings/dialogs/RetrieveMeetingSheet.h"
#include "capture/model/PageRange.h"
#include "capture/model/PictureSettings.h"
#include "capture/render/DocumentExport.h"
#include "capture/render/GdiplusSupport.h"
#include "capture/render/PagePrinter.h"
#include "capture/resources/Resource.h"
#include "capture/resources/TavrinStrings.h"
#include "common/meetingrecords/MeetingArchiveFile.h"
#include "common/meetingrecords/NetArchiveMessages.h"
#include "platform/gdi/DC.h"
#include "platform/print/PrinterTarget.h"
#include "platform/system/NamedMutex.h"
#include "platform/system/RegistryStore.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/WndClassRegistry.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace tavrin_res;

namespace {

// Running copies share this mutex by its name, so the wait in step 6 works only while they all use
// the same text.
constexpr const char* kStartMutexName = "Tavrin-AppStartMutex";
// Matches the four commands ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE4, which are mapped as one range.
// Raising it alone would store files that no menu command opens.
constexpr int kRecentFileCount = 4;
// Only fills the text of the "too many instances" message; the slots themselves are handed out by
// AcquireInstanceSlot.
constexpr int kMaxInstances = 10;
constexpr UINT kComboEnterMessage = WM_APP + 104;
constexpr unsigned kOemApplicationName = 5001;
constexpr unsigned kOemRegistryKey = 5006;
constexpr unsigned kOemHelpFile = 5007;
constexpr unsigned kOemDefaultHost = 5017;
constexpr unsigned kOemServerDescription = 5073;
constexpr unsigned kOemCompanionQuestion = 5101;
constexpr unsigned kFeatureRemoveMeetings = 0x40000;
constexpr unsigned kFeatureNoUpdateCheck = 0x8000;

const char16_t* const kSettings = u"Settings";
const char16_t* const kAppBoardOptions = u"Board Options";
const char16_t* const kServers = u"Servers";
const char16_t* const kRecentFileSection = u"Recent File List";

// Compares the ending without regard to case. A dot that stands before the last slash belongs to a
// folder name: in "/home/v1.2/notes" the dot is at 8 and the slash at 10, so the path has no
// extension.
bool HasDocumentExtension(const CString& path)
{
    int dot = path.ReverseFind(u'.');
    int slash = path.ReverseFind(u'/');
    if (dot < 0 || dot < slash)
        return false;
    CString extension = path.Mid(dot);
    for (const char16_t* known : { u".qsa", u".wbd", u".qsax", u".iwb" })
        if (extension.CompareNoCase(known) == 0)
            return true;
    return false;
}

// Recovery copies are named "~~AutoSave<slot><generation><name>.QSA" and are
// never offered as recent files.
bool IsRecoveryFileName(const CString& path)
{
    // Without a slash ReverseFind gives -1, and Mid(0) then takes the whole text as the name.
    CString name = path.Mid(path.ReverseFind(u'/') + 1);
    return name.GetLength() >= 10 && name.Left(10).CompareNoCase(u"~~AutoSave") == 0;
}

// The recovery timer's pace: a check every 10 s, a copy once the interval has passed and the
// last change is 10 s old. KAVRO_AUTOSAVE_SECONDS (unattended runs and tests) sets the
// interval in seconds and shortens the check and the quiet time to match.
struct SRecoveryPace {
    std::uint32_t checkMs = 10000;
    std::uint32_t quietMs = 10000;
    std::uint32_t intervalMs = 0;
};

// Ten minutes give a 600000 ms interval with check and quiet time at 10000. With
// KAVRO_AUTOSAVE_SECONDS=8 the interval is 8000, the check 2000 (a quarter) and the quiet time
// 8000; with 60 the quarter would be 15000, so the check stays at 10000. Text that is no number
// reads as 0 and, like any value outside 1 to 1800, leaves the pace set by the minutes.
SRecoveryPace RecoveryPace(int intervalMinutes)
{
    SRecoveryPace pace;
    pace.intervalMs = std::uint32_t(intervalMinutes) * 60000u;
    if (const char* seconds = std::getenv("KAVRO_AUTOSAVE_SECONDS")) {
        const long value = std::strtol(seconds, nullptr, 10);
        if (value >= 1 && value <= 1800) {
            pace.intervalMs = std::uint32_t(value) * 1000u;
            pace.checkMs = std::min<std::uint32_t>(pace.checkMs, std::max<std::uint32_t>(pace.intervalMs / 4, 100));
            pace.quietMs = std::min(pace.quietMs, pace.intervalMs);
        }
    }
    return pace;
}

// Cut to 32 bits, so the tick wraps after about 49.7 days and two ticks may only be compared by
// their difference, as AtLeastAfter does. With b = 4294967000 and a = 10000, a - b is 10296, so a
// span of 10000 has passed although a is the smaller number. The steady clock keeps changes of the
// system time out of it.
std::uint32_t SteadyTickMs()
{
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Whether tick a lies at least span after tick b, with wrapping ticks.
bool AtLeastAfter(std::uint32_t a, std::uint32_t b, std::uint32_t span) { return std::int32_t(a - b - span) >= 0; }

} // namespace

// A null services pointer selects the default ones; tests or special runs can pass their own. The
// commands are mapped here, before any window or document exists, so their handlers look up
// m_document and m_pMainWnd when they run and must cope with null.
CWBApp::CWBApp(std::unique_ptr<IStartupServices> services)
    : m_services(services ? std::move(services) : CreateDefaultStartupServices())
{
    CStringTable::Instance().AddAll(TavrinStringTable());
    m_dwStartTick = DWORD(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    std::setlocale(LC_ALL, "");
    MapApplicationCommands();
    MapShellCommands();
    m_teamSpot = std::make_unique<CTeamSpotLink>();
}

CWBApp::~CWBApp()
{
    // A start-up that never reached ExitInstance still gives back what it took.
    if (!m_exited)
        ExitInstance();
}

CString CWBApp::LoadText(unsigned id) const { return CStringTable::Instance().Get(id); }

// An OEM string wins over the program's own text, and an empty one means that the OEM has none.
// InitInstance first calls this in step 4, after CreateOemInfo has succeeded.
CString CWBApp::OemOrText(unsigned oemId, unsigned textId)
{
    CString oem = m_services->OemString(oemId);
    return oem.IsEmpty() ? LoadText(textId) : oem;
}

// InitInstance asks this before each numbered step and returns FALSE as soon as the answer is
// false. This version lets each step go ahead.
bool CWBApp::OnStartupStep(int) { return true; }

CString CWBApp::GetRegistryKeyName() { return OemOrText(kOemRegistryKey, IDS_MAKER_NAME); }

// Each step may rely on the ones before it, so their order is part of the contract. A FALSE return
// does not clean up on the spot: flags such as m_gdiplusStarted, m_published, m_bClassesRegistered
// and m_slotTaken record what has been taken, and ExitInstance gives back just that. A new step
// that takes a resource needs such a flag, set right after the resource is held, and a matching
// release there.
BOOL CWBApp::InitInstance()
{
    // Arms ExitInstance again, which does nothing while this flag is true.
    m_exited = false;
    // 1. GDI+.
    if (!OnStartupStep(1))
        return FALSE;
    m_gdiplusStarted = m_services->StartGdiplus();

    // 2. User-interface language.
    if (!OnStartupStep(2))
        return FALSE;
    m_services->LoadLanguage();

    // 3. OEM branding.
    if (!OnStartupStep(3))
        return FALSE;
    CString missingLibrary;
    if (!m_services->CreateOemInfo(missingLibrary)) {
        AfxMessageBox(FormatMessageText(LoadText(IDS_OEM_LIBRARY_MISSING), { missingLibrary }), MB_ICONERROR);
        return FALSE;
    }

    // 4. Names.
    if (!OnStartupStep(4))
        return FALSE;
    m_pszAppName = OemOrText(kOemApplicationName, IDS_PROGRAM_NAME);
    CMessageBox::SetTitle(m_pszAppName);

    // 5. Command line.
    if (!OnStartupStep(5))
        return FALSE;
    m_cmdInfo = CCmdLineInfo();
    ParseCommandLine(m_cmdInfo);
    m_nMaxMetafile = int(m_cmdInfo.m_nMaxMetafile);
    m_nBlockSize = int(m_cmdInfo.m_nBlockSize);
    m_nBgrPixels = int(m_cmdInfo.m_nBgrPixels);
    m_strRawDataFile = m_cmdInfo.m_strRawDataFile;
    m_bNetworkDump = m_cmdInfo.m_bNetworkDump;
    m_strDumpFile = m_cmdInfo.m_strDumpFile;
    m_strMenuDescriptionFile = m_cmdInfo.m_strMenuDescriptionFile;
    m_strGroupFile = m_cmdInfo.m_strGroupFile;
    m_bLinux = m_cmdInfo.m_bLinux;

    // 6. Single instance: wait for any copy that is still starting, then hand
    // over to a running one.
    if (!OnStartupStep(6))
        return FALSE;
    // Held from here until the main window is shown in step 18. A second copy blocks in Lock
    // meanwhile and can then find that window; without the wait two copies started together could
    // both find none and both go on. If the mutex cannot be created the start goes on without the
    // wait.
    m_startMutex = kavro::CNamedMutex::Create(kStartMutexName, false);
    if (m_startMutex)
        m_startMutex->Lock(-1);
    // m_bMultiple skips only the hand-off. Such a copy has still waited for its turn above.
    if (!m_cmdInfo.m_bMultiple && HandOffToRunningInstance())
        return FALSE;

    // 7. Publication as application 3 (and the timing log with it).
    if (!OnStartupStep(7))
        return FALSE;
    if (!m_services->Publish())
        return FALSE;
    m_published = true;

    // 8. Window classes, palette, splash decision.
    if (!OnStartupStep(8))
        return FALSE;
    auto& classes = CWndClassRegistry::Instance();
    if (!classes.Register(kMainFrameClassName))
        return FALSE;
    // The first class is given back by hand here because m_bClassesRegistered is not set yet, so
    // ExitInstance would leave it registered.
    if (!classes.Register(kCaptureViewClassName)) {
        classes.Unregister(kMainFrameClassName);
        return FALSE;
    }
    m_bClassesRegistered = true;
    // The forcing switch beats the one that turns the splash off: off alone gives false, off with
    // forced gives true, and neither gives true.
    m_bSplashEnabled = !(m_cmdInfo.m_bSplashOff && !m_cmdInfo.m_bSplashForced);
    CSplashWnd::EnableSplashWindow(m_bSplashEnabled);

    // 9. Help file.
    if (!OnStartupStep(9))
        return FALSE;
    m_strHelpFile = m_services->OemString(kOemHelpFile);

    // 10. Platform, sockets, OLE.
    if (!OnStartupStep(10))
        return FALSE;
    m_bPlatformNT = true;
    m_bSocketsReady = m_services->InitSockets();
    // Missing sockets cost a message and the start goes on; a failed OLE start ends the program.
    if (!m_bSocketsReady)
        AfxMessageBox(IDS_SOCKETS_INIT_FAILED);
    if (!m_services->InitOle()) {
        AfxMessageBox(IDS_OLE_INIT_FAILED);
        return FALSE;
    }

    // 11. Settings root: the maker's key and the program's own name, never an
    // OEM application name.
    if (!OnStartupStep(11))
        return FALSE;
    // The application name is swapped for the program's own while the settings root is built, then
    // put back so that titles keep the OEM name. Leaving the OEM name in place would move the
    // settings to another root. LoadRecentFileList and the later steps read from m_settings, so
    // Configure must come before them.
    CString appName = m_pszAppName;
    m_pszAppName = LoadText(IDS_PROGRAM_NAME);
    SetRegistryKey(GetRegistryKeyName());
    m_settings.Configure(
        m_pszRegistryKey, m_pszProfileName, kavro::CRegistryStore::HiveFileOf(kavro::RegistryRoot::CurrentUser));
    m_pszAppName = appName;
    LoadRecentFileList();
    // Read here, on this thread, once: pictures are drawn on workers too.
    CPictureSettings::SetReader([this](const char16_t* name, int absent) {
        // Starts as the caller's default, which is what comes back when the read leaves it alone.
        // The reader holds this object, so it may be called only while the program object lives.
        int value = absent;
        m_settings.ReadInt(u"Settings", name, value);
        return value;
    });
    CPictureSettings::FastThumbnailsThreshold();
    CPictureSettings::FastThumbnailsSize();
    CPictureSettings::BmpInterpolationMode();
    CPictureSettings::PercentPhysMemForImg();

    // 12. Start-up settings.
    if (!OnStartupStep(12))
        return FALSE;
    ReadStartupSettings();
    StartShellLinks();

    // 13. Instance slot.
    if (!OnStartupStep(13))
        return FALSE;
    m_nInstanceSlot = m_services->AcquireInstanceSlot();
    // Remembered apart from the slot number: ExitInstance releases a slot only when one was really
    // taken, so a copy refused here gives back nothing.
    m_slotTaken = !IsInstanceSlotInvalid();
    if (!m_slotTaken) {
        CString count;
        count.Format(u"%d", kMaxInstances);
        AfxMessageBox(FormatMessageText(LoadText(IDS_TOO_MANY_INSTANCES), { count }));
        return FALSE;
    }
    m_autoSave = std::make_unique<CAutoSaveManager>(m_settings);
    m_autoSave->Initialize(m_nInstanceSlot);
    // A copy that failed or was spoiled by a change is tried again at the next check.
    m_autoSave->onSaved = [this](bool written) {
        if (written) {
            // These are the tick and change count noted when the save began, not those of the
            // moment it finished. A change made during the write moves the document's count past
            // m_pendingChangeTick, so OnRecoveryTick still sees something to save.
            m_recoverySaveTick = m_pendingSaveTick;
            m_recoveredChangeTick = m_pendingChangeTick;
        }
    };

    // 14. Companion programs.
    if (!OnStartupStep(14))
        return FALSE;
    // The start goes on whatever is answered. Closing is tried only after Yes, since && stops at
    // any other answer, and the failure message appears only when that attempt returned false. The
    // same holds for the second program below.
    if (m_services->IsOldPaletteRunning()) {
        CString question = OemOrText(kOemCompanionQuestion, IDS_CLOSE_OLD_PALETTE_ASK);
        if (AfxMessageBox(
                FormatMessageText(question, { LoadText(IDS_FAMILY_NAME), LoadText(IDS_PROGRAM_NAME) }), MB_YESNO)
                == IDYES
            && !m_services->CloseOldPalette())
            AfxMessageBox(FormatMessageText(LoadText(IDS_CLOSE_OLD_PALETTE_FAILED), { LoadText(IDS_FAMILY_NAME) }));
    }
    if (m_services->IsVelkApiRunning()) {
        CString question = OemOrText(kOemCompanionQuestion, IDS_CLOSE_VELKAPI_ASK);
        if (AfxMessageBox(FormatMessageText(question, { LoadText(IDS_FAMILY_NAME) }), MB_YESNO) == IDYES
            && !m_services->CloseVelkApi())
            AfxMessageBox(IDS_CLOSE_VELKAPI_FAILED);
    }

    // 15. Device service.
    if (!OnStartupStep(15))
        return FALSE;
    if (!m_services->EnsureDeviceService())
        AfxMessageBox(IDS_DEVICE_SERVICE_NOT_STARTED);

    // 16. Main frame.
    if (!OnStartupStep(16))
        return FALSE;
    m_services->CreateDocumentTemplates();
    m_mainFrame = std::make_unique<CWB2MainFrame>();
    // On failure the frame is dropped before m_pMainWnd is set, so that pointer does not come to
    // refer to a frame that never opened.
    if (!m_mainFrame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        m_mainFrame.reset();
        return FALSE;
    }
    m_pMainWnd = m_mainFrame.get();
    m_services->PublishMainWindow(m_mainFrame->m_hWnd);

    // 17. Meeting-server defaults.
    if (!OnStartupStep(17))
        return FALSE;
    // Runs before the first document is made, so that the server settings are filled in by the
    // time a meeting can be started or joined.
    ApplyMeetingServerDefaults();

    // 18. The command-line document, then the window.
    if (!OnStartupStep(18))
        return FALSE;
    m_cmdInfo.m_bRunEmbedded = FALSE;
    m_cmdInfo.m_bRunAutomated = FALSE;
    // An empty document comes first even when a file was named. If that file is refused,
    // OpenDocumentFile has a document to report through, and the program is left with this blank
    // one.
    if (!OnFileNew()) {
        m_mainFrame->SetRedraw(TRUE);
        return FALSE;
    }
    // A document that cannot be opened has said why; the program starts with a new one.
    if (m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
        OpenDocumentFile(m_cmdInfo.m_strFileName);
        m_mainFrame->SelectDefaultTools();
    }
    if (m_bSplashEnabled)
        m_services->ShowSplash(true);
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    // What the command-line document had to tell shows over the window.
    m_mainFrame->ShowHeldNotices();
    m_pMainWnd->SendMessage(WM_ACTIVATEAPP, TRUE, 0);
    m_pMainWnd->SetForegroundWindow();
    m_services->SetDefaultPrinterLandscape();
    // The window is up: a copy waiting in step 6 may now find it.
    m_startMutex.reset();

    // 19. Last steps.
    if (!OnStartupStep(19))
        return FALSE;
    m_services->RecoverAutoSavedDocuments();
    // Made after the recovery call has returned, so OnRecoveryTick does not run while that call is
    // at work.
    m_recoveryTimer = std::make_unique<QTimer>();
    // The timer runs at the checking pace, not at the save interval: with copies every ten minutes
    // it still fires every 10 seconds, and OnRecoveryTick decides whether a copy is due.
    m_recoveryTimer->setInterval(int(RecoveryPace(m_autoSave->GetIntervalMinutes()).checkMs));
    QObject::connect(m_recoveryTimer.get(), &QTimer::timeout, [this] { OnRecoveryTick(); });
    m_recoveryTimer->start();
    m_services->ChooseInitialCaptureMode(*m_mainFrame);
    m_services->RequestDevice();
    // Only a stored version leads to an offer; at start-up a failed check or a page without a
    // version passes in silence. The answer captures this object, which is why ExitInstance drops
    // m_versionCheck: no answer comes once it is gone.
    if (m_versionCheck && !m_services->HasOemFeature(kFeatureNoUpdateCheck))
        m_versionCheck->StartVersionCheckIfDue([this](const CVersionCheck::SAnswer& answer) {
            if (answer.outcome == CVersionCheck::SAnswer::kStored)
                OfferNewerVersion();
        });
    // Posted rather than sent, so the meeting command is handled by the message loop after
    // InitInstance has returned.
    if (m_cmdInfo.m_bJoin)
        m_pMainWnd->PostMessage(WM_COMMAND, MAKEWPARAM(ID_JOIN_LEAVE_MEETING, 0), 0);
    return TRUE;
}

// A find with a side effect: the window it returns has also been raised. A null result makes the
// caller carry on as the first copy.
HWND CWBApp::FindRunningInstance()
{
    HWND running = CWnd::FindWindowInSession(kMainFrameClassName);
    if (!running)
        return 0;
    // Restores it and brings its dialog (or itself) forward. A copy that is
    // busy still gets the hand-off; one that is gone does not count.
    if (!CWnd::BringToFront(running) && !::IsWindow(running))
        return 0;
    return running;
}

// True means a running copy was found and this one must end, even when there was neither a meeting
// to join nor a file to pass on. A join request goes before the file.
bool CWBApp::HandOffToRunningInstance()
{
    HWND running = FindRunningInstance();
    if (!running)
        return false;
    // The sender window is null: this copy has no window yet.
    auto sendCopyData = [running](std::uint32_t code, const std::vector<std::uint8_t>& bytes) {
        // Lives on the stack, which is enough because SendMessage returns only after the receiver
        // has handled the message. For the join request the vector is empty, so the pointer is
        // null and the size 0.
        COPYDATASTRUCT data;
        data.dwData = code;
        data.cbData = DWORD(bytes.size());
        data.lpData = bytes.empty() ? nullptr : bytes.data();
        ::SendMessage(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    if (m_cmdInfo.m_bJoin)
        sendCopyData(kCopyDataJoinMeeting, {});
    if (!m_cmdInfo.m_strFileName.IsEmpty()) {
        // The running copy has its own working folder: hand over a full path.
        QString path = QString::fromUtf16(m_cmdInfo.m_strFileName.GetString(), m_cmdInfo.m_strFileName.GetLength());
        // Also resolves "..": with /home/u/docs as the working folder, "../a.qsa" becomes
        // /home/u/a.qsa. The file need not exist for this.
        QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        std::vector<std::uint8_t> bytes;
        for (char16_t unit :
            std::u16string(reinterpret_cast<const char16_t*>(absolute.utf16()), size_t(absolute.size()))) {
            // UTF-16 with the low byte first, whatever the machine's own byte order: U+20AC goes
            // out as AC 20. The two zero bytes added after the loop end the text and count in
            // cbData, so a one-letter path would take four bytes.
            bytes.push_back(std::uint8_t(unit & 0xFF));
            bytes.push_back(std::uint8_t(unit >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        sendCopyData(kCopyDataOpenDocument, bytes);
    }
    return true;
}

// Reads what later steps depend on. m_bRemoveMeetings in particular must be known before the
// document window is made, because that window is given the list of removed menu commands.
void CWBApp::ReadStartupSettings()
{
    int antiAlias = -1;
    m_settings.ReadInt(kSettings, u"AntiAlias", antiAlias);
    // -1 stands for "not stored". The default 1 is then written back, so the setting exists in the
    // store from the first run on.
    if (antiAlias == -1) {
        antiAlias = 1;
        m_settings.WriteInt(kSettings, u"AntiAlias", antiAlias);
    }
    m_bAntiAlias = antiAlias != 0;

    int newEraser = 1;
    m_bUseNewEraser = m_settings.ReadInt(kSettings, u"UseNewEraser", newEraser) != 0;

    struct Ranged {
        const char16_t* name;
        int defaultValue;
        int min;
        int max;
        int* member;
    };
    const Ranged ranged[] = {
        { u"SmartStrokeGroupTimeout", 2000, 300, 30000, &m_nSmartGroupTimeout },
        { u"SmartStrokeGroupDistance", 150, 5, 800, &m_nSmartGroupDistance },
        { u"ObjectSelectionDistance", 70, 20, 400, &m_nSelectionDistance },
    };
    // A value outside its range falls back to the default, not to the nearest limit: a
    // SmartStrokeGroupDistance of 900 gives 150, not 800. The limits themselves are accepted.
    for (const auto& r : ranged) {
        int value = r.defaultValue;
        m_settings.ReadInt(kSettings, r.name, value);
        *r.member = value >= r.min && value <= r.max ? value : r.defaultValue;
    }

    int removeMeetings = 0;
    // Either source is enough: the stored setting or the OEM feature bit. A stored 0 cannot bring
    // the meetings back when the OEM has removed them.
    m_bRemoveMeetings = m_settings.ReadInt(kSettings, u"RemoveMeetings", removeMeetings) != 0
        || m_services->HasOemFeature(kFeatureRemoveMeetings);

    int smooth = -1;
    m_settings.ReadInt(kSettings, u"SmoothDrawing", smooth);
    // When nothing is stored, m_smoothDrawing stays unset and SetSmoothDrawing is not called, so
    // the drawing code keeps its own starting value.
    if (smooth != -1) {
        m_smoothDrawing = smooth != 0;
        SetSmoothDrawing(*m_smoothDrawing);
    }
}

// Fills gaps from the top down, each blank from the value settled before it. With an empty store
// the default host becomes NoxServer, which becomes both HostServer and JoinServer, and the port
// becomes 80. If NoxServer was already set, the last two take that one and not the default host.
// Values already present are left alone, so running this at each start is harmless to a person's
// choices.
void CWBApp::ApplyMeetingServerDefaults()
{
    CString defaultHost, noxServer, hostServer, joinServer;
    m_settings.ReadString(kAppBoardOptions, u"DefaultHostServer", defaultHost);
    m_settings.ReadString(kServers, u"NoxServer", noxServer);
    int port = -1;
    m_settings.ReadInt(kServers, u"NoxServerPort", port);
    m_settings.ReadString(kAppBoardOptions, u"HostServer", hostServer);
    m_settings.ReadString(kAppBoardOptions, u"JoinServer", joinServer);

    if (defaultHost.IsEmpty()) {
        defaultHost = OemOrText(kOemDefaultHost, IDS_DEFAULT_MEETING_HOST);
        m_settings.WriteString(kAppBoardOptions, u"DefaultHostServer", defaultHost);
    }
    if (noxServer.IsEmpty()) {
        noxServer = defaultHost;
        m_settings.WriteString(kServers, u"NoxServer", noxServer);
    }
    // The server last used starts as the built-in entry of the server lists, named as they
    // name it: another name would be taken there for a typed server address.
    CString description = m_services->OemString(kOemServerDescription);
    if (description.IsEmpty())
        description = CString(kavro::meetings::LoadMeetingString(kavro::meetings::IDS_BUILT_IN_SERVER).c_str());
    // The description is written together with the server and not on its own, so a server the
    // person picked keeps its own description.
    if (hostServer.IsEmpty()) {
        m_settings.WriteString(kAppBoardOptions, u"HostServer", noxServer);
        m_settings.WriteString(kAppBoardOptions, u"HostServerDesc", description);
    }
    if (joinServer.IsEmpty()) {
        m_settings.WriteString(kAppBoardOptions, u"JoinServer", noxServer);
        m_settings.WriteString(kAppBoardOptions, u"JoinServerDesc", description);
    }
    if (port == -1)
        m_settings.WriteInt(kServers, u"NoxServerPort", 80);
    m_services->NotifyToolPalette();
}

// Empty entries are skipped and the rest move up: with only File1 and File3 stored the list has
// two entries, and the next save writes them as File1 and File2.
void CWBApp::LoadRecentFileList()
{
    m_recentFiles.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        CString name, path;
        name.Format(u"File%d", i);
        m_settings.ReadString(kRecentFileSection, name, path);
        if (!path.IsEmpty())
            m_recentFiles.push_back(path);
    }
    m_recentListLoaded = true;
    m_recentListChanged = false;
}

void CWBApp::SaveRecentFileList()
{
    // An unchanged list is already stored: nothing is written then.
    if (!m_recentListLoaded || !m_recentListChanged)
        return;
    // The loaded flag tested above matters at exit: the section is cleared before it is rewritten,
    // so a start-up that ended before the list was read must not get this far.
    m_recentListChanged = false;
    // A null name clears the whole section, as with the Windows profile functions. Without it a
    // list that shrank from four files to three would leave the old File4 behind.
    m_settings.WriteString(kRecentFileSection, nullptr, nullptr);
    for (size_t i = 0; i < m_recentFiles.size(); ++i) {
        CString name;
        name.Format(u"File%d", int(i + 1));
        m_settings.WriteString(kRecentFileSection, name, m_recentFiles[i]);
    }
}

void CWBApp::AddToRecentFileList(const CString& path)
{
    if (m_bNoRecent || path.IsEmpty() || IsRecoveryFileName(path))
        return;
    // Erasing first turns a repeat into a move to the front: from a, b, c, d, adding c gives c, a,
    // b, d. Adding e to that gives e, c, a, b, and d drops off the end.
    std::erase(m_recentFiles, path);
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > size_t(kRecentFileCount))
        m_recentFiles.resize(kRecentFileCount);
    m_recentListChanged = true;
    // Stored at once: a program that ends without its exit keeps the files it opened.
    SaveRecentFileList();
}

void CWBApp::RemoveFromRecentFileList(const CString& path)
{
    if (std::erase(m_recentFiles, path) == 0)
        return;
    m_recentListChanged = true;
    SaveRecentFileList();
}

// Checks run from cheap to costly, and the open document is touched only after they have passed.
// True means that the window now shows the file; false leaves the earlier document in place,
// whether the file was refused, the person cancelled, or the reading failed.
bool CWBApp::OpenDocumentFile(const CString& path)
{
    if (path.IsEmpty()) {
        MessageBeep();
        return false;
    }
    if (!m_document && !CreateDocumentWindow())
        return false;
    // A retrieved meeting saved to a file holds the meeting's messages, whatever its name ends
    // in: it opens as the retrieve window opens one, as a new document named after the file.
    const QString qpath = QString::fromStdU16String(path.str());
    if (IsArchivedMeetingFile(qpath))
        return OpenRetrievedMeeting(qpath, QFileInfo(qpath).completeBaseName());
    // A file that cannot be opened, a damaged one among them, is refused before anything of the
    // open one is given up.
    SOpenCheck refusal;
    // The refusal starts out as "type not supported". A path with a known ending replaces it with
    // the outcome of CheckOpenable, while any other path keeps it and is refused without the file
    // being looked at.
    refusal.reasonId = kIdsFileTypeNotSupported;
    if (HasDocumentExtension(path))
        refusal = CWBDoc::CheckOpenable(path);
    if (refusal.Refused()) {
        m_document->ShowOpenFailure(path, refusal);
        return false;
    }
    // The open document may still be saved or kept.
    if (!SaveModified(*m_document)) {
        m_bOldFileFlashFlag = true;
        return false;
    }
    // The flag is cleared for the read because the person has already settled what happens to the
    // changes. It is kept aside so that a failed read can put it back; otherwise those changes
    // could later be discarded without a question.
    const bool wasModified = m_document->IsModified();
    m_document->SetModifiedFlag(false);
    const bool opened = m_document->OnOpenDocument(path);
    m_bOldFileFlashFlag = true;
    if (!opened) {
        // The file failed while it was read: the document stays as it was, changes and all.
        m_document->SetModifiedFlag(wasModified);
        return false;
    }
    EnsureBlankPage(*m_document);
    m_fileBeforeRecovery.Empty();
    // Only now, with the new document in place, may the old one's recovery copy go.
    ForgetRecoveryCopies();
    // Does nothing when the call came through OpenDocumentFileNoRecent, which sets m_bNoRecent
    // around it.
    AddToRecentFileList(m_document->GetPathName());
    std::fprintf(stderr, "Tavrin: opened %s\n", path.ToUtf8().c_str());
    if (m_document->GetPageCount() > 0)
        m_document->GoToPage(0, true, false, true);
    if (m_mainFrame)
        m_mainFrame->UpdateFrameTitle();
    return true;
}

// Builds the one document and its window and needs the main frame first. The document comes before
// the window because the window is built on a reference to it. Each failure takes down what was
// made so far, so m_document and m_documentWindow are either both set or both empty when this
// returns.
bool CWBApp::CreateDocumentWindow()
{
    if (!m_mainFrame || !m_mainFrame->m_hWnd)
        return false;
    InstallMeetingSettings();
    // Static because its address is handed to Install, so it has to outlive this call and any
    // single document.
    static CAppImportDialogs importDialogs;
    importDialogs.SetOwner(m_mainFrame.get());
    IImportDialogs::Install(&importDialogs);
    m_document = std::make_unique<CWBDoc>(m_mainFrame.get());
    m_document->SetNewPageWatch(this);
    // A large file shows its first page at once; the other pages follow from a worker.
    m_document->SetReadsPagesInBackground(true);
    if (!m_document->OnNewDocument()) {
        m_document.reset();
        return false;
    }
    m_documentWindow = std::make_unique<CWB2ChildFrame>(*m_document, GetRemovedMenuCommands());
    if (!m_documentWindow->Create(m_mainFrame.get(), m_document->GetTitle())) {
        // The window goes first, since it refers to the document.
        m_documentWindow.reset();
        m_document.reset();
        return false;
    }
    // One document at a time: its window fills the main window.
    m_documentWindow->MDIMaximize();
    m_documentWindow->MDIActivate();
    return true;
}

// Same order as in the failure path above: the window is closed and freed while the document it
// shows still exists. Safe to call when either is missing.
void CWBApp::DestroyDocumentWindow()
{
    if (m_documentWindow && m_documentWindow->m_hWnd)
        m_documentWindow->DestroyWindow();
    m_documentWindow.reset();
    m_document.reset();
}

// The first call creates the document and its window; later calls empty the existing document and
// keep the window. False means that the person cancelled, a save did not succeed, or the window
// could not be made.
bool CWBApp::OnFileNew()
{
    if (m_document) {
        if (!SaveModified(*m_document))
            return false;
        // After the answer No the document still counts as modified, so the flag is cleared by
        // hand before the contents are replaced.
        m_document->SetModifiedFlag(false);
        m_document->StartNewDocument();
        m_fileBeforeRecovery.Empty();
        ForgetRecoveryCopies();
    } else {
        // Painting is off while the child window is built and comes back on whether or not that
        // worked, before the result is looked at.
        if (m_mainFrame)
            m_mainFrame->SetRedraw(FALSE);
        bool created = CreateDocumentWindow();
        if (m_mainFrame)
            m_mainFrame->SetRedraw(TRUE);
        if (!created)
            return false;
    }
    // A new document opens on a blank page, ready for ink.
    EnsureBlankPage(*m_document);
    if (m_mainFrame)
        m_mainFrame->UpdateFrameTitle();
    return true;
}

bool CWBApp::ShowHelpPage(const CString& page)
{
    return CHelpWindow::ShowTopic(
        m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr, QString::fromStdU16String(page.str()));
}

void CWBApp::WinHelp(DWORD_PTR data, UINT) { ShowHelpPage(CString(CHelpWindow::PageOfTopic(data).toStdU16String())); }

bool CWBApp::ChooseImageOrDocumentFile(CString& path)
{
    static constexpr const char16_t* kFilter
        = u"Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.emf *.wmf);;All files (*)";
    static constexpr int kFilterCount = 2;
    // Without a stored choice the dialog shows the filter just before "All files": the
    // supported pictures.
    CFileDialog::SOpenPlace place;
    // Filter numbers start at 1, so this is the pictures filter. A stored 2 is accepted below; a
    // stored 0 or 3 is ignored and 1 stays.
    place.filterIndex = kFilterCount - 1;
    int index = place.filterIndex;
    m_settings.ReadInt(u"Settings", u"BgrImageDlgIndex", index);
    if (index >= 1 && index <= kFilterCount)
        place.filterIndex = index;
    m_settings.ReadString(u"Settings", u"BgrImageDlgDir", place.folder);
    if (!CFileDialog::PromptOpen(m_pMainWnd, u"Add Image", kFilter, place, path))
        return false;
    // Filter and folder are remembered only after a file was chosen, so Cancel leaves the stored
    // place as it was.
    m_settings.WriteInt(u"Settings", u"BgrImageDlgIndex", place.filterIndex);
    m_settings.WriteString(u"Settings", u"BgrImageDlgDir", place.folder.GetString());
    return true;
}

void CWBApp::OnFileOpen()
{
    CString path;
    if (CFileDialog::Prompt(
            m_pMainWnd, true, CString(), LoadText(IDS_DOCUMENT_FILTER), CString(), path, CFileDialog::kDocuments))
        OpenDocumentFile(path);
}

void CWBApp::OnRetrieveMeeting()
{
    // With the meetings removed the command does nothing, also when sent.
    kavro::meetings::IServerSettingsStore* settings = IWBDocHost::ProgramMeetingSettings();
    if (m_bRemoveMeetings || !settings)
        return;
    CRetrieveMeetingSheet sheet(
        *settings, [this](const QString& path, const QString& title) { OpenRetrievedMeeting(path, title); },
        m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr);
    sheet.exec();
}

namespace {

// The file opened for reading, within the archive's size, and its first bytes an archive's.
bool OpenArchivedMeeting(QFile& file, bool& readable)
{
    // The result and this flag answer different questions. False with readable set means an
    // ordinary file that may still be opened as a document; false without it means a file that
    // cannot be read or is too large.
    readable = file.open(QIODevice::ReadOnly) && file.size() <= kavro::meetings::archive::kMaxFileSize;
    if (!readable)
        return false;
    // Peeking leaves the read position at the start, so OpenRetrievedMeeting can then read the
    // whole file, its first bytes included.
    const QByteArray head = file.peek(sizeof kavro::meetings::CMeetingArchiveFile::kMagic + 4);
    return kavro::meetings::CMeetingArchiveFile::HasMagic(
        std::span(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size())));
}

} // namespace

bool CWBApp::IsArchivedMeetingFile(const QString& path)
{
    QFile file(path);
    bool readable = false;
    return OpenArchivedMeeting(file, readable);
}

// Takes two kinds of file: an archive's messages are played into a new document, and any other
// readable file is opened as a document. OpenDocumentFile calls this for archives, and this calls
// back into OpenDocumentFile only for files that are not archives, so the two do not go round in
// circles.
bool CWBApp::OpenRetrievedMeeting(const QString& path, const QString& title)
{
    QFile file(path);
    bool readable = false;
    const bool archived = OpenArchivedMeeting(file, readable);
    bool opened = false;
    if (archived) {
        // A meeting archived while it ran: its messages fill a new document.
        const QByteArray bytes = file.readAll();
        if (OnFileNew() && m_document) {
            m_document->Meeting().LoadArchivedMeeting(
                std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
            m_document->GoToPage(0, true, false, true);
            opened = true;
        }
    } else if (readable) {
        // Closed first, because the document opens the file again by its path.
        file.close();
        opened = OpenDocumentFileNoRecent(CString(path.toStdU16String()));
    }
    if (!opened || !m_document)
        return false;
    // Not the temporary file's: a document without a path, named after the meeting, to be saved.
    m_document->SetModifiedFlag(true);
    m_document->ResetTitle(false, CString());
    m_document->SetTitle(CString(title.toStdU16String()));
    if (m_documentWindow)
        m_documentWindow->SetWindowText(CString(title.toStdU16String()));
    if (m_mainFrame)
        m_mainFrame->UpdateFrameTitle();
    return true;
}

// True tells the caller that it may give the document up: it was unchanged, the person answered
// No, or it has been saved. False covers Cancel at the question, Cancel in the file dialog and a
// failed save. After No the modified flag is still set, so callers clear it themselves. The held
// ink comes before the test because it can itself make the document modified.
bool CWBApp::SaveModified(CWBDoc& document)
{
    // Ink the board wrote while a dialog was up belongs to the document that is given up.
    if (m_mainFrame)
        m_mainFrame->ReleaseHeldBoardInk();
    if (!document.IsModified())
        return true;
    int answer = AfxMessageBox(
        FormatMessageText(LoadText(IDS_SAVE_CHANGES), { document.GetTitle() }), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        return true;
    return DoSave(document, false);
}

// Save and the save question come here with askForName false, so a document with a path is written
// without a dialog. False means cancelled or failed, and then the path, title, recovery copy and
// recent list are unchanged.
bool CWBApp::DoSave(CWBDoc& document, bool askForName)
{
    CString path = document.GetPathName();
    if (askForName || path.IsEmpty()) {
        // A recovered document is offered as the file it was, in its folder and of its type.
        CString proposed = path;
        // Picks in this order: the file a recovered document came from, a title that already ends
        // like a document file, and the title with ".qsa" added. "plan.iwb" is offered as it is,
        // "Notes" as "Notes.qsa".
        if (proposed.IsEmpty())
            proposed = !m_fileBeforeRecovery.IsEmpty()      ? m_fileBeforeRecovery
                : HasDocumentExtension(document.GetTitle()) ? document.GetTitle()
                                                            : document.GetTitle() + u".qsa";
        if (!CFileDialog::Prompt(
                m_pMainWnd, false, CString(), LoadText(IDS_DOCUMENT_FILTER), proposed, path, CFileDialog::kDocuments))
            return false;
        // Only a known ending counts: "plan.v2" typed in the dialog is saved as "plan.v2.qsa".
        if (!HasDocumentExtension(path))
            path += u".qsa";
    }
    document.BroadcastPlaybackEnd();
    if (m_mainFrame) {
        // Ink the board wrote while the question or the file dialog was up is saved with the rest.
        m_mainFrame->ReleaseHeldBoardInk();
        m_mainFrame->SetFileBeingSaved(path);
    }
    // Library calls set errno on failure but do not clear it on success, so without this an older
    // error could be taken for this save's.
    errno = 0;
    bool saved = document.OnSaveDocument(path);
    // Cleared before the result is tested, so a failed save does not leave the frame believing
    // that a save is still going on.
    if (m_mainFrame)
        m_mainFrame->SetFileBeingSaved(CString());
    // A failed save has said why; the document stays as it was, modified.
    if (!saved)
        return false;
    document.SetPathName(path);
    document.SetTitle(path.Mid(path.ReverseFind(u'/') + 1));
    m_fileBeforeRecovery.Empty();
    // The recovery copy is dropped only after the file has been written; a crash during the save
    // still finds it.
    ForgetRecoveryCopies();
    AddToRecentFileList(path);
    if (m_mainFrame)
        m_mainFrame->UpdateFrameTitle();
    return true;
}

bool CWBApp::SaveAs(CWBDoc& document)
{
    // CSaveAsCommand does the asking and writing; the hooks let the frame know which file is being
    // written and bring the recovery copy and the recent list up to date.
    CSaveAsCommand::SHooks hooks;
    hooks.writing = [this](const CString& path) {
        if (m_mainFrame)
            m_mainFrame->SetFileBeingSaved(path);
        errno = 0;
    };
    hooks.written = [this](const CString& path, int type, bool wholeDocument) {
        // The document file now is the document; other types are copies.
        if (type == CDocumentExport::kTypeDocument && wholeDocument) {
            ForgetRecoveryCopies();
            AddToRecentFileList(path);
        }
    };
    // In a meeting only the whole document can be saved.
    const bool wholeDocumentOnly = document.GetMeetingState().inMeeting;
    const bool saved = CSaveAsCommand::Run(
        document, 1, wholeDocumentOnly, m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr, {}, &m_settings, &hooks);
    // Done for each outcome, since the writing hook may have named a file before the save failed.
    if (m_mainFrame) {
        m_mainFrame->SetFileBeingSaved(CString());
        m_mainFrame->UpdateFrameTitle();
    }
    return saved;
}

// Once StartDoc has succeeded the job must be ended: AbortDoc when a page fails, EndDoc otherwise.
// As in GDI, a result of 0 or less is a failure. True means that EndDoc accepted the job.
bool CWBApp::PrintPages(CWBDoc& document, CPrinterTarget& target, int firstPage, int lastPage)
{
    CString setting;
    m_settings.ReadString(u"Settings", u"PageSetupParams", setting);
    CDC printer;
    if (!target.Attach(printer))
        return false;
    const CString title = document.GetTitle();
    if (printer.StartDoc(QString::fromUtf16(title.GetString(), title.GetLength())) <= 0)
        return false;
    if (!CPagePrinter::PrintPages(
            document, printer, CPageRange(firstPage, lastPage), setting, QDateTime::currentDateTime())) {
        printer.AbortDoc();
        return false;
    }
    return printer.EndDoc() > 0;
}

std::vector<UINT> CWBApp::GetRemovedMenuCommands() const
{
    std::vector<UINT> commands = RemovedMenuCommands(m_bRemoveMeetings);
    AddRemovedShellCommands(commands);
    return commands;
}

namespace {
constexpr UINT kPrintPageCommand = 32785;
constexpr UINT kAddPageToTemplatesCommand = 1760;
constexpr UINT kSaveAsWebPageCommand = 1759;
constexpr UINT kSendMailCommand = 57612;
constexpr UINT kSendToKindleCommand = 32799;
constexpr UINT kSendInvitationCommand = CWBDoc::kCmdSendInvitation;
} // namespace

void CWBApp::MapApplicationCommands()
{
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_NEW_MEETING, [this] { OnFileNew(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommand(ID_RETRIEVE_MEETING, [this] { OnRetrieveMeeting(); });
    // The same two conditions OnRetrieveMeeting tests, so the menu item is enabled just when the
    // command would do something. Change both together.
    MapUpdateCommandUI(ID_RETRIEVE_MEETING,
        [this](CCmdUI* ui) { ui->Enable(!m_bRemoveMeetings && IWBDocHost::ProgramMeetingSettings() != nullptr); });
    MapCommand(ID_FILE_SAVE, [this] {
        if (m_document)
            DoSave(*m_document, false);
    });
    MapCommand(ID_FILE_SAVE_AS, [this] {
        if (m_document)
            SaveAs(*m_document);
    });
    // One rule shared by the commands that work on the document. The handlers test m_document
    // again, because greying a menu item does not stop a command that is sent as a message.
    auto needsDocument = [this](CCmdUI* ui) { ui->Enable(m_document != nullptr); };
    MapUpdateCommandUI(ID_FILE_SAVE, needsDocument);
    MapUpdateCommandUI(ID_FILE_SAVE_AS, needsDocument);
    MapCommand(kSaveAsWebPageCommand, [this] {
        if (m_document)
            CSaveAsCommand::Run(*m_document, 2, m_document->GetPathName().IsEmpty(),
                (m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr), {}, &m_settings);
    });
    MapUpdateCommandUI(kSaveAsWebPageCommand, needsDocument);
    MapCommand(kAddPageToTemplatesCommand, [this] {
        if (m_document)
            CSaveAsCommand::SaveAsTemplate(
                *m_document, -1, (m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr), {}, CString(), &m_settings);
    });
    MapUpdateCommandUI(kAddPageToTemplatesCommand, needsDocument);
    // Mail: the document or its pages, pages to a reader's address, and meeting invitations.
    MapCommand(kSendMailCommand, [this] {
        if (m_document)
            CMailCommands::SendByMail(*m_document, (m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr), &m_settings);
    });
    MapUpdateCommandUI(kSendMailCommand, needsDocument);
    MapCommand(kSendToKindleCommand, [this] {
        if (m_document)
            CMailCommands::SendToKindle(*m_document, m_settings, (m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr));
    });
    MapUpdateCommandUI(kSendToKindleCommand, needsDocument);
    // The invitation names the download address of the online links: it is written once they are read.
    MapCommand(kSendInvitationCommand, [this] {
        LinkRequest().Request(
            [this] {
                // Looked up again when the links have arrived, not when the command was given: the
                // document may have changed or gone while the request was running.
                auto* settings = IWBDocHost::ProgramMeetingSettings();
                if (m_document && settings && CMailCommands::CanSendInvitation(*m_document))
                    CMailCommands::SendInvitation(*m_document, *settings, CInvitationLanguageList::DefaultFolder(),
                        (m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr));
            },
            MainWidget());
    });
    MapUpdateCommandUI(kSendInvitationCommand, [this](CCmdUI* ui) {
        ui->Enable(m_document && IWBDocHost::ProgramMeetingSettings() && CMailCommands::CanSendInvitation(*m_document));
    });
    MapCommand(ID_FILE_PRINT, [this] { OnFilePrint(true); });
    MapCommand(CWBDoc::kCmdPrintDirect, [this] { OnFilePrint(false); });
    MapUpdateCommandUI(ID_FILE_PRINT, needsDocument);
    // "Print Page" (the receiver's print button): the current page on the default printer, asked nothing.
    MapCommand(kPrintPageCommand, [this] {
        if (!m_document || m_document->GetCurrentPageNumber() < 1)
            return;
        // A fresh target, not the printer of Print Setup that OnFilePrint starts from.
        CPrinterTarget target;
        if (target.PrinterName().isEmpty()) {
            AfxMessageBox(CString(u"There is no printer to print the page on."), MB_OK | MB_ICONWARNING);
            return;
        }
        const int page = m_document->GetCurrentPageNumber();
        if (!PrintPages(*m_document, target, page, page)) {
            const QString where = target.PrinterName();
            AfxMessageBox(CString(u"The page could not be printed on ")
                + CString(reinterpret_cast<const char16_t*>(where.utf16()), static_cast<int>(where.size())) + u".");
        }
    });
    MapUpdateCommandUI(kPrintPageCommand, [](CCmdUI* ui) { ui->Enable(TRUE); });
    MapCommand(ID_FILE_PAGE_SETUP, [this] {
        CPageSetupDlg dialog(m_settings, (m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr));
        dialog.exec();
    });
    MapUpdateCommandUI(ID_FILE_PAGE_SETUP, [](CCmdUI* ui) { ui->Enable(true); });
    MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE4, [this](UINT id) {
        // The menu may still show more entries than the list holds, so a number past the end is
        // ignored.
        size_t index = id - ID_FILE_MRU_FILE1;
        if (index < m_recentFiles.size()) {
            // A copy, not a reference: a successful open goes through AddToRecentFileList, which
            // erases and inserts in this same vector and would pull the path away while it is in
            // use.
            CString path = m_recentFiles[index];
            OpenDocumentFile(path);
        }
    });
    MapCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    MapUpdateCommandUI(ID_FILE_PRINT_SETUP, [](CCmdUI* ui) { ui->Enable(true); });
    MapCommand(ID_APP_ABOUT, [this] {
        // Needed because the command line may have turned the splash off; the About command shows
        // it all the same.
        CSplashWnd::EnableSplashWindow(true);
        ShowSplash(false);
    });
    MapCommand(ID_HELP_CONTENTS, [this] { ShowHelpPage(CString(u"index.html")); });
    MapCommand(ID_APP_EXIT, [this] {
        // Leaves by way of the main window's ordinary close message instead of ending the program
        // here.
        if (m_pMainWnd && m_pMainWnd->m_hWnd)
            m_pMainWnd->PostMessage(WM_CLOSE);
    });
}

bool CWBApp::OpenDocumentFileNoRecent(const CString& path)
{
    // The former value is put back, not plain false, so a call made while the recent list is
    // already switched off leaves it off.
    bool previous = m_bNoRecent;
    m_bNoRecent = true;
    bool opened = OpenDocumentFile(path);
    m_bNoRecent = previous;
    return opened;
}

const COEMInfo* CWBApp::GetOEMInfo() const { return m_services ? m_services->OemInfo() : nullptr; }

bool CWBApp::SendFromBoard(CWBDoc& document)
{
    return CMailCommands::SendFromBoard(document, m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr);
}

bool CWBApp::IsDocCamDetected() const { return m_mainFrame && m_mainFrame->IsDocCamDetected(); }

int CWBApp::ReadIntSetting(const char16_t* section, const char16_t* name, int& value) const
{
    return m_settings.ReadInt(section, name, value);
}

bool CWBApp::WriteIntSetting(const char16_t* section, const char16_t* name, int value)
{
    return m_settings.WriteInt(section, name, value);
}

void CWBApp::ReadStringSetting(const char16_t* section, const char16_t* name, CString& value) const
{
    m_settings.ReadString(section, name, value);
}

bool CWBApp::WriteStringSetting(const char16_t* section, const char16_t* name, const char16_t* text)
{
    return m_settings.WriteString(section, name, text);
}

// Sees each message before accelerators do. TRUE means that it is used up; the FALSE for Delete
// lets the key travel on to the text editor without being turned into a command. The end command
// of m_teamSpot is looked for first.
BOOL CWBApp::PreTranslateMessage(MSG* msg)
{
    if (m_teamSpot && m_mainFrame && m_teamSpot->IsEndCommand(*msg, m_mainFrame->m_hWnd)) {
        OnTeamSpotEnd();
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN) {
        // The key belongs to the open text editor, not to an accelerator.
        if (msg->wParam == VK_DELETE && m_nOpenTextEditors > 0)
            return FALSE;
        if (msg->wParam == VK_RETURN) {
            // Climbs from the window that has the key to the nearest combo box, because the focus
            // is often in the edit field inside it. The combo's parent is then told with the
            // combo's control id. The Return key itself is not used up and goes on to the base
            // class.
            for (CWnd* wnd = CWnd::FromHandle(msg->hwnd); wnd; wnd = wnd->GetParent()) {
                if (wnd->GetClassName().CompareNoCase(u"ComboBox") != 0)
                    continue;
                if (CWnd* parent = wnd->GetParent())
                    parent->PostMessage(kComboEnterMessage, WPARAM(wnd->GetDlgCtrlID()), 0);
                break;
            }
        }
    }
    return CWinApp::PreTranslateMessage(msg);
}

// Runs once however often it is called, and also after a start-up that stopped half-way, so each
// release depends on its own flag or pointer. Windows go first, while the services they may use
// are still there.
int CWBApp::ExitInstance()
{
    if (m_exited)
        return 0;
    m_exited = true;
    DestroyDocumentWindow();
    if (m_mainFrame && m_mainFrame->m_hWnd)
        m_mainFrame->DestroyWindow();
    // The frame object stays but its window is gone, so the general pointer must not lead to it
    // any more.
    if (m_pMainWnd == m_mainFrame.get())
        m_pMainWnd = nullptr;
    // 1. Window classes.
    if (m_bClassesRegistered) {
        CWndClassRegistry::Instance().Unregister(kMainFrameClassName);
        CWndClassRegistry::Instance().Unregister(kCaptureViewClassName);
        m_bClassesRegistered = false;
    }
    // 2. The palette of this program is empty: nothing to delete.
    // 3. Recovery files and the instance slot.
    m_recoveryTimer.reset();
    if (m_autoSave) {
        // A normal exit leaves nothing to recover, so the next start asks no question. This comes
        // before the slot is released because the copies carry the slot number in their names, and
        // another copy of the program could take the slot and use the same names.
        m_autoSave->DeleteOwnRecoveryFiles();
        m_autoSave.reset();
    }
    // Ends any check still running, so its answer cannot reach a program that is being taken
    // apart.
    m_versionCheck.reset();
    if (m_slotTaken) {
        m_services->ReleaseInstanceSlot();
        m_slotTaken = false;
    }
    // 4. Publication.
    if (m_published) {
        m_services->WithdrawPublication();
        m_published = false;
    }
    // 5. GDI+.
    if (m_gdiplusStarted) {
        m_services->ShutdownGdiplus();
        m_gdiplusStarted = false;
    }
    // 6. The class library's exit: the recent-file list.
    SaveRecentFileList();
    return CWinApp::ExitInstance();
}

// Called whenever the document's contents are on disk or have been given up. Besides deleting the
// copy it restarts the interval and notes the present change count as covered, so the next copy
// needs both a full interval and a new change.
void CWBApp::ForgetRecoveryCopies()
{
    if (m_autoSave)
        m_autoSave->DeleteRecoveryFile();
    m_recoverySaveTick = SteadyTickMs();
    m_recoveredChangeTick = m_document ? m_document->GetChangeCount() : 0;
}

// Decides at each timer tick whether to write a copy. It needs a modified document, a usable
// folder, no save in progress, a full interval since the last copy, a change not yet covered, a
// quiet spell since the last change, and no modal dialog. When one is missing it simply returns,
// and the next tick tries again.
void CWBApp::OnRecoveryTick()
{
    if (!m_document || !m_autoSave)
        return;
    CWBDoc& document = *m_document;
    // Saved or discarded by a road of its own: nothing is left to recover.
    if (!document.IsModified()) {
        if (m_autoSave->HasRecoveryFile())
            m_autoSave->DeleteRecoveryFile();
        return;
    }
    if (!m_autoSave->IsEnabled() || !m_autoSave->IsDirectoryUsable() || m_autoSave->IsSaving())
        return;
    const SRecoveryPace pace = RecoveryPace(m_autoSave->GetIntervalMinutes());
    const std::uint32_t now = SteadyTickMs();
    const std::uint32_t changes = document.GetChangeCount();
    // With a ten-minute interval, a last copy at 1000000 and a change at 1595000, the tick at
    // 1600000 finds the interval over but only 5000 ms of quiet, so it waits. At 1610000 the quiet
    // time is 15000 and the copy is written.
    if (!AtLeastAfter(now, m_recoverySaveTick, pace.intervalMs) || changes == m_recoveredChangeTick
        || !AtLeastAfter(now, document.GetLastModificationTick(), pace.quietMs))
        return;
    // Not while a dialog waits for the person: the document may be half-way through a change.
    if (QApplication::activeModalWidget())
        return;
    // Set before the save starts, since onSaved copies them when it reports success. After a
    // failure the recorded ticks stay old and the conditions above still hold.
    m_pendingSaveTick = now;
    m_pendingChangeTick = changes;
    m_autoSave->SaveRecoveryCopy(document);
    m_teamSpot->SaveSnapshot(&document, CTeamSpotLink::kEventAutoSave);
}

void CWBApp::AppendTitleSuffix(CString& title) const
{
    if (m_teamSpot)
        m_teamSpot->AppendTitleSuffix(title);
}

void CWBApp::BeforeNewPage(CWBDoc& document)
{
    if (m_teamSpot)
        m_teamSpot->SaveSnapshot(&document, CTeamSpotLink::kEventNewPage);
}

// The snapshot is taken while the document still has its contents. Clearing the flag then keeps
// SaveModified, inside OnFileNew, from asking about changes that the session's end has settled.
void CWBApp::OnTeamSpotEnd()
{
    if (m_document) {
        m_teamSpot->SaveSnapshot(m_document.get(), CTeamSpotLink::kEventSessionEnd);
        m_document->SetModifiedFlag(false);
    }
    OnFileNew();
}

// The quick check comes first and spares the full read for files that are plainly unusable. The
// probe document is thrown away; a copy that passes is read again when it is opened.
bool CWBApp::IsWholeRecoveryCopy(const std::filesystem::path& path)
{
    const CString text(path.u16string());
    if (CWBDoc::CheckOpenable(text).Refused())
        return false;
    // Read it through once, aside: a copy cut short fails here, not half-way into the window.
    CWBDoc probe;
    return probe.OnOpenDocument(text);
}

// Runs only when this is the sole running copy, since files found while others run may belong to
// them. Of each document one whole copy at most is offered, the first that reads through. If the
// first of two is cut short, it is deleted and the second is offered with the "previous copy"
// question; if the first is whole, the second is deleted unasked. Answering No deletes the offered
// copy too.
void CWBApp::RecoverAutoSavedDocuments()
{
    if (!m_autoSave || CAutoSaveManager::CountRunningInstances() != 1)
        return;
    std::vector<CAutoSaveManager::SRecoverable> found;
    m_autoSave->EnumerateRecoveryFiles(found);
    int reopened = 0;
    for (const auto& item : found) {
        const CString name(item.parts.name);
        bool answered = false;
        bool damaged = false;
        for (const auto& path : item.copies) {
            // Passing an error code keeps remove from throwing; a file that cannot be deleted is
            // passed over.
            std::error_code ignored;
            // Once a copy was offered, the older ones of that document go; a damaged one goes
            // and the one before it is offered in its place.
            if (answered || !IsWholeRecoveryCopy(path)) {
                // Counts only while no copy has been offered. Copies removed after that are merely
                // older, not damaged.
                damaged = damaged || !answered;
                std::filesystem::remove(path, ignored);
                continue;
            }
            answered = true;
            const unsigned question = damaged ? IDS_RECOVER_PREVIOUS_ASK : IDS_RECOVER_DOCUMENT_ASK;
            if (AfxMessageBox(FormatMessageText(LoadText(question), { name }), MB_YESNO | MB_ICONQUESTION) != IDYES) {
                std::filesystem::remove(path, ignored);
                continue;
            }
            if (m_mainFrame)
                m_mainFrame->SetRedraw(FALSE);
            // The document recovered just before is marked modified, so opening the next one first
            // asks whether to save it.
            const bool opened = OpenDocumentFileNoRecent(CString(path.u16string()));
            if (opened && m_document) {
                ++reopened;
                // Has to follow the opening: OpenDocumentFile ends in ForgetRecoveryCopies, which
                // would delete this very file if it had been adopted earlier.
                m_autoSave->AdoptRecoveryFile(path);
                // The opening left the document unmodified. Without this the next OnRecoveryTick
                // would find nothing to protect and delete the adopted copy, though the person has
                // not saved yet.
                m_document->SetModifiedFlag(true);
                // Named as before the crash: its file's name and type when it had a file, which
                // Save then offers; the copy itself is no file of the person's.
                const CString file(item.documentPath);
                const CString title = file.IsEmpty() ? name : file.Mid(file.ReverseFind(u'/') + 1);
                // Set after the opening, which empties it. DoSave offers this path as long as the
                // document has none of its own.
                m_fileBeforeRecovery = file;
                m_document->SetTitle(title);
                m_document->ResetTitle(false, CString());
                if (m_documentWindow)
                    m_documentWindow->SetWindowText(title);
            }
            if (m_mainFrame) {
                m_mainFrame->SetRedraw(TRUE);
                m_mainFrame->UpdateFrameTitle();
                m_mainFrame->Invalidate();
                m_mainFrame->UpdateWindow();
            }
        }
        if (damaged && !answered)
            AfxMessageBox(FormatMessageText(LoadText(IDS_RECOVERY_COPY_DAMAGED), { name }), MB_ICONWARNING);
    }
    if (!m_autoSave->IsDirectoryUsable()) {
        // Documents just reopened still have their copies in the old folder, so the folder is not
        // changed under them; the person is told and the switch is left for later. With nothing
        // reopened the effective folder is taken at once.
        if (reopened > 0) {
            AfxMessageBox(IDS_RECOVERY_IN_OLD_FOLDER);
            return;
        }
        m_autoSave->ApplyEffectiveDirectory();
    }
    if (!m_autoSave->IsDirectoryUsable() && m_autoSave->IsEnabled())
        AfxMessageBox(IDS_RECOVERY_NO_FOLDER);
}

namespace {

// The Preferences page's values, their names in "Settings" and their defaults.
struct SPreferenceSetting {
    // Each row sets exactly one of number and flag and leaves the other null; the code that uses
    // the table tests number and otherwise goes straight to flag.
    const char16_t* name;
    int defaultValue;
    int SPreferenceValues::*number;
    bool SPreferenceValues::*flag;
};
// Both AddOptionsPages and ApplyOptions walk this table, so a setting is read and written under
// the same name. A new preference needs a row here besides its member.
constexpr SPreferenceSetting kPreferenceSettings[] = {
    { u"AutoSave", 1, &SPreferenceValues::autoSave, nullptr },
    { u"AutoSaveInterval", 10, &SPreferenceValues::autoSaveInterval, nullptr },
    { u"HighResPPT", 0, nullptr, &SPreferenceValues::highResImport },
    { u"HideCursor", 0, nullptr, &SPreferenceValues::hideCursor },
    { u"SmoothDrawing", 1, nullptr, &SPreferenceValues::smoothDrawing },
    { u"Autogroup", 1, nullptr, &SPreferenceValues::autogroup },
    { u"PrintToQuostaAsObject", 0, nullptr, &SPreferenceValues::printAsObjects },
};

} // namespace

// Fills the sheet but stores nothing of the Preferences page. When the sheet accepts that page,
// its values wait in m_acceptedPreferences until ApplyOptions writes them.
void CWBApp::AddOptionsPages(CDlgOptions& sheet)
{
    SPreferenceValues values;
    for (const auto& setting : kPreferenceSettings) {
        int value = setting.defaultValue;
        m_settings.ReadInt(kSettings, setting.name, value);
        if (setting.number)
            values.*setting.number = value;
        else
            values.*setting.flag = value != 0;
    }
    // Clears what an earlier sheet may have left, so cancelling this one cannot apply old values.
    m_acceptedPreferences.reset();
    auto* preferences = new CViewOptionsToolbarPage(values);
    preferences->setObjectName(QStringLiteral("IDD_VIEW_OPTIONS_TOOLBAR"));
    sheet.AddPage(preferences, QStringLiteral("Preferences"), [this, preferences] {
        m_acceptedPreferences = preferences->Values();
        return true;
    });
    // This page needs the board's size, which only a document can give.
    if (m_document) {
        auto* imageSize
            = new CImageSizeOptions(m_settings, CSize(m_document->GetBoardWidth(), m_document->GetBoardHeight()));
        imageSize->setObjectName(QStringLiteral("IDD_IMAGE_SIZE_OPTIONS"));
        sheet.AddPage(imageSize, QStringLiteral("Image Size"), [imageSize] { return imageSize->OnOK(); });
    }
    if (m_versionCheck && !m_services->HasOemFeature(kFeatureNoUpdateCheck)) {
        auto* updates = new CCheckAppVersionSchedDlg(m_settings, *m_versionCheck);
        updates->setObjectName(QStringLiteral("IDD_CHECK_APP_VERSION_SCHED"));
        sheet.AddPage(updates, QStringLiteral("Software Updates"), [updates] { return updates->Apply(false); });
    }
}

void CWBApp::ApplyOptions()
{
    // Empty when the Preferences page was not accepted: then no setting is touched.
    if (!m_acceptedPreferences)
        return;
    const SPreferenceValues values = *m_acceptedPreferences;
    // Taken once: a second call without a new sheet does nothing.
    m_acceptedPreferences.reset();
    for (const auto& setting : kPreferenceSettings)
        m_settings.WriteInt(
            kSettings, setting.name, setting.number ? values.*setting.number : (values.*setting.flag ? 1 : 0));
    // The views are redrawn only on a real change, as every stroke has to be drawn again.
    if (values.smoothDrawing != IsSmoothDrawing()) {
        SetSmoothDrawing(values.smoothDrawing);
        m_smoothDrawing = values.smoothDrawing;
        if (m_document)
            m_document->RefreshAllViews();
    }
    if (m_autoSave) {
        // Reads the store again, so it must come after the values were written above. The running
        // timer then gets the pace of the new interval without a restart of the program.
        m_autoSave->LoadSettings();
        if (m_recoveryTimer)
            m_recoveryTimer->setInterval(int(RecoveryPace(m_autoSave->GetIntervalMinutes()).checkMs));
        if (m_autoSave->IsEnabled() && m_autoSave->GetEffectiveDirectory().empty())
            AfxMessageBox(IDS_RECOVERY_NO_FOLDER);
    }
}

void CWBApp::ShowSplash(bool startup)
{
    SSplashWndConfig config = DefaultSplashConfig();
    config.version = QStringLiteral("1.0.0.0");
    config.mainWindow = m_pMainWnd ? m_pMainWnd->m_hWnd : 0;
    CSplashWnd::ShowSplashWindow(config, m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr, startup);
}

// Made at the first request and kept, so a choice in Print Setup lasts until the program ends.
CPrinterTarget& CWBApp::DefaultPrinter()
{
    if (!m_defaultPrinter)
        m_defaultPrinter = std::make_unique<CPrinterTarget>();
    return *m_defaultPrinter;
}

QWidget* CWBApp::HookPrintDialog() const { return m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr; }

// Prints all pages, or the current one alone when the document asks for that. Without a dialog a
// printer must already be set up. Nothing is sent to the printer until the questions here are
// answered.
void CWBApp::OnFilePrint(bool withDialog)
{
    if (!m_document || m_document->GetPageCount() < 1)
        return;
    CWBDoc& document = *m_document;
    // The system print dialog: a printer of the print service, or a PDF file. Without it, the
    // printer of Print Setup.
    CPrinterTarget target;
    // Works on a copy, so a printer chosen in the print dialog serves this job and leaves Print
    // Setup alone.
    target.CopySetUp(DefaultPrinter());
    const CString title = document.GetTitle();
    int first = 1, last = document.GetPageCount();
    // The page count was found to be at least 1 above, which clamp needs for its limits to be in
    // order. With no current page the number 0 becomes 1.
    if (document.IsPrintingCurrentPageOnly())
        first = last = std::clamp(document.GetCurrentPageNumber(), 1, last);
    const bool onePage = first == last;
    if (withDialog) {
        if (!target.Choose(HookPrintDialog(), QString::fromUtf16(title.GetString(), title.GetLength()),
                document.GetPageCount(), first, last))
            return;
    } else if (target.PrinterName().isEmpty()) {
        AfxMessageBox(
            CString(onePage ? u"There is no printer to print the page on." : u"There is no printer to print on."),
            MB_OK | MB_ICONWARNING);
        return;
    }
    if (CPagePrinter::FindCostlyPage(document, first, last) > 0
        && AfxMessageBox(CString(u"Please note: Some of the content in your document may increase printing time and "
                                 u"memory requirements.\n\nWould you like to continue?"),
               MB_YESNO | MB_ICONQUESTION)
            != IDYES)
        return;
    if (!PrintPages(document, target, first, last)) {
        const QString where = target.PrinterName();
        AfxMessageBox(
            CString(first == last ? u"The page could not be printed on " : u"The pages could not be printed on ")
            + CString(reinterpret_cast<const char16_t*>(where.utf16()), static_cast<int>(where.size())) + u".");
    }
}

void CWBApp::OnFilePrintSetup()
{
    // Chosen on a copy: Cancel leaves the program's printer as it was.
    CPrinterTarget chosen;
    chosen.CopySetUp(DefaultPrinter());
    if (chosen.SetUp(HookPrintDialog()))
        DefaultPrinter().CopySetUp(chosen);
}

bool CWBApp::SaveAsTemplate(CWBDoc& document, int pageNumber, const CString& folder)
{
    return CSaveAsCommand::SaveAsTemplate(
        document, pageNumber, m_pMainWnd ? m_pMainWnd->GetWidget() : nullptr, {}, folder, &m_settings);
}
