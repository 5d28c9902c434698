#pragma once
// CWB2MainFrame: the capture program's main window, registered as
// "TavrinClientClass" so a second copy finds it. It holds the menu, the status
// bar with its six panes, the colour palette and the one-second timer, hosts
// the document window, answers the hand-off messages, and is the document's
// host for its messages and questions. Closing asks the document first.

#include "capture/calibration/CalibrationDataAll.h"
#include "capture/document/WBDocHost.h"
#include "capture/frame/ColorPalette.h"
#include "capture/frame/DeviceSession.h"
#include "capture/frame/HeldBoardInk.h"
#include "capture/frame/PenContactPriority.h"
#include "capture/frame/ScreenRecorder.h"
#include "capture/frame/WB2StatusBar.h"
#include "capture/view/RecorderPageFrames.h"
#include "common/DeviceServiceConnection.h"
#include "platform/ui/MDIFrameWnd.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class CView;
class QToolBar;
class QWidget;
class CWB2View;
class CWBDoc;
class CPage;
class CWB2ChildFrame;
class CConnectionStatusWindow;
class CChatBlink;
class CMainFrameToolBars;
class CGListView;
class CMainFrameGallery;
class CPlayDialogBar;
class CBarDocking;
class CWindowPlaceKeeper;
class QRect;
class COEMInfo;
namespace kavro {
class CScreenSaverCloser;
}

constexpr const char16_t* kMainFrameClassName = u"TavrinClientClass";
constexpr const char16_t* kCaptureViewClassName = u"KavroCapViewClass";
// WM_COPYDATA codes of the single-instance hand-off.
constexpr std::uint32_t kCopyDataOpenDocument = 0x498EDA4D;
constexpr std::uint32_t kCopyDataJoinMeeting = 0x498EDA4C;
constexpr UINT kJoinLeaveMeetingCommand = 32801;

class CWB2MainFrame : public CMDIFrameWnd, public IWBDocHost, public IRecorderHost {
public:
    static constexpr UINT kStatusBarId = 59393;
    static constexpr UINT_PTR kSecondTimer = 114;
    // View menu: the tools band shown or hidden; the main toolbar called up in full screen.
    static constexpr UINT kToolsBandCommand = 1529;
    static constexpr UINT kMainToolbarCommand = 1798;

    CWB2MainFrame();
    ~CWB2MainFrame() override;

    // The document path of an open-document hand-off: UTF-16 up to its
    // terminating zero. A missing zero or an odd byte count is tolerated, never
    // read past.
    static CString PathFromCopyData(const COPYDATASTRUCT* data);

    // The active document window's document and page view; null without them.
    CWBDoc* GetActiveDoc() const;
    CView* GetActivePageView() const;
    CWB2ChildFrame* GetActiveChildFrame() const;

    void SetStatusText(const CString& text) override;
    void SetStatusDeviceText(const CString& text);
    // 3 and 4 show an icon; any other state empties the pane.
    void SetStatusIcon(int state);
    void SetStatusZoom(double factor);
    void SetStatusPageText(const CString& text);
    void SetStatusDurationText(const CString& text);
    CWB2StatusBar& StatusBar() { return m_statusBar; }
    CColorPalette& Palette() { return m_palette; }
    // The toolbars and the tool settings they change (MainFrameToolBars.cpp).
    CMainFrameToolBars& ToolBars() { return *m_toolBars; }
    static CString ZoomText(double factor);

    // The main window's caption: its title, then the document's title.
    void UpdateFrameTitle();

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, CCmdHandlerProbe* probe) override;
    // Delete (the key, Edit > Delete and the page menu's Delete) acts where the focus is.
    enum class EDeleteTarget { kPage, kGallery, kNone };
    EDeleteTarget DeleteTarget() const;

    // --- the document's host
    void ShowMessage(unsigned id, const CString& text) override;
    // The document's texts name the product as the menus do ("%2": the program).
    CString SubstituteProductNames(const CString& text) const override;
    // A notice about the document wait while the window has not been shown yet (a document
    // opened from the command line): ShowHeldNotices shows them over it.
    void ShowNotice(unsigned id, const CString& text) override;
    void ShowInformation(unsigned id, const CString& text) override;
    // The window is up: the notices held show from the message loop, over it; later ones at once.
    void ShowHeldNotices();
    bool AskYesNo(unsigned id, const CString& text) override;
    bool AskOkCancel(unsigned id, const CString& text) override;
    bool AskYesNoCaptioned(unsigned id, const CString& text, const CString& caption) override;
    bool SaveDocument() override;
    bool ChooseImageOrDocumentFile(CString& path) override;
    void OnCurrentPageChanged(int pageNumber, int pageCount) override;
    void AnnouncePageSize(int width, int height) override;
    void OnFileReadInPart(const CString& path) override;
    IPageDocumentLink::SStrokeGroupingSettings GetStrokeGroupingSettings() const override;
    int GetObjectSelectionDistance() const override;
    void SaveBoardRectSettings(int width, int height) override;
    CString GetCreatorString() const override;
    // Meeting data and the board's pen both end a running screen saver (at the next fifth tick).
    void OnMeetingDataQueued() override { m_boardInUse = true; }
    // A chat message while the participants panel is hidden makes the participants button blink.
    void OnChatMessageArrived() override;
    void OnMeetingStateChanged() override;
    bool IsPageViewShown() const override;
    void RunCommand(unsigned id) override { SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    CChatBlink& ChatBlink() { return *m_chatBlink; }
    // --- the screen recorder's callbacks
    bool GetFrameImage(std::uint32_t* bits, int width, int height) override;
    bool GetFrameShape(int& width, int& height) override;
    void ShowRecorderHelp(int topic) override;
    bool CanPlayRecording() override { return true; }
    void OnRecordingSaved() override { }
    bool ShowPauseDialogOption() override { return false; }
    // Null when the build has no recorder.
    IScreenRecorder* GetRecorder() const { return m_recorder.get(); }

    // Posted by the page background's painter, from any thread, when its off-screen bitmap could
    // not be made (wParam 1): the low-resources warning, at most once in kLowResourcesPauseMs.
    static constexpr UINT kLowResourcesMessage = WM_APP + 111;
    static constexpr std::uint64_t kLowResourcesPauseMs = 300000;
    // The milliseconds the warning's pause is measured in; tests set a clock of their own.
    void SetClock(std::function<std::uint64_t()> clock) { m_clock = std::move(clock); }

    // The file a save is writing, so that a failed save can name it.
    void SetFileBeingSaved(const CString& path) { m_fileBeingSaved = path; }

    // --- the pen road (WB2MainFramePen.cpp)
    // Pen samples go to this window (WM_APP + 1/2/3) instead of the page
    // while a calibration dialog shows; 0 gives them back to the page. While
    // any other modal dialog is up they are held, and drawn on their pages
    // once it is answered.
    void SetCalibrationDialog(HWND dialog) { m_calibrationDialog = dialog; }
    // Draws the board's ink held while a modal dialog was up on the pages it was written on, at
    // once: before the document is saved or given up. Ink whose page is gone is said to be lost.
    void ReleaseHeldBoardInk();
    CCalibrationDataAll& Calibration() { return m_calibration; }
    LRESULT OnPenMessage(WPARAM wParam, LPARAM lParam);
    void OnPenDown(SPenSample* sample, std::int32_t port);
    void OnPenMove(SPenSample* sample, std::int32_t port);
    void OnPenUp(SPenSample* sample, std::int32_t port);
    // Commands of the other suite programs ("KavroInterAppCommMsg"): pages, the device slot, device buttons.
    LRESULT OnInterAppMessage(WPARAM wParam, LPARAM lParam);
    void OnDeviceButton(std::uint8_t code);
    CDeviceSession& DeviceSession() { return *m_deviceSession; }
    // The capture geometry's board, which the documents take as their board rectangle.
    bool GetCaptureBoardSize(double& width, double& height) const override;
    int GetBoardScreenWidth() const override;
    // The meeting connection's steps show in a status window over the main window.
    kavro::meetings::IConnectionStatusDisplay* GetConnectionDisplay() override;
    void OnSessionChanged(kavro::meetings::CNetworkSession* session) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(CREATESTRUCT* cs) override;
    BOOL OnCopyData(CWnd* sender, const COPYDATASTRUCT* data) override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDropFiles(const std::vector<CString>& paths) override;

private:
    // The page menu's Delete, beside Edit > Delete.
    static constexpr UINT kCmdDeleteObjectsFromMenu = 2064;
    // True when Delete is not the page's: the gallery took it, or nothing may be deleted there.
    bool RouteDelete(int code, CCmdUI* ui, CCmdHandlerProbe* probe);
    void CreateMenus();
    // "HideCursor" and "Autogroup", at start and after the Options sheet stored them.
    void LoadDrawingPreferences();
    // True when a stored rectangle was put back.
    bool RestoreWindowPlacement();
    void StoreWindowPlacement(const QRect& normal, bool maximized);
    std::unique_ptr<CWindowPlaceKeeper> m_placeKeeper;
    void ToggleStatusBar();
    void RefreshRecentFileItems();
    friend class CMainFrameToolBars;
    // The menu items of the palette colours show their colour.
    void RefreshColourItems();

    // The notices and the low-resources warning (WB2MainFrameNotices.cpp).
    void MapNotices();
    void StartLowResourcesWarning();
    void StopLowResourcesWarning();
    LRESULT OnLowResources(WPARAM wParam);
    std::function<std::uint64_t()> m_clock;
    std::optional<std::uint64_t> m_lowResourcesWarnedAt;
    static constexpr UINT kShowHeldNoticesMessage = WM_APP + 131;
    std::vector<std::pair<unsigned, CString>> m_heldNotices;
    bool m_noticesHeld = true;

    // Before the recorder: it goes after the recorder's frame thread, which asks it for pages.
    std::unique_ptr<CRecorderPageFrames> m_pageFrames;
    std::unique_ptr<IScreenRecorder> m_recorder;
    CWB2StatusBar m_statusBar;
    CColorPalette m_palette;
    std::unique_ptr<CMainFrameToolBars> m_toolBars;
    int m_tickCounter = 0;
    bool m_boardInUse = false;
    std::unique_ptr<kavro::CScreenSaverCloser> m_screenSaver;
    bool m_hideCursor = false;
    bool m_autogroup = true;
    CString m_fileBeingSaved;
    void ToggleRecorderBand();
    void KeepBarsAsShown();
    void RestoreCustomColours();
    void StoreCustomColours();
    // Keeps a bar's shown state in the "Toolbar" setting's bit set.
    void StoreToolbarBit(int bit, bool shown);
    static constexpr int kToolbarReplayBit = 8;
    // At the end: the bars' bits of "Toolbar" and the replay bar's floating place.
    void StoreToolbarSettings();
    // The bar toggles and docking of the View menu.
    void MapBarCommands();
    std::unique_ptr<CBarDocking> m_docking;
    QToolBar* m_recorderBand = nullptr;
    bool m_recorderShown = true;

    // The pen road: its messages are mapped as the frame is constructed; the
    // device session connects once the window exists and opens on the front
    // end's command.
    bool MapPenRoad();
    void OpenPenRoad();
    void ForwardPenSample(SPenSample* sample, std::int32_t port, CHeldBoardInk::EPhase phase);
    // A sample to the page as it comes (or as it is drawn after a dialog: not a strip tap then,
    // and onto the page given).
    void DeliverBoardSample(
        CHeldBoardInk::EPhase phase, const SPenSample& sample, std::int32_t port, CPage* heldPage = nullptr);
    // A sample that came while a modal dialog held the window.
    void HoldBoardSample(CHeldBoardInk::EPhase phase, const SPenSample& sample, std::int32_t port);
    // The shortcut strip's button under a board sample (mirrored): 0 over none of its buttons,
    // -1 where the strip is not in use.
    int StripButtonUnder(const SPenSample& mirrored) const;
    CCalibrationDataAll m_calibration;
    HWND m_calibrationDialog = 0;
    CHeldBoardInk m_heldInk;
    // The modal dialog the held ink waits for: its end draws the ink (heard while this window
    // lives: the watch goes with it).
    QPointer<QWidget> m_inkHeldBy;
    QObject m_inkWatch;
    CPenContactPriority m_penContact;
    std::unique_ptr<IDeviceSessionHost> m_deviceSessionHost;
    std::unique_ptr<CDeviceSession> m_deviceSession;
    std::unique_ptr<CConnectionStatusWindow> m_connectionStatus;
    std::unique_ptr<CChatBlink> m_chatBlink;
    bool m_penRoadMapped = MapPenRoad();

public:
    // --- the gallery (WB2MainFrameGallery.cpp)
    CMainFrameGallery& Gallery() const { return *m_gallery; }
    CGListView* GetGalleryListView() const;
    // The pictures onto the active document's current page; false without a document or when
    // nothing was placed.
    bool AddGalleryImages(const std::vector<CString>& paths, bool asBackground);

private:
    static std::shared_ptr<CMainFrameGallery> MakeGallery(CWB2MainFrame& frame);
    bool MapGalleryCommands();
    std::shared_ptr<CMainFrameGallery> m_gallery = MakeGallery(*this);
    bool m_galleryMapped = MapGalleryCommands();

public:
    // --- the replay bar (WB2MainFrameReplay.cpp)
    CPlayDialogBar* GetPlayBar() const { return m_playBar; }
    void ShowPlayBar(bool show);
    void SetReplayRange(int pageId, int lowest, int highest, int current) override;
    void SetPlayButtonState(bool stopped) override;
    void EnablePlayBar(bool enable) override;

    // --- full screen (WB2MainFrameFullScreen.cpp)
    static constexpr UINT kFullScreenOnCommand = 1591;
    static constexpr UINT kFullScreenOffCommand = 1592;
    bool IsFullScreen() const { return m_fullScreen != nullptr; }
    // The page alone on the whole screen, or back to the layout as it was.
    void ToggleFullScreen();
    // A key pressed while the focus is there; true when it left full screen and is spent.
    bool FilterKeyMessage(int key, QWidget* focus);
    // Whether that key would leave full screen (and so must not run a menu's key first).
    bool LeavesFullScreen(int key, QWidget* focus) const;

private:
    class CPlayBarLink;
    bool MapReplayCommands();
    CPlayDialogBar* EnsurePlayBar();
    void RefreshPlayBar();
    CPlayDialogBar* m_playBar = nullptr; // owned by the window
    std::shared_ptr<CPlayBarLink> m_playBarLink;
    bool m_replayMapped = MapReplayCommands();

    struct SFullScreen;
    bool MapFullScreenCommands();
    void PlaceFullScreenBar();
    std::shared_ptr<SFullScreen> m_fullScreen;
    bool m_fullScreenMapped = MapFullScreenCommands();

    // The bars and the view mode of the master page or of the others (on every page change).
    void ShowBarsForPage(bool master);
    int m_viewModeBeforeMaster = -1; // the document window's view mode before the master page

public:
    // --- capture set-up (WB2MainFrameCapture.cpp)
    // The first start's question whiteboard or flipchart; boards of a reseller's library skip it.
    void ChooseInitialCaptureMode();
    // The tools a document named on the command line starts with.
    void SelectDefaultTools();
    // Offers to calibrate the selected board when it is not, once per board and run.
    void AskToCalibrate();
    void RefreshDeviceState();
    // The capture geometry's board size became the active document's board.
    void AnnounceBoardRect();
    // The board last used ("Board Options" CurrentUpperLeft/LowerRight), when one is stored.
    bool ReadStoredBoardSize(double& width, double& height) const;
    // Offers a board sample to the reseller's pen hook (event 4 down, 5 move, 6 up); true when it
    // answered, with result 1 (consumed) or 2 (moved onto the board already).
    bool PassPenEventToOem(int event, SPenSample& sample, int* result);
    // A capture calibration or the strip's runs.
    bool IsCalibrating() const;
    // The board's integer settings: the device service's while connected, else "Board Options".
    bool ReadBoardSetting(const char16_t* name, int& value) const override;
    void WriteBoardSetting(const char16_t* name, int value) override;
    bool IsShortcutStripUsable() const override { return IsStripPossible(); }
    const COEMInfo* OemInfo() const;
    // A document camera was shown: "DocCamDetected" is set in the device service unless it is there.
    void NoteDocCamDetected();
    // "DocCamDetected" of the device service is set; false without a connection or the value.
    bool IsDocCamDetected() const;
    // An open request of the device session ended: an uncalibrated board is offered its calibration.
    void OnDeviceSessionOpenEnded(std::uint32_t status);

private:
    class CCaptureSetup;
    bool MapCaptureCommands();
    bool HasOemFeature(std::uint32_t bits) const;
    std::vector<UINT> CaptureCommandsRemovedByOem() const;
    bool IsFlipchartPossible() const;
    bool IsStripPossible() const;
    void SetCaptureMode(bool whiteboard);
    void CalibrateCaptureArea();
    void CalibrateShortcutStrip();
    void DetectSystem();
    // True when a calibration runs: the button only cancels the wizard.
    bool HandleDeviceButtonWhileCalibrating(std::uint8_t code);
    void RunDeviceButtonCommand(std::uint8_t code);
    void ToggleRecording();
    // A marker stroke that began on the shortcut strip taps its button instead of drawing.
    bool TakeStripStroke(UINT phase, const SPenSample& sample);
    std::shared_ptr<CCaptureSetup> m_captureSetup;
    bool m_captureMapped = MapCaptureCommands();
};
